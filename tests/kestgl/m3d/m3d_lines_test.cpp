#include "m3d/m3d_lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Every non-empty line of the input as its tokens joined by '|', lines
// separated by '/'; "<end>" marks where reading stopped short.
std::string readAll(M3dLineReader& r) {
    std::string out;
    while (r.ReadNonEmpty()) {
        if (!out.empty()) out += "/";
        for (int i = 1; i <= r.count; i++) {
            if (i > 1) out += "|";
            out += r.Token(i);
        }
    }
    if (r.overlong) out += "<end>";
    return out;
}

std::string readText(const std::string& text) {
    M3dLineReader r;
    r.cursor = reinterpret_cast<const unsigned char*>(text.c_str());
    return readAll(r);
}

std::string readFile(const std::string& text) {
    std::FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    M3dLineReader r;
    r.file = f;
    std::string out = readAll(r);
    std::fclose(f);
    return out;
}

TEST(M3dLines, LinesAndTokensFromFilesAndTexts) {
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
        {"line of 1022 bytes", std::string(1022, 'k') + "\nz\n", nullptr, nullptr},
        {"line of 1023 bytes", "a\n" + std::string(1023, 'k') + "\nz\n", "a<end>", "a<end>"},
    };
    for (const Case& c : cases) {
        if (!c.file) {
            std::string expected = std::string(1022, 'k') + "/z";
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
    EXPECT_STREQ(r.Token(0), "");
    EXPECT_STREQ(r.Token(600), "");
    EXPECT_EQ(M3DtokenReal(r.Token(9)), 0.0f);
}

TEST(M3dLines, TextEndsAtNul) {
    std::string text("a\0b\n", 4);
    M3dLineReader r;
    r.cursor = reinterpret_cast<const unsigned char*>(text.data());
    EXPECT_EQ(readAll(r), "a");
    EXPECT_FALSE(r.ReadLine());  // stays on the NUL
}

TEST(M3dLines, NumberReadings) {
    struct Real {
        const char* token;
        float value;
    } reals[] = {{"12", 12},         {"-1.5", -1.5f}, {"+2.", 2}, {".5", 0.5f}, {"1e2", 100},
                 {"3.5e-1x", 0.35f}, {"7e", 7},       {"abc", 0}, {"", 0},      {"-", 0},
                 {"0x10", 0},        {"inf", 0},      {"1,5", 1}};
    for (const Real& c : reals) EXPECT_FLOAT_EQ(M3DtokenReal(c.token), c.value) << c.token;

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
