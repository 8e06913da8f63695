/*
 * Reads files and memory blocks through one stream type and finds its way through RIFF chunks in
 * them. Each handle maps to a shared Stream; a call looks it up under the table lock, then works
 * under the stream's own lock. A stream is either buffered, with its position given by buffer
 * offset plus index, or unbuffered, with a plain position. The chunk functions use the same move
 * and read steps as read and seek, while getInfo, advance and setInfo let the caller move the
 * index directly.
 */
#include "mmio/mmio.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "kernel/files.h"

namespace mmio {
namespace {

// Upper limit of 16,777,216 bytes for a buffer size asked for by the caller.
constexpr std::int32_t kMaxBuffer = 1 << 24;
// These open flags are accepted and reported back by getInfo, but do not change how the file is
// opened.
constexpr std::uint32_t kShareBits = 0x70;

// For a buffered stream bufOffset + nextIdx is the position and nextIdx never exceeds bufLen. A
// memory stream keeps bufOffset at 0 and bufLen at the block's size, so its index is its position.
struct Stream {
    std::mutex lock;
    std::uint32_t openFlags = 0;
    bool memory = false;
    kern::Handle file = kern::INVALID_HANDLE;
    std::uint32_t size = 0;  // bytes of data (files: as opened, at most 2 GiB - 1)
    bool buffered = false;   // memory files count as buffered: the block is the buffer
    std::vector<char> own;   // a file's I/O buffer
    char* buf = nullptr;
    std::uint32_t bufSize = 0;
    std::uint32_t bufOffset = 0;  // position of buf[0]
    std::uint32_t bufLen = 0;     // valid bytes in buf
    std::uint32_t nextIdx = 0;    // buffered: position = bufOffset + nextIdx
    std::uint32_t pos = 0;        // unbuffered files

