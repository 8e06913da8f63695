#include "m3d/m3d_lines.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>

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
            if (n < M3D_MAX_TOKENS) tokens[n++] = p;
        }
        afterSeparator = false;
    }
    return n;
}

bool M3dLineReader::ReadLine() {
    count = 0;
    // A line that fills the buffer reads as the end of input; the readers
    // store a first byte only when a line began, which tells the two apart.
    line[0] = '\0';
    int n = file ? M3DreadLineFile(file, line, M3D_LINE_LIMIT)
                 : M3DreadLineText(this, line, M3D_LINE_LIMIT);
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

const char* M3dLineReader::Token(int i) const { return i >= 1 && i <= count ? tokens[i - 1] : ""; }

bool M3dLineReader::Is(int i, const char* word) const { return std::strcmp(Token(i), word) == 0; }

float M3DtokenReal(const char* token) {
    // Only a decimal number with an optional sign and exponent counts (no
    // hexadecimal, no "inf"), read independently of the locale.
    const char* p = token;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    const char* start = p;
    while (std::isdigit(static_cast<unsigned char>(*p))) p++;
    if (*p == '.') {
        p++;
        while (std::isdigit(static_cast<unsigned char>(*p))) p++;
    }
    if (p == start || (p == start + 1 && *start == '.')) return 0.0f;
    const char* end = p;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') q++;
        if (std::isdigit(static_cast<unsigned char>(*q))) {
            while (std::isdigit(static_cast<unsigned char>(*q))) q++;
            end = q;
        }
    }
    double value = 0.0;
    std::from_chars(start, end, value, std::chars_format::general);
    float f = static_cast<float>(value);
    return negative ? -f : f;
}

int M3DtokenInt(const char* token) {
    const char* p = token;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    std::int64_t v = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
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
    while (std::isspace(static_cast<unsigned char>(*p))) p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(p[2])))
        p += 2;
    unsigned v = 0;
    while (std::isxdigit(static_cast<unsigned char>(*p))) {
        int d = std::isdigit(static_cast<unsigned char>(*p))
                    ? *p - '0'
                    : (std::tolower(static_cast<unsigned char>(*p)) - 'a' + 10);
        v = v * 16 + static_cast<unsigned>(d);
        p++;
    }
    return negative ? 0u - v : v;
}
