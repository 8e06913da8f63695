/*
 * Runs one-letter recolouring commands over an image. A walker scans the text, reads each
 * command's hexadecimal arguments into a small record and hands it to a callback, which applies it
 * to the whole image before the next is read, so later commands work on already changed pixels.
 * Textures are processed as 4-byte pixels in a fresh copy of their source image, which is freed on
 * success; bitmaps are changed in place as 3-byte pixels. In both, the first colour pair goes to
 * byte 2 of a pixel and the third to byte 0.
 */
#include "scene/colour_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/hex_digit.h"
#include "scene/material.h"
#include "scene/texture.h"

// For "%X%wall" the second '%' is at 2, so the answer is 3, the index of 'w'.
int FilterPrefixLength(std::string_view name) {
    if (name.empty() || name[0] != '%') return 0;
    const std::size_t close = name.find('%', 1);
    return close == std::string_view::npos ? 0 : static_cast<int>(close) + 1;
}

// Missing characters still take up a digit: "F" read with a count of 2 gives 15 * 16 + 0 = 240,
// not 15. The position is computed in 64 bits so that start + k cannot overflow, and a negative
// answer from HexDigit is raised to 0.
int HexValue(std::string_view text, int start, int count) {
    int value = 0;
    for (int k = 0; k < count; k++) {
        const std::int64_t at = static_cast<std::int64_t>(start) + k;
        const char c = at >= 0 && at < static_cast<std::int64_t>(text.size()) ? text[at] : '0';
        value = value * 16 + std::max(0, HexDigit(c));
    }
    return value;
}

// Hue comes out in degrees from 0 up to 360, saturation and value from 0 to 1. For (255, 128, 0)
// the spread is 255, so the hue is 128 / 255 * 60, about 30.1, with saturation and value 1.
void RgbToHsv(std::uint8_t r, std::uint8_t g, std::uint8_t b, float* h, float* s, float* v) {
    const int max = std::max(r, std::max(g, b));
    const int min = std::min(r, std::min(g, b));
    *v = static_cast<float>(max) * units::kByteToUnit;
    // Black would divide by zero in the saturation below.
    if (max == 0) {
        *h = 0.0f;
        *s = 0.0f;
        return;
    }
    *s = static_cast<float>(max - min) / static_cast<float>(max);
    // A grey has no spread between its channels, so the hue divisions below would divide by zero;
    // its hue is set to 0.
    if (*s == 0.0f) {
        *h = 0.0f;
        return;
    }
    const float d = static_cast<float>(max - min);
    float hue;
    // The largest channel picks the third of the circle, red winning ties. With red largest and
    // blue above green the hue is negative: (255, 0, 128) gives about -30.1, which the wrap below
    // turns into 329.9.
    if (r == max)
        hue = static_cast<float>(g - b) / d;
    else if (g == max)
        hue = static_cast<float>(b - r) / d + 2.0f;
    else
        hue = static_cast<float>(r - g) / d + 4.0f;
    hue *= 60.0f;
    if (hue < 0.0f) hue += 360.0f;
    *h = hue;
}

namespace {
// Truncation toward zero into a byte; anything outside 0..255 is held at the
// nearer end.
std::uint8_t truncByte(float x) {
    // Written as a negation so that NaN also ends here; converting NaN to int is undefined.
    if (!(x > 0.0f)) return 0;
    if (x >= 255.0f) return 255;
    return static_cast<std::uint8_t>(static_cast<int>(x));
}
}  // namespace

