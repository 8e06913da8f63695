/*
 * Runs the walk script of the boxes example with its folder as FirstPack, requiring exit status 0
 * and empty output.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/paths_support.h"
#include "tark_run_support.h"

namespace {

TEST(TarkTool, TheSampleBoxWorldIsWalkedByItsScript) {
    const std::string boxes = testing_support::SourceDir() + "/examples/boxes";
    tark_run::Outcome o =
        tark_run::tark("--env FirstPack=" + boxes + " run " + boxes + "/walk.tark");
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(o.out, "");
}

}  // namespace
