#include "m3d/m3d_lines.h"

#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>

#include "host/hex_digit.h"
#include "host/units.h"

namespace {

// Blocks of file input; a line and the byte after it always fit.
inline constexpr std::size_t kBlockSize = std::size_t{64} << 10;
static_assert(kBlockSize > 2 * (kM3dLineLimit + 1));

enum ByteClass : unsigned char { kLineByte, kSeparator, kLineEnd, kHash };

struct ByteClasses {
    unsigned char of[256] = {};
    constexpr ByteClasses() {
        for (int b = 0; b < 256; b++) {
            of[b] = b == ' ' || b == '\t' ? kSeparator
                    : b < 0x20            ? kLineEnd
                    : b == '#'            ? kHash
                                          : kLineByte;
        }
    }
};
// File input compares bytes unsigned: 0x80 and above are line bytes.
constexpr ByteClasses kFileBytes;

inline bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

}  // namespace

int M3DreadLineFile(std::FILE* file, char* line, int limit) {
    int c;
    do {
        c = std::fgetc(file);
        if (c == EOF) return 0;
    } while (c < 0x20);
    line[0] = static_cast<char>(c);
    int i = 1;
    for (;;) {
        c = std::fgetc(file);
        if (c == EOF || (c < 0x20 && c != '\t')) break;
        if (i >= limit) break;  // the byte is consumed and lost
        line[i++] = static_cast<char>(c);
    }
    if (i == limit) return 0;
    line[i] = '\0';
    return i;
}

int M3DreadLineText(M3dLineReader* reader, char* line, int limit) {
    const unsigned char*& p = reader->cursor;
    // Bytes compare as signed: 0x80 and above are control bytes here.
    auto control = [](unsigned char b) { return static_cast<signed char>(b) < 0x20; };
    while (control(*p)) {
        if (*p == 0) return 0;
        p++;
    }
    line[0] = static_cast<char>(*p++);
    int i = 1;
    for (;;) {
        unsigned char b = *p;
        if (b == 0) break;  // the cursor stays on the NUL
        if (control(b) && b != '\t') {
            p++;
            break;
        }
        p++;
        if (i >= limit) break;
        line[i++] = static_cast<char>(b);
    }
    if (i == limit) return 0;
    line[i] = '\0';
    return i;
}

int M3DsplitTokens(char* line, char** tokens) {
    int n = 0;
    bool afterSeparator = true;
    for (char* p = line; *p; p++) {
        if (*p == ' ' || *p == '\t') {
            *p = '\0';
            afterSeparator = true;
            continue;
        }
        if (afterSeparator) {
            if (*p == '#') break;  // the rest is a comment
            if (n < kM3dMaxTokens) tokens[n++] = p;
        }
        afterSeparator = false;
    }
    return n;
}

void M3dLineReader::FillBlock() {
    // The unread bytes move to the front; the rest of the block is filled.
    const std::size_t kept = blockEnd - blockStart;
    if (kept && blockStart) std::memmove(block.get(), block.get() + blockStart, kept);
    blockStart = 0;
    blockEnd = kept;
    while (!blockAtEnd && blockEnd < kBlockSize) {
        const std::size_t got = std::fread(block.get() + blockEnd, 1, kBlockSize - blockEnd, file);
        if (got == 0) blockAtEnd = true;
        blockEnd += got;
    }
}

