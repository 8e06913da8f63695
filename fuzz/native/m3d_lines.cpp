// The M3D line reader and tokenizer alone. The bytes are read as text (up
// to their first NUL) and as a file, by blocks and a byte at a time: the two
// file readings must give the same lines, tokens and ends. Every token is
// read as a number the three ways, and its decimal readings (to double, to
// float and in hundredths) must be what the readings in full give; a length
// read and written again must be written the same way once more.
#include "m3d/m3d_lines.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/units.h"
#include "support/fuzz_files.h"

namespace {

void readNumbers(const char* token) {
    const double quick = M3DtokenDouble(token), full = M3DtokenDoubleInFull(token);
    if (std::memcmp(&quick, &full, sizeof quick) != 0) __builtin_trap();
    const float real = M3DtokenReal(token), direct = M3DtokenRealInFull(token);
    if (std::memcmp(&real, &direct, sizeof real) != 0) __builtin_trap();
    // A length read, written as the writer writes it and read again, is
    // written the same way.
    // ("inf" and "nan" are no numbers to the reader.)
    const float length = M3DtokenLength(token, 100.0f) * 100.0f;
    if (std::isfinite(length)) {
        char written[64], again[64];
        std::snprintf(written, sizeof written, "%f", static_cast<double>(length));
        std::snprintf(again, sizeof again, "%f",
                      static_cast<double>(M3DtokenLength(written, 100.0f) * 100.0f));
        if (std::strcmp(written, again) != 0) __builtin_trap();
    }
    const float hundredths = M3DtokenHundredths(token), scaled = hundredthsToEngine(full);
    if (std::memcmp(&hundredths, &scaled, sizeof hundredths) != 0) __builtin_trap();
    M3DtokenInt(token);
    M3DtokenColour(token);
}

// The line just read: its tokens checked and read as numbers.
void checkLine(const M3dLineReader& reader) {
    if (reader.count < 0 || reader.count > kM3dMaxTokens) __builtin_trap();
    for (int i = 1; i <= reader.count; i++) {
        const char* t = reader.Token(i);
        const std::size_t n = std::strlen(t);
        if (n == 0 || n > static_cast<std::size_t>(kM3dLineLimit)) __builtin_trap();
        readNumbers(t);
    }
    if (*reader.Token(reader.count + 1) != '\0') __builtin_trap();
}

bool sameLine(const M3dLineReader& a, const M3dLineReader& b) {
    if (a.count != b.count) return false;
    for (int i = 1; i <= a.count; i++) {
        if (std::strcmp(a.Token(i), b.Token(i)) != 0) return false;
    }
    return true;
}

struct FileReader {
    explicit FileReader(const std::string& path, bool byteReads)
        : file(std::fopen(path.c_str(), "rb")) {
        if (!file) __builtin_trap();
        reader.file = file;
        reader.byteReads = byteReads;
    }
    ~FileReader() { std::fclose(file); }
    std::FILE* file;
    M3dLineReader reader;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fuzz_support;
    // The text ends at its first NUL.
    const std::string copy(Bytes(data, size));
    M3dLineReader text;
    text.cursor = reinterpret_cast<const unsigned char*>(copy.c_str());
    while (text.ReadLine()) checkLine(text);
    // The two file readings, line by line.
    const std::string path = WriteFile("scene.m3d", copy);
    FileReader blocks(path, false), bytes(path, true);
    for (;;) {
        const bool a = blocks.reader.ReadLine(), b = bytes.reader.ReadLine();
        if (a != b) __builtin_trap();
        if (!a) break;
        checkLine(blocks.reader);
        if (!sameLine(blocks.reader, bytes.reader)) __builtin_trap();
    }
    if (blocks.reader.overlong != bytes.reader.overlong) __builtin_trap();
    return 0;
}
