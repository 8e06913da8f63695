// Small fixtures of the software rasterizer tests: bitmap memory owned by the
// test, polygons made by hand, the renderer's depth row
// (render/soft/soft_state.h) for programs that do not load the module, and
// the hash a picture is known by.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include <tark/machine.h>

#include "render/soft/soft_state.h"
#include "render/soft/tables.h"
#include "render/soft/types.h"

namespace soft_test {

// A 24-bit bitmap with padded rows; pixel (column, stored row).
class Bitmap {
public:
    Bitmap(int width, int height, int padding = 4)
        : width_(width),
          height_(height),
          pitch_(width * 3 + padding),
          bytes_(static_cast<std::size_t>(pitch_) * height + 64, 0xAB) {}

    HostBitmapView view() {
        HostBitmapView v;
        v.pixels = bytes_.data();
        v.pitch = pitch_;
        v.width = width_;
        v.height = height_;
        return v;
    }
    std::uint8_t* at(int column, int storedRow) {
        return bytes_.data() + static_cast<std::size_t>(storedRow) * pitch_ + 3 * column;
    }
    // Bytes 0, 1, 2 of the pixel.
    std::array<int, 3> bgr(int column, int storedRow) {
        const std::uint8_t* p = at(column, storedRow);
        return {p[0], p[1], p[2]};
    }
    void fill(std::uint8_t b, std::uint8_t g, std::uint8_t r) {
        for (int y = 0; y < height_; y++)
            for (int x = 0; x < width_; x++) {
                std::uint8_t* p = at(x, y);
                p[0] = b;
                p[1] = g;
                p[2] = r;
            }
    }
    // The padding bytes after each row and the guard after the last row.
    bool paddingIntact() const {
        for (int y = 0; y < height_; y++)
            for (int i = width_ * 3; i < pitch_; i++)
                if (bytes_[static_cast<std::size_t>(y) * pitch_ + i] != 0xAB) return false;
        for (std::size_t i = static_cast<std::size_t>(pitch_) * height_; i < bytes_.size(); i++)
            if (bytes_[i] != 0xAB) return false;
        return true;
    }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_, height_, pitch_;
    std::vector<std::uint8_t> bytes_;
};

// The module's depth row, for programs that do not load the module.
inline void EnsureDepthRow() {
    static float row[kSoftwareDepthRowLength];
    if (!gSoftwareDepthRow) gSoftwareDepthRow = row;
}

struct V {
    float x;
    int row;
    float depth = 1.0f;
    float uDepth = 0.0f;
    float vDepth = 0.0f;
    float level = 31.0f;
};

// A polygon as the set-up leaves it, edges at their top vertex.
inline SoftPolygon MakePolygon(std::initializer_list<V> vertices, SpanFunction span,
                               std::int32_t colour = 0xFFFFFF, int fog = 0) {
    SoftPolygon p{};
    int i = 0;
    p.topRow = -1000000;
    p.bottomRow = 1000000;
    for (const V& v : vertices) {
        p.vertices[i] = SoftVertex{v.x, v.depth, v.uDepth, v.vDepth, v.level, v.row};
        if (v.row > p.topRow) {
            p.topRow = v.row;
            p.leftVertex = p.rightVertex = static_cast<std::int16_t>(i);
        }
        if (v.row < p.bottomRow) p.bottomRow = v.row;
        i++;
    }
    p.vertexCount = i;
    p.colour = colour;
    p.span = span;
    p.shadeTable = ShadeTableBlock(fog);
    return p;
}

// FNV-1a over a picture's pixel bytes, row by row: how the picture tests
// know a frame.
inline std::uint64_t PixelHash(const tark::HostBitmapInfo& info) {
    std::uint64_t h = 14695981039346656037ull;
    for (int y = 0; y < info.height; y++) {
        const std::uint8_t* p = info.pixels + static_cast<std::size_t>(y) * info.stride;
        for (int i = 0; i < info.width * 3; i++) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    }
    return h;
}

}  // namespace soft_test