// Splits the circle into six sectors of 60 degrees. In each, one channel is at V, one at the floor
// p, and the third moves between them. Hue 30 at full saturation and value gives sector 0, f about
// 0.5 and t about 127.5, so (255, 127, 0) after truncation.
void HsvToRgb(float h, float s, float v, std::uint8_t* r, std::uint8_t* g, std::uint8_t* b) {
    const float V = v * 255.0f;
    if (s == 0.0f) {
        *r = *g = *b = truncByte(V);
        return;
    }
    // Far-off hues would never leave the loops below one turn at a time.
    if (!(std::fabs(h) < 1.0e6f)) h = std::isfinite(h) ? std::fmod(h, 360.0f) : 0.0f;
    while (h >= 360.0f) h -= 360.0f;
    while (h < 0.0f) h += 360.0f;
    const float x = h * 0.016666668f;
    int i = static_cast<int>(std::floor(x));
    // The fraction is taken before the sector is wrapped: a hue rounded up to sector 6 keeps a
    // fraction near 0, so t is close to p and the colour joins the end of sector 5.
    const float f = x - static_cast<float>(i);
    // A hue just below 360 can round up to the seventh sector: it is the first.
    if (i >= 6) i = 0;
    // Across a sector q falls from V to p, while t rises from p to V.
    const float p = V * (1.0f - s);
    const float q = V * (1.0f - s * f);
    const float t = V * (1.0f - s * (1.0f - f));
    float rr, gg, bb;
    switch (i) {
        case 0: rr = V, gg = t, bb = p; break;
        case 1: rr = q, gg = V, bb = p; break;
        case 2: rr = p, gg = V, bb = t; break;
        case 3: rr = p, gg = q, bb = V; break;
        case 4: rr = t, gg = p, bb = V; break;
        default: rr = V, gg = p, bb = q; break;
    }
    *r = truncByte(rr);
    *g = truncByte(gg);
    *b = truncByte(bb);
}

namespace {

// Characters a command takes after its letter; -1 for anything else.
int argumentCount(char c) {
    switch (c) {
        // Three colour pairs and a two-digit amount.
        case 'C':
        case 'A': return 8;
        case 'X':
        case 'Y': return 0;
        case 'R': return 4;
        case 'S': return 6;
        default: return -1;
    }
}

// One recognised command with its arguments read.
struct Command {
    char letter;
    int p1, p2, p3;  // colour pairs, characters 1-2, 3-4, 5-6
    int amount;      // C amount, A tolerance, S weight
    int value;       // R turn, S target (4 digits)
};

// The walker has already checked that the letter is known and its arguments fit in the text.
// "S800040" gives value 0x8000 = 32768 and amount 0x40 = 64.
Command readCommand(std::string_view s, int i) {
    Command c{s[i], 0, 0, 0, 0, 0};
    switch (c.letter) {
        case 'C':
        case 'A':
            c.p1 = HexValue(s, i + 1, 2);
            c.p2 = HexValue(s, i + 3, 2);
            c.p3 = HexValue(s, i + 5, 2);
            c.amount = HexValue(s, i + 7, 2);
            break;
        case 'R': c.value = HexValue(s, i + 1, 4); break;
        case 'S':
            c.value = HexValue(s, i + 1, 4);
            c.amount = HexValue(s, i + 5, 2);
            break;
        default: break;
    }
    return c;
}

// Walks the commands from `start`; stops at a '%' when `toPercent` is set.
// A letter without enough characters after it in the whole text is skipped.
template <class Apply>
void forEachCommand(std::string_view s, int start, bool toPercent, Apply apply) {
    const int n = static_cast<int>(s.size());
    int i = start;
    while (i < n && !(toPercent && s[i] == '%')) {
        const int args = argumentCount(s[i]);
        // Only the one character is skipped, so what follows is scanned as commands in its turn:
        // in "C12X" the C lacks its eight characters, the digits are passed over, and X runs.
        if (args < 0 || n - i - 1 < args) {
            i++;
            continue;
        }
        apply(readCommand(s, i));
        // Jumping over the arguments keeps hexadecimal digits such as A and C from being taken for
        // commands.
        i += 1 + args;
    }
}

// The turned hue may pass 360; HsvToRgb wraps it. Bytes are taken in memory order, the first one
// as red.
void turnHue(std::uint8_t* c0, std::uint8_t* c1, std::uint8_t* c2, int turn) {
    float h, s, v;
    RgbToHsv(*c0, *c1, *c2, &h, &s, &v);
    HsvToRgb(h + static_cast<float>(turn), s, v, c0, c1, c2);
}

// The weight is in 256ths: saturation 1 with target 0.5 and weight 64 gives (192 * 1 + 64 * 0.5) /
// 256 = 0.875. A grey pixel has hue 0, so raising its saturation tints it towards its first byte.
void blendSaturation(std::uint8_t* c0, std::uint8_t* c1, std::uint8_t* c2, float target,
                     int weight) {
    float h, s, v;
    RgbToHsv(*c0, *c1, *c2, &h, &s, &v);
    const float mixed =
        (static_cast<float>(256 - weight) * s + static_cast<float>(weight) * target) * 0.00390625f;
    HsvToRgb(h, mixed, v, c0, c1, c2);
}

// C on a texture shifts each part; on a bitmap it shifts their sum.
std::uint8_t blendParts(int v, int target, int amount) {
    return static_cast<std::uint8_t>((v * (256 - amount) >> 8) + (target * amount >> 8));
}

// One shift keeps the fractions that blendParts drops twice: value 255, target 255 and amount 128
// give 255 here but 127 + 127 = 254 there.
std::uint8_t blendSum(int v, int target, int amount) {
    return static_cast<std::uint8_t>((v * (256 - amount) + target * amount) >> 8);
}

// The argument is a fraction of a full turn in 65536ths: 0x4000 gives 90 degrees, and 0xFFFF gives
// 359.
int hueTurn(int value) { return (value * 360) >> 16; }

// The factor is 1/65536, so 0x8000 becomes 0.5 and the largest argument stays just below 1.
float saturationTarget(int value) { return static_cast<float>(value) * 0.0000152587890625f; }

// Texture pixels: R, G, B, A.
void keyPixel(std::uint8_t* px, int kr, int kg, int kb, int tolerance, bool openGL) {
    // The channel differences are summed and must stay below three times the tolerance: at
    // tolerance 10, a sum of 29 is keyed and 30 is not. Tolerance 0 keys nothing, not even an
    // exact match.
    const int d = std::abs(px[0] - kr) + std::abs(px[1] - kg) + std::abs(px[2] - kb);
    if (d >= 3 * tolerance) return;
    if (openGL) {
        px[0] = px[1] = px[2] = 0;
    } else {
        px[0] = static_cast<std::uint8_t>(kr);
        px[1] = static_cast<std::uint8_t>(kg);
        px[2] = static_cast<std::uint8_t>(kb);
    }
    px[3] = 0;
}

}  // namespace

