// The software renderer's colour word: 0x00BBGGRR, red in the low byte.
// Read from the top byte down it is the B, G, R memory order of a pixel.
#pragma once

#include <cstdint>

using PackedColour = std::int32_t;

inline PackedColour PackColour(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
    return blue * 65536 + green * 256 + red;
}

// Bits 24 to 31 of the word never reach the bytes.
inline void UnpackColour(PackedColour c, std::uint8_t* blue, std::uint8_t* green,
                         std::uint8_t* red) {
    const std::uint32_t u = static_cast<std::uint32_t>(c);
    if (blue) *blue = static_cast<std::uint8_t>(u >> 16);
    if (green) *green = static_cast<std::uint8_t>(u >> 8);
    if (red) *red = static_cast<std::uint8_t>(u);
}
