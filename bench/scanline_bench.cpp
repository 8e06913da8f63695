// The whole software frame (M3scanline into a 640 x 480 host bitmap) against
// the scanline rasterizer a user would write for the same triangles: ground
// grids of about 1,000, 10,000 and 100,000 textured, Gouraud-lit triangles
// and the benchmark scene of render_bench (a ground of 4,800 triangles and
// 434 flat-lit crates), each built through the natives
// (tests/support/scanline_scenes_support.h).
//
// The plain rasterizer takes the same meshes as the frame draws them (their
// topologies, materials, the textures' software copies, the world matrices
// of the camera's view, the lights in eye space and the camera's
// projection) and each frame does the whole work: the bitmap and a
// full-frame depth buffer cleared, every vertex into eye space with its
// normal, lit by the lights' levels as the frame lights them (flat faces by
// their face normal, Gouraud faces per vertex) and projected; every face
// culled when it turns away, clipped at the near plane, and filled row by
// row with its depth, perspective-correct texture coordinates and linear
// light level stepped across each span, one divide per pixel, the texel
// shaded by its level. It does not dither and has no fog (none of these
// scenes reaches its fog). The two pictures are compared for coverage
// before anything is timed; the run stops when they differ.
//
//   scanline_bench [--rounds R] [--save DIR] [--triangles N ...] [--no-scene]
//                  [--turning]
//
// R rounds (15 by default), each measuring every side once, in turn;
// --triangles replaces the grid sizes; --save writes both pictures of each
// scene as PNG. The frame keeps its polygons from one frame to the next
// while nothing changes; --turning turns the camera a hundredth of a degree
// back and forth between frames, so that it keeps nothing (and the plain
// rasterizer draws the same two views in turn).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_rounds.h"
#include "handles/session_args.h"
#include "module/module.h"
#include "scene/camera_node.h"
#include "scene/face.h"
#include "scene/light_node.h"
#include "scene/material.h"
#include "scene/mesh_node.h"
#include "scene/session.h"
#include "scene/texture.h"
#include "scene/topology.h"
#include "scene/world_root.h"
#include "support/scanline_scenes_support.h"
#include "tark/machine.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// 0x00BBGGRR, as the render natives take it.
constexpr int kBackground = 0x00402818;
constexpr std::uint8_t kBackgroundBgr[3] = {0x40, 0x28, 0x18};

// ---- the plain rasterizer

class PlainScanline {
public:
    // From the session after one frame of the engine.
    PlainScanline(const Session& s, int width, int height)
        : width_(width),
          height_(height),
          pixels_(static_cast<std::size_t>(width) * height * 3),
          depth_(static_cast<std::size_t>(width) * height) {
        const CameraNode& c = *s.camera;
        halfWidth_ = static_cast<float>(c.viewportWidth / 2);
        halfHeight_ = static_cast<float>(c.viewportHeight / 2);
        near_ = c.nearDistance;
        far_ = c.farDistance;
        focalX_ = static_cast<float>(c.focalX);
        focalY_ = static_cast<float>(c.focalY);
        const WorldRoot& world = *s.worldRoot;
        defaultLight_ = world.defaultLightDir;
        for (const SceneNode* node : world.renderLists.lights) {
            const LightNode* l = static_cast<const LightNode*>(node);
            const float range = static_cast<float>(l->range);
            lights_.push_back({l->kind, static_cast<float>(l->ambientLevel),
                               static_cast<float>(l->diffuseLevel), l->eyeDirection,
                               l->worldPosition, l->greyForm ? range * range : 40000.0f,
                               range * range});
            if (l->kind == kLightOmni || l->kind == kLightSpot) pointLights_ = true;
        }
        for (const SceneNode* node : world.renderLists.meshes) {
            const MeshNode* mesh = static_cast<const MeshNode*>(node);
            if (mesh->visible && mesh->activeTopology)
                meshes_.push_back({mesh->worldMatrix, mesh->activeTopology});
        }
        for (int j = 0; j < 64; j++) {
            for (int i = 0; i < 256; i++) {
                shade_[j][i] =
                    static_cast<std::uint8_t>(i == 0 ? 0 : std::clamp(i + 4 * (j - 31), 0, 255));
            }
        }
        for (const Mesh& m : meshes_) {
            for (int f = 0; f < m.topology->UsableFaceCount(); f++) {
                if (m.topology->faces[f].material) triangles_++;
            }
        }
    }

