// The particle system's blocks: "emitter" (a node, with child blocks),
// "particle" (a particle type) and "effect". Most of their lines are fixed
// slots: a slot takes the next non-empty line, uses its values when the
// line carries the slot's keyword and passes it over otherwise.
#include <algorithm>
#include <cfloat>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "host/float_int.h"
#include "host/units.h"
#include "m3d/m3d_blocks.h"
#include "particles/emitter_node.h"
#include "particles/particle_effect.h"
#include "particles/particle_session.h"
#include "particles/particle_type.h"
#include "scene/session.h"
#include "scene/topology.h"

namespace {

struct ParticleWord {
    const char* word;
    int value;
};

const ParticleWord kEmitterMasks[] = {{"infinit", kPclInfinit}, {"additive", kPclAdditive}};
const ParticleWord kVolumes[] = {
    {"cone", kVolumeCone}, {"sphere", kVolumeSphere}, {"plan", kVolumePlan}, {"line", kVolumeLine}};
const ParticleWord kParticleMasks[] = {
    {"billboard", kPclBillboard}, {"rainbow", kPclRainbow}, {"jitter", kPclJitter}};
// Every effect type has a word, the bounce on a plane "plancoll".
const ParticleWord kEffectTypes[] = {{"constant", kEffectConstant}, {"electric", kEffectElectric},
                                     {"magnetic", kEffectMagnetic}, {"helicoid", kEffectHelicoid},
                                     {"chaotic0", kEffectChaotic0}, {"plancoll", kEffectPlanColl},
                                     {"chaotic1", kEffectChaotic1}};

// The value of a word of the table; `otherwise` for any other word.
template <std::size_t N>
int valueOf(const ParticleWord (&table)[N], const char* word, int otherwise) {
    for (const ParticleWord& w : table) {
        if (std::strcmp(w.word, word) == 0) return w.value;
    }
    return otherwise;
}

float hundredths(const M3dLineReader* r, int i) { return M3DtokenHundredths(r->Token(i)); }

// Tokens 2 to 4 in hundredths; effects reverse z like positions.
KVector3 vectorOf(const M3dLineReader* r, bool reverseZ) {
    const float z = hundredths(r, 4);
    return KVector3(hundredths(r, 2), hundredths(r, 3), reverseZ ? -z : z);
}

// A colour word 0xRRGGBBAA.
void colourOf(const char* token, float* rgba) {
    const unsigned c = M3DtokenColour(token);
    rgba[0] = static_cast<float>(c >> 24) * units::kByteToUnit;
    rgba[1] = static_cast<float>((c >> 16) & 255u) * units::kByteToUnit;
    rgba[2] = static_cast<float>((c >> 8) & 255u) * units::kByteToUnit;
    rgba[3] = static_cast<float>(c & 255u) * units::kByteToUnit;
}

// An emitter range token: RANGE_INFINITY, else the number cut to a whole.
int rangeOf(const char* token, int infinite) {
    if (std::strcmp(token, "RANGE_INFINITY") == 0) return infinite;
    return TruncateToInt(M3DtokenReal(token));
}

// The messages the blocks report.
struct Messages {
    const char* longForm;
    const char* shortForm;
};
const Messages kEmitterEnd = {"unexpected end of file - M3DloadEmitter in emitter : %s\n",
                              "unexpected end of file - M3DloadEmitter"};
const Messages kEmitterPosition = {"position expected - M3DloadEmitter in emitter : %s\n",
                                   "position expected - M3DloadEmitter"};
const Messages kEmitterClose = {"} expected - M3DloadEmitter in emitter : %s\n", "} expected "};
const Messages kTopology = {"topology expected - M3DloadParticle in particle : %s\n",
                            "topology expected"};
const Messages kParticleClose = {"unexpected end of file - M3DrecursObj in BaseNode : %s\n",
                                 "unexpected end of file - M3DrecursObj"};
const Messages kEffectEnd = {"unexpected end of file - M3DloadEffect in effect : %s\n",
                             "unexpected end of file - M3DloadEffect"};
const Messages kEffectClose = {"} expected - M3DloadEffect in effect : %s\n", "} expected "};

// Reads the next non-empty line; at the end of input reports it and
// answers false.
bool next(M3dLoad& load, M3dLineReader* r, const Messages& end, const std::string& name) {
    if (r->ReadNonEmpty()) return true;
    load.ReportEnd(*r, end.longForm, name.c_str(), end.shortForm);
    return false;
}

int fail(M3dLoad& load, const Messages& msg, const std::string& name) {
    load.Report(msg.longForm, name.c_str(), msg.shortForm);
    return -1;
}

// Key lines "keyword value time" of one track, from the current line. Only a
// whole key line starts the track anew, so a track never ends up empty.
// False at the end of input.
template <class Key, class Make>
bool readTrack(M3dLineReader* r, const char* keyword, std::vector<Key>& track, Make make) {
    if (r->count != 3 || !r->Is(1, keyword)) return true;
    track.clear();
    while (r->count == 3 && r->Is(1, keyword)) {
        track.push_back(make(*r));
        if (!r->ReadNonEmpty()) return false;
    }
    return true;
}

// A key's time as written; beyond the float range the largest float, which
// is written back as a number the reader takes again (infinity would be
// written "inf", read as 0).
float timeOf(const M3dLineReader& r) {
    return std::clamp(M3DtokenScaled(r.Token(3), 1.0f, 1.0f), -FLT_MAX, FLT_MAX);
}

ParticleKey keyOf(const M3dLineReader& r) { return {timeOf(r), hundredths(&r, 2)}; }

ParticleColorKey colourKeyOf(const M3dLineReader& r) {
    ParticleColorKey k;
    k.time = timeOf(r);
    colourOf(r.Token(2), k.rgba);
    return k;
}

}  // namespace

