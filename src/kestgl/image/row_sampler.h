// The nearest-sample resize made while a reader decodes: the file's rows
// come top first, and each is copied into the rows of the image made that
// sample it (row y of h takes source row y * sourceHeight / h, counted
// bottom-up, and column x the column NearestSourceColumns gives).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/image_size.h"

class NearestRowSampler {
public:
    // Into `pixels`, width x height RGBA rows bottom-up; width at most 512.
    NearestRowSampler(int sourceWidth, int sourceHeight, int width, int height,
                      std::uint8_t* pixels)
        : sourceHeight_(sourceHeight),
          width_(width),
          height_(height),
          nextRow_(height - 1),
          outRow_(4 * static_cast<std::size_t>(width)),
          pixels_(pixels) {
        NearestSourceColumns(sourceWidth, width, columns_);
    }

    // File row `fileRow` (0 the top one), sourceWidth RGBA pixels. The rows
    // that take it are met from the top down.
    void Take(int fileRow, const std::uint8_t* row) {
        const int from = sourceHeight_ - 1 - fileRow;
        for (;
             nextRow_ >= 0 && static_cast<std::int64_t>(nextRow_) * sourceHeight_ / height_ == from;
             nextRow_--) {
            std::uint8_t* out = pixels_ + outRow_ * nextRow_;
            for (int x = 0; x < width_; x++, out += 4) {
                std::memcpy(out, row + 4 * static_cast<std::size_t>(columns_[x]), 4);
            }
        }
    }

private:
    int sourceHeight_;
    int width_;
    int height_;
    int nextRow_;
    std::size_t outRow_;
    std::uint8_t* pixels_;
    std::uint32_t columns_[512];
};
