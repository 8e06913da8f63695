#include <gtest/gtest.h>

#include <string>

#include "m3d/text_sink.h"

namespace {

// The gatherer takes a text as long as the longest string the natives make,
// and fails the save at the first byte past it, keeping what it had.
TEST(TextChunkCollector, TakesTheLongestStringAndNotAByteMore) {
    TextChunkCollector c;
    const std::string piece(std::size_t{1} << 20, 't');
    for (std::size_t got = 0; got < kMaxSavedText; got += piece.size()) {
        ASSERT_EQ(CollectTextChunk(piece.c_str(), &c), 0) << got;
    }
    EXPECT_EQ(c.size, kMaxSavedText);
    EXPECT_EQ(CollectTextChunk("x", &c), -1);
    EXPECT_EQ(CollectTextChunk("", &c), 0);
    EXPECT_EQ(c.size, kMaxSavedText);
}

}  // namespace
