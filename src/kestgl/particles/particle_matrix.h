// The matrix each particle is drawn with, the same for the base pass, the
// sorted transparent pass and the additive pass:
//   view x translation(position) x R x scale(size)
// where R is, for a billboard, the camera's world rotation turned about Z by
// the particle's spin (the shape's x-y plane faces the viewer); with
// kPclJitter, the rotation of the particle's jitter angles; otherwise none.
#pragma once

#include "math/kmatrix.h"
#include "math/kvector.h"

struct Particle;

class ParticleMatrices {
public:
    // The camera's world angles in degrees and its view matrix.
    ParticleMatrices(const KVector3& cameraAngles, const KMatrix& view);

    // typeFlags: the particle type's PCL_ flags.
    KMatrix Of(int typeFlags, const Particle& p) const;

private:
    KMatrix view_;
    KMatrix viewCamera_;  // view x camera rotation
};