    // The stream owns its file, so an open that fails after this point closes it simply by
    // dropping the stream.
    ~Stream() {
        if (file != kern::INVALID_HANDLE) kern::closeHandle(file);
    }
    std::uint32_t position() const { return buffered ? bufOffset + nextIdx : pos; }
    // The caller has checked p against size. Inside the buffer only the index moves: with
    // bufOffset 8192 and 8192 valid bytes, p = 8200 gives index 8. Outside it the buffer is
    // emptied and set to start at p, and nothing is read from the file until the next read or
    // advance.
    void moveTo(std::uint32_t p) {
        if (!buffered) {
            pos = p;
        } else if (memory || (p >= bufOffset && p <= bufOffset + bufLen)) {
            nextIdx = p - bufOffset;
        } else {
            bufOffset = p;
            bufLen = 0;
            nextIdx = 0;
        }
    }
    // Reads from the file at p; -1 on failure.
    std::int32_t readFileAt(std::uint32_t p, char* out, std::uint32_t n) {
        // Cuts the request at size, so a file that grew after opening shows no bytes past the size
        // taken then. With size 100, a request for 50 bytes at 80 reads 20.
        if (p >= size) return 0;
        if (n > size - p) n = size - p;
        if (kern::setFilePointer(file, static_cast<std::int32_t>(p), nullptr, kern::FROM_BEGIN) ==
            kern::INVALID_FILE_POSITION)
            return -1;
        std::uint32_t done = 0;
        if (!kern::readFile(file, out, n, &done)) return -1;
        return static_cast<std::int32_t>(done);
    }
    // Buffered file: fills the buffer from position p.
    bool refill(std::uint32_t p) {
        // The buffer is marked empty at p before the read, so after a failure the position is
        // still p and no old bytes count as valid.
        bufOffset = p;
        nextIdx = 0;
        bufLen = 0;
        const std::int32_t got = readFileAt(p, buf, bufSize);
        if (got < 0) return false;
        bufLen = static_cast<std::uint32_t>(got);
        return true;
    }
    std::int32_t read(char* out, std::uint32_t n) {
        if (!buffered) {
            const std::int32_t got = readFileAt(pos, out, n);
            if (got > 0) pos += static_cast<std::uint32_t>(got);
            return got;
        }
        std::uint32_t total = 0;
        bool failed = false;
        while (total < n) {
            // The buffer is used up. A memory stream ends here, as its block is all there is; a
            // file loads the next part from the current position, and an empty refill means the
            // end of the data.
            if (nextIdx == bufLen) {
                if (memory) break;
                if (!refill(position())) {
                    failed = true;
                    break;
                }
                if (bufLen == 0) break;
            }
            const std::uint32_t k = std::min(n - total, bufLen - nextIdx);
            std::memcpy(out + total, buf + nextIdx, k);
            nextIdx += k;
            total += k;
        }
        // Bytes copied before a failure are still reported, because the position has already moved
        // past them. Only a call that got nothing answers -1.
        if (failed && total == 0) return -1;
        return static_cast<std::int32_t>(total);
    }
    // Reads exactly n bytes at p, or fails.
    bool readExact(std::uint64_t p, void* out, std::uint32_t n) {
        // The sum is taken in 64 bits, so a position near 4 GiB cannot wrap round and pass the
        // check.
        if (p + n > size) return false;
        moveTo(static_cast<std::uint32_t>(p));
        return read(static_cast<char*>(out), n) == static_cast<std::int32_t>(n);
    }
};

std::mutex& tableLock() {
    static auto& m = *new std::mutex;
    return m;
}
std::map<Handle, std::shared_ptr<Stream>>& table() {
    static auto& t = *new std::map<Handle, std::shared_ptr<Stream>>;
    return t;
}

std::shared_ptr<Stream> streamOf(Handle h) {
    std::lock_guard<std::mutex> lock(tableLock());
    auto it = table().find(h);
    return it == table().end() ? nullptr : it->second;
}

Handle fail(Info* info, std::uint32_t code) {
    if (info) info->errorCode = code;
    return 0;
}

// The lowest byte comes first: 24 00 00 00 in hex gives 36. The last byte is widened before its
// shift so that it cannot reach the sign bit of an int.
std::uint32_t readWord(const unsigned char* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The caller holds the stream's lock. An unbuffered stream answers null pointers and gives its
// position as both offsets.
void fillInfo(const Stream& s, Handle h, Info* info) {
    info->flags = s.openFlags;
    info->ioProc = s.memory ? IO_MEMORY : IO_DOS;
    info->errorCode = 0;
    info->bufferSize = static_cast<std::int32_t>(s.buffered ? s.bufSize : 0);
    info->buffer = s.buffered ? s.buf : nullptr;
    info->next = s.buffered ? s.buf + s.nextIdx : nullptr;
    info->endRead = s.buffered ? s.buf + s.bufLen : nullptr;
    info->endWrite = info->buffer;  // nothing is ever written
    info->bufferOffset = static_cast<std::int32_t>(s.buffered ? s.bufOffset : s.pos);
    info->diskOffset = static_cast<std::int32_t>(s.buffered ? s.bufOffset + s.bufLen : s.pos);
    info->handle = h;
}

// The caller's next pointer as an index into the buffer, or false.
bool nextIndex(const Stream& s, const Info* info, std::uint32_t* idx) {
    // Takes a pointer only if it lies within the valid bytes. The end itself is allowed and means
    // that all of them are used up.
    if (!s.buffered || !info || info->next < s.buf || info->next > s.buf + s.bufLen) return false;
    *idx = static_cast<std::uint32_t>(info->next - s.buf);
    return true;
}

// The size and the buffer of a stream over its open file; false when the
// file's size cannot be read.
bool readsFile(Stream& s, const Info* info, std::uint32_t flags) {
    std::uint32_t high = 0;
    const std::uint32_t low = kern::getFileSize(s.file, &high);
    // The low word alone cannot tell an error from a real size, so a nonzero high word marks a
    // large file, which is then cut to 2 GiB - 1.
    if (low == kern::INVALID_FILE_SIZE && high == 0) return false;
    // Positions are signed 32-bit: a larger file shows its first 2 GiB.
    s.size = (high != 0 || low > 0x7FFFFFFFu) ? 0x7FFFFFFFu : low;
    if (flags & OPEN_ALLOCBUF) {
        std::int32_t want = info && info->bufferSize > 0 ? info->bufferSize : DEFAULT_BUFFER;
        if (want > kMaxBuffer) want = kMaxBuffer;
        s.own.resize(static_cast<std::size_t>(want));
        s.buf = s.own.data();
        s.bufSize = static_cast<std::uint32_t>(want);
        s.buffered = true;
    }
    return true;
}

// The stream's handle, once it is in the table.
Handle added(std::shared_ptr<Stream> s, Info* info) {
    // The stream is complete before it enters the table, so no other thread can find a half-made
    // one.
    std::lock_guard<std::mutex> lock(tableLock());
    Handle h = win::newHandle(win::HandleKind::Other, nullptr);
    table()[h] = std::move(s);
    if (info) info->errorCode = OK;
    return h;
}

}  // namespace

Handle open(const char* name, Info* info, std::uint32_t flags) {
    if (flags & (OPEN_WRITE | OPEN_READWRITE)) return fail(info, ERR_CANNOT_WRITE);
    if (flags & ~(OPEN_ALLOCBUF | kShareBits)) return fail(info, ERR_INVALID_PARAM);
    auto s = std::make_shared<Stream>();
    s->openFlags = flags;
    if (info && info->ioProc == IO_MEMORY) {
        if (name || info->bufferSize < 0 || (info->bufferSize > 0 && !info->buffer))
            return fail(info, ERR_INVALID_PARAM);
        s->memory = true;
        s->buffered = true;
        s->buf = info->buffer;
        // The whole block counts as already loaded, so reads need no refill. An empty block with a
        // null pointer is allowed and is at its end from the start.
        s->size = s->bufSize = s->bufLen = static_cast<std::uint32_t>(info->bufferSize);
    } else {
        if (!name || (info && info->ioProc != 0 && info->ioProc != IO_DOS))
            return fail(info, ERR_INVALID_PARAM);
        s->file = kern::createFile(name, kern::FILE_READ, kern::SHARE_READ | kern::SHARE_WRITE,
                                   kern::OPEN_EXISTING, 0);
        if (s->file == kern::INVALID_HANDLE) return fail(info, ERR_FILE_NOT_FOUND);
        if (!readsFile(*s, info, flags)) return fail(info, ERR_CANNOT_READ);
    }
    return added(std::move(s), info);
}

Handle openFile(kern::Handle file, Info* info, std::uint32_t flags) {
    auto s = std::make_shared<Stream>();
    // Taken over before any check, so each failure below closes the file when the stream is
    // dropped.
    s->file = file;  // closed with the stream, also on failure
    s->openFlags = flags;
    if (flags & (OPEN_WRITE | OPEN_READWRITE)) return fail(info, ERR_CANNOT_WRITE);
    if (flags & ~(OPEN_ALLOCBUF | kShareBits)) return fail(info, ERR_INVALID_PARAM);
    if (file == kern::INVALID_HANDLE) return fail(info, ERR_INVALID_PARAM);
    if (!readsFile(*s, info, flags)) return fail(info, ERR_CANNOT_READ);
    return added(std::move(s), info);
}

std::uint32_t close(Handle h, std::uint32_t) {
    // Declared before the guard, so the file is closed after the table lock is released. If
    // another thread is still inside a call on this stream, its reference delays the close until
    // that call ends.
    std::shared_ptr<Stream> last;  // closed outside the table lock
    std::lock_guard<std::mutex> lock(tableLock());
    auto it = table().find(h);
    if (it == table().end()) return ERR_INVALID_PARAM;
    last = std::move(it->second);
    table().erase(it);
    win::releaseHandle(h);
    return OK;
}

std::int32_t read(Handle h, void* buffer, std::int32_t bytes) {
    auto s = streamOf(h);
    if (!s || bytes < 0 || (!buffer && bytes > 0)) return -1;
    std::lock_guard<std::mutex> lock(s->lock);
    return s->read(static_cast<char*>(buffer), static_cast<std::uint32_t>(bytes));
}

std::int32_t seek(Handle h, std::int32_t offset, int origin) {
    auto s = streamOf(h);
    if (!s) return -1;
    std::lock_guard<std::mutex> lock(s->lock);
    std::int64_t base;
    switch (origin) {
        case SEEK_FROM_BEGIN: base = 0; break;
        case SEEK_FROM_CURRENT: base = s->position(); break;
        case SEEK_FROM_END: base = s->size; break;
        default: return -1;
    }
    // Added in 64 bits, so a large offset cannot overflow before the range check. A target equal
    // to the size is allowed and reads as the end of the data.
    const std::int64_t target = base + offset;
    if (target < 0 || target > s->size) return -1;
    s->moveTo(static_cast<std::uint32_t>(target));
    return static_cast<std::int32_t>(target);
}

std::uint32_t descend(Handle h, ChunkInfo* chunk, const ChunkInfo* parent, std::uint32_t flags) {
    auto s = streamOf(h);
    if (!s || !chunk) return ERR_INVALID_PARAM;
    // At most one search flag may be set; with none, the header at the current position is taken
    // whatever its id.
    const std::uint32_t find = flags & (FIND_CHUNK | FIND_RIFF | FIND_LIST);
    if (find != 0 && find != FIND_CHUNK && find != FIND_RIFF && find != FIND_LIST)
        return ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> lock(s->lock);
    const std::uint32_t from = s->position();
    // The search stops at the nearer of the data's end and the parent's. A parent with data offset
    // 8 and size 36 ends at 44, even if the file goes on.
    std::uint64_t end = s->size;
    if (parent)
        end = std::min<std::uint64_t>(end, std::uint64_t{parent->dataOffset} + parent->size);
    std::uint64_t at = from;
    // Every pass moves at least 8 bytes forward, so the search ends.
    for (;;) {
        unsigned char head[12];
        if (at + 8 > end || !s->readExact(at, head, 8)) break;
        const FourCC id = readWord(head);
        const std::uint32_t size = readWord(head + 4);
        const bool form = id == ID_RIFF || id == ID_LIST;
        FourCC formType = 0;
        if (form) {
            // RIFF and LIST chunks carry a form type in the first 4 bytes of their data, so their
            // header is whole only with 12 bytes before the end.
            if (at + 12 > end || !s->readExact(at + 8, head + 8, 4)) break;
            formType = readWord(head + 8);
        }
        bool match = false;
        switch (find) {
            case 0: match = true; break;
            case FIND_CHUNK: match = id == chunk->id; break;
            case FIND_RIFF: match = id == ID_RIFF && formType == chunk->formType; break;
            case FIND_LIST: match = id == ID_LIST && formType == chunk->formType; break;
        }
        if (match) {
            *chunk = {id, size, formType, static_cast<std::uint32_t>(at + 8), 0};
            // The position goes past the form type, to the first inner chunk, though dataOffset
            // points at the form type itself because the chunk's size counts from there.
            s->moveTo(static_cast<std::uint32_t>(at + (form ? 12 : 8)));
            return OK;
        }
        // Steps over the 8 header bytes, the data and the pad byte of an odd size: from 12, a
        // chunk of size 5 leads to 12 + 8 + 5 + 1 = 26. The sum is 64-bit, so a huge size goes
        // past the end and stops the loop.
        at += 8 + std::uint64_t{size} + (size & 1u);
    }
    // A failed search puts the position back, so the caller can look for another chunk from the
    // same place.
    s->moveTo(from);
    return ERR_CHUNK_NOT_FOUND;
}

std::uint32_t ascend(Handle h, ChunkInfo* chunk, std::uint32_t) {
    auto s = streamOf(h);
    if (!s || !chunk) return ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> lock(s->lock);
    // Data at 20 with size 5 ends at 25 and its pad byte moves the target to 26. If the file is
    // just 25 bytes long, the target becomes 25.
    const std::uint64_t end = std::uint64_t{chunk->dataOffset} + chunk->size;
    std::uint64_t target = end + (chunk->size & 1u);
    // A last chunk of odd size often lacks its pad byte.
    if (target == std::uint64_t{s->size} + 1 && end == s->size) target = s->size;
    if (target > s->size) return ERR_CANNOT_SEEK;
    s->moveTo(static_cast<std::uint32_t>(target));
    return OK;
}

std::uint32_t getInfo(Handle h, Info* info, std::uint32_t) {
    auto s = streamOf(h);
    if (!s || !info) return ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> lock(s->lock);
    fillInfo(*s, h, info);
    return OK;
}

std::uint32_t advance(Handle h, Info* info, std::uint32_t flags) {
    auto s = streamOf(h);
    if (!s || !info) return ERR_INVALID_PARAM;
    if (flags & ADVANCE_WRITE) return ERR_CANNOT_WRITE;
    std::lock_guard<std::mutex> lock(s->lock);
    if (!s->buffered) return ERR_UNBUFFERED;
    std::uint32_t idx;
    if (!nextIndex(*s, info, &idx)) return ERR_INVALID_PARAM;
    if (s->memory) {
        // A memory block is already complete, so only the index moves. A file buffer is loaded
        // anew from the caller's position: with offset 0 and index 8190, the refill starts at 8190
        // and the two unread bytes come first in it.
        s->nextIdx = idx;
    } else if (!s->refill(s->bufOffset + idx)) {
        return ERR_CANNOT_READ;
    }
    fillInfo(*s, h, info);
    return OK;
}

std::uint32_t setInfo(Handle h, const Info* info, std::uint32_t) {
    auto s = streamOf(h);
    if (!s || !info) return ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> lock(s->lock);
    // An unbuffered stream gave out no pointers, so there is nothing to take back and the call
    // succeeds.
    if (!s->buffered) return OK;
    std::uint32_t idx;
    if (!nextIndex(*s, info, &idx)) return ERR_INVALID_PARAM;
    // Sets only the index, so the next read continues where the caller stopped. The pointer must
    // come from the buffer as it now stands, since a refill reuses the same memory for other
    // positions.
    s->nextIdx = idx;
    return OK;
}

namespace test {
int openHandles() {
    std::lock_guard<std::mutex> lock(tableLock());
    return static_cast<int>(table().size());
}
}  // namespace test

}  // namespace mmio
