// Triangles sent to OpenGL from client-side vertex arrays, at most
// kCorners corners a draw: each corner's position and, when the run asks
// for them, its texture coordinate and RGBA colour. One glDrawArrays draws
// what a loop of glBegin/glEnd brackets or one display list call per
// object would, at a fraction of the calls; the state in force at the draw
// (texture, shade model, the current colour for runs without colours) is
// what the triangles are drawn with.
#pragma once

#include <cstddef>
#include <memory>

#include "math/kuv.h"
#include "math/kvector.h"

class TriangleBatch {
public:
    static constexpr int kCorners = 3 * 2048;
    // Indexed runs: a shape's corners shared by its faces are sent once per
    // copy of the shape, its triangles as indices into them.
    static constexpr int kIndices = 2 * kCorners;

    // Starts a run: the arrays a corner fills are switched on.
    void Begin(bool texCoords, bool colours, bool indexed = false);
    // Room for one more triangle; what is held is drawn first when full.
    void NextTriangle() {
        if (count_ + 3 > kCorners) Draw();
    }
    // In an indexed run, room for one more copy of a shape of `corners`
    // corners and `indices` indices (at most kCorners and kIndices); what
    // is held is drawn first when full. Its corners follow, then Index()
    // for each index into them.
    void NextShape(int corners, int indices) {
        if (count_ + corners > kCorners || indexCount_ + indices > kIndices) Draw();
        first_ = count_;
    }
    void Index(int corner) {
        indices_[indexCount_++] = static_cast<unsigned short>(first_ + corner);
    }
    void Corner(float x, float y, float z) {
        float* o = positions_.get() + 3 * count_;
        o[0] = x;
        o[1] = y;
        o[2] = z;
        count_++;
    }
    void Corner(const KVector3& p) { Corner(p.x, p.y, p.z); }
    void Corner(const float p[3], const KUV* uv, const float* rgba) {
        if (uv) {
            float* t = texCoords_.get() + 2 * count_;
            t[0] = uv->u;
            t[1] = uv->v;
        }
        if (rgba) {
            float* c = colours_.get() + 4 * count_;
            for (int k = 0; k < 4; k++) c[k] = rgba[k];
        }
        Corner(p[0], p[1], p[2]);
    }
    // Draws what is held and switches the arrays off.
    void End();
    bool Open() const { return open_; }

    // The storage the arrays take, once made.
    static constexpr std::size_t kBytes =
        sizeof(float) * kCorners * (3 + 2 + 4) + sizeof(unsigned short) * kIndices;

private:
    void Draw();

    std::unique_ptr<float[]> positions_, texCoords_, colours_;
    std::unique_ptr<unsigned short[]> indices_;
    int count_ = 0;
    int indexCount_ = 0;
    int first_ = 0;
    bool indexed_ = false;
    bool open_ = false;
    bool withTexCoords_ = false;
    bool withColours_ = false;
};