int M3DloadEmitter(M3dLoad& load, M3dLineReader* r, TreeNode* father, float scale,
                   M3dOpenNode* open) {
    Session* s = load.session;
    const std::string name = r->Token(2);
    if (!next(load, r, kEmitterEnd, name)) return -1;
    if (r->count < 6) return fail(load, kEmitterPosition, name);
    KVector3 position(M3DtokenLength(r->Token(1), scale), M3DtokenLength(r->Token(2), scale),
                      -M3DtokenLength(r->Token(3), scale));
    KVector3 angles(M3DtokenAngle(r->Token(5)), M3DtokenAngle(r->Token(4)),
                    M3DtokenAngle(r->Token(6)));
    // -1 leaves a range as the node is made; the scale token is not read.
    int nearRange = -1, farRange = -1;
    if (r->count >= 9) {
        nearRange = rangeOf(r->Token(8), 0);
        farRange = rangeOf(r->Token(9), -10);
    }

    EmitterParams params;
    params.session = s;
    params.volume = 0;
    if (!next(load, r, kEmitterEnd, name)) return -1;
    while (r->Is(1, "mask")) {
        // A word named twice counts twice.
        params.flags += valueOf(kEmitterMasks, r->Token(2), 0);
        if (r->count == 3) params.flags += valueOf(kEmitterMasks, r->Token(3), 0);
        if (!next(load, r, kEmitterEnd, name)) return -1;
    }
    if (r->Is(1, "life")) params.duration = hundredths(r, 2);
    if (!next(load, r, kEmitterEnd, name)) return -1;
    if (r->Is(1, "volume")) params.volume = valueOf(kVolumes, r->Token(2), 0);
    if (!next(load, r, kEmitterEnd, name)) return -1;
    if (r->Is(1, "vectorA")) params.vectorA = vectorOf(r, false);
    if (!next(load, r, kEmitterEnd, name)) return -1;
    if (r->Is(1, "vectorB")) params.vectorB = vectorOf(r, false);

    auto* e = new (std::nothrow) EmitterNode(params);
    if (!e) return -1;
    if (nearRange != -1) e->nearRangeSquared = static_cast<float>(nearRange);
    if (farRange != -1) e->farRangeSquared = static_cast<float>(farRange);
    e->Attach(father);
    e->SetName(name.c_str());
    e->transform.position = position;
    e->transform.angles = angles;
    e->transform.dirty = 1;

    if (!next(load, r, kEmitterEnd, name)) return -1;
    // A line of the keyword alone names the type or effect whose name is
    // empty, which the writer leaves out.
    while (r->count <= 2 && r->Is(1, "particle")) {
        // A name that matches no type links nothing, without a message.
        e->LinkParticleType(M3DparticleTypeNamed(load, r->Token(2)));
        if (!next(load, r, kEmitterEnd, name)) return -1;
    }
    while (r->count <= 2 && r->Is(1, "effect")) {
        e->LinkEffect(M3DeffectNamed(load, r->Token(2)));
        if (!next(load, r, kEmitterEnd, name)) return -1;
    }
    if (!load.RegisterNode(e)) return -1;
    *open = M3dOpenNode{e, kEmitterClose.longForm, kEmitterClose.shortForm, e};
    return 0;
}

