// The particle system's blocks of the writer: emitters, particle types and
// effects.
#include <string>

#include "host/units.h"
#include "m3d/m3d_writer.h"
#include "particles/emitter_node.h"
#include "particles/particle_effect.h"
#include "particles/particle_type.h"
#include "scene/topology.h"

namespace {

// "\tkeyword %f\n" of a value the reader takes in hundredths.
int writeSlot(M3dTextSink* sink, const char* keyword, float v) {
    return M3dPieces(sink)
        .Bytes("\t", 1)
        .Text(keyword)
        .Bytes(" ", 1)
        .Fixed(v, M3dReading::Hundredths)
        .Bytes("\n", 1)
        .Status();
}

// "\tkeyword %f %f %f\n" of a vector in hundredths.
int writeVector(M3dTextSink* sink, const char* keyword, float x, float y, float z) {
    M3dPieces line(sink);
    line.Bytes("\t", 1).Text(keyword);
    for (const float c : {x, y, z}) line.Bytes(" ", 1).Fixed(c, M3dReading::Hundredths);
    return line.Bytes("\n", 1).Status();
}

// 0xRRGGBBAA, each channel x 255 to the nearest integer.
unsigned packedRGBA(const float* rgba) {
    unsigned c = 0;
    for (int i = 0; i < 4; i++) {
        const unsigned channel = static_cast<unsigned>(M3DroundScaled(rgba[i], 255.0f));
        c |= (i == 0 ? channel : channel & 255u) << (24 - 8 * i);
    }
    return c;
}

// Whether a track is written key by key: a lone key at time 0 is the one
// the reader makes of the first-key line, and one at another time is not.
template <class Key>
bool lineOfItsOwn(const std::vector<Key>& keys) {
    return keys.size() >= 2 || (keys.size() == 1 && keys[0].time != 0.0f);
}

// "\tkeyword %f %f\n" of each key: its value in hundredths, its time.
int writeTrack(M3dTextSink* sink, const char* keyword, const std::vector<ParticleKey>& keys) {
    if (!lineOfItsOwn(keys)) return 0;
    for (const ParticleKey& k : keys) {
        M3dPieces line(sink);
        line.Bytes("\t", 1).Text(keyword).Bytes(" ", 1).Fixed(k.value, M3dReading::Hundredths);
        line.Bytes(" ", 1).Fixed(k.time, M3dReading::Real);
        if (int st = line.Bytes("\n", 1).Status()) return st;
    }
    return 0;
}

// Every type has a word, so the reader's slots never shift: the bounce is
// "plancoll", and a type outside the known ones is written as a word the
// reader takes for none.
const char* effectWord(int type) {
    switch (type) {
        case kEffectConstant: return "constant";
        case kEffectElectric: return "electric";
        case kEffectMagnetic: return "magnetic";
        case kEffectHelicoid: return "helicoid";
        case kEffectChaotic0: return "chaotic0";
        case kEffectPlanColl: return "plancoll";
        case kEffectChaotic1: return "chaotic1";
        default: return "none";
    }
}

}  // namespace

int M3DsaveEmitter(Session* s, M3dTextSink* sink, const EmitterNode* e) {
    if (int st = M3DputOpening(sink, "emitter ", M3DnameAsIs(e->name, sink))) return st;
    if (int st = M3DsaveHeader(s, sink, e)) return st;
    std::string mask = "\tmask 0\n";
    if (e->flags != 0) {
        mask = "\tmask";
        if (e->flags & kPclInfinit) mask += " infinit";
        if (e->flags & kPclAdditive) mask += " additive";
        mask += "\n";
    }
    if (int st = M3DwriteText(s, sink, "%s", mask.c_str())) return st;
    if (int st = writeSlot(sink, "life", e->duration)) return st;
    static const char* const kVolumes[] = {"\tvolume cone\n", "\tvolume sphere\n",
                                           "\tvolume plan\n", "\tvolume line\n"};
    if (IsEmissionVolume(e->volume)) {
        if (int st = M3DwriteText(s, sink, "%s", kVolumes[e->volume - kVolumeCone])) return st;
    }
    const KVector3& a = e->vectorA;
    const KVector3& b = e->vectorB;
    if (int st = writeVector(sink, "vectorA", a.x, a.y, a.z)) return st;
    if (int st = writeVector(sink, "vectorB", b.x, b.y, b.z)) return st;
    for (const ParticleLink& l : e->links) {
        if (!l.type) continue;
        if (int st =
                M3DwriteText(s, sink, "\tparticle %s\n", M3DresourceName(s, l.type, sink).c_str()))
            return st;
    }
    for (const ParticleEffect* effect : e->effects) {
        if (!effect) continue;
        if (int st =
                M3DwriteText(s, sink, "\teffect %s\n", M3DresourceName(s, effect, sink).c_str()))
            return st;
    }
    return 0;
}

