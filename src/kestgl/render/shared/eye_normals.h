// A mesh's eye-space face normals one face at a time, for a software frame
// whose refresh left them to be made so (MeshNode::faceNormalsLeft): the
// values TransformNormals gives, bit for bit.
#pragma once

#include <xmmintrin.h>

#include "math/kmatrix.h"
#include "math/kvector.h"
#include "render/shared/refresh.h"
#include "scene/mesh_node.h"

class EyeFaceNormals {
public:
    explicit EyeFaceNormals(const MeshNode& mesh)
        : normalise_(NormalisesNormals(mesh)),
          c0_(column(mesh.worldMatrix, 0)),
          c1_(column(mesh.worldMatrix, 4)),
          c2_(column(mesh.worldMatrix, 8)) {}

    // RotateVector's sums in their order, then KVector3::Normalize's: the
    // squares summed x, y, z, the square root, 1 for a length within 1e-6
    // of 0, each component times the reciprocal. Into *out, fourth word
    // and all (not read).
    void Turn(const KVector3& n, KVector3* out) const {
        const __m128 turned = _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(c0_, _mm_set1_ps(n.x)), _mm_mul_ps(c1_, _mm_set1_ps(n.y))),
            _mm_mul_ps(c2_, _mm_set1_ps(n.z)));
        __m128 v = turned;
        if (normalise_) {
            const __m128 sq = _mm_mul_ps(turned, turned);
            const __m128 sum =
                _mm_add_ss(_mm_add_ss(sq, _mm_shuffle_ps(sq, sq, 1)), _mm_shuffle_ps(sq, sq, 2));
            float length = _mm_cvtss_f32(_mm_sqrt_ss(sum));
            if (length > -1e-6 && length < 1e-6) length = 1.0f;
            v = _mm_mul_ps(turned, _mm_set1_ps(1.0f / length));
        }
        _mm_store_ps(&out->x, v);
    }
    KVector3 operator()(const KVector3& n) const {
        KVector3 v;
        Turn(n, &v);
        return v;
    }

private:
    static __m128 column(const KMatrix& m, int first) {
        return _mm_setr_ps(m.m[first], m.m[first + 1], m.m[first + 2], 0.0f);
    }
    bool normalise_;
    __m128 c0_, c1_, c2_;
};