// Rebuilds the working image from the source, then frees the source. With reapply set, A commands
// in the name are passed over and the remembered key is used after the other commands instead.
bool Texture::RunEffects(bool reapply) {
    const std::size_t bytes = ImageBytes(width, height, 4);
    if (!source || bytes == 0) return false;
    auto* copy = static_cast<RgbaPixels>(std::malloc(bytes));
    if (!copy) return false;
    std::memcpy(copy, source, bytes);
    // The old working image is freed only once the copy exists, so a failed allocation leaves the
    // texture as it was.
    std::free(working);
    working = copy;
    // A first run forgets any earlier key; an A command in the name sets it again. With several,
    // each keys the pixels but the last is the one remembered.
    if (!reapply) keyOn = 0;

    std::uint8_t* const end = working + bytes;
    const bool openGL = glMode != 0;
    if (!name.empty() && name[0] == '%') {
        forEachCommand(name, 1, true, [&](const Command& c) {
            switch (c.letter) {
                case 'C':
                    for (std::uint8_t* px = working; px < end; px += 4) {
                        px[0] = blendParts(px[0], c.p3, c.amount);
                        px[1] = blendParts(px[1], c.p2, c.amount);
                        px[2] = blendParts(px[2], c.p1, c.amount);
                    }
                    break;
                case 'A':
                    if (reapply) break;
                    keyRed = static_cast<std::uint8_t>(c.p3);
                    keyGreen = static_cast<std::uint8_t>(c.p2);
                    keyBlue = static_cast<std::uint8_t>(c.p1);
                    keyTolerance = static_cast<std::uint8_t>(c.amount);
                    keyOn = 1;
                    for (std::uint8_t* px = working; px < end; px += 4) {
                        keyPixel(px, c.p3, c.p2, c.p1, c.amount, openGL);
                    }
                    break;
                case 'X':
                    for (std::uint8_t* px = working; px < end; px += 4) {
                        // Saved because the first assignment overwrites it: (10, 20, 30) becomes
                        // (20, 30, 10).
                        const std::uint8_t r = px[0];
                        px[0] = px[1], px[1] = px[2], px[2] = r;
                    }
                    break;
                case 'Y':
                    for (std::uint8_t* px = working; px < end; px += 4) {
                        // The opposite rotation, which undoes X: (10, 20, 30) becomes (30, 10,
                        // 20).
                        const std::uint8_t b = px[2];
                        px[2] = px[1], px[1] = px[0], px[0] = b;
                    }
                    break;
                case 'R':
                    for (std::uint8_t* px = working; px < end; px += 4) {
                        turnHue(px, px + 1, px + 2, hueTurn(c.value));
                    }
                    break;
                case 'S':
                    for (std::uint8_t* px = working; px < end; px += 4) {
                        blendSaturation(px, px + 1, px + 2, saturationTarget(c.value), c.amount);
                    }
                    break;
                default: break;
            }
        });
    }
    // The key is compared with the recoloured pixels, and applies even when the name carries no
    // commands.
    if (reapply && keyOn) {
        for (std::uint8_t* px = working; px < end; px += 4) {
            keyPixel(px, keyRed, keyGreen, keyBlue, keyTolerance, openGL);
        }
    }
    pending = 0;
    // With the source gone, another run answers false until a new source is set.
    std::free(source);
    source = nullptr;
    return true;
}