    int Triangles() const { return triangles_; }
    int Meshes() const { return static_cast<int>(meshes_.size()); }
    // B, G, R rows from the top.
    const std::vector<std::uint8_t>& Pixels() const { return pixels_; }

    void Frame() {
        for (std::size_t p = 0; p < pixels_.size(); p += 3) {
            pixels_[p] = kBackgroundBgr[0];
            pixels_[p + 1] = kBackgroundBgr[1];
            pixels_[p + 2] = kBackgroundBgr[2];
        }
        std::fill(depth_.begin(), depth_.end(), 0.0f);
        for (const Mesh& m : meshes_) DrawMesh(m);
    }

private:
    struct Light {
        int kind;
        float ambient, diffuse;
        KVector3 direction;
        KVector3 position;
        float omniReach;  // the omni light's squared range
        float spotReach;
    };
    struct Mesh {
        KMatrix matrix;
        const Topology* topology;
    };
    // A vertex in eye space, projected when in front of the near plane.
    struct Eye {
        KVector3 p;
        float level;
        float sx, sy, w;  // screen position and 1 / distance
    };
    // A corner of a face to be filled.
    struct Corner {
        float sx, sy, w, uw, vw, level;
    };
    // A clipped corner before projection.
    struct Clip {
        KVector3 p;
        float u, v, level;
    };
    struct Surface {
        const std::uint8_t* texels;  // R, G, B, or null for the flat colour
        int width, height;
        std::uint8_t bgr[3];
    };

    static KVector3 Rotate(const float* m, const KVector3& v) {
        return KVector3(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                        m[2] * v.x + m[6] * v.y + m[10] * v.z);
    }
    static KVector3 Unit(KVector3 v) {
        const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        if (l > 0.0f) {
            v.x /= l;
            v.y /= l;
            v.z /= l;
        }
        return v;
    }

    float Level(const KVector3& p, const KVector3& n) const {
        if (lights_.empty())
            return std::clamp(21.0f + 10.0f * DotVector3(n, defaultLight_), 0.0f, 63.0f);
        float level = 31.0f;
        for (const Light& l : lights_) {
            if (l.kind == kLightAmbient) {
                level += l.ambient;
            } else if (l.kind == kLightPara) {
                level += DotVector3(n, l.direction) * l.diffuse + l.ambient;
            } else if (l.kind == kLightOmni) {
                const KVector3 v = ScaleVector3(100.0f, SubVector3(l.position, p));
                const float g = std::sqrt(DotVector3(v, v));
                const float c = (DotVector3(v, n) / (g + 0.0001f) + 1.0f) * l.omniReach /
                                (2.0f * (g * g + 1.0f));
                level += std::clamp(c, 0.0f, 1.0f) * l.diffuse + l.ambient;
            } else if (l.kind == kLightSpot) {
                const KVector3 v = ScaleVector3(100.0f, SubVector3(l.position, p));
                const float h = std::sqrt(DotVector3(v, v)) + 0.0001f;
                const float c = (DotVector3(v, n) / h + 1.0f) *
                                (DotVector3(v, l.direction) / h + 1.0f) * l.spotReach /
                                (4.0f * (h * h + 1.0f));
                level += std::clamp(c, 0.0f, 1.0f) * l.diffuse + l.ambient;
            }
        }
        return std::clamp(level, 0.0f, 63.0f);
    }

