/*
 * Creates sprites and reads or changes their size, material, roll flag, angle, and two layers each
 * of corner texture coordinates and corner colours. Natives with an integer and a float form are
 * one template, where IntUnits or FloatUnits supplies the checks and conversions; the colour
 * natives have a single form. Setters read script values into locals and store them only once they
 * are accepted, all together for the sprite values and layer by layer for corner lists. The
 * getters of corner lists differ from the other natives: they use takeAllArgs and push their
 * nested answer themselves.
 */
#include "scene/natives/sprite_natives.h"

#include <cstdint>
#include <new>

#include "host/native_table.h"
#include "host/script_lists.h"
#include "host/units.h"
#include "scene/material.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "scene/sprite_node.h"
#include "scene/natives/resource_args.h"
#include "session/handle_table.h"

using tark::IntValue;

namespace {

// The number of elements a corner list has to reach. Longer lists are accepted and the rest is
// ignored.
constexpr int kCorners = 4;
// Script sizes are whole widths in hundredths; the node keeps half sizes.
constexpr float kSizeToHalf = 0.005f;
constexpr float kHalfToSize = 200.0f;

// The integer and the float variants differ only in these conversions.
struct IntUnits {
    // Like texCoord, this checks the word and leaves the output alone when it refuses.
    static bool size(Word w, float* half) {
        std::int32_t v = 0;
        if (!givenInt(w, &v)) return false;
        *half = scaledInt(v, kSizeToHalf);
        return true;
    }
    static Word sizeAnswer(float half) {
        // The factor 0.005 has no exact binary form, so the product can fall just beside a whole
        // number; rounding brings it back.
        return scriptIntWord(ScriptRoundHalfUp(scaled(half, kHalfToSize)));
    }
    static bool texCoord(Word w, float* out) {
        std::int32_t v = 0;
        if (!givenInt(w, &v)) return false;
        *out = texCoordToEngine(v);
        return true;
    }
    static Word texCoordAnswer(float u) { return scriptIntWord(texCoordToScript(u)); }
    // Unlike size and texCoord, angle converts without checking, so the caller has to refuse nil
    // and references first.
    static float angle(Word w) { return angleToEngine(intArg(w)); }
    static Word angleAnswer(float d) { return scriptIntWord(angleToScript(d)); }
};

// The float counterpart of IntUnits. The templates call these members by name, so both structs
// must keep the same set. Sizes are still scaled between whole hundredths and halves, while
// texture coordinates pass unchanged both ways.
struct FloatUnits {
    static bool size(Word w, float* half) {
        float v = 0.0f;
        if (!givenFloat(w, &v)) return false;
        *half = scaled(v, kSizeToHalf);
        return true;
    }
    static Word sizeAnswer(float half) { return floatAnswer(scaled(half, kHalfToSize)); }
    static bool texCoord(Word w, float* out) { return givenFloat(w, out); }
    static Word texCoordAnswer(float u) { return floatAnswer(u); }
    static float angle(Word w) { return angleFToEngine(floatArg(w)); }
    static Word angleAnswer(float d) { return floatAnswer(angleFToScript(d)); }
};

// Null stands both for refused arguments and for a node of another kind, and callers answer nil to
// either. The type test is what makes the cast valid. On success args and s are filled for the
// caller's further reading.
SpriteNode* takeSprite(Machine* m, Word* args, int count, SessionArg* s) {
    SceneNode* node = nullptr;
    if (!takeSessionAndNode(m, args, count, s, &node) || node->type != kObjSprite) return nullptr;
    return static_cast<SpriteNode*>(node);
}

// The first four elements of a script list; false when it ends before the
// fourth.
bool listHead(Machine* m, Word list, Word (&out)[kCorners]) {
    auto& h = Host();
    for (Word& element : out) {
        // A cell holds its element in field 0 and the rest of the list in field 1. The end of the
        // list is no reference, so a short list and a malformed cell fail the same test. Elements
        // copied before that stay in out.
        if (!tark::IsRef(list) || h.HostBlockSize(m, tark::HandleOf(list)) < 2) return false;
        element = h.HostFetchField(m, tark::HandleOf(list), 0);
        list = h.HostFetchField(m, tark::HandleOf(list), 1);
    }
    return true;
}

// Four [u v] pairs of a list; false for a short list or a malformed pair.
template <class Units>
bool readCorners(Machine* m, Word list, KUV (&uv)[kCorners]) {
    auto& h = Host();
    Word pairs[kCorners];
    if (!listHead(m, list, pairs)) return false;
    // A failure at a later pair leaves the earlier corners already converted in uv, so callers
    // should pass a local array and copy it only on success.
    for (int k = 0; k < kCorners; k++) {
        if (!tark::IsRef(pairs[k]) || h.HostBlockSize(m, tark::HandleOf(pairs[k])) < 2) {
            return false;
        }
        const BlockHandle pair = tark::HandleOf(pairs[k]);
        if (!Units::texCoord(h.HostFetchField(m, pair, 0), &uv[k].u) ||
            !Units::texCoord(h.HostFetchField(m, pair, 1), &uv[k].v)) {
            return false;
        }
    }
    return true;
}

// Four 0xRRGGBB colours of a list; false for a short list or a value that is
// not an integer.
bool readColours(Machine* m, Word list, std::int32_t (&colours)[kCorners]) {
    Word words[kCorners];
    // The words are gathered first and checked afterwards, so a short list is refused before any
    // colour is written.
    if (!listHead(m, list, words)) return false;
    for (int k = 0; k < kCorners; k++) {
        if (!givenInt(words[k], &colours[k])) return false;
    }
    return true;
}

// Width, height, material and roll flag as a creator or setter takes them.
struct SpriteValues {
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    Material* material = nullptr;
    std::uint8_t followRoll = 1;
};

// False when a size or the material is refused.
template <class Units>
bool readSpriteValues(Machine* m, const SessionArg& s, const Word* v, SpriteValues* out) {
    // v points at four words in a row: width, height, material, flag. The creator passes args + 1,
    // the setter args + 2 to step over the sprite handle. On a refusal out may be partly filled
    // and must not be used.
    if (!Units::size(v[0], &out->halfWidth) || !Units::size(v[1], &out->halfHeight)) return false;
    out->material = materialOf(m, s, v[2]);
    // The raw word: only the integer 0 clears the flag, nil sets it.
    out->followRoll = v[3] == IntValue(0) ? 0 : 1;
    return out->material != nullptr;
}

// This step has no way to refuse, so both callers finish reading and checking the values before
// they call it.
void setSpriteValues(SpriteNode* sprite, const SpriteValues& v) {
    sprite->halfWidth = v.halfWidth;
    sprite->halfHeight = v.halfHeight;
    sprite->SetMaterial(v.material);
    sprite->followRoll = v.followRoll;
}

template <class Units>
int createSprite(Machine* m) {
    Word args[5];
    takeArgs(m, args, 5);
    SessionArg s;
    SpriteValues v;
    // The script's values are checked before a sprite exists, so a refusal here has nothing to
    // undo.
    if (!sessionArg(m, args[0], &s) || !readSpriteValues<Units>(m, s, args + 1, &v)) {
        return answerNil(m);
    }
    auto* sprite = new (std::nothrow) SpriteNode(s.session);
    if (!sprite) return answerNil(m);
    // Until it is attached, the sprite is this function's to delete. Once attached it hangs under
    // the world root and must not be deleted here.
    if (!sprite->Attach(s.session->worldRoot)) {
        delete sprite;
        return answerNil(m);
    }
    setSpriteValues(sprite, v);
    // Set only after the sprite has joined the tree, so the failed attempts above do not report a
    // change.
    s.session->treeChanged = 1;
    return answerNewHandle(m, newNodeHandle(m, sprite, s.nodes));
}

template <class Units>
int setSprite(Machine* m) {
    Word args[6];
    SessionArg s;
    SpriteNode* sprite = takeSprite(m, args, 6, &s);
    SpriteValues v;
    // One refused value leaves the whole sprite as it was, because nothing is stored until all
    // four have been read.
    if (!sprite || !readSpriteValues<Units>(m, s, args + 2, &v)) return answerNil(m);
    setSpriteValues(sprite, v);
    return answerInt(m, 0);
}

template <class Units>
int getSprite(Machine* m) {
    Word args[2];
    SessionArg s;
    const SpriteNode* sprite = takeSprite(m, args, 2, &s);
    if (!sprite) return answerNil(m);
    // The flag is answered the other way round: 1 when the roll is not
    // followed.
    const Word fields[4] = {
        Units::sizeAnswer(sprite->halfWidth),
        Units::sizeAnswer(sprite->halfHeight),
        handleWordOf(m, s.materials, sprite->material),
        IntValue(sprite->followRoll ? 0 : 1),
    };
    // The order is that of the setter's values, but the flag does not survive a round trip. A
    // sprite created with 0 keeps followRoll 0 and is answered 1; handing that 1 to the setter
    // turns followRoll on.
    return answerTuple(m, fields, 4);
}

template <class Units>
int setTexCoords(Machine* m) {
    Word args[4];
    SessionArg s;
    SpriteNode* sprite = takeSprite(m, args, 4, &s);
    if (!sprite) return answerNil(m);
    // Layer by layer: a nil list leaves its layer, and a short list answers
    // nil at once, leaving a layer already set.
    KUV* const layers[2] = {sprite->uv1, sprite->uv2};
    for (int layer = 0; layer < 2; layer++) {
        const Word list = args[2 + layer];
        if (list == NIL_VALUE) continue;
        // The corners are converted into a local array, so a bad third pair cannot leave the layer
        // half changed.
        KUV uv[kCorners];
        if (!readCorners<Units>(m, list, uv)) return answerNil(m);
        for (int k = 0; k < kCorners; k++) layers[layer][k] = uv[k];
        // Each layer has its own update, run once its four corners are in place. A layer skipped
        // for a nil list is not updated.
        if (layer == 0)
            sprite->UpdateInside1();
        else
            sprite->UpdateInside2();
    }
    return answerInt(m, 0);
}

// Pushes the list of a layer's four elements, each a new pair or a word.
template <class Element>
int pushLayerList(Machine* m, Element element) {
    ScriptListBuilder list(m);
    for (int k = 0; k < kCorners; k++) {
        Word w = NIL_VALUE;
        // element fills w for corner k and returns a status. A non-zero one ends the list at once
        // and is handed up unchanged.
        const int status = element(k, &w);
        if (status != 0) return status;
        // The word is pushed before the next call of element, which may allocate, while w is only
        // a local variable.
        const int pushed = list.Push(w);
        if (pushed != 0) return pushed;
    }
    return list.Close();
}

// Pushes the pair of the two layers' lists.
template <class Element>
int pushLayerPair(Machine* m, Element element) {
    auto& h = Host();
    for (int layer = 0; layer < 2; layer++) {
        // Binds the layer number, so that one callback taking layer and corner serves both lists.
        // The first list waits on the stack while the second is built.
        const int status = pushLayerList(m, [&](int k, Word* w) { return element(layer, k, w); });
        if (status != 0) return status;
    }
    // HostMakeTuple finds its size in the word pushed just before it; here 2 folds the two lists
    // into one pair.
    int status = h.HostPush(m, IntValue(2));
    if (status == 0) status = h.HostMakeTuple(m);
    return status;
}

template <class Units>
int getTexCoords(Machine* m) {
    auto& h = Host();
    Word args[2];
    // takeSprite is not used here because these arguments are taken with takeAllArgs. The answer
    // then has to be pushed, which is why a refusal uses pushAnswer with nil and not answerNil.
    takeAllArgs(m, args, 2);
    SessionArg s;
    SceneNode* node = nullptr;
    // The order of the tests matters: the session is accepted before treeNodeArg uses it, and node
    // is assigned and found non-null before its type is read.
    if (!sessionArg(m, args[0], &s) || !(node = treeNodeArg(m, s, args[1])) ||
        node->type != kObjSprite) {
        return pushAnswer(m, NIL_VALUE);
    }
    const auto* sprite = static_cast<SpriteNode*>(node);
    const KUV* const layers[2] = {sprite->uv1, sprite->uv2};
    return pushLayerPair(m, [&](int layer, int k, Word* w) {
        // Nothing is allocated between the pair's making and its push.
        const BlockHandle pair = h.HostAllocBlock(m, 2, tark::BLOCK_TUPLE);
        // A failed allocation becomes the status -1, which passes through both push helpers and is
        // returned by the native.
        if (pair == -1) return -1;
        h.HostStoreField(m, pair, 0, Units::texCoordAnswer(layers[layer][k].u));
        h.HostStoreField(m, pair, 1, Units::texCoordAnswer(layers[layer][k].v));
        *w = tark::BlockRef(pair);
        return 0;
    });
}

template <class Units>
int setAngle(Machine* m) {
    Word args[3];
    SessionArg s;
    SpriteNode* sprite = takeSprite(m, args, 3, &s);
    // This check has to come before the conversion, since Units::angle takes any word as a number.
    if (!sprite || args[2] == NIL_VALUE || tark::IsRef(args[2])) return answerNil(m);
    sprite->angle = Units::angle(args[2]);
    return answerInt(m, 0);
}

template <class Units>
int getAngle(Machine* m) {
    Word args[2];
    SessionArg s;
    const SpriteNode* sprite = takeSprite(m, args, 2, &s);
    if (!sprite) return answerNil(m);
    return answerWord(m, Units::angleAnswer(sprite->angle));
}

}  // namespace

