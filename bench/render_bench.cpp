// Frame times of one generated scene of about 10,000 textured, lit
// triangles at 640 x 480, on Mesa's llvmpipe with all its threads and with
// one, against a plain OpenGL 1.1 program drawing the same triangles the
// way the engine's frame does: in a context of its own, each mesh with its
// own matrix, one display list per topology and pass, a base pass
// (textured, unlit, depth written) and a lighting pass (lit, untextured,
// blended over it where the depth is equal), with the same lights,
// material colours, textures and states. Its picture is checked against the
// engine's once. In the same rounds, for comparison: a plain single pass
// (the same eye-space triangles in one display list, lit and textured) and
// the software renderer (M3scanline into a host bitmap).
//
//   render_bench [--seconds S] [--rounds R] [--save DIR] [--softpipe] | --scene FILE
//
// --rounds: rounds per driver (5 by default); --seconds: more rounds until
// that long has passed (6 by default); --save writes each renderer's last
// frame there as PNG; --softpipe adds a run on Mesa's softpipe; --scene
// FILE writes the scene's M3D text and does nothing else.
//
// In each round every renderer draws one frame that is not timed (the
// switch of contexts falls on it), then a few timed ones.
//
// Mesa picks its driver when the first context is made, which loading the
// module does, so each driver's measurement runs in a child process of this
// program (render_bench --part DRIVER ...) with its environment set.
#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/osmesa.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_rounds.h"
#include "handles/session_args.h"
#include "module/module.h"
#include "render/gl/texture_objects.h"
#include "scene/camera_node.h"
#include "scene/material.h"
#include "scene/mesh_node.h"
#include "scene/session.h"
#include "scene/texture.h"
#include "scene/topology.h"
#include "scene/world_root.h"
#include "support/render_bench_scene_support.h"
#include "tark/machine.h"
#include "wgl/wgl.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// 0x00BBGGRR, as the render natives take it.
constexpr int kBackground = 0x00402818;
constexpr float kBackgroundRgb[3] = {0x18 / 255.0f, 0x28 / 255.0f, 0x40 / 255.0f};
// Timed frames per renderer and round, after one that is not timed.
constexpr int kFramesPerRound = 3;

tark::Word callWord(tark::Machine& m, const char* name, const std::vector<tark::Val>& args,
                    tark::Root* keep = nullptr) {
    tark::CallResult r = m.call(name, args);
    if (!r.ok()) {
        std::fprintf(stderr, "render_bench: %s failed: %s (status %d)\n", name, r.error.c_str(),
                     r.status);
        std::exit(1);
    }
    if (keep) *keep = r.value;
    return r.word();
}

// Pixels of RGB rows that differ from the background, in hundredths.
int coveragePercent(const std::vector<std::uint8_t>& rgb) {
    const int r = kBackground & 0xFF, g = (kBackground >> 8) & 0xFF, b = (kBackground >> 16) & 0xFF;
    long differing = 0;
    for (std::size_t p = 0; p + 2 < rgb.size(); p += 3) {
        if (std::abs(rgb[p] - r) + std::abs(rgb[p + 1] - g) + std::abs(rgb[p + 2] - b) > 6)
            differing++;
    }
    return static_cast<int>(differing * 100 / (static_cast<long>(kWidth) * kHeight));
}

// The current context's colour buffer as RGB rows from the top.
std::vector<std::uint8_t> readColour() {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4), rgb;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    rgb.reserve(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (int y = kHeight - 1; y >= 0; y--) {
        const std::uint8_t* row = &rgba[static_cast<std::size_t>(y) * kWidth * 4];
        for (int x = 0; x < kWidth; x++) rgb.insert(rgb.end(), row + 4 * x, row + 4 * x + 3);
    }
    return rgb;
}

bool savePng(tark::Machine& m, const std::vector<std::uint8_t>& rgb, const std::string& path) {
    tark::Root picture(m, m.newBitmap(kWidth, kHeight));
    tark::HostBitmapInfo info;
    if (!m.bitmapInfo(picture.word(), &info)) return false;
    for (int y = 0; y < kHeight; y++) {
        std::uint8_t* to = info.pixels + static_cast<std::size_t>(y) * info.stride;
        const std::uint8_t* from = &rgb[static_cast<std::size_t>(y) * kWidth * 3];
        for (int x = 0; x < kWidth; x++) {
            to[3 * x] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x];
        }
    }
    std::string error;
    if (!m.savePng(picture.word(), path, &error)) {
        std::fprintf(stderr, "render_bench: %s\n", error.c_str());
        return false;
    }
    return true;
}

