// The call script of the sample yard that rolls a ball into a crate.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/paths_support.h"
#include "tark_run_support.h"

namespace {

TEST(CollideExample, TheBallStopsAtTheCrateAndSlidesAlongIt) {
    const std::string yard = testing_support::SourceDir() + "/examples/yard";
    const tark_run::Outcome o =
        tark_run::tark("--env FirstPack=" + yard + " run " + yard + "/collide.tark");
    ASSERT_EQ(o.status, 0) << o.out;
    // Handles print as references whose numbers are the machine's.
    const std::string out = std::regex_replace(o.out, std::regex("<ref [0-9]+>"), "<ref>");
    EXPECT_EQ(out,
              "30\n"
              "nil\n"
              "[<ref> <ref> [-207 21 231] [161 0 -389]]\n"
              "[<ref> <ref> [-206.595703 20.6595688 231.387177] [161.06366 -0 -388.842041]]\n"
              "nil\n");
}

}  // namespace
