// Files by handle. Only regular files open: a directory, a device or a pipe
// is refused (opening one could block or read without end). Each handle has
// a position of its own, also one over a descriptor shared with others.
// Calls on different handles are thread-safe; each call on one handle is
// atomic.
#pragma once

#include <cstdint>

#include "kernel/sync.h"

namespace kern {

// Access.
inline constexpr std::uint32_t FILE_READ = 0x80000000u;
inline constexpr std::uint32_t FILE_WRITE = 0x40000000u;
// Sharing: recorded only; files here are never locked against others.
inline constexpr std::uint32_t SHARE_READ = 1;
inline constexpr std::uint32_t SHARE_WRITE = 2;
// Disposition.
enum : std::uint32_t {
    CREATE_NEW = 1,
    CREATE_ALWAYS = 2,
    OPEN_EXISTING = 3,
    OPEN_ALWAYS = 4,
    TRUNCATE_EXISTING = 5,
};
// Seek origins.
enum : std::uint32_t { FROM_BEGIN = 0, FROM_CURRENT = 1, FROM_END = 2 };

inline constexpr std::uint32_t INVALID_FILE_POSITION = 0xFFFFFFFFu;
inline constexpr std::uint32_t INVALID_FILE_SIZE = 0xFFFFFFFFu;

// INVALID_HANDLE on failure (no such file, not a regular file, refused).
Handle createFile(const char* name, std::uint32_t access, std::uint32_t share,
                  std::uint32_t disposition, std::uint32_t attributes);
// A handle over a file its caller opened (a POSIX descriptor), read from
// its first byte; INVALID_HANDLE when it is no regular file. The caller
// keeps the descriptor open while the handle is and closes it itself
// (closing the handle leaves it open); several handles may share one.
Handle shareFile(int descriptor, std::uint32_t access);
// *done is the count moved: less than asked at the end of the file, 0 past
// it (still true). False for a bad handle or a file not opened for it.
bool readFile(Handle file, void* buffer, std::uint32_t bytes, std::uint32_t* done);
bool writeFile(Handle file, const void* buffer, std::uint32_t bytes, std::uint32_t* done);
// Moves by a signed 32-bit distance (with high: a 64-bit one, high holding
// the upper half and receiving the new position's) from an origin; answers
// the new position's low 32 bits, or INVALID_FILE_POSITION when the handle is
// bad, the origin unknown, or the position would be negative (or, without
// high, at or beyond 4 GiB).
std::uint32_t setFilePointer(Handle file, std::int32_t distance, std::int32_t* high,
                             std::uint32_t origin);
// The size's low 32 bits (high, when given, receives the upper half), or
// INVALID_FILE_SIZE for a bad handle.
std::uint32_t getFileSize(Handle file, std::uint32_t* high);

}  // namespace kern