// The lights of the current context, as the engine's frame left them (eye
// space: they were set with the identity model-view matrix).
struct Lights {
    struct One {
        bool on = false;
        float ambient[4], diffuse[4], specular[4], position[4], direction[3];
        float exponent, cutoff, attenuation[3];
    } light[8];
    float model[4];
    float material[4][4] = {};  // ambient, diffuse, specular, emission

    void Read() {
        for (int i = 0; i < 8; i++) {
            One& l = light[i];
            const GLenum n = static_cast<GLenum>(GL_LIGHT0 + i);
            l.on = glIsEnabled(n);
            glGetLightfv(n, GL_AMBIENT, l.ambient);
            glGetLightfv(n, GL_DIFFUSE, l.diffuse);
            glGetLightfv(n, GL_SPECULAR, l.specular);
            glGetLightfv(n, GL_POSITION, l.position);
            glGetLightfv(n, GL_SPOT_DIRECTION, l.direction);
            glGetLightfv(n, GL_SPOT_EXPONENT, &l.exponent);
            glGetLightfv(n, GL_SPOT_CUTOFF, &l.cutoff);
            glGetLightfv(n, GL_CONSTANT_ATTENUATION, &l.attenuation[0]);
            glGetLightfv(n, GL_LINEAR_ATTENUATION, &l.attenuation[1]);
            glGetLightfv(n, GL_QUADRATIC_ATTENUATION, &l.attenuation[2]);
        }
        glGetFloatv(GL_LIGHT_MODEL_AMBIENT, model);
    }
    // With the model-view matrix at the identity.
    void Set() const {
        for (int i = 0; i < 8; i++) {
            const One& l = light[i];
            const GLenum n = static_cast<GLenum>(GL_LIGHT0 + i);
            if (!l.on) {
                glDisable(n);
                continue;
            }
            glEnable(n);
            glLightfv(n, GL_AMBIENT, l.ambient);
            glLightfv(n, GL_DIFFUSE, l.diffuse);
            glLightfv(n, GL_SPECULAR, l.specular);
            glLightfv(n, GL_POSITION, l.position);
            glLightfv(n, GL_SPOT_DIRECTION, l.direction);
            glLightf(n, GL_SPOT_EXPONENT, l.exponent);
            glLightf(n, GL_SPOT_CUTOFF, l.cutoff);
            glLightf(n, GL_CONSTANT_ATTENUATION, l.attenuation[0]);
            glLightf(n, GL_LINEAR_ATTENUATION, l.attenuation[1]);
            glLightf(n, GL_QUADRATIC_ATTENUATION, l.attenuation[2]);
        }
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, model);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material[0]);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material[1]);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, material[2]);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, material[3]);
    }
};

KVector3 transformed(const KMatrix& m, const KVector3& p, float w) {
    const float* a = m.m;
    return KVector3(a[0] * p.x + a[4] * p.y + a[8] * p.z + a[12] * w,
                    a[1] * p.x + a[5] * p.y + a[9] * p.z + a[13] * w,
                    a[2] * p.x + a[6] * p.y + a[10] * p.z + a[14] * w);
}

// The plain single pass: what a hand-written OpenGL 1.1 renderer of this
// scene would do in one pass, in a context of its own.
class OnePass {
public:
    ~OnePass() {
        if (context_) {
            Use();
            if (list_) glDeleteLists(list_, 1);
            if (texture_) glDeleteTextures(1, &texture_);
            OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
            OSMesaDestroyContext(context_);
        }
    }

