// The box-world text: a cell count, the cells (29 tokens each, decimal and
// fixed-point hexadecimal fields) and the link pairs up to a pair whose
// first number is -1. Every byte whose signed value is at most 32 separates
// tokens; a NUL byte ends the text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "collision/box_world.h"
#include "host/package_file.h"

inline constexpr int kBoxTokenBuffer = 32;  // a token has at most 31 bytes
// A file is read as far as the largest string the machine holds; what lies
// beyond counts as the end of the text.
inline constexpr std::size_t kMaxBoxFileBytes = std::size_t{64} << 20;

// The bytes of one text, from a string or from a file read piece by piece.
class BoxText {
public:
    explicit BoxText(const char* text);  // NUL-terminated
    // A file the package opened, read from its first byte at a position of
    // its own (wherever its stream or descriptor stands); at most limit bytes
    // are read. The file stays open while the text is read.
    BoxText(const PackageFile& file, std::size_t limit);
    BoxText(const BoxText&) = delete;
    BoxText& operator=(const BoxText&) = delete;

    // The next byte, NUL at the end of the text.
    char Peek() { return at_ < end_ || Refill() ? *at_ : '\0'; }
    void Advance() { at_++; }

private:
    bool Refill();

    const char* at_;
    const char* end_;
    const PackageFile* file_ = nullptr;
    std::size_t left_ = 0;
    std::int64_t read_ = 0;  // the bytes read so far
    char buffer_[4096];
};

// 0 with the next token, NUL-terminated, in buffer; -1 at the end of the
// text or for a token that does not fit (length - 1 bytes at most).
int ReadBoxToken(BoxText& text, char* buffer, int length);
// Every hexadecimal digit shifts into the value, anything else is skipped.
std::int32_t ParseHex32(const char* token);               // the last eight digits
std::int32_t ParseHex16(const char* token);               // the last four, sign-extended
std::int32_t ParseBoxDecimal(const char* token);          // as atoi, saturating
inline constexpr float kBoxFixedScale = 1.0f / 16384.0f;  // 2^-14

// Appends the cells and links of one text: 0, or -1 with what was read
// before the failure kept.
int LoadBoxWorld(BoxWorld& w, const char* text);
int LoadBoxWorld(BoxWorld& w, BoxText& text);
// The same from a file the package opened (read from its first byte); -1
// when nothing is open.
int LoadBoxWorldFile(BoxWorld& w, const PackageFile& file);