    void Project(const KVector3& p, float& sx, float& sy, float& w) const {
        w = -1.0f / p.z;
        sx = halfWidth_ + focalX_ * p.x * w;
        sy = halfHeight_ - focalY_ * p.y * w;
    }

    static Surface SurfaceOf(const Material& m) {
        Surface s{nullptr,
                  0,
                  0,
                  {static_cast<std::uint8_t>(m.colour & 0xFF),
                   static_cast<std::uint8_t>((m.colour >> 8) & 0xFF),
                   static_cast<std::uint8_t>((m.colour >> 16) & 0xFF)}};
        const Texture* t = m.texture;
        if ((m.flags & kMatTextured) && t && t->loaded && t->softPixels) {
            s.texels = t->softPixels;
            s.width = t->width;
            s.height = t->height;
        }
        return s;
    }

    void DrawMesh(const Mesh& mesh) {
        const Topology& t = *mesh.topology;
        const float* m = mesh.matrix.m;
        const int n = t.UsableVertexCount();
        eye_.resize(static_cast<std::size_t>(n));
        bool smooth = false;
        for (int f = 0; f < t.UsableFaceCount() && !smooth; f++) {
            const Material* mat = t.faces[f].material;
            smooth = mat && (mat->flags & kMatLight) && (mat->flags & kMatGouraud);
        }
        for (int i = 0; i < n; i++) {
            const Vertex& v = t.vertices[i];
            Eye& e = eye_[i];
            e.p =
                KVector3(m[0] * v.position.x + m[4] * v.position.y + m[8] * v.position.z + m[12],
                         m[1] * v.position.x + m[5] * v.position.y + m[9] * v.position.z + m[13],
                         m[2] * v.position.x + m[6] * v.position.y + m[10] * v.position.z + m[14]);
            e.level = smooth ? Level(e.p, Unit(Rotate(m, v.normal))) : 31.0f;
            if (e.p.z < -near_) Project(e.p, e.sx, e.sy, e.w);
        }
        for (int f = 0; f < t.UsableFaceCount(); f++) {
            const Face& face = t.faces[f];
            const Material* mat = face.material;
            if (!mat || !face.CornersWithin(n)) continue;
            const Eye* c[3] = {&eye_[face.indices[0]], &eye_[face.indices[1]],
                               &eye_[face.indices[2]]};
            const KVector3 normal = Rotate(m, face.normal);
            if (DotVector3(normal, c[0]->p) > 0.0f) continue;  // turned away
            if (c[0]->p.z < -far_ && c[1]->p.z < -far_ && c[2]->p.z < -far_) continue;
            float levels[3];
            if (!(mat->flags & kMatLight)) {
                levels[0] = levels[1] = levels[2] = 31.0f;
            } else if (mat->flags & kMatGouraud) {
                for (int k = 0; k < 3; k++) levels[k] = c[k]->level;
            } else {
                const KVector3 unit = Unit(normal);
                levels[0] = Level(c[0]->p, unit);
                for (int k = 1; k < 3; k++)
                    levels[k] = pointLights_ ? Level(c[k]->p, unit) : levels[0];
            }
            const Surface surface = SurfaceOf(*mat);
            const bool front0 = c[0]->p.z < -near_, front1 = c[1]->p.z < -near_,
                       front2 = c[2]->p.z < -near_;
            if (front0 && front1 && front2) {
                Corner k[3];
                for (int i = 0; i < 3; i++) {
                    k[i] = {c[i]->sx,
                            c[i]->sy,
                            c[i]->w,
                            face.uv1[i].u * c[i]->w,
                            face.uv1[i].v * c[i]->w,
                            levels[i]};
                }
                Triangle(k[0], k[1], k[2], surface);
                continue;
            }
            // Clipped at the near plane: at most four corners, filled as a fan.
            Clip in[3], out[4];
            for (int i = 0; i < 3; i++) in[i] = {c[i]->p, face.uv1[i].u, face.uv1[i].v, levels[i]};
            int count = 0;
            for (int i = 0; i < 3; i++) {
                const Clip& a = in[i];
                const Clip& b = in[(i + 1) % 3];
                const bool aFront = a.p.z < -near_, bFront = b.p.z < -near_;
                if (aFront) out[count++] = a;
                if (aFront != bFront) {
                    const float s = (-near_ - a.p.z) / (b.p.z - a.p.z);
                    out[count++] = {
                        KVector3(a.p.x + s * (b.p.x - a.p.x), a.p.y + s * (b.p.y - a.p.y), -near_),
                        a.u + s * (b.u - a.u), a.v + s * (b.v - a.v),
                        a.level + s * (b.level - a.level)};
                }
            }
            if (count < 3) continue;
            Corner k[4];
            for (int i = 0; i < count; i++) {
                Project(out[i].p, k[i].sx, k[i].sy, k[i].w);
                k[i].uw = out[i].u * k[i].w;
                k[i].vw = out[i].v * k[i].w;
                k[i].level = out[i].level;
            }
            for (int i = 1; i + 1 < count; i++) Triangle(k[0], k[i], k[i + 1], surface);
        }
    }