    // From the session after one engine frame, with the engine's context
    // current: the visible meshes' triangles in eye space, the lights, the
    // projection and the texture of the first textured face.
    bool Build(Session& s) {
        WorldRoot* world = s.worldRoot;
        if (!world || !s.camera) return false;
        std::memcpy(projection_, s.camera->projection.m, sizeof projection_);
        lights_.Read();
        Texture* texture = nullptr;
        const Material* lit = nullptr;
        for (SceneNode* node : world->renderLists.meshes) {
            MeshNode* mesh = static_cast<MeshNode*>(node);
            const Topology* t = mesh->activeTopology;
            if (!mesh->visible || !t) continue;
            const int n = t->UsableVertexCount();
            for (int f = 0; f < t->UsableFaceCount(); f++) {
                const Face& face = t->faces[f];
                if (!face.material || !face.CornersWithin(n)) continue;
                if (!lit) lit = face.material;
                if (!texture && face.material->texture) texture = face.material->texture;
                const bool smooth = (face.material->flags & kMatGouraud) != 0;
                for (int k = 0; k < 3; k++) {
                    const Vertex& v = t->vertices[face.indices[k]];
                    Corner c;
                    c.position = transformed(mesh->worldMatrix, v.position, 1.0f);
                    c.normal =
                        transformed(mesh->worldMatrix, smooth ? v.normal : face.normal, 0.0f);
                    c.u = face.uv1[k].u;
                    c.v = face.uv1[k].v;
                    corners_.push_back(c);
                }
            }
        }
        if (!texture || !lit) return false;
        std::memcpy(lights_.material[0], lit->ambient, sizeof lights_.material[0]);
        std::memcpy(lights_.material[1], lit->diffuse, sizeof lights_.material[1]);
        std::memcpy(lights_.material[2], lit->specular, sizeof lights_.material[2]);
        std::memcpy(lights_.material[3], lit->emission, sizeof lights_.material[3]);
        RgbaPixels image = ReadBackTextureGL(*texture, &textureWidth_, &textureHeight_);
        if (!image) return false;
        image_.assign(image, image + static_cast<std::size_t>(textureWidth_) * textureHeight_ * 4);
        std::free(image);

        // The engine's context lets go, so that its next frame makes it
        // current again.
        wgl::makeCurrent(0, 0);
        pixels_.assign(static_cast<std::size_t>(kWidth) * kHeight * 4, 0);
        context_ = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
        if (!context_ || !Use()) return false;
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection_);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        lights_.Set();
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        gluBuild2DMipmaps(GL_TEXTURE_2D, 4, textureWidth_, textureHeight_, GL_RGBA,
                          GL_UNSIGNED_BYTE, image_.data());
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glEnable(GL_LIGHTING);
        glEnable(GL_NORMALIZE);
        glEnable(GL_TEXTURE_2D);
        glShadeModel(GL_SMOOTH);
        glClearColor(kBackgroundRgb[0], kBackgroundRgb[1], kBackgroundRgb[2], 1.0f);
        list_ = glGenLists(1);
        glNewList(list_, GL_COMPILE);
        glBegin(GL_TRIANGLES);
        for (const Corner& c : corners_) {
            glNormal3fv(&c.normal.x);
            glTexCoord2f(c.u, c.v);
            glVertex3fv(&c.position.x);
        }
        glEnd();
        glEndList();
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        return true;
    }

    int Triangles() const { return static_cast<int>(corners_.size() / 3); }

    bool Use() {
        return OSMesaMakeCurrent(context_, pixels_.data(), GL_UNSIGNED_BYTE, kWidth, kHeight);
    }
    void Frame() const {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glCallList(list_);
        glFinish();
    }

private:
    struct Corner {
        KVector3 position, normal;
        float u, v;
    };
    std::vector<Corner> corners_;
    Lights lights_;
    float projection_[16];
    std::vector<std::uint8_t> image_;
    int textureWidth_ = 0, textureHeight_ = 0;
    OSMesaContext context_ = nullptr;
    std::vector<std::uint8_t> pixels_;
    GLuint list_ = 0, texture_ = 0;
};

// The plain two-pass program: the engine frame's two passes over the same
// meshes, written plainly in OpenGL 1.1 in a context of its own. Each
// topology gets one list per texture for the base pass and one per material
// for the lighting pass, holding only its triangles; per frame each pass
// sets its state once, and each mesh loads its matrix and calls its
// topology's lists, binding a texture or sending material colours only when
// they change.
class TwoPass {
public:
    ~TwoPass() {
        if (context_) {
            Use();
            for (const Shape& shape : shapes_) {
                for (const Part& part : shape.base) glDeleteLists(part.list, 1);
                for (const Part& part : shape.lit) glDeleteLists(part.list, 1);
            }
            for (const Image& image : images_) glDeleteTextures(1, &image.name);
            OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
            OSMesaDestroyContext(context_);
        }
    }