bool Texture::ApplyEffects() { return RunEffects(false); }

bool Texture::ReapplyEffects() { return RunEffects(true); }

// Ignores the commands in the name and applies only the remembered key. With no key on, the
// working image is a plain copy, and the source is still freed.
bool Texture::ApplyKey() {
    const std::size_t bytes = ImageBytes(width, height, 4);
    if (!source || bytes == 0) return false;
    auto* copy = static_cast<RgbaPixels>(std::malloc(bytes));
    if (!copy) return false;
    std::memcpy(copy, source, bytes);
    std::free(working);
    working = copy;
    if (keyOn) {
        const bool openGL = glMode != 0;
        for (std::uint8_t* px = working; px < working + bytes; px += 4) {
            keyPixel(px, keyRed, keyGreen, keyBlue, keyTolerance, openGL);
        }
    }
    pending = 0;
    std::free(source);
    source = nullptr;
    return true;
}

void FilterBitmapPixels(std::string_view commands, std::uint8_t* pixels, int width, int height,
                        int stride) {
    // The row size is computed in 64 bits so that a huge width cannot overflow; a negative or too
    // short stride is refused.
    if (!pixels || width <= 0 || height <= 0 || stride < 3 * static_cast<std::int64_t>(width)) {
        return;
    }
    // Every pixel of every row, padding skipped, for one command.
    auto eachPixel = [&](auto visit) {
        for (int k = 0; k < height; k++) {
            std::uint8_t* px = pixels + static_cast<std::size_t>(k) * stride;
            for (int x = 0; x < width; x++, px += 3) visit(px);
        }
    };
    forEachCommand(commands, 0, false, [&](const Command& c) {
        switch (c.letter) {
            case 'C':
                eachPixel([&](std::uint8_t* px) {
                    px[0] = blendSum(px[0], c.p3, c.amount);
                    px[1] = blendSum(px[1], c.p2, c.amount);
                    px[2] = blendSum(px[2], c.p1, c.amount);
                });
                break;
            case 'A': {
                // The low three bits of the tolerance are dropped first: 31 gives 3 * 3 = 9, and
                // anything below 8 gives 0, which keys nothing.
                const int threshold = (c.amount >> 3) * 3;
                eachPixel([&](std::uint8_t* px) {
                    // The value 0, 0, 1 marks keyed pixels, so a pixel that already holds it
                    // becomes 0, 0, 0 and is not tested against the key.
                    if (px[0] == 0 && px[1] == 0 && px[2] == 1) {
                        px[2] = 0;
                        return;
                    }
                    const int d =
                        std::abs(px[0] - c.p3) + std::abs(px[1] - c.p2) + std::abs(px[2] - c.p1);
                    if (d < threshold) px[0] = 0, px[1] = 0, px[2] = 1;
                });
                break;
            }
            case 'X':
                eachPixel([](std::uint8_t* px) {
                    const std::uint8_t b0 = px[0];
                    px[0] = px[1], px[1] = px[2], px[2] = b0;
                });
                break;
            case 'Y':
                eachPixel([](std::uint8_t* px) {
                    const std::uint8_t b2 = px[2];
                    px[2] = px[1], px[1] = px[0], px[0] = b2;
                });
                break;
            case 'R':
                eachPixel([&](std::uint8_t* px) { turnHue(px, px + 1, px + 2, hueTurn(c.value)); });
                break;
            case 'S':
                eachPixel([&](std::uint8_t* px) {
                    blendSaturation(px, px + 1, px + 2, saturationTarget(c.value), c.amount);
                });
                break;
            default: break;
        }
    });
}
