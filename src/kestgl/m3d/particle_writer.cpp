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

// The number written, with "%f", for a value the reader takes in
// hundredths: the decimal the value stands for (hundredthsOf), which reads
// back as this very float.
double hundredths(float v) { return hundredthsOf(v); }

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

int writeTrack(Session* s, M3dTextSink* sink, const char* format,
               const std::vector<ParticleKey>& keys) {
    if (!lineOfItsOwn(keys)) return 0;
    for (const ParticleKey& k : keys) {
        if (int st =
                M3DwriteText(s, sink, format, hundredths(k.value), static_cast<double>(k.time)))
            return st;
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
    if (int st = M3DwriteText(s, sink, "\tlife %f\n", hundredths(e->duration))) return st;
    static const char* const kVolumes[] = {"\tvolume cone\n", "\tvolume sphere\n",
                                           "\tvolume plan\n", "\tvolume line\n"};
    if (IsEmissionVolume(e->volume)) {
        if (int st = M3DwriteText(s, sink, "%s", kVolumes[e->volume - kVolumeCone])) return st;
    }
    const KVector3& a = e->vectorA;
    const KVector3& b = e->vectorB;
    if (int st = M3DwriteText(s, sink, "\tvectorA %f %f %f\n", hundredths(a.x), hundredths(a.y),
                              hundredths(a.z))) {
        return st;
    }
    if (int st = M3DwriteText(s, sink, "\tvectorB %f %f %f\n", hundredths(b.x), hundredths(b.y),
                              hundredths(b.z))) {
        return st;
    }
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
    if (int st = M3DwriteText(s, sink, "\tlife %f\n", hundredths(t->life))) return st;
    if (int st = M3DwriteText(s, sink, "\trate %f\n", hundredths(t->rate))) return st;
    if (int st = M3DwriteText(s, sink, "\tweight %f\n", hundredths(t->weight))) return st;
    // An empty track starts particles at 0, as a first key of 0 does.
    if (int st = M3DwriteText(s, sink, "\tsize %f\n", hundredths(t->FirstSize()))) return st;
    if (int st = M3DwriteText(s, sink, "\tspin %f\n", hundredths(t->FirstSpin()))) return st;
    if (int st = M3DwriteText(s, sink, "\tpolarity %f\n", hundredths(t->polarity))) return st;
    if (int st = M3DwriteText(s, sink, "\ttopo %s\n",
                              t->shape ? M3DresourceName(s, t->shape, sink).c_str() : "")) {
        return st;
    }
    if (int st = writeTrack(s, sink, "\ttsize %f %f\n", t->sizeKeys)) return st;
    if (int st = writeTrack(s, sink, "\ttspin %f %f\n", t->spinKeys)) return st;
    if (!lineOfItsOwn(t->colourKeys)) {
        // An empty track leaves particles transparent black, as that colour
        // as a single key does.
        const unsigned c = t->colourKeys.empty() ? 0u : packedRGBA(t->colourKeys[0].rgba);
        if (int st = M3DwriteText(s, sink, "\tcolor %x\n", c)) return st;
    } else {
        for (const ParticleColorKey& k : t->colourKeys) {
            if (int st = M3DwriteText(s, sink, "\ttcolor %x %f\n", packedRGBA(k.rgba),
                                      static_cast<double>(k.time))) {
                return st;
            }
        }
    }
    return M3DwriteText(s, sink, "}\n");
}

int M3DsaveEffect(Session* s, M3dTextSink* sink, const ParticleEffect* e) {
    if (int st = M3DwriteText(s, sink, "effect %s {\n", M3DresourceName(s, e, sink).c_str()))
        return st;
    if (int st = M3DwriteText(s, sink, "\ttype %s\n", effectWord(e->effectType))) return st;
    const KVector3* vectors[3] = {&e->vectorA, &e->vectorB, &e->vectorC};
    static const char* const kFormats[3] = {"\tvectorA %f %f %f\n", "\tvectorB %f %f %f\n",
                                            "\tvectorC %f %f %f\n"};
    for (int i = 0; i < 3; i++) {
        const KVector3& v = *vectors[i];
        // z was reversed on reading, after its hundredths were taken.
        if (int st = M3DwriteText(s, sink, kFormats[i], hundredths(v.x), hundredths(v.y),
                                  hundredths(-v.z))) {
            return st;
        }
    }
    return M3DwriteText(s, sink, "}\n");
}
