/*
 * Tests RIFF reading through the mmio calls: descending into chunks, ascending out of them,
 * seeking, and reading straight from the handle's buffer. Riff builds file images byte by byte,
 * some malformed on purpose, and the Riffs fixture opens them from a named file, an open
 * descriptor or memory, so that all three sources must give the same answers. Searches run forward
 * from the current position, so the tests seek or ascend before they look for something earlier or
 * outside. The fixture then checks that no handle is left open, and a separate test covers refused
 * opens and unbuffered files.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/files.h"
#include "mmio/mmio.h"

namespace {

using namespace mmio;

// A RIFF file built chunk by chunk, with pad bytes after odd chunks.
struct Riff {
    std::vector<std::uint8_t> bytes;
    void word(std::uint32_t v) {
        // Lowest byte first, as RIFF stores its sizes: 16 becomes the bytes 16, 0, 0, 0.
        for (int i = 0; i < 4; i++) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // Copies exactly four characters, so the text must have at least that many; short names carry
    // a trailing space.
    void tag(const char* t) { bytes.insert(bytes.end(), t, t + 4); }
    void chunk(const char* id, const std::vector<std::uint8_t>& data, bool pad = true) {
        tag(id);
        // The size counts neither the 8 header bytes nor the pad: 3 bytes of data are written as
        // size 3 but take 8 + 3 + 1 = 12 bytes.
        word(static_cast<std::uint32_t>(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        if (pad && (data.size() & 1)) bytes.push_back(0);
    }
    // RIFF header whose size is fixed by done().
    void begin(const char* form) {
        tag("RIFF");
        word(0);
        tag(form);
    }
    void done() {
        // The tag and the size field do not count towards the size. Chunks added after this call
        // would lie outside the RIFF chunk, so it has to come last. The copy uses the machine's
        // byte order, which matches word() on a little-endian machine.
        const auto n = static_cast<std::uint32_t>(bytes.size() - 8);
        std::memcpy(&bytes[4], &n, 4);
    }
};

std::vector<std::uint8_t> ramp(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    // The factor is odd, so the pattern goes through all 256 values before it repeats; byte 99 is
    // 693 mod 256 = 181.
    for (std::size_t i = 0; i < n; i++) v[i] = static_cast<std::uint8_t>(i * 7);
    return v;
}

Riff wave(std::size_t dataBytes) {
    Riff r;
    r.begin("WAVE");
    r.chunk("fmt ", {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0});
    r.chunk("junk", {1, 2, 3});  // odd: a pad byte follows
    r.tag("LIST");
    // The size covers the form type and four more bytes. Those are too few for a chunk header, so
    // a search has to step over the list as a whole.
    r.word(8);
    r.tag("INFO");
    r.tag("abcd");
    r.chunk("data", ramp(dataBytes));
    r.done();
    return r;
}

// Where a handle reads its bytes.
enum class Source { Memory, FileByName, OpenFile };

// Each case runs on the file, opened by name and handed in open, and on the
// same bytes in memory.
class Riffs : public ::testing::TestWithParam<Source> {
protected:
    // Opens the image from the source under test. The memory case leaves path_ and fd_ unset, and
    // TearDown skips them.
    Handle open(const std::vector<std::uint8_t>& bytes) {
        if (GetParam() == Source::Memory) {
            // The handle is given a pointer into this copy, so the copy is a member and lives
            // until the test object goes.
            copy_ = bytes;
            Info info;
            info.ioProc = IO_MEMORY;
            info.buffer = reinterpret_cast<char*>(copy_.data());
            info.bufferSize = static_cast<std::int32_t>(copy_.size());
            // Inside the fixture the plain name means this member function, so the library's call
            // needs its namespace.
            return mmio::open(nullptr, &info, OPEN_ALLOCBUF);
        }
        // The path is the same for each open in a process, so a test that opens a second image
        // closes the first handle before the file is rewritten.
        path_ = std::string(testing::TempDir()) + "mmio_" + std::to_string(getpid()) + ".riff";
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        if (GetParam() == Source::FileByName)
            return mmio::open(path_.c_str(), nullptr, OPEN_ALLOCBUF);
        fd_ = ::open(path_.c_str(), O_RDONLY);
        // The kernel handle passes to the mmio handle, while the descriptor remains the fixture's
        // and is closed in TearDown.
        return openFile(kern::shareFile(fd_, kern::FILE_READ), nullptr, OPEN_ALLOCBUF);
    }
    void TearDown() override {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) std::remove(path_.c_str());
        // The count must be exactly zero, so a test that stops at a fatal assertion before its
        // close fails here as well.
        EXPECT_EQ(test::openHandles(), 0);
    }
    std::vector<std::uint8_t> copy_;
    std::string path_;
    int fd_ = -1;
};

TEST_P(Riffs, DescendFindsChunksSkippingPadsAndLists) {
    Riff r = wave(100);
    Handle h = open(r.bytes);
    ASSERT_NE(h, 0u);
    ChunkInfo riff;
    // Without a parent or a search flag, descend takes whatever chunk stands at the current
    // position.
    ASSERT_EQ(descend(h, &riff, nullptr, 0), OK);
    EXPECT_EQ(riff.id, ID_RIFF);
    EXPECT_EQ(riff.formType, fourcc('W', 'A', 'V', 'E'));
    EXPECT_EQ(riff.dataOffset, 8u);
    EXPECT_EQ(riff.size, r.bytes.size() - 8);
    // For a RIFF chunk descend also reads the form type: 8 header bytes and 4 more give 12,
    // although dataOffset stays 8.
    EXPECT_EQ(seek(h, 0, SEEK_FROM_CURRENT), 12) << "after the form type";

    ChunkInfo fmt;
    fmt.id = fourcc('f', 'm', 't', ' ');
    ASSERT_EQ(descend(h, &fmt, &riff, FIND_CHUNK), OK);
    EXPECT_EQ(fmt.size, 16u);
    // The chunk header starts at 12, so its data starts at 12 + 8 = 20.
    EXPECT_EQ(fmt.dataOffset, 20u);
    std::uint8_t pcm[16];
    ASSERT_EQ(read(h, pcm, 16), 16);
    EXPECT_EQ(pcm[0], 1);
    EXPECT_EQ(pcm[2], 2);
    // Moves to 20 + 16 = 36, where the next chunk header begins; a search needs to start at such a
    // boundary.
    ASSERT_EQ(ascend(h, &fmt, 0), OK);

    ChunkInfo data;
    data.id = fourcc('d', 'a', 't', 'a');
    // The search steps from junk at 36 to LIST at 48 and finds the data header at 64, so the data
    // begins at 72.
    ASSERT_EQ(descend(h, &data, &riff, FIND_CHUNK), OK);
    EXPECT_EQ(data.size, 100u);
    // fmt (8 + 16), junk (8 + 3 + pad), LIST (8 + 8) after the 12 header bytes.
    EXPECT_EQ(data.dataOffset, 12u + 24 + 12 + 16 + 8);
    std::uint8_t got[100];
    ASSERT_EQ(read(h, got, 100), 100);
    EXPECT_EQ(got[99], static_cast<std::uint8_t>(99 * 7));
    // At the end a read answers 0; -1 is kept for failures such as a closed handle.
    EXPECT_EQ(read(h, got, 10), 0) << "the end of the data";

    // From the form again, the LIST is found by its form type.
    ASSERT_EQ(seek(h, 12, SEEK_FROM_BEGIN), 12);
    ChunkInfo list;
    list.formType = fourcc('I', 'N', 'F', 'O');
    ASSERT_EQ(descend(h, &list, &riff, FIND_LIST), OK);
    EXPECT_EQ(list.size, 8u);
    EXPECT_EQ(close(h, 0), OK);
}

TEST_P(Riffs, AMissingChunkIsNotFoundAndThePositionStays) {
    Riff r;
    r.begin("WAVE");
    r.chunk("fmt ", std::vector<std::uint8_t>(16));
    r.done();
    // A chunk claiming far more than the file holds ends the search at once.
    Riff hostile;
    hostile.begin("WAVE");
    hostile.tag("junk");
    // The junk data begins at 20, and 20 + 0xFFFFFFF0 wraps to 4 in 32 bits, back inside the file.
    // A search that trusted such a sum could go round for ever instead of ending.
    hostile.word(0xFFFFFFF0u);
    hostile.chunk("data", {1, 2});
    hostile.done();
    for (const Riff* f : {&r, &hostile}) {
        Handle h = open(f->bytes);
        ChunkInfo riff, data;
        ASSERT_EQ(descend(h, &riff, nullptr, 0), OK);
        data.id = fourcc('d', 'a', 't', 'a');
        EXPECT_EQ(descend(h, &data, &riff, FIND_CHUNK), ERR_CHUNK_NOT_FOUND);
        // The failed search has put the position back to where it began, just after the form type.
        EXPECT_EQ(seek(h, 0, SEEK_FROM_CURRENT), 12);
        ChunkInfo other;
        other.formType = fourcc('A', 'V', 'I', ' ');
        // A search without a parent needs the RIFF header ahead of it; it is then turned down
        // because its form is WAVE.
        ASSERT_EQ(seek(h, 0, SEEK_FROM_BEGIN), 0);
        EXPECT_EQ(descend(h, &other, nullptr, FIND_RIFF), ERR_CHUNK_NOT_FOUND);
        close(h, 0);
    }
}

TEST_P(Riffs, ASearchStaysInsideItsParent) {
    Riff r;
    r.begin("WAVE");
    r.tag("LIST");
    // 4 bytes of form type, 8 of chunk header and 4 of data make 16, so the list runs from 20 to
    // 36 and the data chunk starts right there.
    r.word(16);
    r.tag("INFO");
    r.chunk("name", {1, 2, 3, 4});
    r.chunk("data", {5, 6});  // after the LIST, not in it
    r.done();
    Handle h = open(r.bytes);
    ChunkInfo riff, list, data;
    ASSERT_EQ(descend(h, &riff, nullptr, 0), OK);
    ASSERT_EQ(descend(h, &list, &riff, 0), OK);
    EXPECT_EQ(list.id, ID_LIST);
    data.id = fourcc('d', 'a', 't', 'a');
    // The wanted chunk does follow in the file, but at 36, where the parent ends.
    EXPECT_EQ(descend(h, &data, &list, FIND_CHUNK), ERR_CHUNK_NOT_FOUND);
    // Ascending goes to the end of the list, 20 + 16 = 36, so the same search within the RIFF
    // chunk now finds the data.
    ASSERT_EQ(ascend(h, &list, 0), OK);
    EXPECT_EQ(descend(h, &data, &riff, FIND_CHUNK), OK);
    EXPECT_EQ(data.size, 2u);
    close(h, 0);
}

TEST_P(Riffs, AscendNeedsTheChunkToFitButForgivesAMissingLastPad) {
    Riff r;
    r.begin("WAVE");
    r.chunk("data", {1, 2, 3}, false);  // odd and last, without its pad byte
    r.done();
    Handle h = open(r.bytes);
    ChunkInfo riff, data;
    ASSERT_EQ(descend(h, &riff, nullptr, 0), OK);
    ASSERT_EQ(descend(h, &data, &riff, 0), OK);
    // The data ends at 20 + 3 = 23, the size of the file. The pad would lead to 24, so the
    // position stops at 23 instead.
    EXPECT_EQ(ascend(h, &data, 0), OK);
    EXPECT_EQ(seek(h, 0, SEEK_FROM_CURRENT), static_cast<std::int32_t>(r.bytes.size()));
    ChunkInfo tooLong = data;
    // The end is worked out from the ChunkInfo passed in: 20 + 40 = 60 lies past the 23 bytes of
    // the file.
    tooLong.size = 40;
    EXPECT_EQ(ascend(h, &tooLong, 0), ERR_CANNOT_SEEK);
    close(h, 0);
}

// The WAV reader's loop: copy from the buffer, advance when it runs dry.
TEST_P(Riffs, DirectBufferAccessReadsTheDataAcrossRefills) {
    const std::size_t n = 20000;  // more than two file buffers
    Riff r = wave(n);
    Handle h = open(r.bytes);
    ChunkInfo riff, data;
    ASSERT_EQ(descend(h, &riff, nullptr, 0), OK);
    data.id = fourcc('d', 'a', 't', 'a');
    ASSERT_EQ(descend(h, &data, &riff, FIND_CHUNK), OK);

    std::vector<std::uint8_t> out;
    Info info;
    // Fills in a copy of the buffer pointers. From here the loop moves next by itself, and the
    // handle learns of it through advance or setInfo.
    ASSERT_EQ(getInfo(h, &info, 0), OK);
    int advances = 0;
    while (out.size() < n) {
        // Bytes that descend has already brought into the buffer are used first; an advance is due
        // only when next reaches endRead.
        if (info.next == info.endRead) {
            ASSERT_EQ(advance(h, &info, ADVANCE_READ), OK);
            // At the end of the file an advance answers OK with no bytes, so without this check
            // missing data would keep the loop running for ever.
            ASSERT_LT(info.next, info.endRead) << "data left to read";
            advances++;
        }
        out.push_back(static_cast<std::uint8_t>(*info.next++));
    }
    ASSERT_EQ(setInfo(h, &info, 0), OK);
    EXPECT_EQ(out, ramp(n));
    // Only the file sources have to refill; in memory the whole image may be within reach from the
    // start.
    if (GetParam() != Source::Memory) {
        EXPECT_GE(advances, 2);
    }
    // At the end an advance answers no bytes.
    ASSERT_EQ(advance(h, &info, ADVANCE_READ), OK);
    EXPECT_EQ(info.next, info.endRead);
    // After setInfo, seek and read go on from where the caller stopped.
    ASSERT_EQ(seek(h, static_cast<std::int32_t>(data.dataOffset + 10), SEEK_FROM_BEGIN),
              static_cast<std::int32_t>(data.dataOffset + 10));
    std::uint8_t b = 0;
    ASSERT_EQ(read(h, &b, 1), 1);
    // Byte 10 of the ramp is 10 * 7 = 70.
    EXPECT_EQ(b, static_cast<std::uint8_t>(70));
    ASSERT_EQ(getInfo(h, &info, 0), OK);
    Info bad = info;
    // One past the readable bytes: both calls must refuse the pointer.
    bad.next = info.endRead + 1;
    EXPECT_EQ(setInfo(h, &bad, 0), ERR_INVALID_PARAM);
    EXPECT_EQ(advance(h, &bad, ADVANCE_READ), ERR_INVALID_PARAM);
    close(h, 0);
}

TEST_P(Riffs, SeeksStayInsideTheData) {
    Riff r = wave(10);
    Handle h = open(r.bytes);
    const auto size = static_cast<std::int32_t>(r.bytes.size());
    // The image has 12 + 24 + 12 + 16 + 8 + 10 = 82 bytes. Position 82 itself is allowed and 83 is
    // not; then -4 from the end gives 78 and 2 more give 80.
    EXPECT_EQ(seek(h, 0, SEEK_FROM_END), size);
    EXPECT_EQ(seek(h, 1, SEEK_FROM_END), -1);
    EXPECT_EQ(seek(h, -1, SEEK_FROM_BEGIN), -1);
    EXPECT_EQ(seek(h, -4, SEEK_FROM_END), size - 4);
    EXPECT_EQ(seek(h, 2, SEEK_FROM_CURRENT), size - 2);
    EXPECT_EQ(seek(h, 0, 7), -1);
    close(h, 0);
}

INSTANTIATE_TEST_SUITE_P(FileAndMemory, Riffs,
                         ::testing::Values(Source::FileByName, Source::OpenFile, Source::Memory),
                         [](const auto& info) {
                             // GoogleTest builds test names from these, so they must be unique and
                             // hold only letters, digits and underscores.
                             return info.param == Source::Memory       ? "Memory"
                                    : info.param == Source::FileByName ? "File"
                                                                       : "OpenFile";
                         });

TEST(Mmio, RefusesWhatItCannotDo) {
    Info info;
    EXPECT_EQ(open("/nonexistent/file.wav", &info, OPEN_ALLOCBUF), 0u);
    EXPECT_EQ(info.errorCode, ERR_FILE_NOT_FOUND);
    // Asking to write gets an answer of its own, distinct from the one for a missing file.
    EXPECT_EQ(open("x.wav", &info, OPEN_WRITE), 0u);
    EXPECT_EQ(info.errorCode, ERR_CANNOT_WRITE);
    info.ioProc = IO_MEMORY;
    info.buffer = nullptr;
    info.bufferSize = 16;
    EXPECT_EQ(open(nullptr, &info, 0), 0u);
    EXPECT_EQ(info.errorCode, ERR_INVALID_PARAM);
    EXPECT_EQ(openFile(kern::INVALID_HANDLE, &info, OPEN_ALLOCBUF), 0u);
    EXPECT_EQ(info.errorCode, ERR_INVALID_PARAM);
    // A file handed in is the handle's even when it is refused: closed.
    const int exe = ::open("/proc/self/exe", O_RDONLY);
    const kern::Handle file = kern::shareFile(exe, kern::FILE_READ);
    ASSERT_NE(file, kern::INVALID_HANDLE);
    EXPECT_EQ(openFile(file, &info, OPEN_WRITE), 0u);
    EXPECT_EQ(info.errorCode, ERR_CANNOT_WRITE);
    // The size can no longer be read, which shows that the refused openFile closed the kernel
    // handle; the descriptor is still the test's to close.
    EXPECT_EQ(kern::getFileSize(file, nullptr), kern::INVALID_FILE_SIZE);
    ::close(exe);

    // Without a buffer there is nothing to reach directly.
    char path[] = "/tmp/mmio_unbufferedXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "RIFF", 4), 4);
    ::close(fd);
    // Without OPEN_ALLOCBUF and without a buffer from the caller the handle has none: getInfo
    // answers a null buffer and advance refuses, while read still works.
    Handle h = open(path, nullptr, 0);
    ASSERT_NE(h, 0u);
    Info got;
    ASSERT_EQ(getInfo(h, &got, 0), OK);
    EXPECT_EQ(got.buffer, nullptr);
    EXPECT_EQ(advance(h, &got, ADVANCE_READ), ERR_UNBUFFERED);
    char four[4];
    // unistd.h declares a global read and close as well; the qualification picks those of mmio.
    EXPECT_EQ(mmio::read(h, four, 4), 4);
    EXPECT_EQ(mmio::close(h, 0), OK);
    std::remove(path);

    ChunkInfo ck;
    EXPECT_EQ(descend(h, &ck, nullptr, 0), ERR_INVALID_PARAM) << "a closed handle";
    // read returns a byte count, so a stale or zero handle gives -1 here, where descend and close
    // return an error code.
    EXPECT_EQ(mmio::read(h, four, 4), -1);
    EXPECT_EQ(mmio::close(h, 0), ERR_INVALID_PARAM);
    EXPECT_EQ(mmio::read(0u, four, 4), -1);
}

}  // namespace
