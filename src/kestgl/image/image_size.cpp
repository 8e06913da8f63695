/*
 * Checks image sizes against file and texture limits, picks the size a refused texture is
 * resampled to, and supplies the byte counts and source columns for pixel work.
 */
#include "image/image_size.h"

namespace {
bool isGLSide(int s) { return s == 32 || s == 64 || s == 128 || s == 256 || s == 512; }

bool isSoftSide(int s) { return isGLSide(s) || s == 1024; }
}  // namespace

bool ImageFileSizeAccepted(std::int64_t width, std::int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImageFilePixels;
}

bool TextureSizeAccepted(int width, int height, bool openGL) {
    if (openGL) return isGLSide(width) && isGLSide(height);
    // Without OpenGL a side may also be 1024, but neither may exceed twice the other: 256 x 128
    // passes, 256 x 64 does not.
    if (!isSoftSide(width) || !isSoftSide(height)) return false;
    return width <= 2 * height && height <= 2 * width;
}

// The longer side goes up to the next step from 32 to 512, or down to 512; the shorter gets the
// same, or half when the longer is more than twice it. So 300 x 100 becomes 512 x 256.
void TextureConformedSize(int width, int height, int* newWidth, int* newHeight) {
    const bool heightLonger = height >= width;
    const int longer = heightLonger ? height : width;
    const int shorter = heightLonger ? width : height;
    int s = 512;
    if (longer <= 32)
        s = 32;
    else if (longer <= 64)
        s = 64;
    else if (longer <= 128)
        s = 128;
    else if (longer <= 256)
        s = 256;
    const int other =
        static_cast<std::int64_t>(longer) > 2 * static_cast<std::int64_t>(shorter) ? s / 2 : s;
    *newWidth = heightLonger ? other : s;
    *newHeight = heightLonger ? s : other;
}

// The new size is written only when the answer is true.
bool SizeToResample(SizeRule rule, int width, int height, int* newWidth, int* newHeight) {
    if (rule == SizeRule::AsStored || TextureSizeAccepted(width, height, rule == SizeRule::OpenGL))
        return false;
    TextureConformedSize(width, height, newWidth, newHeight);
    return true;
}

std::size_t ImageBytes(int width, int height, int bytesPerPixel) {
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return 0;
    const std::uint64_t bytes = static_cast<std::uint64_t>(width) *
                                static_cast<std::uint64_t>(height) *
                                static_cast<std::uint64_t>(bytesPerPixel);
    // Compared before narrowing, so a smaller size_t cannot wrap; 0 means no usable size.
    if (bytes == 0 || bytes > SIZE_MAX) return 0;
    return static_cast<std::size_t>(bytes);
}

// Gives floor(x * sourceWidth / width) without dividing per column; width must be positive. Five
// columns into three: whole 1, part 2, giving 0, 1, 3.
void NearestSourceColumns(int sourceWidth, int width, std::uint32_t* columns) {
    // The quotient grows by sourceWidth / width, and by one more whenever
    // the remainder passes width.
    const int whole = sourceWidth / width, part = sourceWidth % width;
    int sx = 0, remainder = 0;
    for (int x = 0; x < width; x++) {
        columns[x] = static_cast<std::uint32_t>(sx);
        sx += whole;
        remainder += part;
        // Both remainder and part are below width, so one subtraction is enough.
        if (remainder >= width) {
            remainder -= width;
            sx++;
        }
    }
}