    // From the session after one engine frame, with the engine's context
    // current: the visible meshes and their matrices, the topologies, the
    // lights, the projection, and every mipmap level of the textures with
    // their filters.
    bool Build(Session& s) {
        WorldRoot* world = s.worldRoot;
        if (!world || !s.camera) return false;
        std::memcpy(projection_, s.camera->projection.m, sizeof projection_);
        saturated_ = !s.lightModelClassic;
        lights_.Read();
        std::vector<const Topology*> topologies;
        std::vector<const Texture*> textures;
        std::vector<const Material*> materials;
        for (SceneNode* node : world->renderLists.meshes) {
            MeshNode* mesh = static_cast<MeshNode*>(node);
            const Topology* t = mesh->activeTopology;
            if (!mesh->visible || !t) continue;
            const std::size_t k =
                std::find(topologies.begin(), topologies.end(), t) - topologies.begin();
            if (k == topologies.size()) topologies.push_back(t);
            Drawn d;
            std::memcpy(d.matrix, mesh->worldMatrix.m, sizeof d.matrix);
            d.shape = static_cast<int>(k);
            drawn_.push_back(d);
            for (int f = 0; f < t->UsableFaceCount(); f++) {
                const Material* m = t->faces[f].material;
                if (!m) continue;
                if (std::find(materials.begin(), materials.end(), m) == materials.end())
                    materials.push_back(m);
                if ((m->flags & kMatTextured) && m->texture && m->texture->uploaded &&
                    std::find(textures.begin(), textures.end(), m->texture) == textures.end())
                    textures.push_back(m->texture);
            }
        }
        for (const Texture* t : textures) {
            Image image;
            if (!ReadImage(*t, &image)) return false;
            images_.push_back(std::move(image));
        }

        // The engine's context lets go, so that its next frame makes it
        // current again.
        wgl::makeCurrent(0, 0);
        pixels_.assign(static_cast<std::size_t>(kWidth) * kHeight * 4, 0);
        context_ = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
        if (!context_ || !Use()) return false;
        for (Image& image : images_) Upload(image);
        for (const Topology* t : topologies) shapes_.push_back(Compile(*t, textures, materials));
        for (const Material* m : materials) {
            Colours c;
            std::memcpy(c.rgba[0], m->ambient, sizeof c.rgba[0]);
            std::memcpy(c.rgba[1], m->diffuse, sizeof c.rgba[1]);
            std::memcpy(c.rgba[2], m->specular, sizeof c.rgba[2]);
            std::memcpy(c.rgba[3], m->emission, sizeof c.rgba[3]);
            colours_.push_back(c);
        }

        // What stays for every frame, as the engine's frame sets it.
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection_);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        lights_.Set();
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glEnable(GL_NORMALIZE);
        glDisable(GL_DITHER);
        glDepthRange(0.0, 0.5);
        glClearDepth(0.5);
        glClearColor(kBackgroundRgb[0], kBackgroundRgb[1], kBackgroundRgb[2], 1.0f);
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glColor3f(1.0f, 1.0f, 1.0f);
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        return true;
    }

    int Meshes() const { return static_cast<int>(drawn_.size()); }

    bool Use() {
        return OSMesaMakeCurrent(context_, pixels_.data(), GL_UNSIGNED_BYTE, kWidth, kHeight);
    }

    void Frame() const {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Base pass: textured, unlit, each face in white, depth written.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glDisable(GL_LIGHTING);
        glDisable(GL_BLEND);
        glEnable(GL_TEXTURE_2D);
        glShadeModel(GL_FLAT);
        int bound = -1, wrapped = -1;
        for (const Drawn& d : drawn_) {
            glLoadMatrixf(d.matrix);
            for (const Part& part : shapes_[d.shape].base) {
                if (part.state / 4 != bound) {
                    bound = part.state / 4;
                    glBindTexture(GL_TEXTURE_2D, images_[bound].name);
                    wrapped = -1;
                }
                if (part.state % 4 != wrapped) {
                    wrapped = part.state % 4;
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S,
                                    wrapped & 2 ? GL_REPEAT : GL_CLAMP_TO_EDGE);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T,
                                    wrapped & 1 ? GL_REPEAT : GL_CLAMP_TO_EDGE);
                }
                glCallList(part.list);
            }
        }
        // Lighting pass: lit, untextured, multiplying what the base pass left
        // (twice under the saturated light model) where the depth is equal.
        glEnable(GL_LIGHTING);
        glEnable(GL_BLEND);
        glBlendFunc(GL_DST_COLOR, saturated_ ? GL_SRC_COLOR : GL_ZERO);
        glDisable(GL_TEXTURE_2D);
        glDepthFunc(GL_EQUAL);
        glDepthMask(GL_FALSE);
        glShadeModel(GL_SMOOTH);
        int sent = -1;
        for (const Drawn& d : drawn_) {
            glLoadMatrixf(d.matrix);
            for (const Part& part : shapes_[d.shape].lit) {
                if (part.state != sent) {
                    const Colours& c = colours_[part.state];
                    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, c.rgba[0]);
                    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, c.rgba[1]);
                    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, c.rgba[2]);
                    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, c.rgba[3]);
                    sent = part.state;
                }
                glCallList(part.list);
            }
        }
        glFinish();
    }

