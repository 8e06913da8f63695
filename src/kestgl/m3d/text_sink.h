// Where the M3D writer's text goes: every writer routine formats its lines
// piece by piece into a sink. A save runs the writer twice over one sink:
// first measuring the text, then writing it into one string of the machine
// made at that size, so that a save holds its text once, in the answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/byte_strings.h"
#include "host/host.h"
#include "m3d/m3d_numbers.h"

class SceneNode;
class TreeNode;
class Session;

struct M3dTextSink {
    // Where the pieces are written; null while they are only measured.
    char* out = nullptr;
    std::size_t room = 0;  // the bytes `out` has
    std::size_t size = 0;  // the bytes measured, or written, so far
    // A name was written otherwise than it is (m3d/m3d_writer.h), and logged.
    // Like all the writer's state of one save, it is kept from the measuring
    // to the writing run, which writes what the first one measured. Only
    // the measuring run logs: the writing run must ask the machine for
    // nothing while its string is held by no one (M3DsaveText).
    bool nameAltered = false;
    // The same for a number no text reads back (NaN, an infinity).
    bool numberUnheld = false;
    // The subtree M3save writes (null for a material alone), and the names
    // of the stand-in form (M3DisStandIn) that the text's nodes and the
    // session's resources carry, gathered when the first stand-in is made:
    // a stand-in is none of them (m3d/m3d_writer.h).
    TreeNode* savedTree = nullptr;
    bool standInsGathered = false;
    std::vector<std::string> namesTaken;  // sorted
    // The nodes whose blocks the measuring run wrote, in its order, as far
    // as it kept them, which the writing run fetches into the cache ahead of
    // its walk of the tree. Only a hint: what is written comes from the walk.
    std::vector<const SceneNode*> nodesAhead;
};

// What the measuring run keeps for the writing run is held beside the text:
// no more than a quarter of the text measured so far, with `more` bytes.
inline bool M3DhintFits(const M3dTextSink* sink, std::size_t more) {
    const std::size_t held = sink->nodesAhead.size() * sizeof(const SceneNode*) + more;
    return held * 4 <= sink->size;
}

// The longest text a save hands over (the longest string the natives make);
// a longer one fails the save once it is reached.
inline constexpr std::size_t kMaxSavedText = kMaxByteString;

// ---- typed pieces, the writer's hot lines: each measured, or written, as
// printf would write it, without a format to read. Each answers 0, or -1
// when the text would pass kMaxSavedText or the room written into, which
// ends the save.

// Takes n bytes at the sink's end: *at is where they are written, null
// while measuring. False when they would pass the room, or the longest text.
inline bool M3DtakeText(M3dTextSink* sink, std::size_t n, char** at) {
    const std::size_t limit = sink->out ? sink->room : kMaxSavedText;
    if (n > limit - sink->size) return false;
    *at = sink->out ? sink->out + sink->size : nullptr;
    sink->size += n;
    return true;
}

inline int M3DputBytes(M3dTextSink* sink, const char* bytes, std::size_t n) {
    char* at = nullptr;
    if (!M3DtakeText(sink, n, &at)) return -1;
    if (at) std::memcpy(at, bytes, n);
    return 0;
}

// A text of the writer's own, a literal as a rule.
inline int M3DputText(M3dTextSink* sink, const char* text) {
    return M3DputBytes(sink, text, std::strlen(text));
}

// The digits of "%u" of v.
inline int M3DdecimalDigits(std::uint32_t v) {
    static constexpr std::uint32_t kTens[10] = {0,      10,      100,      1000,      10000,
                                                100000, 1000000, 10000000, 100000000, 1000000000};
    // Bits to digits by 1233 / 4096 (about log10 2), then one comparison.
    const int guess = ((32 - __builtin_clz(v | 1u)) * 1233) >> 12;
    return guess + (v >= kTens[guess] ? 1 : 0);
}

// The length of "%d" of v.
inline int M3DintLength(std::int32_t v) {
    const std::uint32_t magnitude =
        v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
    return (v < 0 ? 1 : 0) + M3DdecimalDigits(magnitude);
}