int M3DsaveParticle(Session* s, M3dTextSink* sink, const ParticleType* t) {
    if (int st = M3DwriteText(s, sink, "particle %s {\n", M3DresourceName(s, t, sink).c_str()))
        return st;
    static const struct {
        int flag;
        const char* line;
    } kMasks[] = {{kPclBillboard, "\tmask billboard\n"},
                  {kPclRainbow, "\tmask rainbow\n"},
                  {kPclJitter, "\tmask jitter\n"}};
    for (const auto& m : kMasks) {
        if (!(t->flags & m.flag)) continue;
        if (int st = M3DwriteText(s, sink, "%s", m.line)) return st;
    }
    // An empty track starts particles at 0, as a first key of 0 does.
    const struct {
        const char* keyword;
        float value;
    } slots[] = {{"life", t->life},        {"rate", t->rate},        {"weight", t->weight},
                 {"size", t->FirstSize()}, {"spin", t->FirstSpin()}, {"polarity", t->polarity}};
    for (const auto& slot : slots) {
        if (int st = writeSlot(sink, slot.keyword, slot.value)) return st;
    }
    if (int st = M3DwriteText(s, sink, "\ttopo %s\n",
                              t->shape ? M3DresourceName(s, t->shape, sink).c_str() : "")) {
        return st;
    }
    if (int st = writeTrack(sink, "tsize", t->sizeKeys)) return st;
    if (int st = writeTrack(sink, "tspin", t->spinKeys)) return st;
    if (!lineOfItsOwn(t->colourKeys)) {
        // An empty track leaves particles transparent black, as that colour
        // as a single key does.
        const unsigned c = t->colourKeys.empty() ? 0u : packedRGBA(t->colourKeys[0].rgba);
        if (int st = M3DwriteText(s, sink, "\tcolor %x\n", c)) return st;
    } else {
        for (const ParticleColorKey& k : t->colourKeys) {
            M3dPieces line(sink);
            line.Text("\ttcolor ").Hex(packedRGBA(k.rgba)).Bytes(" ", 1);
            line.Fixed(k.time, M3dReading::Real);
            if (int st = line.Bytes("\n", 1).Status()) return st;
        }
    }
    return M3DwriteText(s, sink, "}\n");
}

int M3DsaveEffect(Session* s, M3dTextSink* sink, const ParticleEffect* e) {
    if (int st = M3DwriteText(s, sink, "effect %s {\n", M3DresourceName(s, e, sink).c_str()))
        return st;
    if (int st = M3DwriteText(s, sink, "\ttype %s\n", effectWord(e->effectType))) return st;
    const KVector3* vectors[3] = {&e->vectorA, &e->vectorB, &e->vectorC};
    static const char* const kKeywords[3] = {"vectorA", "vectorB", "vectorC"};
    for (int i = 0; i < 3; i++) {
        const KVector3& v = *vectors[i];
        // z was reversed on reading, after its hundredths were taken.
        if (int st = writeVector(sink, kKeywords[i], v.x, v.y, -v.z)) return st;
    }
    return M3DwriteText(s, sink, "}\n");
}