private:
    struct Image {
        GLuint name = 0;
        GLint minFilter = 0, magFilter = 0;
        std::vector<std::pair<int, int>> sizes;  // per mipmap level
        std::vector<std::vector<std::uint8_t>> levels;
    };
    // A list of one topology's triangles and what it is drawn with: four
    // times the texture's index plus the wrap modes (base pass), or the
    // material's index (lighting pass).
    struct Part {
        int state;
        GLuint list;
    };
    struct Shape {
        std::vector<Part> base, lit;
    };
    struct Drawn {
        float matrix[16];
        int shape;
    };
    struct Colours {
        float rgba[4][4];
    };

    static bool ReadImage(const Texture& t, Image* image) {
        glBindTexture(GL_TEXTURE_2D, t.glName);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &image->minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &image->magFilter);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        for (int level = 0;; level++) {
            GLint w = 0, h = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
            if (w <= 0 || h <= 0) break;
            image->sizes.emplace_back(w, h);
            image->levels.emplace_back(static_cast<std::size_t>(w) * h * 4);
            glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE,
                          image->levels.back().data());
            if (w == 1 && h == 1) break;
        }
        return !image->levels.empty();
    }

    static void Upload(Image& image) {
        glGenTextures(1, &image.name);
        glBindTexture(GL_TEXTURE_2D, image.name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, image.minFilter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, image.magFilter);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        for (std::size_t level = 0; level < image.levels.size(); level++) {
            glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 4, image.sizes[level].first,
                         image.sizes[level].second, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         image.levels[level].data());
        }
    }

    // 0 clamps both axes, 1 repeats along v, 2 along u, 3 along both.
    static int Wrap(const KUV uv[3]) {
        bool u = true, v = true;
        for (int k = 0; k < 3; k++) {
            u = u && uv[k].u >= 0.0f && uv[k].u <= 1.0f;
            v = v && uv[k].v >= 0.0f && uv[k].v <= 1.0f;
        }
        return (u ? 0 : 2) + (v ? 0 : 1);
    }

    // The topology's lists; textured faces in the base pass, lit ones in the
    // lighting pass (smooth ones with their vertex normals, flat ones with
    // the face's).
    Shape Compile(const Topology& t, const std::vector<const Texture*>& textures,
                  const std::vector<const Material*>& materials) {
        const int n = t.UsableVertexCount();
        Shape shape;
        auto faces = [&](auto wanted, auto send) {
            glBegin(GL_TRIANGLES);
            for (int f = 0; f < t.UsableFaceCount(); f++) {
                const Face& face = t.faces[f];
                if (face.material && face.CornersWithin(n) && wanted(face)) send(face);
            }
            glEnd();
        };
        // Per texture and per pair of wrap modes: an axis along which all
        // three coordinates lie in [0, 1] is clamped, any other repeats.
        for (std::size_t i = 0; i < textures.size(); i++) {
            for (int wrap = 0; wrap < 4; wrap++) {
                auto uses = [&](const Face& face) {
                    return (face.material->flags & kMatTextured) &&
                           face.material->texture == textures[i] && Wrap(face.uv1) == wrap;
                };
                bool any = false;
                for (int f = 0; f < t.UsableFaceCount(); f++)
                    any = any || (t.faces[f].material && uses(t.faces[f]));
                if (!any) continue;
                Part part{static_cast<int>(4 * i) + wrap, glGenLists(1)};
                glNewList(part.list, GL_COMPILE);
                faces(uses, [&](const Face& face) {
                    for (int k = 0; k < 3; k++) {
                        glTexCoord2fv(&face.uv1[k].u);
                        glVertex3fv(&t.vertices[face.indices[k]].position.x);
                    }
                });
                glEndList();
                shape.base.push_back(part);
            }
        }
        for (std::size_t i = 0; i < materials.size(); i++) {
            const Material* m = materials[i];
            if (!(m->flags & kMatLight)) continue;
            auto uses = [&](const Face& face) { return face.material == m; };
            bool any = false;
            for (int f = 0; f < t.UsableFaceCount(); f++) any = any || t.faces[f].material == m;
            if (!any) continue;
            const bool smooth = (m->flags & kMatGouraud) != 0;
            Part part{static_cast<int>(i), glGenLists(1)};
            glNewList(part.list, GL_COMPILE);
            faces(uses, [&](const Face& face) {
                for (int k = 0; k < 3; k++) {
                    const Vertex& v = t.vertices[face.indices[k]];
                    glNormal3fv(smooth ? &v.normal.x : &face.normal.x);
                    glVertex3fv(&v.position.x);
                }
            });
            glEndList();
            shape.lit.push_back(part);
        }
        return shape;
    }

    std::vector<Drawn> drawn_;
    std::vector<Shape> shapes_;
    std::vector<Image> images_;
    std::vector<Colours> colours_;
    Lights lights_;
    float projection_[16];
    bool saturated_ = true;
    OSMesaContext context_ = nullptr;
    std::vector<std::uint8_t> pixels_;
};

