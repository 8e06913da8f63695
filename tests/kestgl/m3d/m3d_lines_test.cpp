/*
 * Checks how M3dLineReader cuts files and script strings into lines and tokens, and how the
 * M3Dtoken functions read numbers from those tokens. Small tables fix the plain cases. Two larger
 * tests compare against slower, simpler answers: a reader that takes a byte at a time for the
 * lines, and the reference functions, partly built on the C library, for the numbers. Their inputs
 * come from seeded generators, so a failure repeats on the next run.
 */
#include "m3d/m3d_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "m3d/m3d_numbers.h"

namespace {

// Every non-empty line of the input as its tokens joined by '|', lines
// separated by '/'; "<end>" marks where reading stopped short.
std::string readAll(M3dLineReader& r) {
    std::string out;
    while (r.ReadNonEmpty()) {
        if (!out.empty()) out += "/";
        // Tokens count from 1, and count is the number of the last one.
        for (int i = 1; i <= r.count; i++) {
            if (i > 1) out += "|";
            out += r.Token(i);
        }
    }
    // ReadNonEmpty answers false both at the end of the input and at a too long line; overlong
    // tells the two apart.
    if (r.overlong) out += "<end>";
    return out;
}

std::string readText(const std::string& text) {
    M3dLineReader r;
    // The reader walks the string's own bytes, so text must outlive it. Setting cursor and leaving
    // file alone is what makes it read a string.
    r.cursor = reinterpret_cast<const unsigned char*>(text.c_str());
    return readAll(r);
}

std::string readFile(const std::string& text) {
    std::FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    // Going back to the start is needed before reading, and the C library also requires a
    // reposition between writing and reading one stream. The temporary file vanishes at fclose.
    std::rewind(f);
    M3dLineReader r;
    r.file = f;
    std::string out = readAll(r);
    std::fclose(f);
    return out;
}

// n bytes k between two texts (built in place: GCC 12 takes a concatenated
// temporary of this size for an overflow).
std::string longLine(const char* before, std::size_t n, const char* after) {
    std::string s(before);
    s.append(n, 'k');
    s.append(after);
    return s;
}

TEST(M3dLines, LinesAndTokensFromFilesAndTexts) {
    // Files and strings differ on high bytes: 0xe9 stays inside a file's token but ends the line
    // in a string, so one input gives one line or two. Literals are split after such escapes
    // because a hex escape takes in every hex digit that follows, as the b would be here.
    struct Case {
        const char* name;
        std::string input;
        const char* file;  // what a file reads
        const char* text;  // what a script string reads
    } cases[] = {
        {"plain", "mesh a {\n}\n", "mesh|a|{/}", "mesh|a|{/}"},
        {"crlf and blank lines", "\r\n\r\nmesh a {\r\n\r\n  }\r\n", "mesh|a|{/}", "mesh|a|{/}"},
        {"tabs separate and lead", "\t\tshell\tb\t{ \n", "shell|b|{", "shell|b|{"},
        {"only spaces", "   \n\t \nx\n", "x", "x"},
        {"comment after the brace", "mesh a { # note\n", "mesh|a|{", "mesh|a|{"},
        {"comment line", "# all of it\nx\n", "x", "x"},
        {"hash inside a token", "mesh#x a {\n", "mesh#x|a|{", "mesh#x|a|{"},
        {"other control bytes end lines",
         "a\x01"
         "b\x1f"
         "c\n",
         "a/b/c", "a/b/c"},
        {"high bytes",
         "a\xe9"
         "b c\n",
         "a\xe9"
         "b|c",
         "a/b|c"},
        {"no final line end", "x y", "x|y", "x|y"},
        {"line of 1022 bytes", longLine("", 1022, "\nz\n"), nullptr, nullptr},
        {"line of 1023 bytes", longLine("a\n", 1023, "\nz\n"), "a<end>", "a<end>"},
    };
    for (const Case& c : cases) {
        // A null file column marks the case whose answer is too long to write out: 1022 bytes are
        // still read whole, and the z line follows. With 1023 bytes readAll stops, so that case
        // never shows its z.
        if (!c.file) {
            const std::string expected = longLine("", 1022, "/z");
            EXPECT_EQ(readFile(c.input), expected) << c.name;
            EXPECT_EQ(readText(c.input), expected) << c.name;
            continue;
        }
        EXPECT_EQ(readFile(c.input), c.file) << c.name;
        EXPECT_EQ(readText(c.input), c.text) << c.name;
    }
}

TEST(M3dLines, TokensPastTheLineAreEmpty) {
    M3dLineReader r;
    std::string text = "a b\n";
    r.cursor = reinterpret_cast<const unsigned char*>(text.c_str());
    ASSERT_TRUE(r.ReadNonEmpty());
    EXPECT_STREQ(r.Token(2), "b");
    EXPECT_STREQ(r.Token(3), "");
    // Index 0 is as much out of range as 3 or 600. Because the answer is an empty string and not
    // null, a caller may pass a token to a number reading without looking at count, and gets 0.
    EXPECT_STREQ(r.Token(0), "");
    EXPECT_STREQ(r.Token(600), "");
    EXPECT_EQ(M3DtokenReal(r.Token(9)), 0.0f);
}

TEST(M3dLines, TextEndsAtNul) {
    // The explicit length keeps the bytes after the NUL, which a string made from the bare literal
    // would lose.
    std::string text("a\0b\n", 4);
    M3dLineReader r;
    r.cursor = reinterpret_cast<const unsigned char*>(text.data());
    EXPECT_EQ(readAll(r), "a");
    EXPECT_FALSE(r.ReadLine());  // stays on the NUL
}

TEST(M3dLines, NumberReadings) {
    // A reading takes the longest number at the front and ignores the rest: "7e" has no exponent
    // digits and gives 7, "0x10" stops at the x and gives 0, "1,5" stops at the comma.
    struct Real {
        const char* token;
        float value;
    } reals[] = {{"12", 12},         {"-1.5", -1.5f}, {"+2.", 2}, {".5", 0.5f}, {"1e2", 100},
                 {"3.5e-1x", 0.35f}, {"7e", 7},       {"abc", 0}, {"", 0},      {"-", 0},
                 {"0x10", 0},        {"inf", 0},      {"1,5", 1}};
    // This comparison allows a few units in the last place; NumberReadingsRoundAsTheFullReading
    // compares exact bits.
    for (const Real& c : reals) EXPECT_FLOAT_EQ(M3DtokenReal(c.token), c.value) << c.token;

    // Values outside the range of int stop at its nearest end instead of wrapping, and "4.9" is
    // cut at the point, not rounded.
    struct Int {
        const char* token;
        int value;
    } ints[] = {{"42", 42},
                {"-7", -7},
                {"+3x", 3},
                {"4.9", 4},
                {"x", 0},
                {"99999999999", 2147483647},
                {"-99999999999", -2147483648}};
    for (const Int& c : ints) EXPECT_EQ(M3DtokenInt(c.token), c.value) << c.token;

    struct Colour {
        const char* token;
        unsigned value;
    } colours[] = {{"ff8000", 0xff8000}, {"0xFF", 0xff}, {"1aZ", 0x1a}, {"zz", 0}, {"0x", 0}};
    for (const Colour& c : colours) EXPECT_EQ(M3DtokenColour(c.token), c.value) << c.token;
}

}  // namespace

