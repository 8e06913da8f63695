/*
 * Checks what loading the module leaves in the script machine: constants, type names, log lines, a
 * service pointer and the registered groups. The fixture-based tests read this through machine(),
 * while the order test needs no machine and compares engineRows() with engineOrder() directly. The
 * tests lean on each other: one ties the rows to the order, the next ties the registered entries
 * to the rows, and the last fixes the number of entries per group. Adding or removing an entry
 * therefore means changing several expectations together.
 */
#include "module/engine_group.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "support/module_support.h"

namespace {

class EngineGroup : public testing_support::ModuleTest {};

TEST_F(EngineGroup, ConstantsStoreTheirScriptValues) {
    struct Case {
        const char* name;
        // The raw 32 bits as stored, whatever the type: an integer -20 reads 0xFFFFFFEC, while the
        // float -20.0 reads 0xC1A00000.
        tark::Word word;
        const char* type;
    } cases[] = {
        {"CB_NOCHANGE", 0xFFFFFFFF,
         "[[[[F F F] I I] r1] [[HMat3d I F F F F I F F F F I F F F F] r1]]"},
        {"SURFACE_FULLSCREEN", 0x0, "I"},
        {"SURFACE_WINDOWED", 0x2, "I"},
        {"SURFACE_NULL", 0x4, "I"},
        {"ENGINE_HARDWARE", 0x0, "I"},
        {"ENGINE_SOFTWARE", 0x2, "I"},
        {"M3_MESH", 0x0, "I"},
        {"M3_CAM", 0x2, "I"},
        {"M3_LIGHT", 0x4, "I"},
        {"M3_SHELL", 0x6, "I"},
        {"M3_TOPO", 0x14, "I"},
        {"M3_COLL", 0x8, "I"},
        {"M3_SPRITE", 0xA, "I"},
        {"M3_ANIM", 0xC, "I"},
        {"M3_COLOR_LIGHT", 0x64, "I"},
        {"M3_PARTICLE", 0xE, "I"},
        {"M3_LISTENER", 0x6E, "I"},
        {"M3_SOUND", 0x78, "I"},
        {"RANGE_INFINITY", 0xFFFFFFEC, "I"},
        {"RANGE_INFINITY_F", 0xC1A00000, "F"},  // -20.0
        {"MESH_STATIC", 0x2, "I"},
        {"MESH_MULTI_TOPO", 0x4, "I"},
        {"MESH_NOT_CLICKABLE", 0x8, "I"},
        {"MAT_COLOR1", 0x200, "I"},
        {"MAT_COLOR2", 0x40, "I"},
        {"MAT_COLOR_VERTEX", 0x80, "I"},
        {"MAT_TEXTURED", 0x2, "I"},
        {"MAT_TEXTURED_BIS", 0x100, "I"},
        {"MAT_LIGHT", 0x10, "I"},
        {"MAT_GOURAUD", 0x4, "I"},
        {"MAT_TRANSP", 0x8, "I"},
        {"MAT_ENV", 0x20, "I"},
        {"TEX_MIPMAP", 0x4, "I"},
        {"ANIM_POS", 0x2, "I"},
        {"ANIM_ANG", 0x4, "I"},
        {"ANIM_TOP", 0x8, "I"},
        {"LIGHT_AMBIENT", 0x0, "I"},
        {"LIGHT_PARA", 0x2, "I"},
        {"LIGHT_OMNI", 0x4, "I"},
        {"LIGHT_SPOT", 0x6, "I"},
        {"LIGHT_CLASSIC", 0x0, "I"},
        {"LIGHT_SATURATED", 0x2, "I"},
    };
    // Every constant of the group is one of these.
    int constants = 0;
    // An argc of -1 marks a constant, and each comparison adds 0 or 1. Together with the lookups
    // below, the equal count means that a constant added to the group but not to the table makes
    // the test fail.
    for (const tark::NativeInfo* e : machine().entries("KestEngine")) constants += e->argc == -1;
    EXPECT_EQ(constants, static_cast<int>(std::size(cases)));
    for (const Case& c : cases) {
        const tark::NativeInfo* info = machine().findNative(c.name);
        // The assertion ends the test on a missing name, before info is dereferenced.
        ASSERT_NE(info, nullptr) << c.name;
        EXPECT_EQ(info->group, "KestEngine");
        EXPECT_EQ(info->argc, -1) << c.name;
        EXPECT_EQ(info->word, c.word) << c.name;
        EXPECT_EQ(info->type, c.type) << c.name;
    }
    // Reads the same constant by the route that returns its word, and turns the bits back into a
    // float.
    EXPECT_FLOAT_EQ(tark::FloatOf(machine().constant("RANGE_INFINITY_F")), -20.0f);
}

TEST_F(EngineGroup, TypeNamesHaveNoFunctionAndNoText) {
    // Type names share the lookup with constants but carry argc -3, a zero word and an empty type
    // string, so argc is what tells the two kinds apart.
    for (const char* name : {"S3d", "H3d", "HMat3d", "HTx3d"}) {
        const tark::NativeInfo* info = machine().findNative(name);
        ASSERT_NE(info, nullptr) << name;
        EXPECT_EQ(info->argc, -3);
        EXPECT_EQ(info->word, 0u);
        EXPECT_EQ(info->type, "");
    }
}

TEST_F(EngineGroup, LoadLogsTheBannerAndSseLines) {
    // The load line, then the banner at level 0 around the processor lines
    // (this processor and system run SSE and SSE2).
    const std::pair<int, const char*> expected[] = {
        {0x10, "TARKloadKestGL trying loading OpenGL DLL ...\n"},
        {0, "\n"},
        {0, "*************************    Kest Engine   *************************\n"},
        {0, "*****  SSE1 supported !                                       *****\n"},
        {0, "*****  SSE2 supported !                                       *****\n"},
        {0, "**********************  Successfully Loaded  **********************\n"},
        {0, "\n"},
    };
    const std::vector<tark::LogLine>& log = machine().log();
    // Only the start of the log is fixed; later lines may follow. A shorter log must stop the test
    // here, as the loop indexes log by the expected count.
    ASSERT_GE(log.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); i++) {
        EXPECT_EQ(log[i].level, expected[i].first) << i;
        EXPECT_EQ(log[i].text, expected[i].second) << i;
    }
}