// ---- one driver's measurement, in a child process ----

struct PartOptions {
    double seconds = 6.0;
    int rounds = 5;
    std::string save;   // folder for the pictures, or empty
    std::string label;  // of the run, printed above its table
};

// Pixels of two RGB pictures that differ, and the largest difference of a
// channel.
std::string comparePictures(const std::vector<std::uint8_t>& a,
                            const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size()) return "PICTURES DIFFER IN SIZE";
    long differing = 0;
    int largest = 0;
    for (std::size_t p = 0; p + 2 < a.size(); p += 3) {
        int d = 0;
        for (int c = 0; c < 3; c++) d = std::max(d, std::abs(a[p + c] - b[p + c]));
        if (d > 0) differing++;
        largest = std::max(largest, d);
    }
    if (differing == 0) return "the same pixels as the engine's frame";
    char text[96];
    std::snprintf(text, sizeof text, "%ld PIXELS DIFFER from the engine's frame, by up to %d",
                  differing, largest);
    return text;
}

// The scene loaded into a new session of the machine; its camera in *camera.
bool loadScene(tark::Machine& m, const tark::Val& s, tark::Root* camera) {
    tark::Root shell;
    callWord(m, "M3createShell", {s}, &shell);
    const std::string text = render_bench_scene::SceneText(nullptr);
    if (m.call("M3loadString", {s, text, tark::Val::word(shell.word())}).value.word() !=
        tark::IntValue(0)) {
        std::fprintf(stderr, "render_bench: the scene did not load\n%s", m.logText().c_str());
        return false;
    }
    callWord(m, "M3getObj", {s, "eye"}, camera);
    return true;
}

