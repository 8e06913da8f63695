#include "m3d/m3d_numbers.h"

#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "host/hex_digit.h"

namespace {

inline bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kExactTens = 22;  // the powers of ten a double holds exactly
constexpr std::uint64_t kExactWhole = std::uint64_t{1} << 53;

constexpr double kTurnToDegrees = 0.0054931640625;  // 360 / 65536, exact
constexpr double kByteToUnit = 0.00392156862745098;
constexpr double kLevelToUnit = static_cast<double>(0.01f);
constexpr double kLightToUnit = 0.015625;  // 1 / 64

// ---- the text of a number

// A token's number without its sign: [start, end) holds its digits, point
// and exponent; empty when there is none.
struct NumberText {
    const char* start;
    const char* end;
    bool negative;
};

NumberText numberText(const char* token) {
    NumberText n{token, token, false};
    const char* p = token;
    if (*p == '+' || *p == '-') n.negative = *p++ == '-';
    const char* start = p;
    while (isDigit(*p)) p++;
    if (*p == '.') {
        p++;
        while (isDigit(*p)) p++;
    }
    if (p == start || (p == start + 1 && *start == '.')) {
        n.negative = false;  // no number: its sign does not count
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
        }
    }
    return n;
}

// A plain number, from after its sign: at most 19 significant digits, a
// mantissa up to 2^53 and no exponent, which is mantissa / 10^decimals with
// decimals at most 22 once trailing zeros are dropped. A text with no number
// is the plain 0, *none set: its sign does not count. False for any other
// number.
bool plainNumber(const char* p, std::uint64_t* mantissa, int* decimals, bool* none) {
    *none = !isDigit(*p) && !(*p == '.' && isDigit(p[1]));
    if (*none) {
        *mantissa = 0;
        *decimals = 0;
        return true;
    }
    // The whole digits [p, wholeEnd) and the decimals [point, end).
    const char* wholeEnd = p;
    while (isDigit(*wholeEnd)) wholeEnd++;
    const char* point = wholeEnd;
    const char* end = wholeEnd;
    if (*wholeEnd == '.') {
        point = end = wholeEnd + 1;
        while (isDigit(*end)) end++;
    }
    if (*end == 'e' || *end == 'E') return false;
    // Zeros that add nothing: trailing decimals, leading digits.
    while (end > point && end[-1] == '0') end--;
    while (p < wholeEnd && *p == '0') p++;
    const int places = static_cast<int>(end - point);
    if (places > kExactTens) return false;
    // The significant digits: from the first that is not 0.
    const char* first = point;
    if (p == wholeEnd) {
        while (first < end && *first == '0') first++;
    }
    const int significant =
        static_cast<int>(wholeEnd - p) + static_cast<int>(end - (p == wholeEnd ? first : point));
    if (significant > 19) return false;
    // Nine digits at a time in 32 bits, the rest in 64.
    std::uint64_t m = 0;
    std::uint32_t chunk = 0;
    int inChunk = 0;
    auto take = [&](const char* from, const char* to) {
        for (const char* d = from; d < to; d++) {
            chunk = chunk * 10 + static_cast<std::uint32_t>(*d - '0');
            if (++inChunk == 9) {
                m = m * 1000000000u + chunk;
                chunk = 0;
                inChunk = 0;
            }
        }
    };
    take(p, wholeEnd);
    take(p == wholeEnd ? first : point, end);
    static constexpr std::uint32_t kChunkTens[9] = {1,      10,      100,      1000,     10000,
                                                    100000, 1000000, 10000000, 100000000};
    m = m * kChunkTens[inChunk] + chunk;
    if (m > kExactWhole) return false;
    *mantissa = m;
    *decimals = places;
    return true;
}

