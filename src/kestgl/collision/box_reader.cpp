/*
 * Turns box-world text, from a string or a package file, into cells and links appended to a
 * BoxWorld. Bytes come through BoxText, ReadBoxToken cuts them into tokens, and the parsers make
 * each token a number without reporting malformed digits. The loaders need a world that already
 * has its storage, and they read the cells before the link pairs that refer to them.
 */
#include "collision/box_reader.h"

#include <climits>
#include <cstring>

#include "host/hex_digit.h"

BoxText::BoxText(const char* text) : at_(text), end_(text + std::strlen(text)) {}

BoxText::BoxText(const PackageFile& file, std::size_t limit)
    : at_(buffer_), end_(buffer_), file_(&file), left_(limit) {}

// Peek calls this once the buffered bytes are used up; a string has no file, so its end is final.
// With a limit of 5000 and a first read that fills the buffer, the second call asks for 904 bytes.
bool BoxText::Refill() {
    if (!file_ || left_ == 0) return false;
    const std::size_t want = left_ < sizeof buffer_ ? left_ : sizeof buffer_;
    const std::int64_t n = file_->ReadAt(read_, buffer_, want);
    if (n <= 0 || static_cast<std::uint64_t>(n) > want) {
        left_ = 0;  // a read error ends the text like its end
        return false;
    }
    left_ -= static_cast<std::size_t>(n);
    read_ += n;
    at_ = buffer_;
    end_ = buffer_ + n;
    return true;
}

namespace {

// Signed bytes: the controls, the space and 0x80 to 0xFF.
bool isSeparator(char c) { return static_cast<signed char>(c) <= 32; }

// Unsigned shifting drops the oldest digits without overflow: 123456789 gives 0x23456789.
std::uint32_t hexBits(const char* token) {
    std::uint32_t v = 0;
    for (const char* p = token; *p; p++) {
        const int d = HexDigit(*p);
        if (d >= 0) v = v * 16 + static_cast<std::uint32_t>(d);
    }
    return v;
}

// With 14 fraction bits, 00004000 is 1.0 and FFFF8000 is -2.0.
float fixed32(const char* token) { return static_cast<float>(ParseHex32(token)) * kBoxFixedScale; }
// Four digits span -2.0 to just under 2.0, enough for the components of a unit normal: C000 is
// -1.0.
float fixed16(const char* token) { return static_cast<float>(ParseHex16(token)) * kBoxFixedScale; }

struct Tokens {
    BoxText& text;
    char buffer[kBoxTokenBuffer];
    bool Next() { return ReadBoxToken(text, buffer, kBoxTokenBuffer) == 0; }
};

bool readVector(Tokens& t, float (*field)(const char*), BoxVec* v) {
    float* parts[3] = {&v->x, &v->y, &v->z};
    for (float* part : parts) {
        if (!t.Next()) return false;
        *part = field(t.buffer);
    }
    return true;
}

// Two tokens, three for the centre and four for each of the six planes make up the 29.
bool readCell(Tokens& t, BoxCell* c) {
    if (!t.Next()) return false;
    c->id = ParseBoxDecimal(t.buffer);
    if (!t.Next()) return false;
    c->size = static_cast<float>(ParseBoxDecimal(t.buffer));
    if (!readVector(t, fixed32, &c->centre)) return false;
    for (int k = 0; k < 6; k++) {
        if (!readVector(t, fixed16, &c->planeNormals[k])) return false;
        if (!t.Next()) return false;
        c->planeOffsets[k] = fixed32(t.buffer);
    }
    c->firstLink = -1;
    c->active = 1;
    return true;
}

// A cell a link may name: loaded, and within reach of a 16-bit index.
bool linkable(const BoxWorld& w, std::int64_t cell) {
    return cell >= 0 && cell < w.cellCount && cell <= kMaxLinkedIndex;
}

}  // namespace

int ReadBoxToken(BoxText& text, char* buffer, int length) {
    char c;
    while ((c = text.Peek()) != '\0' && isSeparator(c)) text.Advance();
    if (c == '\0') return -1;
    int n = 0;
    while ((c = text.Peek()) != '\0' && !isSeparator(c)) {
        // One byte is kept for the NUL. A token that is too long leaves the text standing inside
        // it, so the caller has to stop there.
        if (n >= length - 1) return -1;
        buffer[n++] = c;
        text.Advance();
    }
    if (c != '\0') text.Advance();
    buffer[n] = '\0';
    return 0;
}

std::int32_t ParseHex32(const char* token) { return static_cast<std::int32_t>(hexBits(token)); }

std::int32_t ParseHex16(const char* token) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(hexBits(token) & 0xFFFFu));
}

std::int32_t ParseBoxDecimal(const char* token) {
    const char* p = token;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    std::int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        v = v * 10 + (*p - '0');
        // INT32_MAX + 1 is let through because -2147483648 needs that magnitude; stopping beyond
        // it keeps v within 64 bits however long the token is.
        if (v > std::int64_t{INT32_MAX} + 1) break;  // saturated either way
    }
    if (negative) v = -v;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

int LoadBoxWorld(BoxWorld& w, const char* text) {
    BoxText t(text);
    return LoadBoxWorld(w, t);
}

int LoadBoxWorld(BoxWorld& w, BoxText& text) {
    if (!w.cells) return -1;
    Tokens t{text, {}};
    if (!t.Next()) return -1;
    const std::int64_t count = ParseBoxDecimal(t.buffer);
    // Testing the whole count first lets the loop append without checking the capacity again; a
    // count of zero or less appends no cells.
    if (count > std::int64_t{w.cellCapacity} - w.cellCount) return -1;
    // Link numbers count from the first cell of this text.
    const std::int64_t base = w.cellCount;
    for (std::int64_t i = 0; i < count; i++) {
        // Read into a local first, so a cell cut short is never counted.
        BoxCell cell;
        if (!readCell(t, &cell)) return -1;
        w.cells[w.cellCount++] = cell;
    }
    for (;;) {
        if (!t.Next()) return -1;
        const std::int32_t a = ParseBoxDecimal(t.buffer);
        if (!t.Next()) return -1;
        // Tested only after the second token is read, so the closing -1 needs a partner, whose
        // value is ignored.
        if (a == -1) return 0;
        const std::int32_t b = ParseBoxDecimal(t.buffer);
        if (std::int64_t{w.linkCount} + 2 > w.linkCapacity) return -1;
        const std::int64_t ca = base + a;
        const std::int64_t cb = base + b;
        if (!linkable(w, ca) || !linkable(w, cb) || w.linkCount + 1 > kMaxLinkedIndex) return -1;
        const std::int32_t l = w.linkCount;
        BoxCell& cellA = w.cells[ca];
        BoxCell& cellB = w.cells[cb];
        // Each link goes in at the head of the other cell's list. In an empty world the pair 0 1
        // makes link 0 name cell 0 and head cell 1's list, and link 1 name cell 1 and head cell
        // 0's. If both numbers are equal, the head stored in between chains the two links.
        w.links[l] = {static_cast<std::int16_t>(ca), static_cast<std::int16_t>(cellB.firstLink)};
        cellB.firstLink = l;
        w.links[l + 1] = {static_cast<std::int16_t>(cb),
                          static_cast<std::int16_t>(cellA.firstLink)};
        cellA.firstLink = l + 1;
        w.linkCount += 2;
    }
}

int LoadBoxWorldFile(BoxWorld& w, const PackageFile& file) {
    if (!w.cells || !file.IsOpen()) return -1;
    BoxText text(file, kMaxBoxFileBytes);
    return LoadBoxWorld(w, text);
}
