// Buffered, read-only I/O over files and memory blocks, with RIFF chunk
// navigation (descend, ascend) and direct access to the I/O buffer
// (getInfo, advance, setInfo), as the WAV reader uses them.
//
// A handle reads either a file (through the kernel layer's files: opened by
// name, or a file handle its caller opened) or a block of memory the caller
// keeps alive (mmio never owns or frees it). Calls on
// different handles are thread-safe; calls on one handle must not overlap,
// and while a caller works on the buffer between getInfo and setInfo no
// other call may touch that handle.
//
// Positions are 32-bit; chunk arithmetic is done in 64 bits and stops at the
// end of the data, so hostile chunk sizes cost neither time nor memory.
#pragma once

#include <cstdint>

#include "kernel/sync.h"

namespace mmio {

using Handle = kern::Handle;  // 0 on failure
using FourCC = std::uint32_t;

// Little-endian four-character codes, as they lie in the file.
constexpr FourCC fourcc(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(a)) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24;
}
inline constexpr FourCC ID_RIFF = fourcc('R', 'I', 'F', 'F');
inline constexpr FourCC ID_LIST = fourcc('L', 'I', 'S', 'T');
inline constexpr FourCC IO_MEMORY = fourcc('M', 'E', 'M', ' ');  // Info::ioProc
inline constexpr FourCC IO_DOS = fourcc('D', 'O', 'S', ' ');     // a file (also 0)

// open flags. Only reading is supported: write modes fail.
inline constexpr std::uint32_t OPEN_READ = 0x0;
inline constexpr std::uint32_t OPEN_WRITE = 0x1;
inline constexpr std::uint32_t OPEN_READWRITE = 0x2;
inline constexpr std::uint32_t OPEN_ALLOCBUF = 0x10000;  // buffered (files)
// descend flags.
inline constexpr std::uint32_t FIND_CHUNK = 0x10;  // a chunk of ChunkInfo::id
inline constexpr std::uint32_t FIND_RIFF = 0x20;   // a RIFF chunk of ChunkInfo::formType
inline constexpr std::uint32_t FIND_LIST = 0x40;   // a LIST chunk of ChunkInfo::formType
// advance flags.
inline constexpr std::uint32_t ADVANCE_READ = 0x0;
inline constexpr std::uint32_t ADVANCE_WRITE = 0x1;
// seek origins.
inline constexpr int SEEK_FROM_BEGIN = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2;

// Error codes (open's Info::errorCode, descend, ascend, advance, ...).
enum : std::uint32_t {
    OK = 0,
    ERR_FILE_NOT_FOUND = 257,
    ERR_OUT_OF_MEMORY = 258,
    ERR_CANNOT_OPEN = 259,
    ERR_CANNOT_CLOSE = 260,
    ERR_CANNOT_READ = 261,
    ERR_CANNOT_WRITE = 262,
    ERR_CANNOT_SEEK = 263,
    ERR_CANNOT_EXPAND = 264,
    ERR_CHUNK_NOT_FOUND = 265,
    ERR_UNBUFFERED = 266,
    ERR_INVALID_PARAM = 267,  // also a bad handle
};

// The size of a file's I/O buffer.
inline constexpr std::int32_t DEFAULT_BUFFER = 8192;

// A chunk: 20 bytes, as the module lays them out.
struct ChunkInfo {
    FourCC id = 0;
    std::uint32_t size = 0;        // bytes of data (without the pad byte)
    FourCC formType = 0;           // RIFF and LIST chunks
    std::uint32_t dataOffset = 0;  // file position of the data (RIFF/LIST: of the form type)
    std::uint32_t flags = 0;
};
static_assert(sizeof(ChunkInfo) == 20);

// What open takes (memory files) and getInfo answers. The buffer pointers
// describe the handle's I/O buffer: bytes [next, endRead) are the file's
// bytes from position bufferOffset + (next - buffer). For a memory file the
// buffer is the caller's whole block.
struct Info {
    std::uint32_t flags = 0;
    FourCC ioProc = 0;            // IO_MEMORY opens a memory file
    std::uint32_t errorCode = 0;  // why open failed
    std::int32_t bufferSize = 0;  // memory file: the block's size
    char* buffer = nullptr;       // memory file: the block
    char* next = nullptr;
    char* endRead = nullptr;
    char* endWrite = nullptr;
    std::int32_t bufferOffset = 0;  // file position of buffer[0]
    std::int32_t diskOffset = 0;    // file position after the buffer's bytes
    Handle handle = 0;
};

// Opens a file (name, info may be null) or a memory file (name null,
// info->ioProc IO_MEMORY, info->buffer and info->bufferSize). Answers 0 on
// failure, with info->errorCode set when info is given.
Handle open(const char* name, Info* info, std::uint32_t flags);
// Reads a file of the kernel layer its caller opened (kern::shareFile, say),
// which the handle then owns: it is closed with the handle, or at once on
// failure. info, when given, may set the buffer's size and gets the error
// code; flags as for open.
Handle openFile(kern::Handle file, Info* info, std::uint32_t flags);
std::uint32_t close(Handle h, std::uint32_t flags);
// Bytes read (0 at the end), or -1.
std::int32_t read(Handle h, void* buffer, std::int32_t bytes);
// The new position, or -1 (a bad handle or origin, or a position outside
// 0..the data's size).
std::int32_t seek(Handle h, std::int32_t offset, int origin);
// flags 0: the chunk header at the current position (8 bytes; RIFF and LIST
// also their form type) into chunk. FIND_CHUNK / FIND_RIFF / FIND_LIST:
// searches forward from the current position, skipping chunks with their pad
// bytes, for the chunk whose id (or RIFF/LIST form type) chunk holds; with a
// parent, only within the parent's data. Afterwards the position is the
// chunk's data (RIFF/LIST: after the form type). ERR_CHUNK_NOT_FOUND when
// no whole header is there.
std::uint32_t descend(Handle h, ChunkInfo* chunk, const ChunkInfo* parent, std::uint32_t flags);
// Moves to the end of the chunk, past its pad byte; ERR_CANNOT_SEEK when that
// lies beyond the data.
std::uint32_t ascend(Handle h, ChunkInfo* chunk, std::uint32_t flags);
// Direct buffer access. getInfo answers the buffer as it stands (a file
// opened without OPEN_ALLOCBUF has none: buffer null). advance (read) takes
// the position from info->next, refills the buffer from there and answers
// the new pointers in info; at the end of the data next == endRead (no
// bytes, still OK). setInfo hands info->next back: later read and seek go on
// from there.
std::uint32_t getInfo(Handle h, Info* info, std::uint32_t flags);
std::uint32_t advance(Handle h, Info* info, std::uint32_t flags);
std::uint32_t setInfo(Handle h, const Info* info, std::uint32_t flags);

namespace test {
int openHandles();
}

}  // namespace mmio