namespace {

// The file reading as it was made before block reads: a byte at a time,
// then split; kept here as the answer the block reads must give.
struct ByteReader {
    std::FILE* file;
    char line[1024] = {};
    char* tokens[kM3dMaxTokens] = {};
    bool ReadLine(int* count, bool* overlong) {
        *count = 0;
        // Clearing the first byte matters: M3DreadLineFile answers 0 for the end of the file and
        // for a too long line, and only bytes left in line reveal the second.
        line[0] = '\0';
        int n = M3DreadLineFile(file, line, kM3dLineLimit);
        *overlong = n == 0 && line[0] != '\0';
        if (n == 0) return false;
        *count = M3DsplitTokens(line, tokens);
        return true;
    }
};

std::FILE* fileOf(const std::string& bytes) {
    std::FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

// Random text of lines near and past the length limit, every kind of
// control and separator byte, comments and high bytes, long enough to
// cross several blocks.
std::string randomText(unsigned seed) {
    std::string s;
    unsigned x = seed * 2654435761u + 1;
    // A linear congruential step whose unsigned arithmetic wraps modulo 2^32. The low eight bits
    // are dropped because they repeat after short periods in such a generator.
    auto next = [&x] { return x = x * 1664525u + 1013904223u, x >> 8; };
    static const char pieces[] = {' ',    '\t', '\n', '\r', '#', '\x01', '\x1f', '\x7f', '\x80',
                                  '\xff', '\0', 'a',  '7',  '.', '-',    '{',    '}'};
    while (s.size() < 300000) {
        const unsigned kind = next() % 8;
        // One kind in eight draws 1015 to 1030 bytes, another up to 2999, the others under 40.
        // This counts drawn bytes, which may themselves include line ends.
        unsigned length = kind == 0 ? 1015 + next() % 16 : kind == 1 ? next() % 3000 : next() % 40;
        for (unsigned i = 0; i < length; i++) {
            const unsigned r = next() % 32;
            // r runs from 0 to 31: the first 17 values pick from pieces, the others give a plain
            // letter.
            s += r < sizeof pieces ? pieces[r] : static_cast<char>('a' + r % 26);
        }
        s += next() % 3 ? "\n" : "\r\n";
    }
    return s;
}

}  // namespace

TEST(M3dLines, BlockReadsGiveTheLinesOfByteReads) {
    for (unsigned seed = 1; seed <= 6; seed++) {
        std::string text = randomText(seed);
        if (seed == 2) text += std::string(1023, 'q');  // a too long last line
        if (seed == 3) text += std::string(1022, 'q');  // the longest last line
        std::FILE* a = fileOf(text);
        // Each reader needs a file of its own, since reading moves the position of the stream.
        std::FILE* b = fileOf(text);
        M3dLineReader block;
        block.file = a;
        ByteReader bytes{b};
        // ends counts reads that fail without overlong, which means the end of the file. Asking
        // three times checks that both readers stay there.
        int lines = 0, ends = 0;
        // Reading goes on after a too long line, as an include's reader does
        // not, so that every later byte is compared too.
        while (ends < 3) {
            int count;
            bool overlong;
            const bool got = bytes.ReadLine(&count, &overlong);
            ASSERT_EQ(block.ReadLine(), got) << "seed " << seed << " line " << lines;
            ASSERT_EQ(block.overlong, overlong) << "seed " << seed << " line " << lines;
            ASSERT_EQ(block.count, count) << "seed " << seed << " line " << lines;
            for (int i = 0; i < count; i++) {
                ASSERT_STREQ(block.Token(i + 1), bytes.tokens[i]) << "seed " << seed;
            }
            if (!got && !overlong) ends++;
            lines++;
        }
        // Guards against a comparison that passes because hardly any lines were read.
        EXPECT_GT(lines, 1000);
        std::fclose(a);
        std::fclose(b);
    }
}

namespace {

// The extent of a token's number, as the readings take it: [*start, end).
const char* numberEnd(const char* token, const char** start, bool* negative) {
    const char* p = token;
    *negative = false;
    // Steps past the sign whichever it is, and remembers only a minus.
    if (*p == '+' || *p == '-') *negative = *p++ == '-';
    *start = p;
    while (std::isdigit(static_cast<unsigned char>(*p))) p++;
    if (*p == '.') {
        p++;
        while (std::isdigit(static_cast<unsigned char>(*p))) p++;
    }
    // Without a digit, as in "", "-" or ".", the returned end equals *start, which the callers
    // test for.
    if (p == *start || (p == *start + 1 && **start == '.')) return *start;
    const char* end = p;
    // The exponent belongs to the number only if a digit follows it: "1e+" ends after the 1, while
    // "3.5e-1x" ends before the x.
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') q++;
        if (std::isdigit(static_cast<unsigned char>(*q))) {
            while (std::isdigit(static_cast<unsigned char>(*q))) q++;
            end = q;
        }
    }
    return end;
}

// The number readings as the C library makes them (the tests run in the C
// locale): correctly rounded, infinite beyond the range.
double referenceDouble(const char* token) {
    const char* start;
    bool negative;
    const char* end = numberEnd(token, &start, &negative);
    if (end == start) return 0.0;  // no number, whatever the sign
    // Only the part found by numberEnd is handed over, as strtod itself would read "0x10" as 16
    // and "inf" as infinity. The sign is put back afterwards, so "-0" gives a negative zero but a
    // lone "-" a positive one.
    const double value = std::strtod(std::string(start, end).c_str(), nullptr);
    return negative ? -value : value;
}

float referenceFloat(const char* token) {
    const char* start;
    bool negative;
    const char* end = numberEnd(token, &start, &negative);
    if (end == start) return 0.0f;
    // Reading straight to float avoids rounding twice. "1.00000005960464477539062501" lies just
    // above the midpoint between 1 and the next float; as a double it becomes the midpoint itself,
    // which then rounds down to 1, whereas strtof rounds up.
    const float value = std::strtof(std::string(start, end).c_str(), nullptr);
    return negative ? -value : value;
}

// The float nearest the number / 100: its point moved two digits left.
float referenceHundredths(const char* token) {
    const char* start;
    bool negative;
    const char* end = numberEnd(token, &start, &negative);
    if (end == start) return 0.0f;
    // The point is moved in the text because dividing by 100 would round a second time. For
    // "12.5e1" the digits become "125", then "00125", and the point goes in at its old index 2,
    // giving "00.125e1", which is 1.25.
    std::string mantissa(start, end), exponent;
    const std::size_t e = mantissa.find_first_of("eE");
    if (e != std::string::npos) {
        exponent = mantissa.substr(e);
        mantissa.erase(e);
    }
    std::size_t point = mantissa.find('.');
    if (point == std::string::npos) point = mantissa.size();
    // Without a point, point equals the length and nothing is erased: "5" becomes "005" and then
    // "0.05".
    mantissa.erase(std::min(point, mantissa.size()), point < mantissa.size() ? 1 : 0);
    mantissa.insert(0, "00");
    mantissa.insert(point, ".");
    const float value = std::strtof((mantissa + exponent).c_str(), nullptr);
    return negative ? -value : value;
}

int referenceInt(const char* token) {
    const char* p = token;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    std::int64_t v = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        // Digits stop counting once v reaches 2^32. It is then already outside the range of int,
        // so the clamp below gives the right end, and v cannot overflow however long the run is.
        if (v < (std::int64_t{1} << 32)) v = v * 10 + (*p - '0');
        p++;
    }
    // The sign goes on before the clamp, since 2147483648 is out of range but its negative is the
    // smallest int.
    if (negative) v = -v;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int>(v);
}