// The names without F run the templates with IntUnits, those with F with FloatUnits.
int M3createSprite(Machine* m) { return createSprite<IntUnits>(m); }
int M3createSpriteF(Machine* m) { return createSprite<FloatUnits>(m); }
int M3setSprite(Machine* m) { return setSprite<IntUnits>(m); }
int M3setSpriteF(Machine* m) { return setSprite<FloatUnits>(m); }
int M3getSprite(Machine* m) { return getSprite<IntUnits>(m); }
int M3getSpriteF(Machine* m) { return getSprite<FloatUnits>(m); }
int M3setSpriteTexCoord(Machine* m) { return setTexCoords<IntUnits>(m); }
int M3setSpriteTexCoordF(Machine* m) { return setTexCoords<FloatUnits>(m); }
int M3getSpriteTexCoord(Machine* m) { return getTexCoords<IntUnits>(m); }
int M3getSpriteTexCoordF(Machine* m) { return getTexCoords<FloatUnits>(m); }

int M3setSpriteVrtColors(Machine* m) {
    Word args[4];
    SessionArg s;
    SpriteNode* sprite = takeSprite(m, args, 4, &s);
    if (!sprite) return answerNil(m);
    KVector3* const layers[2] = {sprite->colours1, sprite->colours2};
    for (int layer = 0; layer < 2; layer++) {
        const Word list = args[2 + layer];
        // A nil list skips its layer, so a script can recolour one layer alone. Two nil lists
        // change nothing and still answer 0.
        if (list == NIL_VALUE) continue;
        std::int32_t colours[kCorners];
        // A refusal in the second layer answers nil although the first layer may already have its
        // new colours.
        if (!readColours(m, list, colours)) return answerNil(m);
        // Each colour word is split into three channels from 0 to 1: 0xFF8000 is stored as 1,
        // about 0.502, and 0. The getter multiplies by 255 and rounds, which gives 0xFF8000 again.
        for (int k = 0; k < kCorners; k++) {
            float rgb[3];
            rgbToEngine(colours[k], rgb);
            layers[layer][k].SetCoord(rgb[0], rgb[1], rgb[2]);
        }
    }
    return answerInt(m, 0);
}

