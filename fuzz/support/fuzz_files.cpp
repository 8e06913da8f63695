/*
 * Keeps one temporary folder for the whole process and writes input bytes into files there;
 * PackageDir() makes the folder on first use and WriteFile() goes through it, so callers need no
 * set-up.
 */
#include "support/fuzz_files.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fuzz_support {

namespace {

std::string packageDir;

void removePackage() {
    std::error_code ignored;
    std::filesystem::remove_all(packageDir, ignored);
}

[[noreturn]] void failWrite(const char* what, const std::string& path) {
    std::fprintf(stderr, "fuzz: %s: %s\n", what, path.c_str());
    std::abort();
}

}  // namespace

const std::string& PackageDir() {
    if (packageDir.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kestgl-fuzz-XXXXXX";
        // mkdtemp replaces the six X characters in the string's own buffer, so pattern holds the
        // real path afterwards.
        if (!mkdtemp(pattern.data())) failWrite("package", "no folder");
        packageDir = pattern;
        std::atexit(removePackage);
    }
    return packageDir;
}

std::string WriteFile(std::string_view name, std::string_view bytes) {
    std::string path = PackageDir() + "/" + std::string(name);
    // An existing file of that name is emptied first.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) failWrite("write", path);
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        failWrite("write", path);
    }
    std::fclose(f);
    return path;
}

}  // namespace fuzz_support
