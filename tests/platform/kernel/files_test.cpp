/*
 * Exercises the file calls of the kernel layer on real files in the temp directory: opening,
 * reading, seeking, writing, truncating and being refused. Each test makes its own file under a
 * name carrying the process id, works on it through handles and removes it at the end. The reading
 * tests fill the file so that a byte's value tells its offset, and a wrong position shows up as a
 * wrong byte. The last test covers handles that share a descriptor opened by the caller: they keep
 * separate positions and leave that descriptor open.
 */
#include "kernel/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kernel/faults.h"

namespace {

using namespace kern;

// The process id keeps test runs going on side by side off each other's files; within one process
// the name alone has to differ.
std::string tempPath(const char* name) {
    return std::string(testing::TempDir()) + "kernel_" + std::to_string(getpid()) + "_" + name;
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // A fatal assertion returns from the function it stands in, so this helper must return void,
    // and a failure here ends the helper but not the calling test.
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

Handle openRead(const std::string& path) {
    return createFile(path.c_str(), FILE_READ, SHARE_READ | SHARE_WRITE, OPEN_EXISTING, 0);
}

TEST(Files, ReadSeekAndSizeAsTheTagReaderUsesThem) {
    std::vector<std::uint8_t> bytes(300);
    // The values wrap at 256, so only offsets up to 255 can be read back as themselves; byte 299
    // holds 43.
    for (std::size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<std::uint8_t>(i);
    const std::string path = tempPath("read.bin");
    writeBytes(path, bytes);
    Handle f = openRead(path);
    ASSERT_NE(f, INVALID_HANDLE);
    EXPECT_EQ(getFileSize(f, nullptr), 300u);

    std::uint8_t buf[200];
    std::uint32_t got = 0;
    ASSERT_TRUE(readFile(f, buf, 4, &got));
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(buf[3], 3);
    // The last 128 bytes, as an ID3v1 tag is read.
    EXPECT_EQ(setFilePointer(f, -128, nullptr, FROM_END), 172u);
    // The position is 300 - 128 = 172, so a request for 200 bytes gets the 128 that are left and
    // moves to 300.
    ASSERT_TRUE(readFile(f, buf, 200, &got));
    EXPECT_EQ(got, 128u) << "a short read at the end";
    EXPECT_EQ(buf[0], 172);
    ASSERT_TRUE(readFile(f, buf, 10, &got));
    EXPECT_EQ(got, 0u) << "past the end: no bytes, still a success";
    EXPECT_EQ(setFilePointer(f, 10, nullptr, FROM_BEGIN), 10u);
    // Relative to the 10 just set: 10 + 5 = 15, which the next byte read confirms.
    EXPECT_EQ(setFilePointer(f, 5, nullptr, FROM_CURRENT), 15u);
    ASSERT_TRUE(readFile(f, buf, 1, &got));
    EXPECT_EQ(buf[0], 15);
    // A target before the start and an unknown origin (3) are both refused.
    EXPECT_EQ(setFilePointer(f, -1, nullptr, FROM_BEGIN), INVALID_FILE_POSITION);
    EXPECT_EQ(setFilePointer(f, 0, nullptr, 3), INVALID_FILE_POSITION);
    std::uint32_t done = 0;
    EXPECT_FALSE(writeFile(f, buf, 1, &done)) << "opened for reading only";
    EXPECT_TRUE(closeHandle(f));
    // On a closed handle the read fails outright, unlike the read at the end of the file, which
    // succeeds with no bytes.
    EXPECT_FALSE(readFile(f, buf, 1, &got));
    EXPECT_EQ(getFileSize(f, nullptr), INVALID_FILE_SIZE);
    std::remove(path.c_str());
}

TEST(Files, CreateWritesAndTruncates) {
    const std::string path = tempPath("write.bin");
    // A leftover file of the same name would make both the missing-file check and CREATE_NEW fail.
    std::remove(path.c_str());
    EXPECT_EQ(openRead(path), INVALID_HANDLE) << "no such file";
    Handle f = createFile(path.c_str(), FILE_READ | FILE_WRITE, 0, CREATE_NEW, 0);
    ASSERT_NE(f, INVALID_HANDLE);
    std::uint32_t done = 0;
    ASSERT_TRUE(writeFile(f, "abcdef", 6, &done));
    EXPECT_EQ(done, 6u);
    EXPECT_EQ(getFileSize(f, nullptr), 6u);
    closeHandle(f);
    EXPECT_EQ(createFile(path.c_str(), FILE_WRITE, 0, CREATE_NEW, 0), INVALID_HANDLE) << "exists";
    // The same existing file that CREATE_NEW refused is opened here and cut from 6 bytes to none.
    f = createFile(path.c_str(), FILE_WRITE, 0, CREATE_ALWAYS, 0);
    ASSERT_NE(f, INVALID_HANDLE);
    EXPECT_EQ(getFileSize(f, nullptr), 0u);
    closeHandle(f);
    EXPECT_EQ(createFile(path.c_str(), FILE_READ, 0, CREATE_ALWAYS, 0), INVALID_HANDLE)
        << "creating needs write access";
    std::remove(path.c_str());
}

TEST(Files, OnlyRegularFilesOpen) {
    EXPECT_EQ(openRead(testing::TempDir()), INVALID_HANDLE) << "a directory";
    EXPECT_EQ(openRead("/dev/null"), INVALID_HANDLE) << "a device";
    EXPECT_EQ(openRead(""), INVALID_HANDLE);
    EXPECT_EQ(createFile(nullptr, FILE_READ, 0, OPEN_EXISTING, 0), INVALID_HANDLE);
    const std::string path = tempPath("fault.bin");
    writeBytes(path, {1, 2, 3});
    // The fault is used up by one call: the first open of a good file fails and the second
    // succeeds.
    test::injectFault("createFile");
    EXPECT_EQ(openRead(path), INVALID_HANDLE);
    Handle f = openRead(path);
    EXPECT_NE(f, INVALID_HANDLE);
    closeHandle(f);
    std::remove(path.c_str());
}

// Handles over one descriptor its caller opened, whose offset they share:
// each reads at its own position all the same, and the descriptor stays
// open after them.
TEST(Files, SharedDescriptorsReadAtPositionsOfTheirOwn) {
    std::vector<std::uint8_t> bytes(300);
    for (std::size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<std::uint8_t>(i);
    const std::string path = tempPath("adopt.bin");
    writeBytes(path, bytes);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    Handle a = shareFile(fd, FILE_READ), b = shareFile(fd, FILE_READ);
    ASSERT_NE(a, INVALID_HANDLE);
    ASSERT_NE(b, INVALID_HANDLE);
    EXPECT_EQ(getFileSize(a, nullptr), 300u);
    std::uint8_t buf[4];
    std::uint32_t got = 0;
    ASSERT_TRUE(readFile(a, buf, 4, &got));
    // Moving b between two reads of a must not disturb a: its second read starts at 4, and b's
    // starts at 100.
    EXPECT_EQ(setFilePointer(b, 100, nullptr, FROM_BEGIN), 100u);
    ASSERT_TRUE(readFile(a, buf, 4, &got));
    EXPECT_EQ(buf[0], 4);
    ASSERT_TRUE(readFile(b, buf, 4, &got));
    EXPECT_EQ(buf[0], 100);
    // A move by zero reports the position: two reads of 4 bytes have brought a to 8.
    EXPECT_EQ(setFilePointer(a, 0, nullptr, FROM_CURRENT), 8u);
    closeHandle(a);
    ASSERT_TRUE(readFile(b, buf, 4, &got)) << "the other stays open";
    EXPECT_EQ(buf[0], 104);
    closeHandle(b);
    // pread takes its offset as an argument, so this check holds wherever the descriptor's own
    // offset stands.
    EXPECT_EQ(::pread(fd, buf, 1, 7), 1) << "the descriptor stays open";
    EXPECT_EQ(buf[0], 7);
    ::close(fd);
    // Refused: the descriptor stays its caller's.
    struct Refusal {
        const char* what;
        int fd;
        std::uint32_t access;
    } refusals[] = {
        {"a directory", ::open(testing::TempDir().c_str(), O_RDONLY), FILE_READ},
        {"a device", ::open("/dev/null", O_RDONLY), FILE_READ},
        {"no access", ::open(path.c_str(), O_RDONLY), 0},
    };
    for (const Refusal& r : refusals) {
        ASSERT_GE(r.fd, 0) << r.what;
        EXPECT_EQ(shareFile(r.fd, r.access), INVALID_HANDLE) << r.what;
        // The descriptors were opened while the table was built, so the loop has to close each
        // one; an answer of 0 shows that the refusal had not closed it already.
        EXPECT_EQ(::close(r.fd), 0) << r.what;
    }
    EXPECT_EQ(shareFile(-1, FILE_READ), INVALID_HANDLE);
    const int again = ::open(path.c_str(), O_RDONLY);
    test::injectFault("shareFile");
    EXPECT_EQ(shareFile(again, FILE_READ), INVALID_HANDLE);
    ::close(again);
    std::remove(path.c_str());
}

}  // namespace