int M3getSpriteVrtColors(Machine* m) {
    Word args[2];
    // As in getTexCoords, the arguments are taken with takeAllArgs, so the nil answer below is
    // pushed too.
    takeAllArgs(m, args, 2);
    SessionArg s;
    SceneNode* node = nullptr;
    if (!sessionArg(m, args[0], &s) || !(node = treeNodeArg(m, s, args[1])) ||
        node->type != kObjSprite) {
        return pushAnswer(m, NIL_VALUE);
    }
    const auto* sprite = static_cast<SpriteNode*>(node);
    const KVector3* const layers[2] = {sprite->colours1, sprite->colours2};
    // A colour is a plain integer word, so unlike a coordinate pair it needs no block of its own,
    // and this callback always returns 0.
    return pushLayerPair(m, [&](int layer, int k, Word* w) {
        const KVector3& c = layers[layer][k];
        const float rgb[3] = {c.x, c.y, c.z};
        *w = IntValue(rgbToScript(rgb));
        return 0;
    });
}

int M3setSpriteAngle(Machine* m) { return setAngle<IntUnits>(m); }
int M3setSpriteAngleF(Machine* m) { return setAngle<FloatUnits>(m); }
int M3getSpriteAngle(Machine* m) { return getAngle<IntUnits>(m); }
int M3getSpriteAngleF(Machine* m) { return getAngle<FloatUnits>(m); }

