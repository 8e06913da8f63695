// "anim" blocks: an animation node with its length and its position and
// rotation keys.
#include <algorithm>
#include <new>
#include <vector>

#include "m3d/m3d_blocks.h"
#include "scene/anim_node.h"
#include "scene/session.h"

namespace {

const char* const kAnimEnd = "unexpected end of file - M3DloadAnim in Anim : %s\n";
const char* const kAnimEndShort = "unexpected end of file - M3DloadAnim";

// The keys of a block in the order they were written. They enter the node
// sorted (a stable sort, so the first key written for a time still wins),
// which keeps a text of many keys in falling time order from costing time
// quadratic in their number.
struct KeyLines {
    std::vector<PositionKey> positions;
    std::vector<RotationKey> rotations;

    void Flush(AnimNode* anim) {
        auto byTime = [](const auto& a, const auto& b) { return a.time < b.time; };
        std::stable_sort(positions.begin(), positions.end(), byTime);
        std::stable_sort(rotations.begin(), rotations.end(), byTime);
        for (const PositionKey& k : positions) anim->AddPositionKey(k.time, k.position);
        for (const RotationKey& k : rotations) anim->AddRotationKey(k.time, k.rotation);
        positions.clear();
        rotations.clear();
    }
};

bool readLine(M3dLoad& load, M3dLineReader* r, AnimNode* anim) {
    if (r->ReadNonEmpty()) return true;
    load.ReportEnd(*r, kAnimEnd, anim->name.c_str(), kAnimEndShort);
    return false;
}

// Groups of four tokens: time, x, y, z. -1, and no key of the line kept,
// when one holds a number no float holds.
int M3DloadPosKeys(M3dLoad& load, KeyLines& keys, const M3dLineReader* r, int groups, float scale) {
    const std::size_t before = keys.positions.size();
    for (int g = 0; g < groups; g++) {
        const int i = 2 + 4 * g;
        keys.positions.push_back(PositionKey{
            M3DtokenInt(r->Token(i)),
            KVector3(load.Length(r->Token(i + 1), scale), load.Length(r->Token(i + 2), scale),
                     -load.Length(r->Token(i + 3), scale))});
    }
    if (!load.NumberRefused()) return 0;
    keys.positions.resize(before);
    return -1;
}

// Groups of five tokens: time and the quaternion a b c d, stored as
// (-a, -b, c, d) for the engine's reversed z.
int M3DloadRotKeys(M3dLoad& load, KeyLines& keys, const M3dLineReader* r, int groups) {
    const std::size_t before = keys.rotations.size();
    auto real = [&](int i) { return load.Read(r->Token(i), M3dReading::Real); };
    for (int g = 0; g < groups; g++) {
        const int i = 2 + 5 * g;
        keys.rotations.push_back(RotationKey{
            M3DtokenInt(r->Token(i)), KQuat(-real(i + 1), -real(i + 2), real(i + 3), real(i + 4))});
    }
    if (!load.NumberRefused()) return 0;
    keys.rotations.resize(before);
    return -1;
}

}  // namespace

int M3DloadAnim(M3dLoad& load, M3dLineReader* r, TreeNode* father, float scale, M3dOpenNode* open) {
    auto* anim = new (std::nothrow) AnimNode(load.session);
    if (!anim) return -1;
    anim->SetName(r->Token(2));
    anim->Attach(father);
    if (!load.RegisterNode(anim)) return -1;
    anim->transform.Update();
    if (!readLine(load, r, anim)) return -1;
    // A node header may come first; an animation node does not read it.
    if (r->count >= 6 && !readLine(load, r, anim)) return -1;
    if (r->count < 2 || !r->Is(1, "length")) {
        load.Report("animation length expected - M3DloadAnim in Anim : %s\n", anim->name.c_str(),
                    "animation length expected - M3DloadAnim");
        return -1;
    }
    const int length = M3DtokenInt(r->Token(2));
    if (length >= 0) anim->length = length;
    // Key lines, up to the closing line or the first child block.
    KeyLines keys;
    for (;;) {
        if (!readLine(load, r, anim)) {
            keys.Flush(anim);  // what was read stays with the node
            return -1;
        }
        if (r->Is(1, "}") || (r->count >= 3 && r->Is(3, "{")) || M3DopensUnnamed(r, false)) break;
        const int n = r->count;
        int read = 0;
        if (r->Is(1, "position") && (n - 1) % 4 == 0) {
            read = M3DloadPosKeys(load, keys, r, (n - 1) / 4, scale);
        } else if (r->Is(1, "rotation") && (n - 1) % 5 == 0) {
            read = M3DloadRotKeys(load, keys, r, (n - 1) / 5);
        }
        if (read != 0) {
            keys.Flush(anim);
            return -1;
        }
    }
    keys.Flush(anim);
    *open = M3dOpenNode{anim, "} expected - M3DloadAnim in Anim : %s\n", "} expected - M3DloadAnim",
                        anim};
    return 0;
}