bool M3dLineReader::ReadBlockLine() {
    // Bytes below 0x20 (TAB too) before a line are skipped.
    for (;;) {
        const char* b = block.get();
        while (blockStart < blockEnd && static_cast<unsigned char>(b[blockStart]) < 0x20) {
            blockStart++;
        }
        if (blockStart < blockEnd) break;
        if (blockAtEnd) return false;
        FillBlock();
    }
    if (blockEnd - blockStart <= static_cast<std::size_t>(kM3dLineLimit) && !blockAtEnd) {
        FillBlock();
    }
    char* const start = block.get() + blockStart;
    char* const end = block.get() + blockEnd;
    char* const stop = end - start > kM3dLineLimit ? start + kM3dLineLimit : end;
    // One walk finds the line's end and splits it, as M3DsplitTokens does.
    char* p = start;
    int n = 0;
    bool afterSeparator = true;
    for (; p < stop; p++) {
        const unsigned char k = kFileBytes.of[static_cast<unsigned char>(*p)];
        if (k == kLineByte || (k == kHash && !afterSeparator)) {
            if (afterSeparator && n < kM3dMaxTokens) tokens[n++] = p;
            afterSeparator = false;
        } else if (k == kSeparator) {
            *p = '\0';
            afterSeparator = true;
        } else if (k == kHash) {
            // The rest is a comment: only its end is looked for.
            while (p < stop && kFileBytes.of[static_cast<unsigned char>(*p)] != kLineEnd) p++;
            break;
        } else {
            break;
        }
    }
    if (p < stop) {  // the line's ending byte, consumed
        *p = '\0';
        blockStart = static_cast<std::size_t>(p + 1 - block.get());
    } else if (p - start == kM3dLineLimit) {
        // Too long: the byte after the limit is consumed and lost.
        blockStart = static_cast<std::size_t>((p < end ? p + 1 : end) - block.get());
        overlong = true;
        return false;
    } else {  // the input ends the line; the block has room for the NUL
        *p = '\0';
        blockStart = blockEnd;
    }
    count = n;
    return true;
}

bool M3dLineReader::ReadLine() {
    count = 0;
    if (file && !byteReads) {
        overlong = false;
        if (!block) {
            block.reset(new (std::nothrow) char[kBlockSize + 1]);
            byteReads = !block;
        }
        if (block) {
            if (ReadBlockLine()) return true;
            line[0] = '\0';
            return false;
        }
    }
    // A line that fills the buffer reads as the end of input; the readers
    // store a first byte only when a line began, which tells the two apart.
    line[0] = '\0';
    int n = file ? M3DreadLineFile(file, line, kM3dLineLimit)
                 : M3DreadLineText(this, line, kM3dLineLimit);
    overlong = n == 0 && line[0] != '\0';
    if (n == 0) {
        line[0] = '\0';
        return false;
    }
    count = M3DsplitTokens(line, tokens);
    return true;
}

bool M3dLineReader::ReadNonEmpty() {
    while (ReadLine()) {
        if (count > 0) return true;
    }
    return false;
}

void M3dLineReader::NameEmpty() {
    tokens[2] = tokens[1];
    // The NUL that ends the keyword is an empty token.
    tokens[1] = tokens[0] + std::strlen(tokens[0]);
    count = 3;
}