// "00" to "99".
inline constexpr char kM3dDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes "%d" of v, of `length` bytes (M3DintLength), ending at `end`.
inline void M3DwriteIntBefore(char* end, std::int32_t v) {
    std::uint32_t m = v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
    while (m >= 100) {
        const std::uint32_t pair = (m % 100) * 2;
        m /= 100;
        end -= 2;
        std::memcpy(end, kM3dDigitPairs + pair, 2);
    }
    if (m >= 10) {
        end -= 2;
        std::memcpy(end, kM3dDigitPairs + m * 2, 2);
    } else {
        *--end = static_cast<char>('0' + m);
    }
    if (v < 0) *--end = '-';
}

// "%d".
inline int M3DputInt(M3dTextSink* sink, std::int32_t v) {
    const int length = M3DintLength(v);
    char* at = nullptr;
    if (!M3DtakeText(sink, static_cast<std::size_t>(length), &at)) return -1;
    if (at) M3DwriteIntBefore(at + length, v);
    return 0;
}

// "%x".
int M3DputHex(M3dTextSink* sink, std::uint32_t v);

// A float field, written so that the reader reads it back
// (M3DformatNumber); the first that no text reads back is logged.
int M3DputNumber(M3dTextSink* sink, float v, M3dReading reading, M3dLayout layout);
// A length written x scale.
int M3DputLength(M3dTextSink* sink, float v, float scale, M3dLayout layout);

// The pieces of a line in a row, each after the last and none after a
// failure, whose status Status() answers.
class M3dPieces {
public:
    explicit M3dPieces(M3dTextSink* sink) : sink_(sink) {}
    M3dPieces& Bytes(const char* bytes, std::size_t n) {
        if (!status_) status_ = M3DputBytes(sink_, bytes, n);
        return *this;
    }
    M3dPieces& Int(std::int32_t v) {
        if (!status_) status_ = M3DputInt(sink_, v);
        return *this;
    }
    M3dPieces& Hex(std::uint32_t v) {
        if (!status_) status_ = M3DputHex(sink_, v);
        return *this;
    }
    // A float field of six decimals (or more where six do not hold it).
    M3dPieces& Fixed(float v, M3dReading reading) {
        if (!status_) status_ = M3DputNumber(sink_, v, reading, M3dLayout::Fixed);
        return *this;
    }
    // A float field of the whole-number layout.
    M3dPieces& Whole(float v, M3dReading reading) {
        if (!status_) status_ = M3DputNumber(sink_, v, reading, M3dLayout::Whole);
        return *this;
    }
    M3dPieces& Length(float v, float scale, M3dLayout layout) {
        if (!status_) status_ = M3DputLength(sink_, v, scale, layout);
        return *this;
    }
    M3dPieces& Text(const char* text) {
        if (!status_) status_ = M3DputText(sink_, text);
        return *this;
    }
    int Status() const { return status_; }

private:
    M3dTextSink* sink_;
    int status_ = 0;
};

// ---- pieces by format

// Formats one piece into the sink: measured, or written. The conversions
// are %d, %x, %s and %%, written byte for byte as printf writes them,
// without flags, width or precision; floats go as typed pieces. Answers 0, or -1 when the
// text would pass kMaxSavedText or the room written into, or at any other
// conversion, which ends the save. A piece of any length is taken whole.
int M3DwriteText(Session* session, M3dTextSink* sink, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Runs `write` (the writer on a sink, answering 0 or a failure) to measure
// the text, then again into one new string of the machine of that size,
// which is *text. Nothing holds the string until the caller answers it, and
// the whole writing run lies between: it lives because the writing run asks
// the machine for nothing (no block, no log line: only the measuring run
// logs, see nameAltered), and the caller answers it before anything else
// of the machine. Answers 0, or the first failure (-1 when the string
// cannot be had, or the second run did not write what the first measured).
template <class Write>
int M3DsaveText(Machine* m, Write&& write, BlockHandle* text) {
    M3dTextSink sink;
    if (const int status = write(&sink)) return status;
    // What it kept is held beside the text: no more room than it needs.
    sink.nodesAhead.shrink_to_fit();
    if (sink.size > kMaxSavedText) return -1;
    const BlockHandle b = newByteStringRoom(m, static_cast<std::uint32_t>(sink.size), &sink.out);
    if (b == -1) return -1;
    sink.room = sink.size;
    sink.size = 0;
    if (const int status = write(&sink)) return status;
    if (sink.size != sink.room) return -1;
    *text = b;
    return 0;
}
