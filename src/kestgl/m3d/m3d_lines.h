// The lexical layer of M3D text: bytes become lines, lines become tokens.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

inline constexpr int kM3dLineLimit = 1023;
inline constexpr int kM3dMaxTokens = 512;

// The word after the scale of a "coll" header when the block's first tree
// is the node's own shape (a sphere or box a native made): this reader gives
// the shape back to the node. A reader that passes over a coll header's
// later tokens reads a group holding that shape, which meets what it met.
inline constexpr char kM3dOwnShape[] = "own";

// The state of one reading level (the load itself, or one include).
struct M3dLineReader {
    std::FILE* file = nullptr;              // file input, or null for text input
    const unsigned char* cursor = nullptr;  // text input: next byte
    char line[1024] = {};
    int count = 0;  // tokens of the current line
    char* tokens[kM3dMaxTokens] = {};
    bool overlong = false;  // the last read stopped at a too long line
    // File input is read in blocks; a line is split where it lies in the
    // block, and its tokens point there.
    std::unique_ptr<char[]> block;
    std::size_t blockStart = 0;  // the unread bytes of the block
    std::size_t blockEnd = 0;
    bool blockAtEnd = false;  // the file has nothing more
    bool byteReads = false;   // no block could be had: one byte at a time

    // Reads the next line and splits it; false at end of input or at a line
    // of kM3dLineLimit bytes or more. Empty lines answer true with count 0.
    bool ReadLine();
    // Reads lines until one has tokens; false at end of input.
    bool ReadNonEmpty();
    // Token i, 1 first; past the line's end an empty token. Inline: the
    // readers ask for every token of every line.
    const char* Token(int i) const { return i >= 1 && i <= count ? tokens[i - 1] : ""; }
    bool Is(int i, const char* word) const { return std::strcmp(Token(i), word) == 0; }
    // Makes the two tokens of "keyword {" the three of an opening whose name
    // is empty.
    void NameEmpty();

private:
    bool ReadBlockLine();
    void FillBlock();
};

// The byte-at-a-time form of file line reading, which the block reads match.
int M3DreadLineFile(std::FILE* file, char* line, int limit);
int M3DreadLineText(M3dLineReader* reader, char* line, int limit);
int M3DsplitTokens(char* line, char** tokens);

// Whether a name has the form the writer names an object without a name
// by: "_", decimal digits, then any number of "_" (M3DresourceName of
// m3d/m3d_writer.h).
bool M3DisStandIn(const char* name);