TEST_F(EngineGroup, TextureServiceIsStoredInTheTable) {
    // Loading must have filled in this pointer, since nothing in the test sets it.
    EXPECT_NE(machine().services()->TextureUpdateService, nullptr);
}

// Every row a family exports is named once in the group's order, and the
// machine holds the built entries in that order.
TEST(EngineGroupOrder, FamiliesFillTheOrderWithoutGapsOrStrays) {
    const std::span<const char* const> order = engineOrder();
    EXPECT_EQ(order.size(), 330u);
    std::map<std::string, int> position;
    for (std::size_t i = 0; i < order.size(); i++) {
        // emplace reports false when the name is already present, so a name listed twice in the
        // order fails here.
        EXPECT_TRUE(position.emplace(order[i], static_cast<int>(i)).second) << order[i];
    }
    // Starts below the first position, 0, so that the first row can pass the strict comparison.
    int last = -1;
    std::set<std::string> seen;
    for (const NativeRow& row : engineRows()) {
        auto it = position.find(row.name);
        // Has to stop the test, because the end iterator must not be dereferenced on the next
        // line.
        ASSERT_NE(it, position.end()) << row.name << " is not in the group's order";
        EXPECT_GT(it->second, last) << row.name;
        EXPECT_TRUE(seen.insert(row.name).second) << row.name << " comes twice";
        last = it->second;
    }
}

TEST_F(EngineGroup, TheMachineHoldsTheRowsInTheirOrder) {
    std::vector<std::string> registered;
    for (const tark::NativeInfo* e : machine().entries("KestEngine")) registered.push_back(e->name);
    std::vector<std::string> rows;
    for (const NativeRow& row : engineRows()) rows.push_back(row.name);
    // Comparing whole vectors checks names, number and sequence at once.
    EXPECT_EQ(registered, rows);
}

// The module's groups, in the order the load registers them, with their
// entry counts.
class ModuleGroups : public testing_support::ModuleTest {};

// The position in the list matters as much as the count: groups are compared index by index with
// what the machine reports. A changed count must be updated in its row and in the total, and for
// KestEngine also in the size expected of engineOrder().
TEST_F(ModuleGroups, EveryGroupIsRegisteredInLoadOrderWithItsEntries) {
    const std::pair<const char*, std::size_t> expected[] = {
        {"KestEngine", 330},
        {"3D Sound", 12},
        {"Recorder", 6},
        {"Wave", 10},
        {"Mp3", 5},
        {"TDSound deprecated", 75},
        {"EasySound deprecated", 14},
        {"Sound", 38},
        {"ParticleEngine", 55},
        {"Callback3D", 14},
        {"KestBox", 16},
    };
    std::vector<std::pair<std::string, std::size_t>> registered;
    for (const tark::GroupInfo& g : machine().groups()) {
        registered.emplace_back(g.name, machine().entries(g.name).size());
    }
    // Equal sizes are required before the loop, which uses one index for both lists.
    ASSERT_EQ(registered.size(), std::size(expected));
    std::size_t total = 0;
    for (std::size_t i = 0; i < registered.size(); i++) {
        EXPECT_EQ(registered[i].first, expected[i].first) << i;
        EXPECT_EQ(registered[i].second, expected[i].second) << expected[i].first;
        total += registered[i].second;
    }
    // The sum of the counts above: 330 + 12 + 6 + 10 + 5 + 75 + 14 + 38 + 55 + 14 + 16.
    EXPECT_EQ(total, 575u);
}

}  // namespace