    // Rows whose centres lie in [top, bottom) and, on each, the pixels whose
    // centres lie between the edges.
    void Triangle(Corner a, Corner b, Corner c, const Surface& s) {
        if (b.sy < a.sy) std::swap(a, b);
        if (c.sy < a.sy) std::swap(a, c);
        if (c.sy < b.sy) std::swap(b, c);
        if (!(c.sy > a.sy)) return;
        if (std::max({a.sx, b.sx, c.sx}) < 0.0f || std::min({a.sx, b.sx, c.sx}) > width_) return;
        if (c.sy < 0.0f || a.sy > height_) return;
        const float dx1 = b.sx - a.sx, dy1 = b.sy - a.sy, dx2 = c.sx - a.sx, dy2 = c.sy - a.sy;
        const float det = dx1 * dy2 - dx2 * dy1;
        if (det == 0.0f) return;
        const float inv = 1.0f / det;
        auto gradients = [&](float fa, float fb, float fc, float& ddx, float& ddy) {
            ddx = ((fb - fa) * dy2 - (fc - fa) * dy1) * inv;
            ddy = ((fc - fa) * dx1 - (fb - fa) * dx2) * inv;
        };
        float wx, wy, ux, uy, vx, vy, lx, ly;
        gradients(a.w, b.w, c.w, wx, wy);
        gradients(a.uw, b.uw, c.uw, ux, uy);
        gradients(a.vw, b.vw, c.vw, vx, vy);
        gradients(a.level, b.level, c.level, lx, ly);
        const int top = std::max(0, static_cast<int>(std::ceil(a.sy - 0.5f)));
        const int bottom = std::min(height_, static_cast<int>(std::ceil(c.sy - 0.5f)));
        const float longStep = dx2 / dy2;
        for (int y = top; y < bottom; y++) {
            const float yc = static_cast<float>(y) + 0.5f;
            const float xLong = a.sx + (yc - a.sy) * longStep;
            float xShort;
            if (yc < b.sy) {
                xShort = a.sx + (yc - a.sy) * dx1 / dy1;
            } else {
                xShort =
                    dy2 - dy1 > 0.0f ? b.sx + (yc - b.sy) * (c.sx - b.sx) / (c.sy - b.sy) : c.sx;
            }
            const float xl = std::min(xLong, xShort), xr = std::max(xLong, xShort);
            const int x0 = std::max(0, static_cast<int>(std::ceil(xl - 0.5f)));
            const int x1 = std::min(width_, static_cast<int>(std::ceil(xr - 0.5f)));
            if (x0 >= x1) continue;
            const float ox = static_cast<float>(x0) + 0.5f - a.sx, oy = yc - a.sy;
            float w = a.w + ox * wx + oy * wy;
            float uw = a.uw + ox * ux + oy * uy;
            float vw = a.vw + ox * vx + oy * vy;
            float level = a.level + ox * lx + oy * ly;
            float* z = &depth_[static_cast<std::size_t>(y) * width_];
            std::uint8_t* px = &pixels_[(static_cast<std::size_t>(y) * width_ + x0) * 3];
            for (int x = x0; x < x1; x++, px += 3) {
                if (w > z[x]) {
                    z[x] = w;
                    const int li = std::clamp(static_cast<int>(level + 0.5f), 0, 63);
                    const std::uint8_t* shade = shade_[li];
                    if (s.texels) {
                        const float iw = 1.0f / w;
                        const int tx =
                            static_cast<int>(uw * iw * static_cast<float>(s.width)) & (s.width - 1);
                        const int ty = static_cast<int>(vw * iw * static_cast<float>(s.height)) &
                                       (s.height - 1);
                        const std::uint8_t* t = s.texels + 3 * (ty * s.width + tx);
                        px[0] = shade[t[2]];
                        px[1] = shade[t[1]];
                        px[2] = shade[t[0]];
                    } else {
                        px[0] = shade[s.bgr[0]];
                        px[1] = shade[s.bgr[1]];
                        px[2] = shade[s.bgr[2]];
                    }
                }
                w += wx;
                uw += ux;
                vw += vx;
                level += lx;
            }
        }
    }

