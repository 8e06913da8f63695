# Fails unless scripts/check-layers refuses every way to the disk outside
# host/, and a hook table called from its installer's layer or above: on a
# copy of the table and of host/ (which passes as it is), each case plants
# one file and expects the check to refuse it, naming that file, or to pass
# it; the disk's headers are given to one folder but host/ in the
# table, which is refused too.
set(tree ${WORK}/tree)
file(REMOVE_RECURSE ${WORK})
file(COPY ${SOURCE}/src/kestgl/layers.txt ${SOURCE}/src/kestgl/host DESTINATION ${tree})
file(READ ${tree}/layers.txt table)
set(failures "")

function(check_copy what expect named)
  execute_process(COMMAND ${SOURCE}/scripts/check-layers ${tree}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REPLACE "." "\\." pattern "${named}")
  if(expect STREQUAL "passes" AND NOT rc EQUAL 0)
    set(failures "${failures}\n${what}: refused\n${out}" PARENT_SCOPE)
  elseif(expect STREQUAL "refused" AND (rc EQUAL 0 OR NOT out MATCHES "(^|\n)${pattern}[: ]"))
    set(failures "${failures}\n${what}: not refused (${rc}) by a line naming ${named}\n${out}"
        PARENT_SCOPE)
  endif()
endfunction()

# One case: `where` (a file of the copy) holding `text`.
function(planted expect where text)
  file(WRITE ${tree}/${where} "${text}\n")
  check_copy("${where}: ${text}" ${expect} ${where})
  file(REMOVE ${tree}/${where})
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

check_copy("the copy as it is" passes "")

# The disk's headers, each outside host/, in a header and in a nested folder
# too, in either spelling of an include.
foreach(header fcntl.h sys/stat.h sys/statvfs.h dirent.h ftw.h glob.h unistd.h spawn.h dlfcn.h
               fstream filesystem)
  planted(refused collision/planted.cpp "#include <${header}>")
endforeach()
planted(refused sound/natives/planted.h "#include <dirent.h>")
planted(refused image/planted.cpp [[#include "unistd.h"]])
planted(refused m3d/planted.cpp "#  include <fstream>")
# host/ includes those its row names.
planted(passes host/planted.cpp "#include <unistd.h>")
planted(refused host/planted.cpp "#include <dirent.h>")

# The calls by name, kind by kind.
# stat
planted(refused collision/planted.cpp [[    if (stat(name, &st) == 0) return true;]])
planted(refused sound/planted.cpp [[    return ::lstat(name, &st) == 0;]])
planted(refused image/planted.cpp [[    fstatat(dir, name, &st, 0);]])
planted(refused m3d/planted.cpp [[    statvfs(name, &vfs);]])
# access
planted(refused collision/planted.cpp [[    return access(name, F_OK) == 0;]])
planted(refused sound/planted.cpp [[    return ::faccessat(dir, name, R_OK, 0) == 0;]])
# readlink
planted(refused image/planted.cpp [[    readlink(name, target, sizeof target);]])
planted(refused m3d/planted.cpp [[    if (!realpath(name, out)) return false;]])
# folders
planted(refused collision/planted.cpp [[    DIR* d = opendir(name);]])
planted(refused sound/natives/planted.cpp [[    const int n = scandir(name, &list, nullptr, nullptr);]])
planted(refused image/planted.cpp [[    nftw(name, visit, 4, 0);]])
planted(refused m3d/planted.cpp [[    glob(pattern, 0, nullptr, &found);]])
# std::filesystem
planted(refused collision/planted.cpp [[    return std::filesystem::exists(name);]])
planted(refused sound/planted.h [[namespace fs = std::filesystem;]])
# programs
planted(refused collision/planted.cpp [[    std::FILE* p = popen("ls", "r");]])
planted(refused sound/planted.cpp [[    std::system("ls");]])
planted(refused image/planted.cpp [[    execv(path, argv);]])
planted(refused m3d/planted.cpp [[    ::execlp("sh", "sh", nullptr);]])
planted(refused particles/planted.cpp [[    posix_spawn(&pid, path, nullptr, nullptr, argv, env);]])
# libraries
planted(refused collision/planted.cpp [[    void* lib = dlopen(name, RTLD_NOW);]])
# opening
planted(refused collision/planted.cpp [[    const int fd = ::open(name, O_RDONLY);]])
planted(refused sound/planted.cpp [[    const int fd = openat(dir, name, O_RDONLY);]])
planted(refused image/planted.cpp [[    std::FILE* f = std::fopen(name, "rb");]])
planted(refused m3d/planted.cpp [[    std::freopen(name, "rb", stdin);]])
planted(refused particles/planted.cpp [[    std::FILE* t = std::tmpfile();]])
planted(refused scene/planted.cpp [[    std::remove(name);]])
planted(refused scene/planted.cpp [[    std::rename(from, to);]])
planted(refused handles/planted.cpp [[    std::ifstream in(name);]])
planted(refused handles/planted.cpp [[    std::ofstream out(name, std::ios::binary);]])
planted(refused handles/planted.cpp [[    std::fstream both(name);]])
planted(refused handles/planted.cpp [[    file.open(name);]])
planted(refused sound/planted.cpp [[    kern::createFile(name, kern::FILE_READ, 0, 0, 0, 0);]])
planted(refused sound/planted.cpp [[    mmio::open(name, &info, mmio::OPEN_ALLOCBUF);]])
planted(refused module/planted.cpp [[    Host().HostResolvePath(pack, name, 0, out);]])

# What reads no file by name passes: snprintf, the file the host opened,
# mmio over memory, the remove of a container and the algorithm, and names
# that only end or begin like a call.
planted(passes m3d/planted.cpp "#include <cstdio>\n    std::snprintf(text, sizeof text, \"%d\", i);")
planted(passes image/planted.cpp [[    std::fread(out, 1, n, opened.Rewound());]])
planted(passes sound/planted.cpp [[    mmio::open(nullptr, &info, mmio::OPEN_ALLOCBUF);]])
planted(passes particles/planted.cpp
        [[    effects.erase(std::remove(effects.begin(), effects.end(), effect), effects.end());]])
planted(passes sound/planted.h [[    void Unregister(SoundBuffer* b) { buffers.remove(b); }]])
planted(passes scene/planted.cpp [[    const int n = reopen(statusOf(file), opened);]])

# A hook table is called from below the folder that installs it; from that
# layer or above, the folder is called by name.
file(WRITE ${tree}/particles/installer.cpp "void InstallParticleHooks() { gParticleHooks = &kHooks; }\n")
planted(passes scene/planted.cpp [[    if (gParticleHooks) gParticleHooks->emitterMoved(e);]])
planted(refused render/gl/planted.cpp [[    gParticleHooks->emitterMoved(e);]])
planted(refused particles/planted.cpp [[    gParticleHooks->emitterMoved(e);]])
file(REMOVE ${tree}/particles/installer.cpp)

# The table gives a disk header to a folder but host/.
string(REGEX REPLACE "\n(sound +[^ ]+ +[^ ]+ +)([^ ]+)" "\n\\1\\2,unistd.h" granted "${table}")
file(WRITE ${tree}/layers.txt "${granted}")
check_copy("layers.txt gives sound unistd.h" refused layers.txt)
file(WRITE ${tree}/layers.txt "${table}")

if(failures)
  message(FATAL_ERROR "scripts/check-layers:${failures}")
endif()
