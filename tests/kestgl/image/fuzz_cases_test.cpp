// Image files the fuzz targets found costly or unsafe, kept in fuzz_cases/:
// each is read to its answer without a memory error and well within a
// deadline (a normal load of such a small file takes milliseconds).
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "scene/texture.h"
#include "support/opened_file_support.h"
#include "support/paths_support.h"

namespace {

using testing_support::OpenedFile;

struct FuzzCase {
    const char* file;
    bool loads;
};

// A palette PNG with a damaged text chunk declaring some 1.9 GB: libpng
// spent tens of seconds on it before text chunks were skipped unread.
const FuzzCase kCases[] = {
    {"png_huge_text_chunk.png", false},
};

TEST(ImageFuzzCases, EachFileIsReadQuicklyToItsAnswer) {
    for (const FuzzCase& c : kCases) {
        const std::string path =
            testing_support::SourceDir() + "/tests/kestgl/image/fuzz_cases/" + c.file;
        const auto start = std::chrono::steady_clock::now();
        Texture t(0);
        EXPECT_EQ(t.Load(OpenedFile(path)), c.loads) << c.file;
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::seconds(10)) << c.file;
    }
}

}  // namespace