int runPart(const PartOptions& o) {
    tark::Machine m;
    m.setEnvText("FirstPack", KESTGL_SOURCE_DIR "/examples/yard");
    m.offerDeviceCallback(true);  // without it the module never uses OpenGL
    m.load(TARKloadKestGL, TARKfreeKestGL);
    const tark::Word channel = m.defaultChannel();

    tark::Root glSession, softSession, glCamera, softCamera, surface;
    callWord(m, "MX3createSession", {tark::Val::word(channel)}, &glSession);
    callWord(m, "M3create", {tark::Val::word(channel), 0, 0, 0, 0, 0}, &softSession);
    const tark::Val gs = tark::Val::word(glSession.word());
    const tark::Val ss = tark::Val::word(softSession.word());
    if (!loadScene(m, gs, &glCamera) || !loadScene(m, ss, &softCamera)) return 1;
    callWord(m, "_CRsurface", {tark::Val::word(channel), kWidth, kHeight}, &surface);
    tark::Root bitmap(m, m.newBitmap(kWidth, kHeight));
    if (surface.word() == tark::NIL_VALUE || bitmap.word() == tark::NIL_VALUE) {
        std::fprintf(stderr, "render_bench: no render target\n");
        return 1;
    }
    const std::vector<tark::Val> glArgs = {gs,
                                           tark::Val::word(surface.word()),
                                           tark::Val::word(glCamera.word()),
                                           tark::Val(),
                                           tark::Val(),
                                           kBackground};
    const std::vector<tark::Val> softArgs = {ss,
                                             tark::Val::word(bitmap.word()),
                                             tark::Val::word(softCamera.word()),
                                             tark::Val(),
                                             tark::Val(),
                                             kBackground};
    auto engineFrame = [&] {
        callWord(m, "MX3render", glArgs);
        // OpenGL draws when it is made to; the frame counts once it is done.
        glFinish();
    };
    auto softFrame = [&] { callWord(m, "M3scanline", softArgs); };

    engineFrame();
    engineFrame();
    const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string driver = name ? name : "unknown";
    const std::vector<std::uint8_t> enginePicture = readColour();
    Session* session =
        reinterpret_cast<Session*>(m.fetch(tark::HandleOf(glSession.word()), kS3DSession));
    if (!session) return 1;
    // Each plain program is built from the engine's session with the
    // engine's context current, and leaves no context current.
    TwoPass twoPass;
    if (!twoPass.Build(*session) || !twoPass.Use()) {
        std::fprintf(stderr, "render_bench: no plain two-pass program\n");
        return 1;
    }
    twoPass.Frame();
    const std::vector<std::uint8_t> twoPassPicture = readColour();
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    engineFrame();
    OnePass onePass;
    if (!onePass.Build(*session) || !onePass.Use()) {
        std::fprintf(stderr, "render_bench: no plain single pass\n");
        return 1;
    }
    onePass.Frame();
    const std::vector<std::uint8_t> onePassPicture = readColour();
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    softFrame();
    tark::HostBitmapInfo drawn;
    if (!m.bitmapInfo(bitmap.word(), &drawn)) return 1;
    std::vector<std::uint8_t> softPicture(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; y++) {
        const std::uint8_t* from = drawn.pixels + static_cast<std::size_t>(y) * drawn.stride;
        std::uint8_t* to = &softPicture[static_cast<std::size_t>(y) * kWidth * 3];
        for (int x = 0; x < kWidth; x++) {
            to[3 * x] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x];
        }
    }

    // Every renderer's sample: its context made current and one frame that
    // is not timed, then kFramesPerRound timed ones. The engine's frame
    // makes its own context current; wgl is told that no other is.
    auto others = [](auto use) {
        return [use]() mutable {
            wgl::makeCurrent(0, 0);
            use();
        };
    };
    bench_rounds::Rounds r;
    const int engine =
        r.AddCalls("OpenGL frame (MX3render)", kFramesPerRound, engineFrame, 1.0, [&] {
            OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
            engineFrame();
        });
    const int peer = r.AddCalls(
        "plain two passes", kFramesPerRound, [&] { twoPass.Frame(); }, 1.0, others([&] {
            twoPass.Use();
            twoPass.Frame();
        }));
    const int single = r.AddCalls(
        "plain single pass", kFramesPerRound, [&] { onePass.Frame(); }, 1.0, others([&] {
            onePass.Use();
            onePass.Frame();
        }));
    const int soft =
        r.AddCalls("software (M3scanline)", kFramesPerRound, softFrame, 1.0, others([&] {
                       OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
                       softFrame();
                   }));
    const bench_rounds::Clock::time_point start = bench_rounds::Clock::now();
    while (r.RoundsRun() < o.rounds || bench_rounds::SecondsSince(start) < o.seconds) r.Run(1);
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);

    if (!o.save.empty()) {
        const std::string tag = driver.substr(0, driver.find(' '));
        if (!savePng(m, enginePicture, o.save + "/opengl-" + tag + ".png") ||
            !savePng(m, twoPassPicture, o.save + "/plain-two-pass-" + tag + ".png") ||
            !savePng(m, onePassPicture, o.save + "/plain-single-pass-" + tag + ".png") ||
            !savePng(m, softPicture, o.save + "/software.png"))
            return 1;
    }

    std::printf("%s: %s, %d rounds; the plain programs draw %d meshes, %d visible triangles\n",
                o.label.c_str(), driver.c_str(), r.RoundsRun(), twoPass.Meshes(),
                onePass.Triangles());
    const bench_rounds::Table table("frame", "plain two passes", 24);
    table.Header();
    char note[160];
    std::snprintf(note, sizeof note, "(target <= 1.1x; the plain program draws %s)",
                  comparePictures(twoPassPicture, enginePicture).c_str());
    table.Row(r.Name(engine), r, engine, peer, note);
    const std::vector<std::uint8_t>* pictures[4] = {&enginePicture, &twoPassPicture,
                                                    &onePassPicture, &softPicture};
    for (int side : {single, soft}) {
        std::snprintf(note, sizeof note, "(%d%% covered)", coveragePercent(*pictures[side]));
        table.Row(r.Name(side), r, side, peer, note);
    }
    std::fflush(stdout);
    m.unload();
    return 0;
}

