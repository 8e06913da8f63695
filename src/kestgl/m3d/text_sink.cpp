#include "m3d/text_sink.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

namespace {

// The writer's numbers use the C locale's decimal point, whatever locale
// the host process chose. (std::to_chars never reads the locale.)
class CLocale {
public:
    CLocale() {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        if (c) previous_ = uselocale(c);
    }
    ~CLocale() {
        if (previous_) uselocale(previous_);
    }
    CLocale(const CLocale&) = delete;
    CLocale& operator=(const CLocale&) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(0);
};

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

int decimalDigits(std::uint64_t v) {
    int n = 1;
    while (n < 16 && v >= kPowersOfTen[n]) n++;
    return n;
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

enum class Formatted { Done, NoRoom, Unknown };

Formatted formatPiece(M3dTextSink* sink, const char* f, va_list args) {
    for (;;) {
        const char* run = f;
        while (*f && *f != '%') f++;
        if (f != run && M3DputBytes(sink, run, static_cast<std::size_t>(f - run)))
            return Formatted::NoRoom;
        if (!*f) return Formatted::Done;
        int st = 0;
        switch (f[1]) {
            case 'd': st = M3DputInt(sink, va_arg(args, int)); break;
            case 'x': st = M3DputHex(sink, va_arg(args, unsigned)); break;
            case 'f': st = M3DputFixed(sink, va_arg(args, double)); break;
            case 's': st = M3DputText(sink, va_arg(args, const char*)); break;
            case '%': st = M3DputBytes(sink, "%", 1); break;
            default: return Formatted::Unknown;
        }
        if (st) return Formatted::NoRoom;
        f += 2;
    }
}

// A piece of a conversion the writer's formatting does not know, by printf.
int formatWithPrintf(M3dTextSink* sink, const char* format, va_list args) {
    CLocale c;
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    int status = 0;
    if (length > 0) {
        std::string whole(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(whole.data(), whole.size(), format, again);
        status = M3DputBytes(sink, whole.data(), static_cast<std::size_t>(length));
    }
    va_end(again);
    return status;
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
    va_list again;
    va_copy(again, args);
    const std::size_t start = sink->size;
    int status = 0;
    switch (formatPiece(sink, format, args)) {
        case Formatted::Done: break;
        case Formatted::NoRoom: status = -1; break;
        case Formatted::Unknown:
            sink->size = start;
            status = formatWithPrintf(sink, format, again);
            break;
    }
    va_end(again);
    va_end(args);
    return status;
}
