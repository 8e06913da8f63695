// Every walk here goes along sibling chains in a loop and down the tree with
// a stack of its own, so neither a long chain of brothers nor a deep tree
// can exhaust the machine's stack. The walks only write transforms; the tree
// does not change under them.
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "handles/session_args.h"
#include "host/native_args.h"
#include "host/native_table.h"
#include "host/units.h"
#include "math/kmatrix.h"
#include "math/kquat.h"
#include "scene/anim_node.h"
#include "scene/node_transform.h"
#include "scene/object_type.h"
#include "scene/scene_node.h"
#include "scene/tree_walk.h"
#include "scene_natives/engine_rows.h"

namespace {

constexpr int kAnimTop = 4;
constexpr int kEveryFlag = -1;

// A time argument: nil (and anything that is no number) refuses the call.
bool intTime(Word w, float* t) {
    std::int32_t v;
    if (!checkInt(w, &v)) return false;
    *t = static_cast<float>(v);
    return true;
}
bool floatTime(Word w, float* t) { return checkFloat(w, t); }
// The blend factor is not tested for nil: a nil integer reads as -1, 1.0.
float intFactor(Word w) { return blendToEngine(rawInt(w)); }
float floatFactor(Word w) { return rawFloat(w); }

// How the integer and the F form of a native read times and factors.
struct Form {
    bool (*time)(Word, float*);
    float (*factor)(Word);
};
constexpr Form kIntForm{intTime, intFactor};
constexpr Form kFloatForm{floatTime, floatFactor};

AnimNode* asAnim(TreeNode* node) {
    return node && node->type == kObjAnim ? static_cast<AnimNode*>(node) : nullptr;
}
NodeTransform* transformOf(TreeNode* node) {
    return node && IsPositionedType(node->type) ? &static_cast<SceneNode*>(node)->transform
                                                : nullptr;
}

// The first node of the chain (a node and its following brothers) whose
// name equals the given one byte for byte.
TreeNode* findInChain(TreeNode* chain, const std::string& name) {
    for (TreeNode* n = chain; n; n = n->next) {
        if (n->name == name) return n;
    }
    return nullptr;
}

// Every animation node below top writes into its own father; brothers
// write in sibling order, so the last of them wins.
template <class Evaluate>
void evaluateInTree(SceneNode* top, Evaluate evaluate) {
    ForEachDescendant(top, [&](TreeNode* node) {
        if (AnimNode* anim = asAnim(node)) {
            if (NodeTransform* father = transformOf(node->parent)) evaluate(*anim, father);
        }
    });
}

// The rotation the transform's local matrix holds, its scale divided out.
KQuat currentRotation(NodeTransform& transform) {
    KMatrix r = transform.localMatrix;
    r.SetTrans(0.0f, 0.0f, 0.0f);
    const float inverse = 1.0f / transform.scale;
    if (std::isfinite(inverse) && inverse != 0.0f) {
        r *= inverse;
        r.m[15] = 1.0f;
    } else {
        // A zero scale leaves no rotation in the matrix: the angles still
        // hold it.
        const float k = units::kDegreesToRadians;
        const KVector3& a = transform.angles;
        r = MakeRotateYXZMatrix(KVector3(a.x * k, a.y * k, a.z * k));
    }
    return r.GetQuat();
}

// Formed in double precision, so that blending a value with itself gives
// that value.
float mix(float a, float b, float f) {
    const double fd = f;
    return static_cast<float>((1.0 - fd) * a + fd * b);
}

// a at ta blended with b at tb by f into the transform. A track without
// keys stands for the transform's current value.
void blendTwoAnimations(const AnimNode& a, const AnimNode& b, NodeTransform* target, float ta,
                        float tb, float f, int flags) {
    if (!target) return;
    target->Update();
    if (!a.Playable(ta) || !b.Playable(tb) || !std::isfinite(f)) return;
    if (flags & kAnimPosition) {
        const KVector3 pa = a.positionKeys.empty() ? target->position : a.PositionAt(ta);
        const KVector3 pb = b.positionKeys.empty() ? target->position : b.PositionAt(tb);
        target->position = KVector3(mix(pa.x, pb.x, f), mix(pa.y, pb.y, f), mix(pa.z, pb.z, f));
        target->dirty = 1;
    }
    if (flags & kAnimRotation) {
        const KQuat qa = a.rotationKeys.empty() ? currentRotation(*target) : a.RotationAt(ta);
        const KQuat qb = b.rotationKeys.empty() ? currentRotation(*target) : b.RotationAt(tb);
        target->angles = SlerpQuat(qa, qb, f).GetAnglesYXZ();
        target->dirty = 1;
    }
}

// Each source node writes into the first node of the same name in the
// matching destination chain, and its sons into that node's sons; a source
// without a partner is skipped with its subtree. -1 without a source.
int applyByName(TreeNode* source, TreeNode* destination, float t, int flags) {
    if (!source) return -1;
    struct Frame {
        TreeNode* source;  // the next source of this chain
        TreeNode* destination;
    };
    try {
        std::vector<Frame> frames{{source, destination}};
        while (!frames.empty()) {
            TreeNode* s = frames.back().source;
            if (!s) {
                frames.pop_back();
                continue;
            }
            frames.back().source = s->next;
            TreeNode* d = findInChain(frames.back().destination, s->name);
            if (!d) continue;
            if (AnimNode* anim = asAnim(s)) anim->Evaluate(transformOf(d), t, flags);
            if (s->firstChild) frames.push_back({s->firstChild, d->firstChild});
        }
    } catch (const std::bad_alloc&) {
        // What was written stays.
    }
    return 0;
}

// The same with two sources: a node of A, its partner of the same name in
// B and the destination of that name, each found in its own chain.
int applyTwoByName(TreeNode* a, TreeNode* b, TreeNode* destination, float ta, float tb, float f,
                   int flags) {
    if (!a) return -1;
    struct Frame {
        TreeNode* a;
        TreeNode* b;
        TreeNode* destination;
    };
    try {
        std::vector<Frame> frames{{a, b, destination}};
        while (!frames.empty()) {
            TreeNode* s = frames.back().a;
            if (!s) {
                frames.pop_back();
                continue;
            }
            frames.back().a = s->next;
            TreeNode* partner = findInChain(frames.back().b, s->name);
            if (!partner) continue;
            TreeNode* d = findInChain(frames.back().destination, s->name);
            if (!d) continue;
            AnimNode* animA = asAnim(s);
            AnimNode* animB = asAnim(partner);
            if (animA && animB)
                blendTwoAnimations(*animA, *animB, transformOf(d), ta, tb, f, flags);
            if (s->firstChild && partner->firstChild) {
                frames.push_back({s->firstChild, partner->firstChild, d->firstChild});
            }
        }
    } catch (const std::bad_alloc&) {
        // What was written stays.
    }
    return 0;
}

int setAnimKey(NativeArgs& a, const Form& form) {
    SceneNode* node = a.object(1, treeNodesOf(a.object(0, kSessions)));
    float t;
    if (!node || !form.time(a.word(2), &t)) return a.refuse();
    evaluateInTree(node, [&](const AnimNode& anim, NodeTransform* father) {
        anim.Evaluate(father, t, kEveryFlag);
    });
    return a.answerInt(0);
}

int setAnimKey2(NativeArgs& a, const Form& form) {
    SceneNode* node = a.object(1, treeNodesOf(a.object(0, kSessions)));
    float t1, t2;
    if (!node || !form.time(a.word(2), &t1) || !form.time(a.word(3), &t2)) return a.refuse();
    const float f = form.factor(a.word(4));
    evaluateInTree(node, [&](const AnimNode& anim, NodeTransform* father) {
        anim.EvaluateBlend(father, t1, t2, f, kEveryFlag);
    });
    return a.answerInt(0);
}

int applyAnimKey(NativeArgs& a, const Form& form) {
    const SessionArg s = a.object(0, kSessions);
    SceneNode* source = a.object(1, treeNodesOf(s));
    SceneNode* destination = a.object(2, treeNodesOf(s));
    float t;
    if (!source || !destination || !form.time(a.word(3), &t)) return a.refuse();
    const int flags = a.rawInt(4);
    if (flags & kAnimTop) {
        if (AnimNode* anim = asAnim(source)) anim->Evaluate(&destination->transform, t, flags);
    }
    return a.answerInt(applyByName(source->firstChild, destination->firstChild, t, flags));
}

int applyAnimKey2(NativeArgs& a, const Form& form) {
    const SessionArg s = a.object(0, kSessions);
    SceneNode* na = a.object(1, treeNodesOf(s));
    SceneNode* nb = a.object(2, treeNodesOf(s));
    SceneNode* destination = a.object(3, treeNodesOf(s));
    float ta, tb;
    if (!na || !nb || !destination || !form.time(a.word(4), &ta) || !form.time(a.word(5), &tb)) {
        return a.refuse();
    }
    const float f = form.factor(a.word(6));
    const int flags = a.rawInt(7);
    if (flags & kAnimTop) {
        AnimNode* animA = asAnim(na);
        AnimNode* animB = asAnim(nb);
        if (animA && animB) {
            blendTwoAnimations(*animA, *animB, &destination->transform, ta, tb, f, flags);
        }
    }
    return a.answerInt(
        applyTwoByName(na->firstChild, nb->firstChild, destination->firstChild, ta, tb, f, flags));
}

int M3setAnimKey(NativeArgs& a) { return setAnimKey(a, kIntForm); }
int M3setAnimKeyF(NativeArgs& a) { return setAnimKey(a, kFloatForm); }
int M3setAnimKey2(NativeArgs& a) { return setAnimKey2(a, kIntForm); }
int M3setAnimKey2F(NativeArgs& a) { return setAnimKey2(a, kFloatForm); }
int M3applyAnimKey(NativeArgs& a) { return applyAnimKey(a, kIntForm); }
int M3applyAnimKeyF(NativeArgs& a) { return applyAnimKey(a, kFloatForm); }
int M3applyAnimKey2(NativeArgs& a) { return applyAnimKey2(a, kIntForm); }
int M3applyAnimKey2F(NativeArgs& a) { return applyAnimKey2(a, kFloatForm); }

int M3getAnimLength(NativeArgs& a) {
    SceneNode* node = a.object(1, treeNodesOf(a.object(0, kSessions)));
    if (!node) return a.refuse();
    const AnimNode* own = asAnim(node);
    int longest = own && own->length >= 1 ? own->length : 0;
    ForEachDescendant(node, [&](TreeNode* n) {
        if (const AnimNode* anim = asAnim(n); anim && anim->length > longest) {
            longest = anim->length;
        }
    });
    return a.answerInt(longest);
}

const NativeRow kAnimNativeRows[] = {
    constant("ANIM_POS", tark::IntValue(kAnimPosition), "I",
             "Flag of M3applyAnimKey and M3applyAnimKey2: write positions from the position keys."),
    constant("ANIM_ANG", tark::IntValue(kAnimRotation), "I",
             "Flag of M3applyAnimKey and M3applyAnimKey2: write angles from the rotation keys."),
    constant("ANIM_TOP", tark::IntValue(kAnimTop), "I",
             "Flag of M3applyAnimKey and M3applyAnimKey2: also lay the top source node, when it is "
             "an animation node, onto the top destination node, whatever their names."),
    native<M3setAnimKey, 3>(
        "M3setAnimKey", "fun [S3d H3d I] I",
        "Takes the animated node (or any ancestor), not the animation node: every animation node "
        "below it writes its position and rotation at the time (in the animation's key time units, "
        "0 to its length) into its own father. A time outside an animation's length writes nothing "
        "there. Answers 0."),
    native<M3setAnimKeyF, 3>("M3setAnimKeyF", "fun [S3d H3d F] I",
                             "M3setAnimKey with a float time: every animation node below the given "
                             "node writes its keys at that time into its own father. Answers 0."),
    native<M3setAnimKey2, 5>(
        "M3setAnimKey2", "fun [S3d H3d I I I] I",
        "Takes the animated node (or an ancestor), two times and a blend factor (0 to 255, low "
        "eight bits only): every animation node below it writes the blend of its keys at the first "
        "and at the second time into its own father. Both times must lie within its length. "
        "Answers 0."),
    native<M3setAnimKey2F, 5>("M3setAnimKey2F", "fun [S3d H3d F F F] I",
                              "M3setAnimKey2 with float times and a float factor (0.0 the first "
                              "time's keys, 1.0 the second's). Answers 0."),
    native<M3applyAnimKey, 5>(
        "M3applyAnimKey", "fun [S3d H3d H3d I I] I",
        "Takes the source tree, the destination tree, the time and flags (ANIM_POS, ANIM_ANG, "
        "ANIM_TOP added): each animation node below the source writes its keys at that time into "
        "the destination node of the same name at the same depth (names compared byte for byte); "
        "unmatched branches are skipped. Answers 0; -1 when the source has no sons."),
    native<M3applyAnimKeyF, 5>(
        "M3applyAnimKeyF", "fun [S3d H3d H3d F I] I",
        "M3applyAnimKey with a float time: lays the source tree's animations onto the destination "
        "tree by name, with the flags. Answers 0; -1 when the source has no sons."),
    native<M3applyAnimKey2, 8>(
        "M3applyAnimKey2", "fun [S3d H3d H3d H3d I I I I] I",
        "Takes source A, source B, the destination, A's time, B's time, a blend factor (0 to 255, "
        "low eight bits only) and flags: the animation nodes of A and B of one name write the "
        "blend of their keys into the destination node of that name; a track without keys stands "
        "for the node's present value. Answers 0; -1 when A has no sons."),
    native<M3applyAnimKey2F, 8>("M3applyAnimKey2F", "fun [S3d H3d H3d H3d F F F I] I",
                                "M3applyAnimKey2 with float times and a float factor (0.0 is A, "
                                "1.0 is B). Answers 0; -1 when A has no sons."),
    native<M3getAnimLength, 2>("M3getAnimLength", "fun [S3d H3d] I",
                               "Answers the longest length among the animation nodes of the node "
                               "and its subtree, in key time units; 0 when there is none."),
};

}  // namespace

NativeRows animNativeRows() { return kAnimNativeRows; }