namespace {

// The reading of a decimal number as one division that rounds exactly as a
// full reading to double would, or false when the number is not such a
// plain one: a mantissa of at most 19 significant digits up to 2^53, at most
// 22 decimals after trailing zeros are dropped, no exponent. Both operands
// are exact doubles, so the correctly rounded quotient is the reading.
// *places: the digits written after the point, trailing zeros included.
bool plainReal(const char* p, bool negative, double* out, int* places) {
    if (!isDigit(*p) && !(*p == '.' && isDigit(p[1]))) {
        *out = 0.0;  // no number
        *places = 0;
        return true;
    }
    std::uint64_t mantissa = 0;
    int significant = 0, decimals = 0, zeros = 0;
    while (isDigit(*p)) {
        mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
        if (mantissa) significant++;
    }
    if (*p == '.') {
        p++;
        while (isDigit(*p)) {
            const unsigned d = static_cast<unsigned>(*p++ - '0');
            if (d == 0) {
                zeros++;
                continue;
            }
            for (; zeros > 0; zeros--, decimals++, significant += mantissa != 0) mantissa *= 10;
            mantissa = mantissa * 10 + d;
            decimals++;
            significant++;
            if (significant > 19) return false;
        }
    }
    if (*p == 'e' || *p == 'E' || significant > 19 || decimals > 22 ||
        mantissa > (std::uint64_t{1} << 53)) {
        return false;
    }
    static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // An integer converts exactly to double; a short one the quicker way.
    const double whole = mantissa < (1u << 31)
                             ? static_cast<double>(static_cast<int>(mantissa))
                             : static_cast<double>(static_cast<std::int64_t>(mantissa));
    const double d = decimals == 0 ? whole : whole / kTens[decimals];
    *out = negative ? -d : d;
    *places = decimals + zeros;
    return true;
}

// The number a token starts with, without its sign: [start, end) holds its
// digits, point and exponent; empty when there is none. Only a decimal
// number counts (no hexadecimal, no "inf"), whatever the locale.
struct NumberText {
    const char* start;
    const char* end;
    bool negative;
    int places;  // digits after the point; -1 with an exponent
};

NumberText numberText(const char* token) {
    NumberText n{token, token, false, 0};
    const char* p = token;
    if (*p == '+' || *p == '-') n.negative = *p++ == '-';
    const char* start = p;
    while (isDigit(*p)) p++;
    if (*p == '.') {
        const char* point = ++p;
        while (isDigit(*p)) p++;
        n.places = static_cast<int>(p - point);
    }
    if (p == start || (p == start + 1 && *start == '.')) {
        n.places = 0;
        return n;
    }
    n.start = start;
    n.end = p;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') q++;
        if (isDigit(*q)) {
            while (isDigit(*q)) q++;
            n.end = q;
            n.places = -1;
        }
    }
    return n;
}

// The token's number read in full, to double or float (correctly rounded);
// beyond the float range, the float the double reading rounds to.
template <class Real>
Real readInFull(const NumberText& n) {
    if (n.start == n.end) return Real{0};
    Real value{0};
    const auto read = std::from_chars(n.start, n.end, value, std::chars_format::general);
    if constexpr (sizeof(Real) < sizeof(double)) {
        if (read.ec == std::errc::result_out_of_range) {
            double wide = 0.0;
            std::from_chars(n.start, n.end, wide, std::chars_format::general);
            value = static_cast<Real>(wide);
        }
    }
    return n.negative ? -value : value;
}

// The double reading of a token and the places written after its point.
double readDouble(const char* token, int* places) {
    const char* p = token;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    double plain;
    if (plainReal(p, negative, &plain, places)) return plain;
    const NumberText n = numberText(token);
    *places = n.places;
    return readInFull<double>(n);
}

// The float nearest the token's number, from its correctly rounded double
// reading d: rounding d to float is exact unless d lies halfway between two
// floats (the number itself may lie off that point), or in the range of
// subnormal floats; those are read again, to float.
float nearestFloat(double d, const char* token) {
    const double a = std::fabs(d);
    if (a == 0.0 || a > FLT_MAX) return static_cast<float>(d);
    if (a >= FLT_MIN) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        constexpr std::uint64_t kBelowFloat = (std::uint64_t{1} << 29) - 1;
        if ((bits & kBelowFloat) != (std::uint64_t{1} << 28)) return static_cast<float>(d);
    }
    return readInFull<float>(numberText(token));
}

// Half a unit of the last of `places` decimals; 0 when the places are not
// known (an exponent) or too many to matter.
double halfOfLastPlace(int places) {
    static constexpr double kHalves[] = {0.5,   0.05,  0.005, 5e-4,  5e-5,  5e-6,
                                         5e-7,  5e-8,  5e-9,  5e-10, 5e-11, 5e-12,
                                         5e-13, 5e-14, 5e-15, 5e-16, 5e-17, 5e-18};
    return places >= 0 && places < static_cast<int>(std::size(kHalves)) ? kHalves[places] : 0.0;
}

}  // namespace

double M3DtokenDouble(const char* token) {
    int places;
    return readDouble(token, &places);
}

