#include "m3d/text_sink.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace {

// ---- the lengths of numbers as printf writes them

constexpr std::uint64_t kPowersOfTen[] = {1ull,
                                          10ull,
                                          100ull,
                                          1000ull,
                                          10000ull,
                                          100000ull,
                                          1000000ull,
                                          10000000ull,
                                          100000000ull,
                                          1000000000ull,
                                          10000000000ull,
                                          100000000000ull,
                                          1000000000000ull,
                                          10000000000000ull,
                                          100000000000000ull,
                                          1000000000000000ull,
                                          10000000000000000ull};

// M3DdecimalDigits of a v below 10^15, in 32-bit steps: the division is
// for the rare large number only.
int decimalDigits(std::uint64_t v) {
    if (v < 1000000000u) return M3DdecimalDigits(static_cast<std::uint32_t>(v));
    return 9 + M3DdecimalDigits(static_cast<std::uint32_t>(v / 1000000000u));
}

int hexDigits(unsigned v) { return v ? (32 - __builtin_clz(v) + 3) / 4 : 1; }

// Room for any "%f" of a double: a sign, 309 digits, the point and six.
constexpr int kLongestFixed = 320;

// The length of "%f" of v: its sign, the digits of its integer part, the
// point and six decimals. The integer part gains a digit only when the
// rounding of the sixth decimal carries into a power of ten; there, as for
// large and non-finite values, the number is written to be measured.
int fixedLength(double v) {
    const double a = std::fabs(v);
    if (a < 1e15) {
        // Most are small: a 32-bit conversion is one instruction, a 64-bit
        // one a call.
        const std::uint64_t whole = a < 2147483648.0
                                        ? static_cast<std::uint32_t>(static_cast<std::int32_t>(a))
                                        : static_cast<std::uint64_t>(a);
        const int digits = decimalDigits(whole);
        if (whole + 1 != kPowersOfTen[digits] || a - static_cast<double>(whole) < 0.999999)
            return (std::signbit(v) ? 1 : 0) + digits + 7;
    }
    char text[kLongestFixed];
    const std::to_chars_result r =
        std::to_chars(text, text + kLongestFixed, v, std::chars_format::fixed, 6);
    return static_cast<int>(r.ptr - text);
}

// ---- the pieces

// A number of `length` bytes, which `write` writes into [at, end) when the
// sink writes (a std::to_chars_result): -1 when it is not the length that
// was measured.
template <class Write>
int putNumber(M3dTextSink* sink, int length, Write write) {
    char* at = nullptr;
    if (!M3DtakeText(sink, static_cast<std::size_t>(length), &at)) return -1;
    if (!at) return 0;
    const std::to_chars_result r = write(at, at + length);
    return r.ec == std::errc() && r.ptr == at + length ? 0 : -1;
}

// Answers 0, or -1 at the first piece that does not fit or the first
// conversion the writer's formatting does not know.
int formatPiece(M3dTextSink* sink, const char* f, va_list args) {
    for (;;) {
        const char* run = f;
        while (*f && *f != '%') f++;
        if (f != run && M3DputBytes(sink, run, static_cast<std::size_t>(f - run))) return -1;
        if (!*f) return 0;
        int st = 0;
        switch (f[1]) {
            case 'd': st = M3DputInt(sink, va_arg(args, int)); break;
            case 'x': st = M3DputHex(sink, va_arg(args, unsigned)); break;
            case 'f': st = M3DputFixed(sink, va_arg(args, double)); break;
            case 's': st = M3DputText(sink, va_arg(args, const char*)); break;
            case '%': st = M3DputBytes(sink, "%", 1); break;
            default: return -1;
        }
        if (st) return -1;
        f += 2;
    }
}

}  // namespace

int M3DputHex(M3dTextSink* sink, std::uint32_t v) {
    return putNumber(sink, hexDigits(v),
                     [v](char* at, char* end) { return std::to_chars(at, end, v, 16); });
}

int M3DputFixed(M3dTextSink* sink, double v) {
    return putNumber(sink, fixedLength(v), [v](char* at, char* end) {
        return std::to_chars(at, end, v, std::chars_format::fixed, 6);
    });
}

int M3DwriteText(Session*, M3dTextSink* sink, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int status = formatPiece(sink, format, args);
    va_end(args);
    return status;
}
