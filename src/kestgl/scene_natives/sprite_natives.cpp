/*
 * Creates sprites and lets scripts read and change their size, material, roll flag, texture
 * corners, corner colours and angle. Most operations are templates over a set of unit conversions,
 * and the named natives pick the integer or the float set. Each native resolves the session, then
 * the sprite or the new values, and refuses the call on a bad argument. Sizes, material and flag
 * are checked together before the sprite is touched, whereas corner data is checked and stored one
 * layer at a time.
 */
#include <cstdint>
#include <new>

#include "handles/handle_table.h"
#include "host/native_table.h"
#include "host/units.h"
#include "scene/material.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "scene/sprite_node.h"
#include "scene_natives/engine_rows.h"
#include "scene_natives/resource_args.h"

using tark::IntValue;

namespace {

constexpr int kCorners = 4;
// Script sizes are whole widths in hundredths; the node keeps half sizes.
constexpr float kSizeToHalf = 0.005f;
// A script width of 250 is stored as the half width 250 x 0.005 = 1.25, and 1.25 x 200 answers 250
// again. The two factors must stay reciprocal.
constexpr float kHalfToSize = 200.0f;

// The integer and the float variants differ only in these conversions.
struct IntUnits {
    // In this set and in FloatUnits, a reader returns false for a word of the wrong type and then
    // leaves its output alone.
    static bool size(Word w, float* half) {
        std::int32_t v = 0;
        if (!checkInt(w, &v)) return false;
        *half = scaledInt(v, kSizeToHalf);
        return true;
    }
    static Word sizeAnswer(float half) {
        // Rounding absorbs the single precision error of the half size, so a whole width comes
        // back as the same whole number.
        return scriptIntWord(ScriptRoundHalfUp(scaled(half, kHalfToSize)));
    }
    static bool texCoord(Word w, float* out) {
        std::int32_t v = 0;
        if (!checkInt(w, &v)) return false;
        *out = texCoordToEngine(v);
        return true;
    }
    static Word texCoordAnswer(float u) { return scriptIntWord(texCoordToScript(u)); }
    static bool angle(Word w, float* out) {
        std::int32_t v = 0;
        if (!checkInt(w, &v)) return false;
        *out = angleToEngine(v);
        return true;
    }
    static Word angleAnswer(float d) { return scriptIntWord(angleToScript(d)); }
};

struct FloatUnits {
    // The member names and signatures match those of IntUnits, since the templates below call them
    // through `Units`. A conversion added to one set is needed in the other as soon as a template
    // uses it.
    static bool size(Word w, float* half) {
        float v = 0.0f;
        if (!checkFloat(w, &v)) return false;
        *half = scaled(v, kSizeToHalf);
        return true;
    }
    static Word sizeAnswer(float half) { return floatAnswer(scaled(half, kHalfToSize)); }
    // Float coordinates need no scaling: 1.0 here means what 255 means in the integer set.
    static bool texCoord(Word w, float* out) { return checkFloat(w, out); }
    static Word texCoordAnswer(float u) { return floatAnswer(u); }
    static bool angle(Word w, float* out) {
        // Unlike texture coordinates, float angles are converted, because the script gives radians
        // and the node keeps the engine's angle.
        float v = 0.0f;
        if (!checkFloat(w, &v)) return false;
        *out = angleFToEngine(v);
        return true;
    }
    static Word angleAnswer(float d) { return floatAnswer(angleFToScript(d)); }
};

// Sprite handles of the session.
SpriteNode* asSprite(const SessionArg& s, const HandleArg& a) {
    // The type tag is tested before the downcast, so a handle of another kind of node gives null,
    // just like a handle that is not a tree node.
    SceneNode* node = asTreeNode(s, a);
    return node && node->type == kObjSprite ? static_cast<SpriteNode*>(node) : nullptr;
}
// Natives that work on an existing sprite pass this kind to NativeArgs::object and need only a
// null test afterwards.
auto spritesOf(const SessionArg& s) { return SessionHandleKind<asSprite>{s}; }

// The first four elements of a script list, whose cells may be longer than
// two fields; false when it ends before the fourth.
bool listHead(Machine* m, Word list, Word (&out)[kCorners]) {
    // Each cell is [element, rest], and `list` moves along the second field. A list of five passes
    // with its fifth element unread; a list of three fails on the fourth round, with `out` partly
    // filled. The elements themselves are not checked here, which is left to the callers.
    for (Word& element : out) {
        Word cell[2];
        if (!checkTupleAtLeast(m, list, 2, cell)) return false;
        element = cell[0];
        list = cell[1];
    }
    return true;
}

// Four [u v] pairs of a list (a longer tuple passes); false for a short list
// or a malformed pair.
template <class Units>
bool readCorners(Machine* m, Word list, KUV (&uv)[kCorners]) {
    Word pairs[kCorners];
    // All four cells are collected before a pair is opened, so a short list fails before a
    // coordinate is converted.
    if (!listHead(m, list, pairs)) return false;
    for (int k = 0; k < kCorners; k++) {
        Word pair[2];
        // The order matters: `pair` holds usable words only once checkTupleAtLeast has succeeded.
        // With IntUnits, [255 0] gives u = 1.0 and v = 0.0. A failure can leave earlier corners
        // written, so callers pass a temporary array.
        if (!checkTupleAtLeast(m, pairs[k], 2, pair) || !Units::texCoord(pair[0], &uv[k].u) ||
            !Units::texCoord(pair[1], &uv[k].v)) {
            return false;
        }
    }
    return true;
}

// Four 0xRRGGBB colours of a list; false for a short list or a value that is
// not an integer.
bool readColours(Machine* m, Word list, std::int32_t (&colours)[kCorners]) {
    Word words[kCorners];
    if (!listHead(m, list, words)) return false;
    for (int k = 0; k < kCorners; k++) {
        // The integer is taken whole. Bits above the low 24 are dropped later, when rgbToEngine
        // masks out the channels.
        if (!checkInt(words[k], &colours[k])) return false;
    }
    return true;
}

// Width, height, material and roll flag as a creator or setter takes them.
struct SpriteValues {
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    // Stays null until a material handle is resolved; readSpriteValues returns true only with a
    // material here.
    Material* material = nullptr;
    std::uint8_t followRoll = 1;
};

// The four arguments from `first` on; false when a size or the material is
// refused.
template <class Units>
bool readSpriteValues(const NativeArgs& a, const SessionArg& s, int first, SpriteValues* out) {
    // `first` is 1 for the creator and 2 for the setter, whose sprite handle takes place 1. After
    // a false return `out` may hold one or both sizes, so it must not be applied.
    if (!Units::size(a.word(first), &out->halfWidth) ||
        !Units::size(a.word(first + 1), &out->halfHeight)) {
        return false;
    }
    out->material = a.object(first + 2, materialsOf(s));
    // The raw word: only the integer 0 clears the flag, nil sets it.
    out->followRoll = a.word(first + 3) == IntValue(0) ? 0 : 1;
    // The flag cannot fail, so with both sizes read the result depends on the material alone.
    return out->material != nullptr;
}

// Has no failure path; it is called after readSpriteValues has accepted the values. The material
// goes through SetMaterial, while the other three are plain field writes.
void setSpriteValues(SpriteNode* sprite, const SpriteValues& v) {
    sprite->halfWidth = v.halfWidth;
    sprite->halfHeight = v.halfHeight;
    sprite->SetMaterial(v.material);
    sprite->followRoll = v.followRoll;
}

template <class Units>
int createSprite(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    SpriteValues v;
    // Everything the script passed is checked before the allocation, so a refused call leaves the
    // scene tree unchanged.
    if (!s || !readSpriteValues<Units>(a, s, 1, &v)) return a.refuse();
    // The nothrow form gives null when memory runs out, which becomes a nil answer instead of an
    // exception passing through the native.
    auto* sprite = new (std::nothrow) SpriteNode(s.session);
    if (!sprite) return a.answerNil();
    // Until Attach succeeds the new sprite belongs to this function, so the failure path must
    // delete it. Past this point it hangs under the world root and is no longer deleted here.
    if (!sprite->Attach(s.session->worldRoot)) {
        delete sprite;
        return a.answerNil();
    }
    setSpriteValues(sprite, v);
    // Marks the session's tree as changed because a node was added. setSprite changes values only
    // and leaves this mark alone.
    s.session->treeChanged = 1;
    // The handle is made last, when the sprite is attached and has its values.
    return answerNewHandle(a, newNodeHandle(a.machine(), sprite, s.nodes));
}

template <class Units>
int setSprite(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    SpriteNode* sprite = a.object(1, spritesOf(s));
    SpriteValues v;
    // The values are gathered in `v` first, so a bad height or material cannot leave the sprite
    // with just a new width.
    if (!sprite || !readSpriteValues<Units>(a, s, 2, &v)) return a.refuse();
    setSpriteValues(sprite, v);
    return a.answerInt(0);
}

template <class Units>
int getSprite(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    const SpriteNode* sprite = a.object(1, spritesOf(s));
    if (!sprite) return a.refuse();
    // The flag is answered the other way round: 1 when the roll is not
    // followed.
    const Word fields[4] = {
        Units::sizeAnswer(sprite->halfWidth),
        Units::sizeAnswer(sprite->halfHeight),
        handleWordOf(a.machine(), s.materials, sprite->material),
        IntValue(sprite->followRoll ? 0 : 1),
    };
    // A sprite set with width 250 and flag 0 reads back with width 250 and flag 1. A script that
    // passes these fields on to M3setSprite has to turn the flag round first.
    return a.answerTuple(fields, 4);
}

template <class Units>
int setTexCoords(NativeArgs& a) {
    SpriteNode* sprite = a.object(1, spritesOf(a.object(0, kSessions)));
    if (!sprite) return a.refuse();
    // Layer by layer: a nil list leaves its layer, and a short list answers
    // nil at once, leaving a layer already set.
    KUV* const layers[2] = {sprite->uv1, sprite->uv2};
    // Layer 0 is argument 2 and layer 1 is argument 3. With both nil, nothing changes and the
    // answer is still 0.
    for (int layer = 0; layer < 2; layer++) {
        if (a.isNil(2 + layer)) continue;
        // Read into a temporary, so a malformed third pair does not leave two corners of the layer
        // changed.
        KUV uv[kCorners];
        if (!readCorners<Units>(a.machine(), a.word(2 + layer), uv)) return a.refuse();
        for (int k = 0; k < kCorners; k++) layers[layer][k] = uv[k];
        // Each layer has its own update method. It takes no arguments and so works from the sprite
        // itself, which is why it runs after the four corners are copied in.
        if (layer == 0)
            sprite->UpdateInside1();
        else
            sprite->UpdateInside2();
    }
    return a.answerInt(0);
}

// Answers the pair of the two layers' lists of four, each element made by
// `element(t, layer, k)` on top of the answer being built.
template <class Element>
int answerLayerPair(NativeArgs& a, Element element) {
    // `element` must leave exactly one word on the answer for each corner, since the folds below
    // count on four words and the nil above them.
    TupleAnswer t(a.machine());
    for (int layer = 0; layer < 2; layer++) {
        for (int k = 0; k < kCorners; k++) element(t, layer, k);
        // A list of four: four folds of [element, rest].
        t.Add(NIL_VALUE);
        // From e0 e1 e2 e3 nil, the first fold makes [e3 nil], the next [e2 [e3 nil]], and after
        // four folds one list starting with e0 remains. Adding the corners in forward order
        // therefore keeps their order in the list.
        for (int k = 0; k < kCorners; k++) t.Close(2);
    }
    // Each layer is now a single word, so this fold makes the pair [first second].
    t.Close(2);
    return a.answer(t);
}

template <class Units>
int getTexCoords(NativeArgs& a) {
    const SpriteNode* sprite = a.object(1, spritesOf(a.object(0, kSessions)));
    if (!sprite) return a.refuse();
    const KUV* const layers[2] = {sprite->uv1, sprite->uv2};
    // u and v are folded into one word for each corner, as answerLayerPair requires.
    return answerLayerPair(a, [&](TupleAnswer& t, int layer, int k) {
        t.Add(Units::texCoordAnswer(layers[layer][k].u));
        t.Add(Units::texCoordAnswer(layers[layer][k].v));
        t.Close(2);
    });
}

template <class Units>
int setAngle(NativeArgs& a) {
    SpriteNode* sprite = a.object(1, spritesOf(a.object(0, kSessions)));
    float angle = 0.0f;
    // The angle is converted into a local, so a word of the wrong type leaves the sprite's turn as
    // it was.
    if (!sprite || !Units::angle(a.word(2), &angle)) return a.refuse();
    sprite->angle = angle;
    return a.answerInt(0);
}

template <class Units>
int getAngle(NativeArgs& a) {
    const SpriteNode* sprite = a.object(1, spritesOf(a.object(0, kSessions)));
    if (!sprite) return a.refuse();
    return a.answer(Units::angleAnswer(sprite->angle));
}

// Ordinary functions that fix the unit set, giving each table row a function of its own. A change
// of behaviour belongs in the template, where it reaches both variants.
int M3createSprite(NativeArgs& a) { return createSprite<IntUnits>(a); }
int M3createSpriteF(NativeArgs& a) { return createSprite<FloatUnits>(a); }
int M3setSprite(NativeArgs& a) { return setSprite<IntUnits>(a); }
int M3setSpriteF(NativeArgs& a) { return setSprite<FloatUnits>(a); }
int M3getSprite(NativeArgs& a) { return getSprite<IntUnits>(a); }
int M3getSpriteF(NativeArgs& a) { return getSprite<FloatUnits>(a); }
int M3setSpriteTexCoord(NativeArgs& a) { return setTexCoords<IntUnits>(a); }
int M3setSpriteTexCoordF(NativeArgs& a) { return setTexCoords<FloatUnits>(a); }
int M3getSpriteTexCoord(NativeArgs& a) { return getTexCoords<IntUnits>(a); }
int M3getSpriteTexCoordF(NativeArgs& a) { return getTexCoords<FloatUnits>(a); }

int M3setSpriteVrtColors(NativeArgs& a) {
    SpriteNode* sprite = a.object(1, spritesOf(a.object(0, kSessions)));
    if (!sprite) return a.refuse();
    // Colours have no separate float natives, because the script passes packed integers.
    KVector3* const layers[2] = {sprite->colours1, sprite->colours2};
    for (int layer = 0; layer < 2; layer++) {
        if (a.isNil(2 + layer)) continue;
        std::int32_t colours[kCorners];
        // As with texture coordinates, a bad second list refuses the call after the first layer
        // has been stored; within one layer, the four words are checked before a corner is
        // written.
        if (!readColours(a.machine(), a.word(2 + layer), colours)) return a.refuse();
        for (int k = 0; k < kCorners; k++) {
            float rgb[3];
            rgbToEngine(colours[k], rgb);
            // Red, green and blue are kept as x, y and z: 0xFF8000 is stored as 1.0, about 0.502
            // and 0. No update call follows, unlike for texture coordinates.
            layers[layer][k].SetCoord(rgb[0], rgb[1], rgb[2]);
        }
    }
    return a.answerInt(0);
}

int M3getSpriteVrtColors(NativeArgs& a) {
    const SpriteNode* sprite = a.object(1, spritesOf(a.object(0, kSessions)));
    if (!sprite) return a.refuse();
    const KVector3* const layers[2] = {sprite->colours1, sprite->colours2};
    return answerLayerPair(a, [&](TupleAnswer& t, int layer, int k) {
        const KVector3& c = layers[layer][k];
        // Puts the channels back in the order rgbToScript expects. A stored 128 / 255 is
        // multiplied by 255 and rounded, so it answers 128 again.
        const float rgb[3] = {c.x, c.y, c.z};
        t.Add(IntValue(rgbToScript(rgb)));
    });
}

int M3setSpriteAngle(NativeArgs& a) { return setAngle<IntUnits>(a); }
int M3setSpriteAngleF(NativeArgs& a) { return setAngle<FloatUnits>(a); }
int M3getSpriteAngle(NativeArgs& a) { return getAngle<IntUnits>(a); }
int M3getSpriteAngleF(NativeArgs& a) { return getAngle<FloatUnits>(a); }

// The count in each entry includes the session argument and must fit the "fun" signature and the
// highest index the native reads, such as 5 for the roll flag of M3setSprite.
const NativeRow kSpriteNativeRows[] = {
    native<M3createSprite, 5>(
        "M3createSprite", "fun [S3d I I HMat3d I] H3d",
        "Makes a sprite, a rectangle always facing the camera, as the newest top-level node and "
        "answers its handle. Arguments: width and height in hundredths, the material, and the roll "
        "flag: 0 keeps the sprite's angle fixed on the screen, any other value (nil too) turns it "
        "with the world when the camera rolls. Place it with the node natives; OpenGL sessions "
        "draw sprites, the software renderer does not."),
    native<M3createSpriteF, 5>(
        "M3createSpriteF", "fun [S3d F F HMat3d I] H3d",
        "M3createSprite with a float width and height in hundredths: makes a sprite with the "
        "material and the roll flag (0 fixed on the screen, other values turn with the camera's "
        "roll) and answers its handle."),
    native<M3setSprite, 6>(
        "M3setSprite", "fun [S3d H3d I I HMat3d I] I",
        "Sets a sprite's width and height in hundredths, its material and its roll flag (0 fixed "
        "on the screen, other values, nil too, turn with the camera's roll). Answers 0."),
    native<M3setSpriteF, 6>("M3setSpriteF", "fun [S3d H3d F F HMat3d I] I",
                            "Sets a sprite's width and height as floats in hundredths, its "
                            "material and its roll flag. Answers 0."),
    native<M3getSprite, 2>("M3getSprite", "fun [S3d H3d] [I I HMat3d I]",
                           "Answers a sprite as [width height material flag], sizes in hundredths, "
                           "the flag the reverse of what M3createSprite takes: 1 when the angle is "
                           "fixed on the screen, 0 when it turns with the camera's roll."),
    native<M3getSpriteF, 2>("M3getSpriteF", "fun [S3d H3d] [F F HMat3d I]",
                            "Answers a sprite as [width height material flag], sizes as floats in "
                            "hundredths, the flag reversed as M3getSprite answers it."),
    native<M3setSpriteTexCoord, 4>(
        "M3setSpriteTexCoord", "fun [S3d H3d [[I I] r1] [[I I] r1]] I",
        "Sets the texture coordinates of a sprite's four corners for the first and the second "
        "layer: each a list of four [u v] pairs, 255 = 1.0 (a new sprite has [0 0] [255 0] [255 "
        "255] [0 255]); a nil list leaves its layer. Answers 0; nil for a list of fewer than four "
        "pairs."),
    native<M3setSpriteTexCoordF, 4>(
        "M3setSpriteTexCoordF", "fun [S3d H3d [[F F] r1] [[F F] r1]] I",
        "Sets the texture coordinates of a sprite's four corners for the two layers from lists of "
        "four float [u v] pairs (1.0 is a texture's width); a nil list leaves its layer. Answers "
        "0; nil for a short list."),
    native<M3getSpriteTexCoord, 2, AnswerForm::Pushed>(
        "M3getSpriteTexCoord", "fun [S3d H3d] [[[I I] r1] [[I I] r1]]",
        "Answers a sprite's corner texture coordinates as [first second], each a list of the four "
        "corners' [u v], 255 = 1.0."),
    native<M3getSpriteTexCoordF, 2, AnswerForm::Pushed>(
        "M3getSpriteTexCoordF", "fun [S3d H3d] [[[F F] r1] [[F F] r1]]",
        "Answers a sprite's corner texture coordinates as [first second], each a list of the four "
        "corners' [u v] as floats."),
    native<M3setSpriteVrtColors, 4>(
        "M3setSpriteVrtColors", "fun [S3d H3d [I r1] [I r1]] I",
        "Sets the colours of a sprite's four corners for the first and the second layer, each a "
        "list of four 0xRRGGBB; a nil list leaves its layer. They show with MAT_COLOR_VERTEX in "
        "the material. Answers 0; nil for a list of fewer than four."),
    native<M3getSpriteVrtColors, 2, AnswerForm::Pushed>(
        "M3getSpriteVrtColors", "fun [S3d H3d] [[I r1] [I r1]]",
        "Answers a sprite's corner colours as [first second], each a list of four 0xRRGGBB (white "
        "for a new sprite)."),
    native<M3setSpriteAngle, 3>("M3setSpriteAngle", "fun [S3d H3d I] I",
                                "Sets a sprite's turn in the view plane. Answers 0."),
    native<M3setSpriteAngleF, 3>("M3setSpriteAngleF", "fun [S3d H3d F] I",
                                 "Sets a sprite's turn in the view plane, in radians. Answers 0."),
    native<M3getSpriteAngle, 2>("M3getSpriteAngle", "fun [S3d H3d] I",
                                "Answers a sprite's turn in the view plane."),
    native<M3getSpriteAngleF, 2>("M3getSpriteAngleF", "fun [S3d H3d] F",
                                 "Answers a sprite's turn in the view plane in radians."),
};

}  // namespace

// The table has static storage, so its rows last for the whole run.
NativeRows spriteNativeRows() { return kSpriteNativeRows; }
