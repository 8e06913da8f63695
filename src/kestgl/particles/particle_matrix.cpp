/*
 * Builds the matrix that draws one particle. The constructor does the work shared by all particles
 * of a view: it turns the camera's degrees into radians and multiplies the view by that rotation.
 * Of then reads this product for billboards and the plain view for the rest. The view is held as a
 * copy, so a moved camera needs a new object.
 */
#include "particles/particle_matrix.h"

#include <cmath>

#include "host/units.h"
#include "particles/emitter_node.h"
#include "particles/particle_type.h"

namespace {

// Column j of the result of view's first three columns times the vector.
void setColumn(float* out, int j, const float* m, float x, float y, float z) {
    for (int r = 0; r < 4; r++) out[4 * j + r] = m[r] * x + m[4 + r] * y + m[8 + r] * z;
}

}  // namespace

ParticleMatrices::ParticleMatrices(const KVector3& angles, const KMatrix& view) : view_(view) {
    const KMatrix camera = MakeRotateYXZMatrix(KVector3(angles.x * units::kDegreesToRadians,
                                                        angles.y * units::kDegreesToRadians,
                                                        angles.z * units::kDegreesToRadians));
    // Only its first three columns are read.
    MatrixMultiply(view, camera, viewCamera_);
}

KMatrix ParticleMatrices::Of(int typeFlags, const Particle& p) const {
    // Products written out: only the translation and the rotation-and-scale
    // columns differ from particle to particle.
    KMatrix out;
    float* o = out.m;
    const float* v = view_.m;
    const float s = p.size;
    // Tested before jitter, so a type with both flags is a billboard and its jitter angles go
    // unread.
    if (typeFlags & kPclBillboard) {
        const float* b = viewCamera_.m;
        const float c = std::cos(p.spinAngle) * s;
        const float n = std::sin(p.spinAngle) * s;
        // At a quarter turn and size 2, c is about 0 and n is 2: the first column becomes twice
        // b's second, and the second minus twice b's first.
        for (int r = 0; r < 4; r++) {
            o[r] = c * b[r] + n * b[4 + r];
            o[4 + r] = c * b[4 + r] - n * b[r];
            o[8 + r] = s * b[8 + r];
        }
    } else if (typeFlags & kPclJitter) {
        const KMatrix j =
            MakeRotateYXZMatrix(KVector3(p.jitterAngles[0], p.jitterAngles[1], p.jitterAngles[2]));
        const float* m = j.m;
        for (int c = 0; c < 3; c++)
            setColumn(o, c, v, m[4 * c] * s, m[4 * c + 1] * s, m[4 * c + 2] * s);
    } else {
        setColumn(o, 0, v, s, 0.0f, 0.0f);
        setColumn(o, 1, v, 0.0f, s, 0.0f);
        setColumn(o, 2, v, 0.0f, 0.0f, s);
    }
    const KVector3& q = p.position;
    for (int r = 0; r < 4; r++)
        o[12 + r] = v[r] * q.x + v[4 + r] * q.y + v[8 + r] * q.z + v[12 + r];
    return out;
}
