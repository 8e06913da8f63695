// The files an input becomes: a package folder of the process and the
// writing of bytes into it. Machine-free, so that the host-native readers'
// targets (fuzz/native) share it with the machine's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "host/package_file.h"
#include "sound/sound_name.h"

namespace fuzz_support {

// A folder of this process, removed at exit.
const std::string& PackageDir();
// Writes the bytes to PackageDir()/name and answers the full path.
std::string WriteFile(std::string_view name, std::string_view bytes);

// The file at `path`, opened as the package opens the files it hands its
// readers (not open when there is none).
inline PackageFile OpenedFile(const std::string& path) {
    return PackageFile::Adopt(std::fopen(path.c_str(), "rb"), path);
}
// The same as a sound's file, named by its path.
inline SoundName FileSound(const std::string& path) {
    return SoundName::File(std::make_shared<PackageFile>(OpenedFile(path)), path);
}

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz_support