double M3DtokenDoubleInFull(const char* token) { return readInFull<double>(numberText(token)); }

float M3DtokenRealInFull(const char* token) {
    // Beyond the double range the double reading is 0; so is this one.
    const NumberText n = numberText(token);
    const double wide = readInFull<double>(n);
    return wide == 0.0 ? static_cast<float>(wide) : readInFull<float>(n);
}

float M3DtokenReal(const char* token) { return nearestFloat(M3DtokenDouble(token), token); }

float M3DtokenScaled(const char* token, float toEngine, float toText) {
    int places;
    const double d = readDouble(token, &places);
    // On the magnitude, so that a number and its negation read alike.
    const double a = std::fabs(d);
    const double half = halfOfLastPlace(places);
    auto error = [a, toText](float x) { return std::fabs(static_cast<double>(x * toText) - a); };
    auto sign = [&d](float x) { return std::signbit(d) ? -x : x; };
    // What a native makes of an integer, when the number is near one.
    if (a < 16777216.0) {
        const double whole = static_cast<double>(static_cast<std::int32_t>(a + 0.5));
        const float x = static_cast<float>(whole) * toEngine;
        if (error(x) < half) return sign(x);
    }
    // What a native makes of a float a script holds near the number (a
    // script's float drops the last bit: the one below the number's float
    // or the one above), or of the float itself.
    const float single = std::fabs(nearestFloat(d, token));
    const float held = asScriptFloat(single);
    const float x = held * toEngine;
    if (error(x) < half) return sign(x);
    if (held != single) {
        std::uint32_t up;
        std::memcpy(&up, &held, sizeof up);
        up += 2;
        float above;
        std::memcpy(&above, &up, sizeof above);
        const float y = above * toEngine;
        if (error(y) < half) return sign(y);
    }
    const float start = single * toEngine;
    double best = error(start);
    if (best < half) return sign(start);
    // Else the value around it whose written form lies nearest the number.
    float nearest = start;
    std::uint32_t bits;
    std::memcpy(&bits, &start, sizeof bits);
    for (std::uint32_t step = 1; step <= 3; step++) {
        for (const std::uint32_t b : {bits + step, bits - step}) {
            float y;
            std::memcpy(&y, &b, sizeof y);
            const double e = error(y);
            if (e < best) {
                best = e;
                nearest = y;
            }
        }
    }
    return sign(nearest);
}

float M3DtokenAngle(const char* token) {
    return M3DtokenScaled(token, units::kTurnToDegrees, units::kDegreesToTurn);
}

float M3DtokenHundredths(const char* token) { return hundredthsToEngine(M3DtokenDouble(token)); }

int M3DtokenInt(const char* token) {
    const char* p = token;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Up to nine digits fit without care.
    unsigned small = 0;
    int digits = 0;
    while (digits < 9 && isDigit(p[digits]))
        small = small * 10 + static_cast<unsigned>(p[digits++] - '0');
    if (!isDigit(p[digits])) return negative ? -static_cast<int>(small) : static_cast<int>(small);
    std::int64_t v = 0;
    while (isDigit(*p)) {
        if (v < (std::int64_t{1} << 32)) v = v * 10 + (*p - '0');
        p++;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int>(v);
}

unsigned M3DtokenColour(const char* token) {
    const char* p = token;
    // Printable ASCII is no space in any locale; other bytes are asked.
    while (!(*p > ' ' && *p < 0x7f) && std::isspace(static_cast<unsigned char>(*p))) p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigit(p[2]) >= 0) p += 2;
    unsigned v = 0;
    for (int d; (d = HexDigit(*p)) >= 0; p++) v = v * 16 + static_cast<unsigned>(d);
    return negative ? 0u - v : v;
}

bool M3DisStandIn(const char* name) {
    if (*name++ != '_' || !(*name >= '0' && *name <= '9')) return false;
    while (*name >= '0' && *name <= '9') name++;
    while (*name == '_') name++;
    return *name == '\0';
}