// ---- the parent: one child per driver, then the table ----

// Runs this program with args and env added; answers whether it succeeded.
bool runChild(const std::vector<std::string>& args,
              const std::vector<std::pair<const char*, const char*>>& env) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        for (const auto& [name, value] : env) setenv(name, value, 1);
        std::vector<char*> argv;
        std::string self = "/proc/self/exe";
        argv.push_back(self.data());
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: render_bench [--seconds S] [--rounds R] [--save DIR] [--softpipe] | "
                 "--scene FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    PartOptions part;
    bool child = false, softpipe = false;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--part") {
            child = true;
        } else if (a == "--seconds" && i + 1 < argc) {
            part.seconds = std::atof(argv[++i]);
        } else if (a == "--rounds" && i + 1 < argc) {
            part.rounds = std::max(2, std::atoi(argv[++i]));
        } else if (a == "--label" && i + 1 < argc) {
            part.label = argv[++i];
        } else if (a == "--scene" && i + 1 < argc) {
            FILE* f = std::fopen(argv[++i], "w");
            if (!f) return 1;
            std::fputs(render_bench_scene::SceneText(nullptr).c_str(), f);
            std::fclose(f);
            return 0;
        } else if (a == "--save" && i + 1 < argc) {
            part.save = argv[++i];
        } else if (a == "--softpipe") {
            softpipe = true;
        } else {
            return usage();
        }
    }
    if (child) return runPart(part);

    struct Run {
        const char* label;
        std::vector<std::pair<const char*, const char*>> env;
    };
    cpu_set_t cpus;
    const int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    std::vector<Run> runs = {
        {"llvmpipe, all threads", {{"GALLIUM_DRIVER", "llvmpipe"}}},
        {"llvmpipe, 1 thread", {{"GALLIUM_DRIVER", "llvmpipe"}, {"LP_NUM_THREADS", "1"}}},
    };
    if (softpipe) runs.push_back({"softpipe", {{"GALLIUM_DRIVER", "softpipe"}}});
    if (!part.save.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(part.save, ec);
    }
    char secondsText[32];
    std::snprintf(secondsText, sizeof secondsText, "%g", part.seconds);

    int triangles = 0;
    render_bench_scene::SceneText(&triangles);
    std::printf(
        "scene: %d textured, lit triangles at %d x %d; %d cores for this program (llvmpipe "
        "uses every core unless LP_NUM_THREADS says otherwise; the software renderer uses "
        "one)\n",
        triangles, kWidth, kHeight, cores);
    std::printf("frame times; %d timed frames a renderer and round, after one not timed\n",
                kFramesPerRound);
    bench_rounds::PrintLegend(part.rounds);
    for (const Run& run : runs) {
        std::vector<std::string> args = {
            "--part",  "--seconds", secondsText, "--rounds", std::to_string(part.rounds),
            "--label", run.label};
        if (!part.save.empty()) {
            args.push_back("--save");
            args.push_back(part.save);
        }
        std::printf("\n");
        if (!runChild(args, run.env)) {
            std::fprintf(stderr, "render_bench: the %s run failed\n", run.label);
            return 1;
        }
    }
    return 0;
}