// Whether a number out of a floating type's range lies above it (else
// below): its first significant digit stands at or left of the units.
bool aboveOne(const char* start, const char* end) {
    const char* p = start;
    long order = -1;  // of the digit before p
    bool seenPoint = false;
    while (p < end && (isDigit(*p) || *p == '.')) {
        if (*p == '.') {
            seenPoint = true;
        } else if (*p != '0') {
            break;
        } else if (seenPoint) {
            order--;
        }
        p++;
    }
    if (p == end || !isDigit(*p)) return false;  // zero
    if (!seenPoint) {
        order = 0;
        for (const char* q = p + 1; q < end && isDigit(*q); q++) order++;
    }
    long exponent = 0;
    const char* e = p;
    while (e < end && *e != 'e' && *e != 'E') e++;
    if (e < end) {
        bool minus = false;
        e++;
        if (*e == '+' || *e == '-') minus = *e++ == '-';
        for (; e < end; e++) {
            if (exponent < 100000000) exponent = exponent * 10 + (*e - '0');
        }
        if (minus) exponent = -exponent;
    }
    return order + exponent >= 0;
}

template <class Real>
Real signed_(Real v, bool negative) {
    return negative ? -v : v;
}

// The number of [start, end) correctly rounded to Real; out of its range,
// infinity or zero.
template <class Real>
Real readText(const char* start, const char* end, bool negative) {
    if (start == end) return signed_(Real{0}, negative);
    Real value{0};
    const auto r = std::from_chars(start, end, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        value = aboveOne(start, end) ? std::numeric_limits<Real>::infinity() : Real{0};
    }
    return signed_(value, negative);
}

// A double to the float nearest it, infinity beyond the largest.
float toFloat(double d) {
    // Halfway between FLT_MAX and the next power of two: from there on
    // rounding goes to infinity.
    constexpr double kOverflow = 0x1.ffffffp127;
    if (std::fabs(d) >= kOverflow) return std::signbit(d) ? -HUGE_VALF : HUGE_VALF;
    return static_cast<float>(d);
}

// Whether rounding d to float may round otherwise than the exact value it
// stands for: d halfway between two floats, or among the subnormal floats
// whose halves lie elsewhere.
bool floatRoundingUnsure(double d) {
    const double a = std::fabs(d);
    if (a == 0.0 || a > FLT_MAX) return false;
    if (a < FLT_MIN) return true;
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    constexpr std::uint64_t kBelowFloat = (std::uint64_t{1} << 29) - 1;
    return (bits & kBelowFloat) == (std::uint64_t{1} << 28);
}

// The float nearest m / 10^e, signed.
float nearestFloatOf(std::uint64_t m, int e, bool negative) {
    if (m <= kExactWhole && e <= kExactTens) {
        // Both operands exact: the quotient is the double nearest the
        // value, whose float is the nearest unless it lies on a half.
        const double q = static_cast<double>(m) / kTens[e];
        if (!floatRoundingUnsure(q)) return signed_(toFloat(q), negative);
    }
    char text[48];
    char* p = std::to_chars(text, text + 24, m).ptr;
    *p++ = 'e';
    *p++ = '-';
    p = std::to_chars(p, text + sizeof text, e).ptr;
    return readText<float>(text, p, negative);
}

double doubleOf(std::uint64_t m, int e, bool negative) {
    if (m <= kExactWhole && e <= kExactTens) {
        // An integer converts exactly; a short one the quicker way.
        const double whole = m < (1u << 31) ? static_cast<double>(static_cast<int>(m))
                                            : static_cast<double>(static_cast<std::int64_t>(m));
        return signed_(e == 0 ? whole : whole / kTens[e], negative);
    }
    char text[48];
    char* p = std::to_chars(text, text + 24, m).ptr;
    *p++ = 'e';
    *p++ = '-';
    p = std::to_chars(p, text + sizeof text, e).ptr;
    return readText<double>(text, p, negative);
}

// The float of a reading taken from the number's double.
float fromDouble(M3dReading reading, double d) {
    switch (reading) {
        case M3dReading::Angle: return toFloat(d * kTurnToDegrees);
        case M3dReading::TexCoord: return toFloat(d * kByteToUnit);
        case M3dReading::Light: return toFloat(d * kLightToUnit);
        case M3dReading::Level: {
            const double t = d * kLevelToUnit;
            return toFloat(t * t);
        }
        default: return toFloat(d);
    }
}

// The reading of the number m / 10^e.
float readingOf(M3dReading reading, std::uint64_t m, int e, bool negative) {
    switch (reading) {
        case M3dReading::Real: return nearestFloatOf(m, e, negative);
        case M3dReading::Hundredths: return nearestFloatOf(m, e + 2, negative);
        default: return fromDouble(reading, doubleOf(m, e, negative));
    }
}

