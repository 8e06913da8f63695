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

float hundredths(M3dLoad& load, const M3dLineReader* r, int i) {
    return load.Read(r->Token(i), M3dReading::Hundredths);
}

// Tokens 2 to 4 in hundredths; effects reverse z like positions.
KVector3 vectorOf(M3dLoad& load, const M3dLineReader* r, bool reverseZ) {
    const float z = hundredths(load, r, 4);
    return KVector3(hundredths(load, r, 2), hundredths(load, r, 3), reverseZ ? -z : z);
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
    return TruncateToInt(M3DtokenDouble(token));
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

// How a track's key lines ended: at a line that is none, at the end of
// input, or at a number no float holds.
enum class TrackEnd { Line, Input, Number };

// Key lines "keyword value time" of one track, from the current line. Only a
// whole key line starts the track anew, so a track never ends up empty.
template <class Key, class Make>
TrackEnd readTrack(M3dLoad& load, M3dLineReader* r, const char* keyword, std::vector<Key>& track,
                   Make make) {
    if (r->count != 3 || !r->Is(1, keyword)) return TrackEnd::Line;
    bool first = true;
    while (r->count == 3 && r->Is(1, keyword)) {
        const Key k = make(load, *r);
        // The keys before a refused line stay, and a track refused at its
        // first line stays as it was made.
        if (load.NumberRefused()) return TrackEnd::Number;
        if (first) track.clear();
        first = false;
        track.push_back(k);
        if (!r->ReadNonEmpty()) return TrackEnd::Input;
    }
    return TrackEnd::Line;
}

// A key's time, a percentage of the particle's life, as written.
float timeOf(M3dLoad& load, const M3dLineReader& r) {
    return load.Read(r.Token(3), M3dReading::Real);
}

ParticleKey keyOf(M3dLoad& load, const M3dLineReader& r) {
    return {timeOf(load, r), hundredths(load, &r, 2)};
}

ParticleColorKey colourKeyOf(M3dLoad& load, const M3dLineReader& r) {
    ParticleColorKey k;
    k.time = timeOf(load, r);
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
    KVector3 position(load.Length(r->Token(1), scale), load.Length(r->Token(2), scale),
                      -load.Length(r->Token(3), scale));
    KVector3 angles(load.Read(r->Token(5), M3dReading::Angle),
                    load.Read(r->Token(4), M3dReading::Angle),
                    load.Read(r->Token(6), M3dReading::Angle));
    if (load.NumberRefused()) return -1;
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
    if (r->Is(1, "life")) params.duration = hundredths(load, r, 2);
    if (load.NumberRefused() || !next(load, r, kEmitterEnd, name)) return -1;
    if (r->Is(1, "volume")) params.volume = valueOf(kVolumes, r->Token(2), 0);
    if (!next(load, r, kEmitterEnd, name)) return -1;
    if (r->Is(1, "vectorA")) params.vectorA = vectorOf(load, r, false);
    if (load.NumberRefused() || !next(load, r, kEmitterEnd, name)) return -1;
    if (r->Is(1, "vectorB")) params.vectorB = vectorOf(load, r, false);
    if (load.NumberRefused()) return -1;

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
    // The slots in their order, each a line; nothing is made before them.
    const struct {
        const char* keyword;
        float* value;
    } slots[] = {{"life", &life}, {"rate", &rate}, {"weight", &weight},
                 {"size", &size}, {"spin", &spin}, {"polarity", &polarity}};
    for (const auto& slot : slots) {
        if (slot.value != &life && !next(load, r, kEmitterEnd, name)) return -1;
        if (r->Is(1, slot.keyword)) *slot.value = hundredths(load, r, 2);
        if (load.NumberRefused()) return -1;
    }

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
    TrackEnd end = readTrack(load, r, "tsize", t->sizeKeys, keyOf);
    if (end == TrackEnd::Line) end = readTrack(load, r, "tspin", t->spinKeys, keyOf);
    if (end == TrackEnd::Line && r->count >= 2 && r->Is(1, "color")) {
        t->colourKeys.clear();
        ParticleColorKey k;
        colourOf(r->Token(2), k.rgba);
        t->colourKeys.push_back(k);
        if (!r->ReadNonEmpty()) end = TrackEnd::Input;
    } else if (end == TrackEnd::Line) {
        end = readTrack(load, r, "tcolor", t->colourKeys, colourKeyOf);
    }
    if (end == TrackEnd::Number) return -1;
    const bool ended = end == TrackEnd::Input;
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
        if (r->Is(1, slots[i])) vectors[i] = vectorOf(load, r, true);
        if (load.NumberRefused()) return -1;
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
