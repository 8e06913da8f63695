// Where the M3D writer's text goes: every writer routine formats its lines
// piece by piece and hands each piece to a sink. The save natives' sink
// gathers the pieces and hands the machine the whole text at the end.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "host/byte_strings.h"
#include "host/host.h"

class Session;

struct M3dTextSink {
    // Answers 0, or the nonzero status of a failure, which ends the save.
    int (*callback)(const char* text, void* user);
    void* user;
    // A name was written otherwise than it is (m3d/m3d_writer.h), and logged.
    bool nameAltered = false;
};

// Formats one piece (printf-style, C locale) and hands it to the sink;
// answers the sink's answer. A piece of any length is handed over whole.
int M3DwriteText(Session* session, M3dTextSink* sink, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The save natives' gatherer. The pieces are kept in the module's memory,
// in blocks that never move while the text grows, and the machine is handed
// the whole text as one string at the end: a save costs the machine one
// allocation, and the module the text's size once.
struct TextChunkCollector {
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        std::size_t used = 0;
    };
    Machine* machine = nullptr;
    std::vector<Block> blocks;
    std::size_t size = 0;   // bytes gathered
    BlockHandle text = -1;  // the whole text, once handed over
};

// The longest text a save hands over (the longest string the natives make);
// a longer one fails the save once it is reached.
inline constexpr std::size_t kMaxSavedText = kMaxByteString;

// With a piece: appends it (-1 when memory fails or the text would pass
// kMaxSavedText). With null: makes the whole text one new string, `text`,
// which nothing holds: it is answered before anything else is allocated.
// Answers 0, or -1 when the text cannot be had.
int CollectTextChunk(const char* piece, void* collector);
