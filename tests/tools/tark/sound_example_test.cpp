#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/paths_support.h"
#include "tark_run_support.h"

namespace {

// The loudness (RMS) of the 16-bit samples of a WAV file the device wrote,
// per half second.
std::vector<double> halfSecondLevels(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<double> levels;
    if (bytes.size() <= 44) return levels;
    const std::size_t perHalf = 44100 / 2 * 2;  // stereo samples
    const std::size_t count = (bytes.size() - 44) / 2;
    for (std::size_t at = 0; at < count; at += perHalf) {
        double sum = 0;
        std::size_t n = 0;
        for (std::size_t i = at; i < count && i < at + perHalf; i++, n++) {
            const auto lo = static_cast<std::uint8_t>(bytes[44 + 2 * i]);
            const auto hi = static_cast<std::uint8_t>(bytes[45 + 2 * i]);
            const double s = static_cast<std::int16_t>(lo | hi << 8);
            sum += s * s;
        }
        levels.push_back(n ? std::sqrt(sum / static_cast<double>(n)) : 0);
    }
    return levels;
}

// The example plays its chord, then its arpeggio, and what the device mixed
// holds both: sound in the first second and in the third.
TEST(TarkTool, TheSoundExamplePlaysBothFilesOneAfterTheOther) {
    std::ifstream in(testing_support::SourceDir() + "/examples/sound/play.tark");
    std::stringstream text;
    text << in.rdbuf();
    const std::string script = text.str();
    const std::string out = tark_run::scriptPath() + ".wav";
    // Its sound names are files of its folder, the package.
    tark_run::Outcome o = tark_run::script(
        script, "--env FirstPack=" + testing_support::SourceDir() + "/examples/sound --sound-out " + out);
    ASSERT_EQ(o.status, 0) << o.out;
    const std::vector<double> levels = halfSecondLevels(out);
    ASSERT_GE(levels.size(), 7u);
    EXPECT_GT(levels[0], 1000);  // the chord
    EXPECT_GT(levels[5], 500);   // the arpeggio, 2.5 s in
}

}  // namespace
