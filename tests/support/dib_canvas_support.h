// A bitmap over test memory selected into a memory context: the one DIB
// canvas of the tests. It is read back as pictures, one character a pixel,
// chosen by colour (picture) or held in all three bytes of a pixel (chars).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "win32/gdi.h"

namespace gditest {

using Rows = std::vector<std::string>;

// Colours as 0x00BBGGRR, with the characters pictures show them as.
inline constexpr std::uint32_t kBlack = 0x000000, kRed = 0x0000FF, kGreen = 0x00FF00,
                               kBlue = 0xFF0000, kWhite = 0xFFFFFF;

struct Canvas {
    int width = 0, height = 0, stride = 0, bits = 24;
    std::vector<std::uint8_t> memory;
    gdi::Hbitmap bitmap = 0;
    gdi::Hdc dc = 0;
    gdi::Hgdiobj previous = 0;

    // Rows are padded past the pixels with 0xEE bytes, which must survive.
    Canvas(int w, int h, int bitsPerPixel = 24, const gdi::ColorEntry* table = nullptr)
        : width(w), height(h), bits(bitsPerPixel) {
        stride = ((w * (bits / 8) + 3) & ~3) + 4;
        memory.assign(static_cast<std::size_t>(stride) * h, 0xEE);
        for (int y = 0; y < h; ++y)
            std::memset(&memory[static_cast<std::size_t>(y) * stride], 0, w * (bits / 8));
        bitmap = gdi::createDibBitmap({w, h, bits, stride, table}, memory.data());
        dc = gdi::createCompatibleDC(0);
        previous = gdi::selectObject(dc, bitmap);
    }
    // Each row of text a row of pixels whose three bytes all hold the
    // character.
    explicit Canvas(const Rows& chars)
        : Canvas(static_cast<int>(chars[0].size()), static_cast<int>(chars.size())) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                std::memset(&memory[static_cast<std::size_t>(y) * stride + x * 3], chars[y][x], 3);
    }
    // Fills every pixel with one colour (0x00BBGGRR).
    void fill(std::uint32_t colour) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint8_t* p = &memory[static_cast<std::size_t>(y) * stride + x * 3];
                p[0] = static_cast<std::uint8_t>(colour >> 16);
                p[1] = static_cast<std::uint8_t>(colour >> 8);
                p[2] = static_cast<std::uint8_t>(colour);
            }
    }
    ~Canvas() {
        gdi::selectObject(dc, previous);
        gdi::deleteDC(dc);
        gdi::deleteObject(bitmap);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    std::uint32_t at(int x, int y) const {
        const std::uint8_t* p = &memory[static_cast<std::size_t>(y) * stride + x * 3];
        return p[0] << 16 | p[1] << 8 | p[2];  // bytes B, G, R as 0x00BBGGRR
    }
    std::uint8_t indexAt(int x, int y) const {
        return memory[static_cast<std::size_t>(y) * stride + x];
    }

    // '.' black, '#' red, 'o' green, 'b' blue, 'w' white, '?' anything else.
    Rows picture() const {
        static const std::map<std::uint32_t, char> names = {
            {kBlack, '.'}, {kRed, '#'}, {kGreen, 'o'}, {kBlue, 'b'}, {kWhite, 'w'}};
        Rows out(height, std::string(width, ' '));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                auto it = names.find(at(x, y));
                out[y][x] = it == names.end() ? '?' : it->second;
            }
        return out;
    }
    // The character of each pixel whose three bytes agree, '?' elsewhere.
    Rows chars() const {
        Rows out(height, std::string(width, ' '));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p = &memory[static_cast<std::size_t>(y) * stride + x * 3];
                out[y][x] = (p[0] == p[1] && p[1] == p[2]) ? static_cast<char>(p[0]) : '?';
            }
        return out;
    }
    bool paddingIntact() const {
        for (int y = 0; y < height; ++y)
            for (int i = width * (bits / 8); i < stride; ++i)
                if (memory[static_cast<std::size_t>(y) * stride + i] != 0xEE) return false;
        return true;
    }
    int count(std::uint32_t colour) const {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) n += at(x, y) == colour;
        return n;
    }
    void clear() {
        for (int y = 0; y < height; ++y)
            std::memset(&memory[static_cast<std::size_t>(y) * stride], 0, width * (bits / 8));
    }
};

// Selects a pen and a brush for one drawing and deletes them afterwards.
// A colour of -1 selects the null pen or brush.
struct Tools {
    gdi::Hdc dc;
    gdi::Hpen pen = 0;
    gdi::Hbrush brush = 0;
    gdi::Hgdiobj oldPen = 0, oldBrush = 0;
    Tools(gdi::Hdc d, long penColour, int penWidth, long brushColour) : dc(d) {
        if (penColour >= 0)
            pen = gdi::createPen(gdi::PEN_SOLID, penWidth, static_cast<std::uint32_t>(penColour));
        if (brushColour >= 0)
            brush = gdi::createSolidBrush(static_cast<std::uint32_t>(brushColour));
        oldPen = gdi::selectObject(dc, pen ? pen : gdi::getStockObject(gdi::STOCK_NULL_PEN));
        oldBrush =
            gdi::selectObject(dc, brush ? brush : gdi::getStockObject(gdi::STOCK_NULL_BRUSH));
    }
    ~Tools() {
        gdi::selectObject(dc, oldPen);
        gdi::selectObject(dc, oldBrush);
        if (pen) {
            EXPECT_TRUE(gdi::deleteObject(pen));
        }
        if (brush) {
            EXPECT_TRUE(gdi::deleteObject(brush));
        }
    }
};

}  // namespace gditest
