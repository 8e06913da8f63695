#include "support/fuzz_machine.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "module/module.h"

namespace fuzz_support {

namespace {

tark::Machine* machine = nullptr;
std::string packageDir;

void destroyMachine() {
    delete machine;
    machine = nullptr;
}

void removePackage() {
    std::error_code ignored;
    std::filesystem::remove_all(packageDir, ignored);
}

[[noreturn]] void fail(const char* name, const std::string& what) {
    std::fprintf(stderr, "fuzz: %s: %s\n", name, what.c_str());
    std::abort();
}

}  // namespace

const std::string& PackageDir() {
    if (packageDir.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kestgl-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) fail("package", "no folder");
        packageDir = pattern;
        std::atexit(removePackage);
    }
    return packageDir;
}

tark::Machine& TheMachine() {
    if (!machine) {
        machine = new tark::Machine();
        machine->setEnvText("FirstPack", PackageDir());
        if (machine->load(TARKloadKestGL, TARKfreeKestGL) != 0) fail("load", "module refused");
        std::atexit(destroyMachine);
    }
    return *machine;
}

tark::CallResult Call(const char* name, const std::vector<tark::Val>& args) {
    tark::Machine& m = TheMachine();
    tark::CallResult r = m.call(name, args);
    if (!r.error.empty()) fail(name, r.error);
    if (!m.faults().empty()) fail(name, m.faults().front());
    return r;
}

tark::Root NewSession() {
    tark::Machine& m = TheMachine();
    return Call("M3create", {tark::Val::word(m.defaultChannel()), 0, 0, 0, 0, 0}).value;
}

void DestroySession(tark::Root& s3d) {
    Call("M3destroy", {tark::Val::word(s3d.word())});
    s3d = tark::Root();
}

void EndInput() { TheMachine().clearLog(); }

std::string WriteFile(std::string_view name, std::string_view bytes) {
    std::string path = PackageDir() + "/" + std::string(name);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) fail("write", path);
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        fail("write", path);
    }
    std::fclose(f);
    return path;
}

}  // namespace fuzz_support
