#include "m3d/m3d_lines.h"

#include <cstdint>
#include <cstring>
#include <new>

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

bool M3DisStandIn(const char* name) {
    if (*name++ != '_' || !(*name >= '0' && *name <= '9')) return false;
    while (*name >= '0' && *name <= '9') name++;
    while (*name == '_') name++;
    return *name == '\0';
}
