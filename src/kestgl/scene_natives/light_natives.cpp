/*
 * Creates, reads and changes lights in a session's scene and switches the session's light model. A
 * light is either grey or coloured, marked by greyForm, and each family of natives reaches only
 * its own form through lightsOf. Creation checks the arguments first, then newLight hangs a node
 * below the world root, the values are filled in, and answerNewLight marks the tree changed and
 * makes the handle. The setters write into the existing node through the same helpers.
 */
#include <cstdint>
#include <new>

#include "handles/handle_table.h"
#include "host/float_int.h"
#include "host/native_table.h"
#include "host/units.h"
#include "scene/light_node.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "scene_natives/engine_rows.h"
#include "scene_natives/resource_args.h"

namespace {

// The session keeps the choice as a flag with the opposite sense: model 0 is stored as
// lightModelClassic 1, model 1 as 0.
enum LightModel : std::int32_t { kLightClassic = 0, kLightSaturated = 1 };

// A colour light's intensity: the average channel times 64, truncated.
constexpr float kChannelSumToLevel = 21.333334f;
// The cone angle a colour light gets when the script passes nil for it.
constexpr int kOpenCone = 180;
constexpr float kAttenuationToEngine = 0.01f;
constexpr float kAttenuationToScript = 100.0f;

// M3createLight writes 1 and setColourLight writes 0; M3setLight leaves the mark alone, since it
// can only reach a light that already has it.
bool isGrey(const LightNode* light) { return light->greyForm == 1; }

// Light handles of the session, of one form: the grey lights of
// M3createLight or the colour lights of M3createColorLight.
template <bool Grey>
LightNode* asLight(const SessionArg& s, const HandleArg& a) {
    SceneNode* node = asTreeNode(s, a);
    // The type test must come before the cast below: the handle may name a node that is not a
    // light.
    if (!node || node->type != kObjLight) return nullptr;
    auto* light = static_cast<LightNode*>(node);
    // A light of the other form counts as not found, so M3getLight on a colour light is refused
    // instead of reading its colours as grey levels.
    return isGrey(light) == Grey ? light : nullptr;
}
template <bool Grey>
auto lightsOf(const SessionArg& s) {
    return SessionHandleKind<asLight<Grey>>{s};
}

void setGreyLevel(float colour[4], std::int32_t level) {
    // On the script's scale 64 is full white, so all three channels become 1.0 for 64; alpha is 1
    // whatever the level.
    const float grey = levelToEngine(level);
    colour[0] = colour[1] = colour[2] = grey;
    colour[3] = 1.0f;
}

void setRange(LightNode* light, std::int32_t range) {
    // The two fields must change together: one keeps the script's integer, the other the engine
    // length that M3getLight reads back.
    light->range = range;
    light->scaledRange = lengthToEngine(range);
}

// Channels / 255 with alpha 1; answers the level of the colour.
int setColour(float colour[4], std::int32_t word) {
    rgbToEngine(word, colour);
    colour[3] = 1.0f;
    // White sums to 3.0 and gives 64; pure red sums to 1.0 and gives 21.33, cut to 21. The factor
    // is 64/3 rounded slightly up, and narrowing the product to float brings white to exactly 64,
    // so truncation does not turn it into 63.
    const double sum = static_cast<double>(colour[0]) + colour[1] + colour[2];
    return TruncateToInt(static_cast<float>(sum * static_cast<double>(kChannelSumToLevel)));
}

// The seven values of a colour light, from type to the second attenuation.
struct ColourLightValues {
    // The initial values matter for the last three fields: they are what a nil argument leaves in
    // place.
    std::int32_t type = 0, ambient = 0, diffuse = 0, specular = 0;
    std::int32_t angle = kOpenCone;
    float constantAttenuation = 1.0f;
    float quadraticAttenuation = 0.0f;
};

// The seven arguments from `first` on. False when the type or a colour is
// missing; the angle and attenuations may be.
bool readColourLight(const NativeArgs& a, int first, ColourLightValues* out) {
    // A failure can leave out partly filled. Both callers therefore read into a local and drop it
    // on false, before a light is made or changed.
    if (!a.checkInt(first, &out->type) || !a.checkInt(first + 1, &out->ambient) ||
        !a.checkInt(first + 2, &out->diffuse) || !a.checkInt(first + 3, &out->specular)) {
        return false;
    }
    out->angle = a.intOr(first + 4, out->angle);
    std::int32_t v = 0;
    // Hundredths become a factor, so 50 is stored as 0.5. A nil keeps the default of 1.0 here and
    // 0.0 for the quadratic term below; v is used only after the check that fills it succeeds.
    if (a.checkInt(first + 5, &v)) out->constantAttenuation = scaledInt(v, kAttenuationToEngine);
    if (a.checkInt(first + 6, &v)) out->quadraticAttenuation = scaledInt(v, kAttenuationToEngine);
    return true;
}

void setColourLight(LightNode* light, const ColourLightValues& v) {
    // Written first for new and existing lights alike; without it a fresh light would not be sure
    // to be found by the colour natives.
    light->greyForm = 0;
    light->kind = v.type;
    light->ambientLevel = setColour(light->ambient, v.ambient);
    light->diffuseLevel = setColour(light->diffuse, v.diffuse);
    // The level is dropped here: only the ambient and diffuse colours have one stored beside them.
    setColour(light->specular, v.specular);
    light->coneAngle = v.angle;
    light->constantAttenuation = v.constantAttenuation;
    light->quadraticAttenuation = v.quadraticAttenuation;
}

// Answers the new light's handle; nil and -1 when the machine has no memory
// for it.
int answerNewLight(NativeArgs& a, const SessionArg& s, LightNode* light) {
    // The light already hangs in the tree at this point, so the mark is set before the handle is
    // made and holds even if that fails.
    s.session->treeChanged = 1;
    return answerNewHandle(a, newNodeHandle(a.machine(), light, s.nodes));
}

// A new light, the first node below the world root; null when it cannot be had.
LightNode* newLight(const SessionArg& s) {
    // Uses the non-throwing form, so running out of memory gives null, which the callers answer as
    // nil.
    auto* light = new (std::nothrow) LightNode(s.session);
    // A light that could not be attached is in no tree and has no handle yet, so it must be
    // deleted here.
    if (light && !light->Attach(s.session->worldRoot)) {
        delete light;
        return nullptr;
    }
    return light;
}

// Any integer other than 0 and -1 selects the saturated model: after setting 7, M3getLightModel
// answers 1. A -1 is refused, as it reads as nil.
int M3setLightModel(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    std::int32_t model = 0;
    if (!s || !a.checkIntNotMinusOne(1, &model)) return a.refuse();
    // The frame reads the model every time: nothing is marked.
    s.session->lightModelClassic = model == kLightClassic ? 1 : 0;
    return a.answerInt(0);
}

int M3getLightModel(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    if (!s) return a.refuse();
    return a.answerInt(s.session->lightModelClassic ? kLightClassic : kLightSaturated);
}

int M3createLight(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    std::int32_t type = 0, i1 = 0, i2 = 0, range = 0;
    if (!s || !a.checkInt(1, &type) || !a.checkInt(2, &i1)) return a.refuse();
    // Both values are read whatever the type, because an optional one that is present is stored
    // too: an ambient light given a diffuse intensity keeps it.
    const bool hasI2 = a.checkInt(3, &i2);
    const bool hasRange = a.checkInt(4, &range);
    // What the M3D text keeps of each type: one intensity for ambient light,
    // two for parallel light, two and a range for point and spot lights. A
    // type outside these is stored as given.
    const bool needsI2 = type == kLightPara || type == kLightOmni || type == kLightSpot;
    const bool needsRange = type == kLightOmni || type == kLightSpot;
    // Refusing before newLight keeps the tree unchanged: a point light with a diffuse intensity
    // but a nil range leaves no half-made node behind.
    if ((needsI2 && !hasI2) || (needsRange && !hasRange)) return a.refuse();
    LightNode* light = newLight(s);
    if (!light) return a.answerNil();
    light->greyForm = 1;
    light->kind = type;
    light->ambientLevel = i1;
    setGreyLevel(light->ambient, i1);
    // Without a value the node keeps the diffuse fields its constructor left; the range below
    // works the same way.
    if (hasI2) {
        light->diffuseLevel = i2;
        setGreyLevel(light->diffuse, i2);
    }
    if (hasRange) setRange(light, range);
    return answerNewLight(a, s, light);
}

int M3getLight(NativeArgs& a) {
    // The session lookup feeds the light lookup, and only the final light is tested, so a bad
    // session and a bad light are refused alike.
    const LightNode* light = a.object(1, lightsOf<true>(a.object(0, kSessions)));
    if (!light) return a.refuse();
    // The intensities are read back from the colours.
    const Word fields[6] = {
        tark::IntValue(light->kind),
        scriptIntWord(levelToScript(light->ambient[0])),
        scriptIntWord(levelToScript(light->diffuse[0])),
        scriptIntWord(lengthToScript(light->scaledRange)),
        NIL_VALUE,
        NIL_VALUE,
    };
    return a.answerTuple(fields, 6);
}

int M3setLight(NativeArgs& a) {
    LightNode* light = a.object(1, lightsOf<true>(a.object(0, kSessions)));
    Word fields[4];
    // At least four fields are asked for, so the six-field tuple of M3getLight can be passed back
    // unchanged.
    if (!light || !a.checkTupleAtLeast(2, 4, fields)) return a.refuse();
    // The four fields are read as they are: a nil field reads as -1.
    std::int32_t v[4];
    // All four are taken out before the light is touched.
    for (int i = 0; i < 4; i++) v[i] = rawInt(fields[i]);
    light->kind = v[0];
    light->ambientLevel = v[1];
    setGreyLevel(light->ambient, v[1]);
    light->diffuseLevel = v[2];
    setGreyLevel(light->diffuse, v[2]);
    // Stored for each type, also for an ambient light, unlike creation where a nil range is left
    // out.
    setRange(light, v[3]);
    return a.answerInt(0);
}

int M3createColorLight(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    ColourLightValues v;
    // Reading starts at argument 1, just after the session; M3setColorLight starts at 2 because
    // the light's handle comes between.
    if (!s || !readColourLight(a, 1, &v)) return a.refuse();
    LightNode* light = newLight(s);
    if (!light) return a.answerNil();
    setColourLight(light, v);
    return answerNewLight(a, s, light);
}

int M3getColorLight(NativeArgs& a) {
    const LightNode* light = a.object(1, lightsOf<false>(a.object(0, kSessions)));
    if (!light) return a.refuse();
    // The order matches what readColourLight takes, so the fields can be passed one by one to
    // M3setColorLight.
    const Word fields[7] = {
        tark::IntValue(light->kind),
        tark::IntValue(rgbToScript(light->ambient)),
        tark::IntValue(rgbToScript(light->diffuse)),
        tark::IntValue(rgbToScript(light->specular)),
        tark::IntValue(light->coneAngle),
        scriptIntWord(ScriptRoundHalfUp(scaled(light->constantAttenuation, kAttenuationToScript))),
        scriptIntWord(ScriptRoundHalfUp(scaled(light->quadraticAttenuation, kAttenuationToScript))),
    };
    return a.answerTuple(fields, 7);
}

int M3setColorLight(NativeArgs& a) {
    LightNode* light = a.object(1, lightsOf<false>(a.object(0, kSessions)));
    // Starts from the defaults, not from the light's present values: a nil angle sets the cone
    // back to 180, and nil attenuations go back to 1.0 and 0.0.
    ColourLightValues v;
    if (!light || !readColourLight(a, 2, &v)) return a.refuse();
    setColourLight(light, v);
    return a.answerInt(0);
}

// The number after each function is its argument count with the session included: M3setColorLight
// has 9, being session, light and seven values.
const NativeRow kLightNativeRows[] = {
    constant("LIGHT_AMBIENT", tark::IntValue(kLightAmbient), "I",
             "Light type of M3createLight and M3createColorLight: ambient light only."),
    constant("LIGHT_PARA", tark::IntValue(kLightPara), "I",
             "Light type: parallel light, aimed by turning the light node."),
    constant("LIGHT_OMNI", tark::IntValue(kLightOmni), "I",
             "Light type: point light, shining from the node's place every way."),
    constant("LIGHT_SPOT", tark::IntValue(kLightSpot), "I",
             "Light type: spot light, a cone from the node's place, aimed by turning the node."),
    constant("LIGHT_CLASSIC", tark::IntValue(kLightClassic), "I",
             "Light model of M3setLightModel: the classic blend of the lighting and fog passes."),
    constant("LIGHT_SATURATED", tark::IntValue(kLightSaturated), "I",
             "Light model: the saturated blend, a new session's model."),
    native<M3setLightModel, 2>(
        "M3setLightModel", "fun [S3d I] I",
        "Sets the session's light model: LIGHT_CLASSIC, or LIGHT_SATURATED for any other "
        "integer. Answers 0; nil for nil or -1."),
    native<M3getLightModel, 1>("M3getLightModel", "fun [S3d] I",
                               "Answers the session's light model, LIGHT_CLASSIC or "
                               "LIGHT_SATURATED."),
    native<M3createLight, 7>(
        "M3createLight", "fun [S3d I I I I I I] H3d",
        "Makes a grey light below the session's root and answers its handle. Arguments: the "
        "type (LIGHT_AMBIENT, LIGHT_PARA, LIGHT_OMNI, LIGHT_SPOT), the ambient and the diffuse "
        "intensity on a scale of 64 (64 is full white), the range in hundredths, and two "
        "integers that are not used. A parallel light needs the diffuse intensity, a point "
        "or spot light also the range; without a value its type needs the answer is nil and "
        "no light is made. Place it with the node natives (M3setObjVec, M3link)."),
    native<M3getLight, 2>(
        "M3getLight", "fun [S3d H3d] [I I I I I I]",
        "Answers a grey light as [type, ambient intensity, diffuse intensity, range in "
        "hundredths, nil, nil], the intensities read back from its colours on the scale of "
        "64; nil for a node that is not a grey light."),
    native<M3setLight, 3>(
        "M3setLight", "fun [S3d H3d [I I I I I I]] I",
        "Sets a grey light from a tuple as M3getLight answers it (type, ambient and diffuse "
        "intensity of 64, range in hundredths; the last two fields are not read). Answers 0; "
        "nil for a node that is not a grey light."),
    native<M3createColorLight, 8>(
        "M3createColorLight", "fun [S3d I I I I I I I] H3d",
        "Makes a colour light below the session's root and answers its handle. Arguments: the "
        "type (LIGHT_AMBIENT, LIGHT_PARA, LIGHT_OMNI, LIGHT_SPOT), the ambient, diffuse and "
        "specular colours as 0xRRGGBB, the spot cone's angle in degrees (nil: 180), and the "
        "constant and quadratic attenuation in hundredths (nil: 100 and 0). Nil for a nil "
        "type or colour."),
    native<M3getColorLight, 2>(
        "M3getColorLight", "fun [S3d H3d] [I I I I I I I]",
        "Answers a colour light as [type, ambient, diffuse, specular (0xRRGGBB), cone angle "
        "in degrees, constant and quadratic attenuation in hundredths]; nil for a node that "
        "is not a colour light."),
    native<M3setColorLight, 9>(
        "M3setColorLight", "fun [S3d H3d I I I I I I I] I",
        "Sets a colour light from the seven values M3createColorLight takes. Answers 0; nil "
        "for a node that is not a colour light, or a nil type or colour."),
};

}  // namespace

NativeRows lightNativeRows() { return kLightNativeRows; }