    int width_, height_;
    float halfWidth_ = 0, halfHeight_ = 0, near_ = 0, far_ = 0, focalX_ = 0, focalY_ = 0;
    KVector3 defaultLight_;
    std::vector<Light> lights_;
    bool pointLights_ = false;
    std::vector<Mesh> meshes_;
    std::vector<Eye> eye_;
    std::vector<std::uint8_t> pixels_;
    std::vector<float> depth_;
    std::uint8_t shade_[64][256];
    int triangles_ = 0;
};

// ---- comparing the pictures

struct Coverage {
    double frame = 0, plain = 0;  // shares of the picture drawn
    double disagree = 0;          // share drawn by one only
    double colour = 0;            // mean channel difference where both drew
};

bool background(const std::uint8_t* p) {
    return p[0] == kBackgroundBgr[0] && p[1] == kBackgroundBgr[1] && p[2] == kBackgroundBgr[2];
}

Coverage compare(const tark::HostBitmapInfo& frame, const std::vector<std::uint8_t>& plain) {
    long drawnFrame = 0, drawnPlain = 0, one = 0, both = 0;
    double difference = 0;
    for (int y = 0; y < kHeight; y++) {
        for (int x = 0; x < kWidth; x++) {
            const std::uint8_t* f =
                frame.pixels + static_cast<std::size_t>(y) * frame.stride + 3 * x;
            const std::uint8_t* p = &plain[(static_cast<std::size_t>(y) * kWidth + x) * 3];
            const bool a = !background(f), b = !background(p);
            drawnFrame += a;
            drawnPlain += b;
            one += a != b;
            if (a && b) {
                both++;
                for (int c = 0; c < 3; c++) difference += std::abs(f[c] - p[c]);
            }
        }
    }
    const double all = static_cast<double>(kWidth) * kHeight;
    return {drawnFrame / all, drawnPlain / all, one / all, both ? difference / (3.0 * both) : 0.0};
}

bool savePng(tark::Machine& m, const std::uint8_t* bgr, int stride, const std::string& path) {
    tark::Root picture(m, m.newBitmap(kWidth, kHeight));
    tark::HostBitmapInfo info;
    if (!m.bitmapInfo(picture.word(), &info)) return false;
    for (int y = 0; y < kHeight; y++)
        std::memcpy(info.pixels + static_cast<std::size_t>(y) * info.stride,
                    bgr + static_cast<std::size_t>(y) * stride, kWidth * 3);
    std::string error;
    if (!m.savePng(picture.word(), path, &error)) {
        std::fprintf(stderr, "scanline_bench: %s\n", error.c_str());
        return false;
    }
    return true;
}