// The number of a text that is not plain, divided by 100, to the nearest
// float: the same digits with the exponent two lower.
float hundredthsOfText(const NumberText& n) {
    const char* e = n.start;
    while (e < n.end && *e != 'e' && *e != 'E') e++;
    long exponent = 0;
    if (e < n.end) {
        const char* q = e + 1;
        bool minus = false;
        if (*q == '+' || *q == '-') minus = *q++ == '-';
        for (; q < n.end; q++) {
            if (exponent < 100000000) exponent = exponent * 10 + (*q - '0');
        }
        if (minus) exponent = -exponent;
    }
    // A line holds at most 1022 bytes.
    char text[1100];
    const std::size_t digits = static_cast<std::size_t>(e - n.start);
    if (digits > 1060) return 0.0f;
    std::memcpy(text, n.start, digits);
    char* p = text + digits;
    *p++ = 'e';
    p = std::to_chars(p, text + sizeof text, exponent - 2).ptr;
    return readText<float>(text, p, n.negative);
}

}  // namespace

// ---- readings

double M3DtokenDouble(const char* token) {
    const char* p = token;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    std::uint64_t m;
    int e;
    bool none;
    if (plainNumber(p, &m, &e, &none)) return doubleOf(m, e, negative && !none);
    return M3DtokenDoubleInFull(token);
}

double M3DtokenDoubleInFull(const char* token) {
    const NumberText n = numberText(token);
    return readText<double>(n.start, n.end, n.negative);
}

namespace {

// The reading of a whole number of at most nine digits, without its sign:
// the headers' and most vertices' numbers, read without 64-bit arithmetic.
float shortWholeReading(M3dReading reading, std::int32_t v) {
    const double d = v;  // exact
    switch (reading) {
        case M3dReading::Real: return static_cast<float>(d);
        case M3dReading::Hundredths: {
            const double q = d / 100.0;  // the double nearest v / 100
            if (!floatRoundingUnsure(q)) return static_cast<float>(q);
            return nearestFloatOf(static_cast<std::uint64_t>(v), 2, false);
        }
        default: return fromDouble(reading, d);
    }
}

}  // namespace

float M3DtokenAs(const char* token, M3dReading reading) {
    const char* p = token;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Up to nine digits, followed by no point and no exponent.
    std::int32_t whole = 0;
    const char* q = p;
    while (isDigit(*q) && q - p < 9) whole = whole * 10 + (*q++ - '0');
    if (q != p && !isDigit(*q) && *q != '.' && *q != 'e' && *q != 'E') {
        // Every reading but the squared level is odd, -0 included.
        const float v = shortWholeReading(reading, whole);
        return negative && reading != M3dReading::Level ? -v : v;
    }
    std::uint64_t m;
    int e;
    bool none;
    if (plainNumber(p, &m, &e, &none)) return readingOf(reading, m, e, negative && !none);
    return M3DtokenAsInFull(token, reading);
}

float M3DtokenAsInFull(const char* token, M3dReading reading) {
    const NumberText n = numberText(token);
    switch (reading) {
        case M3dReading::Real: return readText<float>(n.start, n.end, n.negative);
        case M3dReading::Hundredths: return hundredthsOfText(n);
        default: return fromDouble(reading, readText<double>(n.start, n.end, n.negative));
    }
}

float M3DtokenReal(const char* token) { return M3DtokenAs(token, M3dReading::Real); }

float M3DtokenHundredths(const char* token) { return M3DtokenAs(token, M3dReading::Hundredths); }

float M3DtokenLength(const char* token, float scale) {
    if (scale == 100.0f) return M3DtokenHundredths(token);
    return toFloat(M3DtokenDouble(token) / static_cast<double>(scale));
}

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

// ---- written forms

