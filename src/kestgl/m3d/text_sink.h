// Where the M3D writer's text goes: every writer routine formats its lines
// piece by piece into a sink. A save runs the writer twice over one sink:
// first measuring the text, then writing it into one string of the machine
// made at that size, so that a save holds its text once, in the answer.
#pragma once

#include <cstddef>

#include "host/byte_strings.h"
#include "host/host.h"

class Session;

struct M3dTextSink {
    // Where the pieces are written; null while they are only measured.
    char* out = nullptr;
    std::size_t room = 0;  // the bytes `out` has
    std::size_t size = 0;  // the bytes measured, or written, so far
    // A name was written otherwise than it is (m3d/m3d_writer.h), and logged.
    // Like all the writer's state of one save, it is kept from the measuring
    // to the writing run, which writes what the first one measured.
    bool nameAltered = false;
};

// The longest text a save hands over (the longest string the natives make);
// a longer one fails the save once it is reached.
inline constexpr std::size_t kMaxSavedText = kMaxByteString;

// Formats one piece (printf-style, C locale) into the sink: measured, or
// written. Answers 0, or -1 when the text would pass kMaxSavedText or the
// room written into, which ends the save. A piece of any length is taken
// whole. The conversions %d, %x, %f and %s are written by the writer's own
// formatting, byte for byte as printf writes them; any other by printf.
int M3DwriteText(Session* session, M3dTextSink* sink, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The same for a piece already formatted, of n bytes.
int M3DwriteBytes(M3dTextSink* sink, const char* bytes, std::size_t n);

// A new string of the machine of `size` bytes, their room in *bytes; -1
// when it cannot be had.
BlockHandle M3DnewText(Machine* m, std::size_t size, char** bytes);

// Runs `write` (the writer on a sink, answering 0 or a failure) to measure
// the text, then again into one new string of the machine of that size,
// which is *text; nothing holds it: it is answered before anything else is
// allocated. Answers 0, or the first failure (-1 when the string cannot be
// had, or the second run did not write what the first measured).
template <class Write>
int M3DsaveText(Machine* m, Write&& write, BlockHandle* text) {
    M3dTextSink sink;
    if (const int status = write(&sink)) return status;
    const BlockHandle b = M3DnewText(m, sink.size, &sink.out);
    if (b == -1) return -1;
    sink.room = sink.size;
    sink.size = 0;
    if (const int status = write(&sink)) return status;
    if (sink.size != sink.room) return -1;
    *text = b;
    return 0;
}