// ---- one scene

struct Options {
    int rounds = 15;
    std::string save;
    // The camera turns a little every frame, so that no frame finds
    // anything kept from the one before.
    bool turning = false;
};

struct Result {
    std::string label;
    int triangles = 0;
    double frame = 0, plain = 0;
};

// The grid of about `triangles` triangles, or with 0 the benchmark scene.
bool runScene(int triangles, const Options& o, const bench_rounds::Table& table,
              std::vector<Result>* results) {
    tark::Machine m;
    m.setEnvText("FirstPack", KESTGL_SOURCE_DIR "/examples/yard");
    m.setEnvText("3dhardware", "Tark Software 3D Engine");
    m.load(TARKloadKestGL, TARKfreeKestGL);
    tark::CallResult made =
        m.call("M3create", {tark::Val::word(m.defaultChannel()), 0, 0, 0, 0, 0});
    if (!made.ok()) return false;
    const tark::Root session = made.value;
    const tark::Val s = tark::Val::word(session.word());
    scanline_scenes::Scene scene;
    std::string error;
    const bool built = triangles > 0 ? scanline_scenes::BuildGrid(m, s, triangles, &scene, &error)
                                     : scanline_scenes::BuildBenchScene(m, s, &scene, &error);
    if (!built) {
        std::fprintf(stderr, "scanline_bench: the scene was not built: %s\n", error.c_str());
        return false;
    }
    const tark::Root bitmap(m, m.newBitmap(kWidth, kHeight));
    const std::vector<tark::Val> args = {s,
                                         tark::Val::word(bitmap.word()),
                                         tark::Val::word(scene.camera.word()),
                                         tark::Val(),
                                         tark::Val(),
                                         kBackground};
    bool failed = false;
    auto frame = [&] {
        if (!m.call("M3scanline", args).ok()) failed = true;
    };
    // Turning, the frames alternate between the camera's own angles and
    // angles a hundredth of a degree off; the plain rasterizer takes the
    // same two views in turn.
    const tark::Val eye = tark::Val::word(scene.camera.word());
    const tark::CallResult angles = m.call("M3getObjAng", {s, eye});
    const tark::NativeInfo* getAngles = m.findNative("M3getObjAng");
    const std::vector<tark::Val> turned =
        getAngles ? m.decode(angles.word(), tark::Machine::resultType(getAngles->type)).items()
                  : std::vector<tark::Val>();
    auto turn = [&](bool off) {
        if (turned.size() != 3) return;
        const tark::Val a = off ? tark::Val(turned[0].asInt() + 1) : turned[0];
        if (!m.call("M3setObjAng", {s, eye, tark::Val::tuple({a, turned[1], turned[2]})}).ok())
            failed = true;
    };
    if (o.turning) {
        turn(true);
        frame();
        turn(false);
    }
    frame();
    Session* engine =
        reinterpret_cast<Session*>(m.fetch(tark::HandleOf(session.word()), kS3DSession));
    tark::HostBitmapInfo drawn;
    if (failed || !engine || !m.bitmapInfo(bitmap.word(), &drawn)) return false;

    PlainScanline plain(*engine, kWidth, kHeight);
    plain.Frame();
    std::unique_ptr<PlainScanline> plainOff;
    if (o.turning) {
        turn(true);
        frame();
        plainOff = std::make_unique<PlainScanline>(*engine, kWidth, kHeight);
        turn(false);
        frame();
    }
    const Coverage c = compare(drawn, plain.Pixels());
    char label[64];
    if (triangles > 0)
        std::snprintf(label, sizeof label, "ground, %d triangles%s", scene.triangles,
                      o.turning ? ", turning" : "");
    else
        std::snprintf(label, sizeof label, "benchmark scene, %d triangles%s", scene.triangles,
                      o.turning ? ", turning" : "");
    if (!o.save.empty()) {
        const std::string tag =
            triangles > 0 ? "ground-" + std::to_string(scene.triangles) : "scene";
        if (!savePng(m, drawn.pixels, drawn.stride, o.save + "/" + tag + "-frame.png") ||
            !savePng(m, plain.Pixels().data(), kWidth * 3, o.save + "/" + tag + "-plain.png"))
            return false;
    }
    // Coverage first: the same triangles cover the same pixels but for
    // their edges.
    if (c.disagree > 0.01 || std::abs(c.frame - c.plain) > 0.005) {
        std::printf(
            "  %s: COVERAGE DIFFERS: the frame draws %.1f%%, the plain rasterizer %.1f%%, "
            "%.2f%% drawn by one only\n",
            label, 100 * c.frame, 100 * c.plain, 100 * c.disagree);
        return false;
    }

    bool off = false;
    auto engineFrame = [&] {
        if (o.turning) turn(off = !off);
        frame();
    };
    bool plainIsOff = false;
    auto plainFrame = [&] {
        plainIsOff = o.turning && !plainIsOff;
        (plainIsOff ? *plainOff : plain).Frame();
    };
    bench_rounds::Rounds r;
    const long frameCalls = bench_rounds::CallsPerSample(0.05, engineFrame);
    const long plainCalls = bench_rounds::CallsPerSample(0.05, plainFrame);
    const int engineSide = r.AddCalls("M3scanline", frameCalls, engineFrame);
    const int plainSide = r.AddCalls("plain", plainCalls, plainFrame);
    r.Run(o.rounds);
    if (failed) return false;
    char note[160];
    std::snprintf(note, sizeof note,
                  "(%d mesh%s; drawn: %.1f%% and %.1f%%, by one only %.2f%%; colours differ by "
                  "%.1f on average)",
                  plain.Meshes(), plain.Meshes() == 1 ? "" : "es", 100 * c.frame, 100 * c.plain,
                  100 * c.disagree, c.colour);
    table.Row(label, r, engineSide, plainSide, note);
    results->push_back(
        {label, scene.triangles, r.Figure(engineSide).median, r.Figure(plainSide).median});
    m.unload();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    std::vector<int> sizes;
    bool withScene = true;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) {
            o.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--save" && i + 1 < argc) {
            o.save = argv[++i];
        } else if (a == "--triangles" && i + 1 < argc) {
            sizes.push_back(std::max(8, std::atoi(argv[++i])));
        } else if (a == "--no-scene") {
            withScene = false;
        } else if (a == "--turning") {
            o.turning = true;
        } else {
            std::fprintf(stderr,
                         "usage: scanline_bench [--rounds R] [--save DIR] [--triangles N ...] "
                         "[--no-scene] [--turning]\n");
            return 2;
        }
    }
    if (sizes.empty()) sizes = {1000, 10000, 100000};
    if (!o.save.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(o.save, ec);
    }
    std::printf(
        "the software frame (M3scanline) at %d x %d against a plain scanline rasterizer "
        "of the same triangles; goal: within 1.5x at every size\nframe times; ",
        kWidth, kHeight);
    bench_rounds::PrintLegend(o.rounds);
    const bench_rounds::Table table("M3scanline", "plain rasterizer", o.turning ? 44 : 34);
    table.Header();
    std::vector<Result> results;
    for (int n : sizes) {
        if (!runScene(n, o, table, &results)) return 1;
    }
    if (withScene && !runScene(0, o, table, &results)) return 1;
    // How the cost grows with the triangles, grid to grid.
    for (std::size_t i = 1; i < results.size() && i < sizes.size(); i++) {
        const Result& a = results[i - 1];
        const Result& b = results[i];
        std::printf("  %.1fx the triangles: the frame x%.2f, the plain rasterizer x%.2f\n",
                    static_cast<double>(b.triangles) / a.triangles, b.frame / a.frame,
                    b.plain / a.plain);
    }
    return 0;
}
