// The files an input becomes: a package folder of the process and the
// writing of bytes into it. Machine-free, so that the host-native readers'
// targets (fuzz/native) share it with the machine's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz_support {

// A folder of this process, removed at exit.
const std::string& PackageDir();
// Writes the bytes to PackageDir()/name and answers the full path.
std::string WriteFile(std::string_view name, std::string_view bytes);

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz_support
