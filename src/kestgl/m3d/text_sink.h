// Where the M3D writer's text goes: every writer routine formats its lines
// piece by piece and hands each piece to a sink. The save natives' sink
// gathers the pieces on the script stack and joins them into one string.
#pragma once

#include "host/host.h"

class Session;

struct M3dTextSink {
    // Answers 0, or the nonzero status of a failure, which ends the save.
    int (*callback)(const char* text, void* user);
    void* user;
};

// Formats one piece (printf-style, C locale) and hands it to the sink;
// answers the sink's answer. A piece of any length is handed over whole.
int M3DwriteText(Session* session, M3dTextSink* sink, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The save natives' gatherer: the pieces wait on the script stack and are
// joined into one string every 257 pieces and at the end.
struct TextChunkCollector {
    Machine* machine = nullptr;
    int pendingPieces = 0;
    // Every word this collector has on the stack, pieces and the list being
    // folded, so that a failure can take them all off again.
    int stackWords = 0;
};

inline constexpr int kMaxPendingPieces = 257;

// With a piece: pushes a copy and joins when 257 wait. With null: joins,
// leaving the whole text as one string. Answers 0 or the failing service's
// nonzero status.
int CollectTextChunk(const char* piece, void* collector);
// After a failure: pops every word the collector left on the stack.
void DropCollectedText(TextChunkCollector* collector);
