// Box-cell worlds written as text and driven through the "KestBox" natives.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "support/module_support.h"

namespace box_test {

using tark::Val;

// 2.14 and 18.14 fixed point, in the hexadecimal the text uses.
inline std::string hex16(double v) {
    char b[16];
    std::snprintf(b, sizeof b, "%X",
                  static_cast<unsigned>(static_cast<std::uint16_t>(std::lround(v * 16384))));
    return b;
}
inline std::string hex32(double v) {
    char b[16];
    std::snprintf(b, sizeof b, "%X",
                  static_cast<unsigned>(static_cast<std::int32_t>(std::llround(v * 16384))));
    return b;
}

// An axis-aligned box cell: planes 0 to 5 are x >= lo, y >= lo, z >= lo,
// y <= hi, z <= hi, x <= hi (0 faces 5, 1 faces 3, 2 faces 4).
struct Cell {
    int id;
    int size;
    double lo[3];
    double hi[3];
};

inline std::string plane(double nx, double ny, double nz, double offset) {
    return hex16(nx) + " " + hex16(ny) + " " + hex16(nz) + " " + hex32(offset) + "\n";
}

inline std::string cellText(const Cell& c) {
    std::string t = std::to_string(c.id) + " " + std::to_string(c.size) + "\n";
    for (int i = 0; i < 3; i++) t += hex32((c.lo[i] + c.hi[i]) / 2) + (i < 2 ? " " : "\n");
    t += plane(1, 0, 0, -c.lo[0]);
    t += plane(0, 1, 0, -c.lo[1]);
    t += plane(0, 0, 1, -c.lo[2]);
    t += plane(0, -1, 0, c.hi[1]);
    t += plane(0, 0, -1, c.hi[2]);
    t += plane(-1, 0, 0, c.hi[0]);
    return t;
}

// The count, the cells, the pairs, the terminating pair.
inline std::string worldText(const std::vector<Cell>& cells, const std::string& pairs = "") {
    std::string t = std::to_string(cells.size()) + "\n";
    for (const Cell& c : cells) t += cellText(c);
    return t + pairs + "-1 0\n";
}

// Two linked cells side by side along x.
inline const Cell kRoomA{7, 40, {0, 0, 0}, {100, 100, 100}};
inline const Cell kRoomB{9, 30, {100, 0, 0}, {200, 100, 100}};
inline const Cell kRoomC{11, 40, {200, 0, 0}, {300, 100, 100}};
inline std::string twoRooms() { return worldText({kRoomA, kRoomB}, "0 1\n"); }

// [cell [x y z]], as MBOXmove and MBOXprojection answer.
inline Val at(int cell, int x, int y, int z) { return Val::tuple({cell, Val::tuple({x, y, z})}); }
inline Val pos(int x, int y, int z) { return Val::tuple({x, y, z}); }

class BoxTest : public testing_support::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        world = newWorld(4, 64);
    }
    void TearDown() override {
        if (world.word() != tark::NIL_VALUE) call("MBOXend", {w()});
        world = tark::Root();
        ModuleTest::TearDown();
    }

    tark::Root newWorld(int cells, int links) { return call("MBOXinit", {cells, links}).value; }
    void replaceWorld(int cells, int links) {
        call("MBOXend", {w()});
        world = newWorld(cells, links);
    }
    Val w() const { return Val::word(world.word()); }

    // Every answer decoded with Box read as the integer it is.
    Val ask(const char* name, const std::vector<Val>& args, const char* type) {
        return machine().decode(call(name, args).word(), type);
    }
    int load(const std::string& text) { return ask("MBOXload", {w(), Val(text)}, "I").asInt(); }
    void reload(const std::string& text) {
        call("MBOXreset", {w()});
        ASSERT_EQ(load(text), 0);
    }
    Val project(Val p, int r) { return ask("MBOXprojection", {w(), p, r}, "[I [I I I]]"); }
    Val move(int cell, Val p, int r) { return ask("MBOXmove", {w(), cell, p, r}, "[I [I I I]]"); }
    Val centre(int cell) { return ask("MBOXcenter", {w(), cell}, "[I I I]"); }
    Val idOf(int cell) { return ask("MBOXnumber", {w(), cell}, "I"); }
    // The cells loaded so far: every one has a centre.
    int cellCount() {
        int n = 0;
        while (!centre(n).isNil()) n++;
        return n;
    }

    tark::Root world;
};

}  // namespace box_test