namespace {

// The number whose reading is v, or near it: where the search starts.
double numberOf(float v, M3dReading reading) {
    const double d = v;
    switch (reading) {
        case M3dReading::Hundredths: return d * 100.0;  // exact
        case M3dReading::Angle: return d / kTurnToDegrees;
        case M3dReading::TexCoord: return d / kByteToUnit;
        case M3dReading::Light: return d * 64.0;
        case M3dReading::Level: return d > 0.0 ? std::sqrt(d) / kLevelToUnit : 0.0;
        default: return d;
    }
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Target {
    float v;
    M3dReading reading;
    bool bitwise;  // Fixed fields keep zero's sign too
    bool negative;
    bool Holds(float read) const { return bitwise ? sameBits(read, v) : read == v; }
};

// The digits of m as m / 10^places: "-12.050", "0.000123", "7".
int writePlaces(char* out, std::uint64_t m, int places, bool sign) {
    char digits[24];
    // Most fit 32 bits, whose digits need no 64-bit division.
    const int n =
        static_cast<int>((m <= UINT32_MAX ? std::to_chars(digits, digits + sizeof digits,
                                                          static_cast<std::uint32_t>(m))
                                          : std::to_chars(digits, digits + sizeof digits, m))
                             .ptr -
                         digits);
    char* p = out;
    if (sign) *p++ = '-';
    if (n <= places) {
        *p++ = '0';
        *p++ = '.';
        for (int i = n; i < places; i++) *p++ = '0';
        std::memcpy(p, digits, static_cast<std::size_t>(n));
        p += n;
    } else {
        const int whole = n - places;
        std::memcpy(p, digits, static_cast<std::size_t>(whole));
        p += whole;
        if (places > 0) {
            *p++ = '.';
            std::memcpy(p, digits + whole, static_cast<std::size_t>(places));
            p += places;
        }
    }
    return static_cast<int>(p - out);
}

// A number of `places` decimals that reads back as the target, when one
// lies next to a (its magnitude): its length in out, else 0. `near`: only
// the nearest can, the places being coarser than the target's floats.
// Quick where a x 10^places is a whole a double holds.
int tryQuick(char* out, double a, int places, bool near, const Target& t) {
    const double scaled = a * kTens[places];
    // To the nearest, ties to even, as the FPU rounds the sum (scaled is
    // below 2^52): no library call.
    const auto nearest = static_cast<std::uint64_t>((scaled + 0x1p52) - 0x1p52);
    const std::uint64_t other = static_cast<double>(nearest) < scaled ? nearest + 1 : nearest - 1;
    const std::uint64_t candidates[3] = {nearest, other, 2 * nearest - other};
    for (int i = 0; i < (near ? 1 : 3); i++) {
        const std::uint64_t m = candidates[i];
        if (m > kExactWhole) continue;  // one below 0 wraps
        if (!t.Holds(readingOf(t.reading, m, places, t.negative))) continue;
        // A whole field writes no sign before 0.
        return writePlaces(out, m, places, t.negative && (t.bitwise || m != 0));
    }
    return 0;
}

// Adds one unit of the last place to the digits of [first, last) (a point
// among them is passed over); false when the carry runs out of digits.
bool addUnit(char* first, char* last) {
    for (char* p = last; p-- > first;) {
        if (*p == '.') continue;
        if (*p != '9') {
            ++*p;
            return true;
        }
        *p = '0';
    }
    return false;
}

// Takes one unit of the last place off; false when the digits are all 0.
bool takeUnit(char* first, char* last) {
    bool zero = true;
    for (char* p = first; p < last; p++) zero &= *p == '0' || *p == '.';
    if (zero) return false;
    for (char* p = last; p-- > first;) {
        if (*p == '.') continue;
        if (*p != '0') {
            --*p;
            return true;
        }
        *p = '9';
    }
    return true;
}

// The same from the exact decimal text of a: any size, any places.
int tryText(char* out, double a, int places, const Target& t) {
    char* const digits = out + 2;  // room for a sign and a carry's digit
    const std::to_chars_result r =
        std::to_chars(digits, out + kM3dLongestNumber - 1, a, std::chars_format::fixed, places);
    if (r.ec != std::errc()) return 0;
    const auto length = static_cast<std::size_t>(r.ptr - digits);
    char nearest[kM3dLongestNumber];
    std::memcpy(nearest, digits, length);
    for (int which = 0; which < 3; which++) {
        std::memcpy(digits, nearest, length);
        char* first = digits;
        char* last = digits + length;
        if (which == 1 && !addUnit(first, last)) *--first = '1';
        if (which == 2 && !takeUnit(first, last)) continue;
        if (*first == '0' && first + 1 < last && first[1] != '.') first++;  // a borrow's 0
        *last = '\0';
        bool zero = true;
        for (const char* p = first; p < last; p++) zero &= *p == '0' || *p == '.';
        if (t.negative && (t.bitwise || !zero)) *--first = '-';
        if (!t.Holds(M3DtokenAs(first, t.reading))) continue;
        const auto n = static_cast<std::size_t>(last - first);
        std::memmove(out, first, n);
        return static_cast<int>(n);
    }
    return 0;
}

// The place of a's first significant decimal (1 for tenths, 0 from units
// up), or one less: fewer places than that give no digit but 0.
int firstPlace(double a) {
    if (a >= 1.0 || a == 0.0) return 0;
    return static_cast<int>(std::floor(-std::log10(a)));
}

// The widest step from v to a float beside it, as a number of the text.
double stepOf(float v, double x, M3dReading reading) {
    const float up = std::nextafter(v, HUGE_VALF), down = std::nextafter(v, -HUGE_VALF);
    double step = 0.0;
    for (const float w : {up, down}) {
        if (std::isfinite(w)) step = std::fmax(step, std::fabs(numberOf(w, reading) - x));
    }
    return step;
}

// Appends zeros to a number of `places` decimals up to `least` decimals.
int padPlaces(char* out, int length, int places, int least) {
    if (places >= least) return length;
    if (places == 0) out[length++] = '.';
    for (int i = places; i < least; i++) out[length++] = '0';
    return length;
}

float floatOfBits(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The quick forms of the common floats, each the very text the search
// below finds, or 0 to leave it to the search: no decimals at all for an
// angle, at most six for a value in hundredths.
//
// A value in hundredths, v = n / 10^(places + 2) to the nearest float: the
// numbers reading back to v lie strictly within half the gaps to the floats
// beside it, which x 10^(places + 2) are exact doubles, as are v's own
// product and its distance to the candidate n. The candidates are the
// whole numbers either side of that product, nearer first, as the search
// tries them (a third, farther than the nearer, holds only if the nearer
// does); a tie is the search's.
int quickHundredths(char* out, float v) {
    const float a = std::fabs(v);
    // Normal floats whose products by 10^8 stay below 2^53.
    if (!(a >= FLT_MIN && a < 8.0e7f)) return 0;
    std::uint32_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const double hundred = static_cast<double>(a) * 100.0;
    const double below = (static_cast<double>(a) - floatOfBits(bits - 1)) * 50.0;
    const double above = (static_cast<double>(floatOfBits(bits + 1)) - a) * 50.0;
    for (int places = 0; places <= 6; places++) {
        const double scale = kTens[places];
        const double x = hundred * scale, low = below * scale, high = above * scale;
        // Whole numbers held as doubles: 32 bits convert in one
        // instruction, 64 in a call.
        const double whole =
            x < 2147483647.0 ? static_cast<double>(static_cast<std::int32_t>(x)) : std::floor(x);
        const double fraction = x - whole;
        if (std::fabs(fraction - 0.5) < 0x1p-20) return 0;  // the search's tie
        const double nearer = fraction < 0.5 ? whole : whole + 1.0;
        const double other = fraction < 0.5 ? whole + 1.0 : whole;
        for (const double n : {nearer, other}) {
            const double off = n - x;                  // exact
            if (off == high || off == -low) return 0;  // a tie: to the even
            if (off < high && off > -low) {
                const auto m = n < 4294967295.0 ? static_cast<std::uint32_t>(n)
                                                : static_cast<std::uint64_t>(n);
                return writePlaces(out, m, places, std::signbit(v));
            }
        }
    }
    return 0;
}

// An angle read from a whole number n: n x 0.0054931640625 to the nearest
// float, whose product is exact.
int quickAngle(char* out, float v, M3dLayout layout) {
    const double scaled = std::fabs(static_cast<double>(v)) / kTurnToDegrees;
    if (!(scaled < 2147483647.0)) return 0;
    const std::int64_t whole = static_cast<std::int32_t>(scaled);
    const double fraction = scaled - static_cast<double>(whole);
    if (std::fabs(fraction - 0.5) < 0x1p-20) return 0;
    const std::int64_t nearer = fraction < 0.5 ? whole : whole + 1;
    const std::int64_t other = fraction < 0.5 ? whole + 1 : whole;
    const bool negative = std::signbit(v);
    for (const std::int64_t n : {nearer, other}) {
        const double d = static_cast<double>(negative ? -n : n);
        const float read = toFloat(d * kTurnToDegrees);
        const bool holds = layout == M3dLayout::Fixed ? sameBits(read, v) : read == v;
        // A whole field writes no sign before 0.
        if (holds) {
            return writePlaces(out, static_cast<std::uint64_t>(n), 0,
                               negative && (layout == M3dLayout::Fixed || n != 0));
        }
    }
    return 0;
}

}  // namespace

int M3DformatNumber(char* out, float v, M3dReading reading, M3dLayout layout, bool* unheld) {
    if (!std::isfinite(v)) {
        *unheld = true;
        v = std::isnan(v) ? 0.0f : std::copysign(FLT_MAX, v);
    }
    const int least = layout == M3dLayout::Fixed ? 6 : 0;
    if (v == 0.0f) {
        // Every reading of 0 is +0; a Fixed field keeps zero's sign, which
        // the squared level cannot.
        const bool sign =
            layout == M3dLayout::Fixed && std::signbit(v) && reading != M3dReading::Level;
        int n = 0;
        if (sign) out[n++] = '-';
        out[n++] = '0';
        return padPlaces(out, n, 0, least);
    }
    if (reading == M3dReading::Hundredths) {
        if (const int n = quickHundredths(out, v)) {
            const char* point = static_cast<const char*>(std::memchr(out, '.', n));
            return padPlaces(out, n, point ? static_cast<int>(out + n - point - 1) : 0, least);
        }
    } else if (reading == M3dReading::Angle) {
        if (const int n = quickAngle(out, v, layout)) return padPlaces(out, n, 0, least);
    }
    return M3DformatNumberInFull(out, v, reading, layout, unheld);
}

int M3DformatNumberInFull(char* out, float v, M3dReading reading, M3dLayout layout, bool* unheld) {
    if (!std::isfinite(v)) {
        *unheld = true;
        v = std::isnan(v) ? 0.0f : std::copysign(FLT_MAX, v);
    }
    const int least = layout == M3dLayout::Fixed ? 6 : 0;
    const double x = numberOf(v, reading);
    const Target t{v, reading, layout == M3dLayout::Fixed, std::signbit(x)};
    const double a = std::fabs(x);
    // Places far coarser than the floats beside v hold it only at the
    // number nearest it.
    const double coarse = 4.0 * stepOf(v, x, reading);
    // The fewest places that hold v, from the first significant one; past
    // it a float needs at most nine significant digits, and a few more
    // cover the roundings of the readings.
    const int from = firstPlace(a);
    for (int places = from; places <= from + 12; places++) {
        const bool near = 1.0 / kTens[places < kExactTens ? places : kExactTens] > coarse;
        int n = 0;
        if (places <= kExactTens && a * kTens[places] < 0x1p52) {
            n = tryQuick(out, a, places, near, t);
        } else {
            n = tryText(out, a, places, t);
        }
        if (n) return padPlaces(out, n, places, least);
    }
    // No number reads back as v (a level held negative): the nearest.
    *unheld = true;
    const std::to_chars_result r =
        std::to_chars(out, out + kM3dLongestNumber, x, std::chars_format::fixed, least);
    return static_cast<int>(r.ptr - out);
}

int M3DformatLength(char* out, float v, float scale, M3dLayout layout, bool* unheld) {
    if (scale == 100.0f) return M3DformatNumber(out, v, M3dReading::Hundredths, layout, unheld);
    // Another scale (no load makes one) is written x scale, as read back.
    const double x = static_cast<double>(v) * static_cast<double>(scale);
    const int places = layout == M3dLayout::Fixed ? 6 : 0;
    const std::to_chars_result r =
        std::to_chars(out, out + kM3dLongestNumber, x, std::chars_format::fixed, places);
    if (!std::isfinite(x)) *unheld = true;
    return r.ec == std::errc() ? static_cast<int>(r.ptr - out) : 0;
}
