// The sound examples run as a user runs them, writing what the device mixed
// into a WAV file: what is heard when, and from which side.
#include <gtest/gtest.h>

#include <algorithm>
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

constexpr double kRate = 44100;  // stereo frames a second, as the device writes them

// The 16-bit samples of a WAV file the device wrote, left and right in turn.
std::vector<std::int16_t> samplesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples;
    for (std::size_t i = 44; i + 1 < bytes.size(); i += 2) {
        const auto lo = static_cast<std::uint8_t>(bytes[i]);
        const auto hi = static_cast<std::uint8_t>(bytes[i + 1]);
        samples.push_back(static_cast<std::int16_t>(lo | hi << 8));
    }
    return samples;
}

double seconds(const std::vector<std::int16_t>& s) {
    return static_cast<double>(s.size()) / 2 / kRate;
}

enum class Side { Left, Right, Both };

// The loudness (RMS) of the seconds [from, to) on one side, or on both.
double level(const std::vector<std::int16_t>& s, double from, double to, Side side) {
    const std::size_t frames = s.size() / 2;
    const std::size_t a = std::min(frames, static_cast<std::size_t>(from * kRate));
    const std::size_t b = std::min(frames, static_cast<std::size_t>(to * kRate));
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t f = a; f < b; f++) {
        for (int c = 0; c < 2; c++) {
            if ((side == Side::Left && c == 1) || (side == Side::Right && c == 0)) continue;
            const double v = s[2 * f + static_cast<std::size_t>(c)];
            sum += v * v;
            n++;
        }
    }
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

// Runs an example of examples/sound, its folder the package, into a WAV file.
tark_run::Outcome runExample(const std::string& name, std::vector<std::int16_t>* heard) {
    std::ifstream in(testing_support::SourceDir() + "/examples/sound/" + name);
    std::stringstream text;
    text << in.rdbuf();
    const std::string out = tark_run::scriptPath() + ".wav";
    const tark_run::Outcome o =
        tark_run::script(text.str(), "--env FirstPack=" + testing_support::SourceDir() +
                                         "/examples/sound --sound-out " + out);
    *heard = samplesOf(out);
    return o;
}

// The example plays its chord, then its arpeggio, and what the device mixed
// holds both: sound in the first second and in the third.
TEST(TarkTool, TheSoundExamplePlaysBothFilesOneAfterTheOther) {
    std::vector<std::int16_t> heard;
    const tark_run::Outcome o = runExample("play.tark", &heard);
    ASSERT_EQ(o.status, 0) << o.out;
    ASSERT_GE(seconds(heard), 3.0);
    EXPECT_GT(level(heard, 0.0, 0.5, Side::Both), 1000);  // the chord
    EXPECT_GT(level(heard, 2.5, 3.0, Side::Both), 500);   // the arpeggio, 2.5 s in
}

// The side the sound is heard from in each stretch of `window` seconds in
// turn: 'R' or 'L' when that side is clearly the louder, 'B' when neither
// is, '.' when the stretch is too quiet to tell.
std::string sidesHeard(const std::vector<std::int16_t>& s, double window) {
    std::string sides;
    for (std::size_t i = 0; i * window < seconds(s); i++) {
        const double left = level(s, i * window, (i + 1) * window, Side::Left);
        const double right = level(s, i * window, (i + 1) * window, Side::Right);
        sides += std::max(left, right) < 150 ? '.'
                 : right > 1.5 * left        ? 'R'
                 : left > 1.5 * right        ? 'L'
                                             : 'B';
    }
    return sides;
}

// The 3D example's chord is heard from the right of the listener, then,
// once a frame has placed it on the left, from the left. When that frame
// comes depends on how long frames take, so the check follows the sound
// itself: its balance flips once, from right to left (a stretch straddling
// the flip may be neither), and each side holds it for a while, loud.
TEST(TarkTool, The3DSoundExampleMovesTheChordFromRightToLeft) {
    std::vector<std::int16_t> heard;
    const tark_run::Outcome o = runExample("3d.tark", &heard);
    ASSERT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(o.out, "");
    constexpr double kWindow = 0.05;
    const std::string sides = sidesHeard(heard, kWindow);
    const std::size_t lastRight = sides.rfind('R');
    const std::size_t firstLeft = sides.find('L');
    ASSERT_TRUE(lastRight != std::string::npos && firstLeft != std::string::npos) << sides;
    ASSERT_LT(lastRight, firstLeft) << sides;
    EXPECT_GT(sides.find_first_not_of("R."), lastRight) << sides;
    EXPECT_LT(sides.find_last_not_of("L."), firstLeft) << sides;
    EXPECT_LE(std::count(sides.begin(), sides.end(), 'B'), 2) << sides;
    // Half a second of each side at least: the chord fades over its second
    // and a half, so any half second of it is loud somewhere.
    EXPECT_GE(std::count(sides.begin(), sides.end(), 'R'), 10) << sides;
    EXPECT_GE(std::count(sides.begin(), sides.end(), 'L'), 10) << sides;
    // The loudest stretch of a side among the stretches [from, to).
    const auto loudest = [&](std::size_t from, std::size_t to, Side side) {
        double most = 0;
        for (std::size_t i = from; i < to; i++)
            most = std::max(most, level(heard, i * kWindow, (i + 1) * kWindow, side));
        return most;
    };
    const double right = loudest(0, lastRight + 1, Side::Right);
    const double left = loudest(firstLeft, sides.size(), Side::Left);
    EXPECT_GT(right, 500) << sides;
    EXPECT_GT(left, 500) << sides;
}

}  // namespace
