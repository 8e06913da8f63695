// The M3D line reader and tokenizer alone. The bytes are read as text (up
// to their first NUL) and as a file, by blocks and a byte at a time: the two
// file readings must give the same lines, tokens and ends. Every token is
// read as a number every way, each reading what the reading in full gives;
// each float read, written as the writer writes it, reads back to itself
// and is written the same way once more, by the quick forms as by the
// search, and by the header line's four lanes where they take it.
#include "m3d/m3d_lines.h"

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "m3d/m3d_numbers.h"
#include "m3d/whole_numbers4.h"
#include "support/fuzz_files.h"

namespace {

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The header line's four-lane forms: a lane taken as whole is the number
// the whole layout writes.
void checkWholeLanes(float v, M3dReading reading, const char* written) {
    __m128i n;
    const __m128 lanes = _mm_setr_ps(v, 0.0f, -v, 1.0f);
    bool whole = false;
    if (reading == M3dReading::Hundredths) whole = M3DwholeHundredths4(lanes, &n);
    if (reading == M3dReading::Angle) whole = M3DwholeAngles4(lanes, &n);
    if (!whole) return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", _mm_cvtsi128_si32(n));
    if (std::strcmp(text, written) != 0) __builtin_trap();
}

void readNumbers(const char* token) {
    const double quick = M3DtokenDouble(token), full = M3DtokenDoubleInFull(token);
    if (std::memcmp(&quick, &full, sizeof quick) != 0) __builtin_trap();
    for (M3dReading reading : {M3dReading::Real, M3dReading::Hundredths, M3dReading::Angle,
                               M3dReading::TexCoord, M3dReading::Level, M3dReading::Light}) {
        const float v = M3DtokenAs(token, reading);
        if (!sameBits(v, M3DtokenAsInFull(token, reading))) __builtin_trap();
        if (!std::isfinite(v)) continue;
        // Written, it reads back: Fixed to the bit, Whole to the value;
        // and it is written the same way again.
        for (M3dLayout layout : {M3dLayout::Fixed, M3dLayout::Whole}) {
            char written[kM3dLongestNumber + 1], again[kM3dLongestNumber + 1];
            bool unheld = false;
            written[M3DformatNumber(written, v, reading, layout, &unheld)] = '\0';
            const float back = M3DtokenAs(written, reading);
            if (unheld) __builtin_trap();
            if (layout == M3dLayout::Fixed ? !sameBits(back, v) : back != v) __builtin_trap();
            again[M3DformatNumber(again, back, reading, layout, &unheld)] = '\0';
            if (std::strcmp(written, again) != 0) __builtin_trap();
            // The quick forms are the search's.
            again[M3DformatNumberInFull(again, v, reading, layout, &unheld)] = '\0';
            if (std::strcmp(written, again) != 0) __builtin_trap();
            if (layout == M3dLayout::Whole) checkWholeLanes(v, reading, written);
        }
    }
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
