// What a file no reader takes leaves in a texture that loads it: no image.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "scene/texture.h"
#include "support/opened_file_support.h"

inline void expectTextureRefuses(const std::string& path) {
    Texture t(0);
    EXPECT_FALSE(t.Load(testing_support::OpenedFile(path)));
    EXPECT_EQ(t.loaded, 0);
    EXPECT_EQ(t.source, nullptr);
    EXPECT_EQ(t.width, 0);
    EXPECT_EQ(t.height, 0);
}