unsigned referenceColour(const char* token) {
    const char* p = token;
    while (std::isspace(static_cast<unsigned char>(*p))) p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // The prefix is skipped only when a hex digit follows; otherwise the 0 is read as a digit and
    // the x ends the number, so "0xg" gives 0.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(p[2])))
        p += 2;
    unsigned v = 0;
    while (std::isxdigit(static_cast<unsigned char>(*p))) {
        int d = std::isdigit(static_cast<unsigned char>(*p))
                    ? *p - '0'
                    : (std::tolower(static_cast<unsigned char>(*p)) - 'a' + 10);
        // Unsigned arithmetic drops what overflows, so a longer run keeps its last eight hex
        // digits.
        v = v * 16 + static_cast<unsigned>(d);
        p++;
    }
    // A minus wraps modulo 2^32: "-ff" gives 0xffffff01.
    return negative ? 0u - v : v;
}

// Comparing bits tells -0 from 0, which == on the floats would not. The overload for double is
// chosen by the argument's type.
std::uint32_t bitsOf(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

std::uint64_t bitsOf(double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

}  // namespace

TEST(M3dLines, NumberReadingsRoundAsTheFullReading) {
    // Many of these sit at the edge of what a type holds: 16777217 is 2^24 + 1, the first whole
    // number a float cannot hold, and 9007199254740993 is 2^53 + 1, the same for a double.
    // 2147483648 and -2147483649 lie just outside int.
    std::vector<std::string> tokens = {
        "0", "-0", "+0", "-0.0", ".0", "0.", "00000000000000000000000000001", "1e", "1e+", "2E-3",
        "1.5e10", "7e39", "1e-50", "1e400", "-1e400", "3.4028235e38", "3.4028236e38", "1.4e-45",
        "0.1", "0.2", "0.3", "16777217", "16777216.5", "33554435", "9007199254740993",
        "9007199254740992", "9007199254740993.0", "12345678901234567890", "1234567890123456789",
        "0.1234567890123456789", "1194.609985", "-1194.609985", "123456.7890123",
        "0.0000000000000000000001", "0.00000000000000000000001", "100000000000000000000000",
        "1.0000000000000000000000001", "2147483647", "2147483648", "-2147483649", "4294967296",
        "99999999999", "999999999", "1000000000", "+12.5x", "1,5", "0x1p3", "0x10", "inf", "nan",
        "-", "+", ".", "-.", "-.5", ".e5", "e5", "", "#", "255", "0255", "255.", "256", "007",
        "1.17549435e-38", "1.1754942e-38",
        // Decimal strings near halfway points between floats, whose double
        // reading rounds differently from a direct float reading; the float
        // reading is the direct one.
        "1.00000005960464477539062499", "1.000000059604644775390625",
        "1.00000005960464477539062501", "0.500000029802322387695312", "8388608.5", "8388609.5",
        "16777218.999999999", "ffffff", "0xFFffFF", "-ff", "1aZ", "0x", "0xg",
        "\x80"
        "5",
        "9.99999999999999999999999",
        // Multiples of 2^64, which a mantissa of 64 bits wraps to 0.
        "18446744073709551616", "36893488147419103232", "184467440737095516160",
        "18446744073709551617", "-18446744073709551616.0", "1844674407370955161.6"};
    // And many generated ones: digit runs, decimals, signs, exponents and
    // trailing bytes.
    unsigned x = 12345;
    auto next = [&x] { return x = x * 1664525u + 1013904223u, x >> 8; };
    for (int i = 0; i < 20000; i++) {
        std::string t;
        if (next() % 4 == 0) t += next() % 2 ? '-' : '+';
        // Up to 21 digits before the point and 25 after it exceed what 64 bits hold, and both
        // counts may be 0, which leaves tokens without a number.
        const int whole = static_cast<int>(next() % 22), part = static_cast<int>(next() % 26);
        for (int k = 0; k < whole; k++) t += static_cast<char>('0' + next() % 10);
        if (next() % 3) {
            t += '.';
            // From the tenth decimal on, about half the digits are forced to 0, so long runs with
            // few significant digits occur too.
            for (int k = 0; k < part; k++)
                t += static_cast<char>(k > 8 && next() % 2 ? '0' : '0' + next() % 10);
        }
        if (next() % 6 == 0) {
            t += next() % 2 ? 'e' : 'E';
            if (next() % 2) t += next() % 2 ? '-' : '+';
            // One to three exponent digits reach past the range of double both ways, so infinities
            // and zeros are compared as well.
            const int e = static_cast<int>(next() % 3);
            for (int k = 0; k <= e; k++) t += static_cast<char>('0' + next() % 10);
        }
        // The tail must end a decimal reading, yet a token of just "0" becomes "0x9", which the
        // colour reading takes as 9.
        if (next() % 8 == 0) t += "x9";
        tokens.push_back(t);
    }
    for (const std::string& t : tokens) {
        const char* c = t.c_str();
        const double reference = referenceDouble(c);
        // Every token goes through all five readings, even where it is no sensible input for one,
        // and the first mismatch ends the test.
        ASSERT_EQ(bitsOf(M3DtokenDouble(c)), bitsOf(reference)) << "double " << t;
        ASSERT_EQ(bitsOf(M3DtokenReal(c)), bitsOf(referenceFloat(c))) << "real " << t;
        ASSERT_EQ(bitsOf(M3DtokenHundredths(c)), bitsOf(referenceHundredths(c)))
            << "hundredths " << t;
        ASSERT_EQ(M3DtokenInt(c), referenceInt(c)) << "int " << t;
        ASSERT_EQ(M3DtokenColour(c), referenceColour(c)) << "colour " << t;
    }
}

TEST(M3dLines, StandInsAreUnderscoreDigitsUnderscores) {
    // At least one digit must follow the first underscore, and after the digits nothing but
    // underscores may come: "_125__" passes, while "_1_2" fails on the later digit and "_1 " on
    // the space.
    const struct {
        const char* name;
        bool standIn;
    } cases[] = {{"_0", true},   {"_125", true}, {"_125__", true}, {"_", false},
                 {"__1", false}, {"_1a", false}, {"_1_2", false},  {"1", false},
                 {"", false},    {"_-1", false}, {"x_1", false},   {"_1 ", false}};
    for (const auto& c : cases) EXPECT_EQ(M3DisStandIn(c.name), c.standIn) << c.name;
}