int M3DloadParticle(M3dLoad& load, M3dLineReader* r, TreeNode* father, float) {
    Session* s = load.session;
    const std::string name = r->Token(2);
    // The early ends of input are reported with the emitter's texts.
    if (!next(load, r, kEmitterEnd, name)) return -1;
    int flags = 0;
    while (r->Is(1, "mask")) {
        flags += valueOf(kParticleMasks, r->Token(2), 0);
        if (!next(load, r, kEmitterEnd, name)) return -1;
    }
    float life = 0.0f, rate = 0.0f, weight = 0.0f, size = 100.0f, spin = 100.0f, polarity = 0.0f;
    if (r->Is(1, "life")) life = hundredths(r, 2);
    if (!next(load, r, kEmitterEnd, name)) return -1;
    if (r->Is(1, "rate")) rate = hundredths(r, 2);
    if (!next(load, r, kEmitterEnd, name)) return -1;
    if (r->Is(1, "weight")) weight = hundredths(r, 2);
    if (!next(load, r, kEmitterEnd, name)) return -1;
    if (r->Is(1, "size")) size = hundredths(r, 2);
    if (!next(load, r, kEmitterEnd, name)) return -1;
    if (r->Is(1, "spin")) spin = hundredths(r, 2);
    if (!next(load, r, kEmitterEnd, name)) return -1;
    if (r->Is(1, "polarity")) polarity = hundredths(r, 2);

    if (!next(load, r, kEmitterEnd, name)) return -1;
    Topology* shape =
        r->count == 2 && r->Is(1, "topo") ? M3DtopologyNamed(load, r->Token(2)) : nullptr;
    if (!shape) return fail(load, kTopology, name);
    auto* t =
        new (std::nothrow) ParticleType(shape, flags, life, rate, weight, size, spin, polarity);
    if (!t) return -1;
    if (!AddParticleType(*s, t)) {
        delete t;
        return -1;
    }
    t->SetName(name.c_str());
    if (!load.RegisterNode(t)) return -1;

    if (!next(load, r, kEmitterEnd, name)) return -1;
    // The tracks stay as made unless the block gives them; the end of input
    // inside them is reported by the end check.
    bool ended = !readTrack(r, "tsize", t->sizeKeys, keyOf);
    ended = ended || !readTrack(r, "tspin", t->spinKeys, keyOf);
    if (!ended && r->count >= 2 && r->Is(1, "color")) {
        t->colourKeys.clear();
        ParticleColorKey k;
        colourOf(r->Token(2), k.rgba);
        t->colourKeys.push_back(k);
        ended = !r->ReadNonEmpty();
    } else if (!ended) {
        ended = !readTrack(r, "tcolor", t->colourKeys, colourKeyOf);
    }
    if (!ended && r->count == 1 && r->Is(1, "}")) return 0;
    const std::string fatherName = father ? father->name : "";
    if (ended) {
        load.ReportEnd(*r, kParticleClose.longForm, fatherName.c_str(), kParticleClose.shortForm);
        return -1;
    }
    return fail(load, kParticleClose, fatherName);
}

int M3DloadEffect(M3dLoad& load, M3dLineReader* r, TreeNode*, float) {
    Session* s = load.session;
    const std::string name = r->Token(2);
    if (!next(load, r, kEffectEnd, name)) return -1;
    const int type = r->Is(1, "type") ? valueOf(kEffectTypes, r->Token(2), 0) : 0;
    KVector3 vectors[3];
    const char* const slots[3] = {"vectorA", "vectorB", "vectorC"};
    for (int i = 0; i < 3; i++) {
        if (!next(load, r, kEffectEnd, name)) return -1;
        if (r->Is(1, slots[i])) vectors[i] = vectorOf(r, true);
    }
    auto* e = new (std::nothrow) ParticleEffect(type, vectors[0], vectors[1], vectors[2]);
    if (!e) return -1;
    if (!AddEffect(*s, e)) {
        delete e;
        return -1;
    }
    e->SetName(name.c_str());
    if (!load.RegisterNode(e)) return -1;
    if (!next(load, r, kEffectEnd, name)) return -1;
    if (r->Is(1, "}")) return 0;
    return fail(load, kEffectClose, name);
}