namespace {

// The counts include the session: creating takes 5 words and setting 6, because the setter also
// names the sprite. Each count has to match the args array of the function in its row.
const NativeRow kSpriteNativeRows[] = {
    native("M3createSprite", M3createSprite, 5, "fun [S3d I I HMat3d I] H3d"),
    native("M3createSpriteF", M3createSpriteF, 5, "fun [S3d F F HMat3d I] H3d"),
    native("M3setSprite", M3setSprite, 6, "fun [S3d H3d I I HMat3d I] I"),
    native("M3setSpriteF", M3setSpriteF, 6, "fun [S3d H3d F F HMat3d I] I"),
    native("M3getSprite", M3getSprite, 2, "fun [S3d H3d] [I I HMat3d I]"),
    native("M3getSpriteF", M3getSpriteF, 2, "fun [S3d H3d] [F F HMat3d I]"),
    native("M3setSpriteTexCoord", M3setSpriteTexCoord, 4, "fun [S3d H3d [[I I] r1] [[I I] r1]] I"),
    native("M3setSpriteTexCoordF", M3setSpriteTexCoordF, 4,
           "fun [S3d H3d [[F F] r1] [[F F] r1]] I"),
    native("M3getSpriteTexCoord", M3getSpriteTexCoord, 2, "fun [S3d H3d] [[[I I] r1] [[I I] r1]]"),
    native("M3getSpriteTexCoordF", M3getSpriteTexCoordF, 2,
           "fun [S3d H3d] [[[F F] r1] [[F F] r1]]"),
    native("M3setSpriteVrtColors", M3setSpriteVrtColors, 4, "fun [S3d H3d [I r1] [I r1]] I"),
    native("M3getSpriteVrtColors", M3getSpriteVrtColors, 2, "fun [S3d H3d] [[I r1] [I r1]]"),
    native("M3setSpriteAngle", M3setSpriteAngle, 3, "fun [S3d H3d I] I"),
    native("M3setSpriteAngleF", M3setSpriteAngleF, 3, "fun [S3d H3d F] I"),
    native("M3getSpriteAngle", M3getSpriteAngle, 2, "fun [S3d H3d] I"),
    native("M3getSpriteAngleF", M3getSpriteAngleF, 2, "fun [S3d H3d] F"),
};

}  // namespace

NativeRows spriteNativeRows() { return kSpriteNativeRows; }
