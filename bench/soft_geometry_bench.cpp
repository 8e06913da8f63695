// What geometry costs the software renderer: a rolling, textured, Gouraud-lit
// grid of N triangles (under an ambient, a parallel and an omni light) drawn
// by M3scanline at 640 x 480, and in the same rounds its geometry on its own:
//   - the frame's geometry stages (eye-space vertices and normals, light
//     directions, polygon set-up into row buckets, made anew each time: the
//     frame itself keeps its polygons while nothing changes) against a
//     plain program doing the same work on the same triangles in a
//     straightforward loop:
//     every vertex transformed, lit and projected, every face culled,
//     clipped at the near plane, rejected or kept as a screen polygon with
//     its texture coordinates and light levels, and put in its row's bucket;
//   - the polygon set-up as the frame runs it (every vertex projected and
//     lit once, shared by its faces) and face corner by face corner, as it
//     was done before.
//
//   soft_geometry_bench [--rounds R] [--triangles N ...]
//
// R rounds (15 by default), each measuring every side once, in turn.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_rounds.h"
#include "handles/session_args.h"
#include "module/module.h"
#include "render/shared/eye_normals.h"
#include "render/shared/refresh.h"
#include "render/soft/kept_frame.h"
#include "render/soft/lighting.h"
#include "render/soft/setup.h"
#include "scene/camera_node.h"
#include "scene/face.h"
#include "scene/light_node.h"
#include "scene/mesh_node.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "scene/world_root.h"
#include "support/render_bench_scene_support.h"
#include "tark/machine.h"

namespace {

// Size of the bitmap the frames are drawn into. The camera text in sceneText carries its own
// literal numbers, so changing these two does not change the camera.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

using render_bench_scene::appendf;

// A square grid of about `triangles` triangles, 3000 units a side, seen whole.
std::string sceneText(int triangles, int* columns) {
    // Two triangles fill a grid cell, so the side is the root of half the wanted count, cut down
    // to a whole number. 10000 gives sqrt(5000) = 70.7, so 70 columns and 9800 triangles. That is
    // why the side goes back through `columns`: the report has to count what was built, not what
    // was asked for.
    const int n = std::max(2, static_cast<int>(std::sqrt(triangles / 2.0)));
    *columns = n;
    std::string t;
    t += "material ground {\ntexture checker.png\ntype LIGHT\ntype GOURAUD\n}\n";
    t += "shell world {\n0 0 0 0 0 0\n  mesh ground {\n  0 0 0 0 0 0\n";
    const float step = 3000.0f / static_cast<float>(n);
    for (int j = 0; j <= n; j++) {
        for (int i = 0; i <= n; i++) {
            const float x = -1500.0f + step * static_cast<float>(i);
            const float z = step * static_cast<float>(j);
            // A gentle swell of at most 40 units either way, so that normals and light levels
            // differ from vertex to vertex instead of being one constant.
            appendf(t, "  %.2f %.2f %.2f\n", x, 40.0f * std::sin(x * 0.004f) * std::cos(z * 0.005f),
                    z);
        }
    }
    t += "  ground\n";
    for (int j = 0; j < n; j++) {
        for (int i = 0; i < n; i++) {
            // A row holds n + 1 vertices, so the vertex across the cell in the next row is n + 1
            // further on. With n = 70, the cell at j = 1, i = 0 has a = 71, d = 72, b = 142 and c
            // = 143. The order of the loops above must match this numbering.
            const int a = j * (n + 1) + i, b = a + n + 1, c = b + 1, d = a + 1;
            // The texture spans four cells and then starts again: cell 3 runs from 192 to 256 and
            // cell 4 from 0 to 64. The vertex between them therefore has two different texture
            // coordinates, which is why these belong to the face corner and not to the vertex.
            const int u0 = (i % 4) * 64, v0 = (j % 4) * 64;
            appendf(t, "  %d %d %d %d %d %d %d %d %d %d %d %d\n", a, u0, v0, d, u0 + 64, v0, c,
                    u0 + 64, v0 + 64, b, u0, v0 + 64);
        }
    }
    t += "  }\n";
    t += "  camera eye {\n  0 1400 -900 0 -5200 0\n  320 320 320 240\n  10 5000 6000\n  }\n";
    t += "  light sky {\n  0 0 0 0 0 0\n  ambient 4 0\n  }\n";
    t += "  light sun {\n  0 1000 -500 6000 9000 0\n  para 0 16\n  }\n";
    t += "  light bulb {\n  0 300 1500 0 0 0\n  omni 0 20 1500\n  }\n";
    t += "}\n";
    return t;
}

// Calls a module function that the bench cannot go on without: a failed call prints its error and
// ends the process with status 1, so callers need no check of their own. With `keep`, the result
// is also stored in the caller's Root.
tark::Word callWord(tark::Machine& m, const char* name, const std::vector<tark::Val>& args,
                    tark::Root* keep = nullptr) {
    tark::CallResult r = m.call(name, args);
    if (!r.ok()) {
        std::fprintf(stderr, "soft_geometry_bench: %s failed: %s\n", name, r.error.c_str());
        std::exit(1);
    }
    if (keep) *keep = r.value;
    return r.word();
}

// The eye-space face normals of the frame's meshes as its last refresh
// leaves them to the set-up, each mesh's in turn.
void eyeFaceNormals(const WorldRoot& world, std::vector<std::vector<KVector3>>& out) {
    out.clear();
    for (SceneNode* node : world.renderLists.meshes) {
        const MeshNode* mesh = static_cast<const MeshNode*>(node);
        const Topology* topology = mesh->activeTopology;
        // setUpFaces skips meshes by this same test and takes the lists by position, so the two
        // tests have to stay alike or a mesh would get another one's normals.
        if (!mesh->visible || !topology) continue;
        std::vector<KVector3>& normals = out.emplace_back();
        // Normals that were already made are copied as they are. When faceNormalsLeft is set they
        // are turned here, one for each usable face, from the topology's own normals.
        if (!mesh->faceNormalsLeft) {
            normals = mesh->faceNormals;
            continue;
        }
        const EyeFaceNormals eye(*mesh);
        normals.resize(static_cast<std::size_t>(topology->UsableFaceCount()));
        for (std::size_t f = 0; f < normals.size(); f++) {
            eye.Turn(topology->faces[f].normal, &normals[f]);
        }
    }
}

// The polygon set-up of every face of the frame's meshes into `out`, with or
// without the per-vertex sharing, from eye-space face normals made before
// (eyeFaceNormals); answers the polygons made.
std::size_t setUpFaces(WorldRoot& world, const CameraNode& camera, bool share,
                       const std::vector<std::vector<KVector3>>& faceNormals,
                       std::vector<SoftPolygon>& out, std::vector<SoftSharedVertex>& shared,
                       std::uint32_t& stamp) {
    SoftProjection projection = SoftProjectionOf(camera, false, false);
    // Starts true and is dropped as soon as one omni or spot light is found, since the level from
    // such a light depends on where the vertex is. The omni light of sceneText makes it false
    // here.
    projection.lightsIgnorePosition = true;
    for (const SceneNode* node : world.renderLists.lights) {
        const int kind = static_cast<const LightNode*>(node)->kind;
        if (kind == kLightOmni || kind == kLightSpot) projection.lightsIgnorePosition = false;
    }
    std::size_t made = 0;
    std::size_t drawnMesh = 0;
    for (SceneNode* node : world.renderLists.meshes) {
        MeshNode* mesh = static_cast<MeshNode*>(node);
        const Topology* topology = mesh->activeTopology;
        if (!mesh->visible || !topology) continue;
        // Grown but not shrunk or cleared: the entries of an earlier mesh or round stay in place,
        // indexed by vertex number alone.
        if (shared.size() < mesh->positions.size()) shared.resize(mesh->positions.size());
        // A new stamp for each mesh tells entries filled for this mesh from those left by the one
        // before, without clearing the array. The caller has to keep the stamp together with
        // `shared` from one call to the next.
        ++stamp;
        const std::vector<KVector3>& normalsOfFaces = faceNormals[drawnMesh++];
        const int faces = static_cast<int>(
            std::min(normalsOfFaces.size(), static_cast<std::size_t>(topology->UsableFaceCount())));
        // A face makes at most one polygon, so room for `faces` more than those already made is
        // enough. The vector can stay longer than the number made, so the returned count, not its
        // size, says how many are valid.
        if (out.size() < static_cast<std::size_t>(faces) + made) out.resize(faces + made);
        for (int f = 0; f < faces; f++) {
            const Face& face = topology->faces[f];
            const KVector3& faceNormal = normalsOfFaces[f];
            const KVector3* positions[3];
            const KVector3* normals[3];
            SoftSharedVertex* corners[3];
            for (int c = 0; c < 3; c++) {
                positions[c] = mesh->PositionAt(face.indices[c]);
                normals[c] = &mesh->vertexNormals[face.indices[c]];
                // Null corners select the per-corner side of the comparison: BuildFacePolygon then
                // has no shared entry to work with.
                corners[c] = share ? &shared[face.indices[c]] : nullptr;
            }
            // The slot is claimed only when a polygon was made; otherwise the next face writes
            // over it.
            if (BuildFacePolygon(world, projection, face.material, faceNormal, positions, normals,
                                 face.uv1, corners, stamp, &out[made]))
                made++;
        }
    }
    return made;
}

// ---- the plain program

// The lights as the plain program keeps them, in eye space.
struct PlainLight {
    int kind;
    float ambient, diffuse;  // levels
    KVector3 direction;      // unit
    KVector3 position;
    float reach;  // the omni light's squared range
};

// A projected corner. `x` and `row` are measured from the middle of the viewport. `depth` is near
// / -z, which is 1 on the near plane and shrinks with distance. `u` and `v` are stored already
// multiplied by `depth`, as perspective-correct interpolation across the screen needs.
struct PlainVertex {
    float x, row, depth, u, v, level;
};

// Four corners are enough, because cutting a triangle with a single plane adds at most one. `next`
// chains the polygons of one bucket and points into PlainGeometry's own polygon vector.
struct PlainPolygon {
    PlainVertex v[4];
    int count;
    int top;
    PlainPolygon* next;
};

// Eye-space vertices, normals and levels of one mesh at a time, then its
// faces into polygons and row buckets.
class PlainGeometry {
public:
    // Copies the camera's figures and the lights as they stand at this moment; Run does not read
    // them again. It has to be built after a frame has brought the world's lights up to date, and
    // built anew if they change.
    PlainGeometry(const WorldRoot& world, const CameraNode& camera) {
        halfWidth_ = static_cast<float>(camera.viewportWidth / 2);
        halfHeight_ = camera.viewportHeight / 2;
        near_ = camera.nearDistance;
        far_ = camera.farDistance;
        focalX_ = static_cast<float>(camera.focalX);
        focalY_ = static_cast<float>(camera.focalY);
        for (const SceneNode* node : world.renderLists.lights) {
            const LightNode* l = static_cast<const LightNode*>(node);
            const float range = static_cast<float>(l->range);
            // Without greyForm the range is ignored and the squared reach is fixed at 40000, that
            // of a range of 200.
            lights_.push_back({l->kind, static_cast<float>(l->ambientLevel),
                               static_cast<float>(l->diffuseLevel), l->eyeDirection,
                               l->worldPosition, l->greyForm ? range * range : 40000.0f});
        }
        // One bucket more than twice the half height, since rows 0 and 2 * halfHeight_ both count:
        // a half height of 240 gives 481 buckets.
        buckets_.assign(static_cast<std::size_t>(2 * halfHeight_) + 1, nullptr);
    }

    // Answers the polygons made.
    std::size_t Run(const WorldRoot& world) {
        // The buckets still point at polygons of the last run, whose slots are about to be written
        // over or moved, so they are emptied first.
        std::fill(buckets_.begin(), buckets_.end(), nullptr);
        std::size_t faces = 0;
        for (const SceneNode* node : world.renderLists.meshes) {
            const MeshNode* mesh = static_cast<const MeshNode*>(node);
            if (mesh->visible && mesh->activeTopology)
                faces += mesh->activeTopology->UsableFaceCount();
        }
        // Sized for the largest possible result before any polygon is linked. The buckets hold raw
        // pointers into this vector, so it must not grow while Mesh and Face3 are filling it.
        polygons_.resize(faces);
        made_ = 0;
        for (const SceneNode* node : world.renderLists.meshes) {
            const MeshNode* mesh = static_cast<const MeshNode*>(node);
            if (mesh->visible && mesh->activeTopology) Mesh(*mesh);
        }
        return made_;
    }

private:
    // A transformed vertex, worked out once by Mesh and then read by the faces that use it.
    struct EyeVertex {
        KVector3 p;
        float level;
        PlainVertex projected;  // when in front of the near plane
    };

    // Starts from the middle level 31, adds the share of each light and clamps only the sum, so a
    // light may darken as well as brighten. A parallel light with diffuse 16 and ambient 0 gives
    // 47 on a normal along its direction and 15 on one against it. Kinds other than the three
    // tested add nothing.
    float Level(const KVector3& p, const KVector3& n) const {
        float level = 31.0f;
        for (const PlainLight& l : lights_) {
            if (l.kind == kLightAmbient) {
                level += l.ambient;
            } else if (l.kind == kLightPara) {
                level += DotVector3(n, l.direction) * l.diffuse + l.ambient;
            } else if (l.kind == kLightOmni) {
                // With d the distance, g is 100 * d, so a normal facing the light gives about
                // reach / (100 * d)^2. A range of 1500 has a reach of 2250000: the value is about
                // 1 at d = 15 and a quarter at d = 30, and nearer than that the clamp holds it at
                // 1. A normal at right angles gets half. The small terms added to the divisors
                // keep them above zero when the light sits on the vertex.
                const KVector3 v = ScaleVector3(100.0f, SubVector3(l.position, p));
                const float g = std::sqrt(DotVector3(v, v));
                const float c =
                    (DotVector3(v, n) / (g + 0.0001f) + 1.0f) * l.reach / (2.0f * (g * g + 1.0f));
                level += std::clamp(c, 0.0f, 1.0f) * l.diffuse + l.ambient;
            }
        }
        return std::clamp(level, 0.0f, 63.0f);
    }

    // Works in two passes: first the vertices into eye_, then the faces that index them. eye_ is
    // reused from mesh to mesh, so nothing in it outlasts the call.
    void Mesh(const MeshNode& mesh) {
        const Topology& t = *mesh.activeTopology;
        const float* m = mesh.worldMatrix.m;
        const int n = t.UsableVertexCount();
        eye_.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; i++) {
            const KVector3& a = t.vertices[i].position;
            const KVector3& b = t.vertices[i].normal;
            EyeVertex& e = eye_[i];
            // The matrix is stored column by column, with the translation in elements 12 to 14.
            e.p = KVector3(m[0] * a.x + m[4] * a.y + m[8] * a.z + m[12],
                           m[1] * a.x + m[5] * a.y + m[9] * a.z + m[13],
                           m[2] * a.x + m[6] * a.y + m[10] * a.z + m[14]);
            KVector3 normal(m[0] * b.x + m[4] * b.y + m[8] * b.z,
                            m[1] * b.x + m[5] * b.y + m[9] * b.z,
                            m[2] * b.x + m[6] * b.y + m[10] * b.z);
            // Level takes the dot product with this normal as a cosine, so any scale in the matrix
            // has to be divided out. The normal leaves out the translation because it is a
            // direction.
            normal.Normalize();
            e.level = Level(e.p, normal);
            // The eye looks down negative z, so in front of the near plane means z below -near_.
            // For other vertices `projected` keeps whatever an earlier mesh or run left there, and
            // Face3 must not read it.
            if (e.p.z < -near_) {
                const float depth = -near_ / e.p.z;
                e.projected = {
                    focalX_ * e.p.x / -e.p.z, focalY_ * e.p.y / -e.p.z, depth, 0, 0, e.level};
            }
        }
        for (int f = 0; f < t.UsableFaceCount(); f++) {
            const Face& face = t.faces[f];
            // The corners are checked before they are used as indices into eye_, which holds just
            // n entries.
            if (!face.material || !face.CornersWithin(n)) continue;
            const KVector3& b = face.normal;
            // Left at whatever length the matrix gives it, since only the sign of the dot product
            // below matters.
            const KVector3 normal(m[0] * b.x + m[4] * b.y + m[8] * b.z,
                                  m[1] * b.x + m[5] * b.y + m[9] * b.z,
                                  m[2] * b.x + m[6] * b.y + m[10] * b.z);
            const EyeVertex* c[3] = {&eye_[face.indices[0]], &eye_[face.indices[1]],
                                     &eye_[face.indices[2]]};
            // The eye is at the origin, so the corner's position is also the line of sight to it.
            // A positive product means the face points away; a face seen exactly edge-on gives 0
            // and goes on to Face3.
            if (DotVector3(normal, c[0]->p) > 0.0f) continue;  // a back face
            Face3(c, face.uv1);
        }
    }

    // Clipped at the near plane, projected, rejected or kept.
    void Face3(const EyeVertex* const c[3], const KUV uv[3]) {
        // Written in place in the next free slot. The early returns below leave made_ alone, so
        // the slot of a rejected face serves the next one.
        PlainPolygon& out = polygons_[made_];
        int count = 0;
        // Starts at the far distance and only rises, so it is still -far_ at the end if no kept
        // point is nearer than that. Such a face is rejected whole; one that merely reaches past
        // the far distance is kept unclipped.
        float nearest = -far_;
        for (int k = 0; k < 3; k++) {
            const EyeVertex& a = *c[k];
            const EyeVertex& b = *c[(k + 1) % 3];
            const float au = uv[k].u * 256.0f, av = uv[k].v * 256.0f;
            const bool aFront = a.p.z < -near_, bFront = b.p.z < -near_;
            if (aFront) {
                PlainVertex v = a.projected;
                v.u = au * v.depth;
                v.v = av * v.depth;
                out.v[count++] = v;
                nearest = std::max(nearest, a.p.z);
            }
            if (aFront != bFront) {
                const int j = (k + 1) % 3;
                // How far along the edge the plane is crossed. With near 10, a at z = -30 and b at
                // z = 10, s = 20 / 40 = 0.5. The divisor cannot be zero, because the two ends lie
                // on different sides of the plane.
                const float s = (-near_ - a.p.z) / (b.p.z - a.p.z);
                const float bu = uv[j].u * 256.0f, bv = uv[j].v * 256.0f;
                // The new point lies on the near plane, where depth is 1: the projection divides
                // by near_, and the texture coordinates need no multiplying by depth. Mixing them
                // in eye space, before any perspective division, is what keeps the straight-line
                // mix right.
                out.v[count++] = {(a.p.x + s * (b.p.x - a.p.x)) * focalX_ / near_,
                                  (a.p.y + s * (b.p.y - a.p.y)) * focalY_ / near_,
                                  1.0f,
                                  au + s * (bu - au),
                                  av + s * (bv - av),
                                  a.level + s * (b.level - a.level)};
                nearest = -near_;
            }
        }
        if (count < 3 || nearest <= -far_) return;
        // Each flag survives only if all the corners lie beyond that same edge. A polygon whose
        // corners are outside different edges is kept, even if it happens to miss the viewport.
        bool left = true, right = true, below = true, above = true;
        int top = -1000000;
        for (int i = 0; i < count; i++) {
            const PlainVertex& v = out.v[i];
            const int row = static_cast<int>(v.row) + halfHeight_;
            left = left && v.x < -halfWidth_;
            right = right && v.x > halfWidth_;
            below = below && row < 0;
            above = above && row > 2 * halfHeight_;
            top = std::max(top, row);
        }
        if (left || right || below || above) return;
        out.count = count;
        out.top = top;
        // A polygon can start above the viewport: with a half height of 240, a top of 700 goes
        // into bucket 480, while out.top keeps the 700. The new polygon becomes the head, so a
        // bucket lists its polygons last made first.
        PlainPolygon*& head = buckets_[std::clamp(top, 0, 2 * halfHeight_)];
        out.next = head;
        head = &out;
        made_++;
    }

    float halfWidth_ = 0, near_ = 0, far_ = 0, focalX_ = 0, focalY_ = 0;
    int halfHeight_ = 0;
    std::vector<PlainLight> lights_;
    std::vector<EyeVertex> eye_;
    std::vector<PlainPolygon> polygons_;
    std::vector<PlainPolygon*> buckets_;
    std::size_t made_ = 0;
};

// Builds one scene, times the sides on it and prints the two tables. Answers 1 if the scene does
// not load; other failed calls end the process in callWord.
int runScene(int wanted, int rounds) {
    tark::Machine m;
    m.setEnvText("FirstPack", KESTGL_SOURCE_DIR "/examples/yard");
    m.setEnvText("3dhardware", "Tark Software 3D Engine");
    m.load(TARKloadKestGL, TARKfreeKestGL);
    const tark::Word channel = m.defaultChannel();
    tark::Root session, camera, target;
    callWord(m, "M3create", {tark::Val::word(channel), 0, 0, 0, 0, 0}, &session);
    const tark::Val s = tark::Val::word(session.word());
    int columns = 0;
    const std::string text = sceneText(wanted, &columns);
    // Called directly rather than through callWord, since loading reports success by the value 0
    // and a failure is explained by the machine's log.
    if (m.call("M3loadString", {s, text, tark::Val()}).value.word() != tark::IntValue(0)) {
        std::fprintf(stderr, "soft_geometry_bench: the scene did not load\n%s",
                     m.logText().c_str());
        return 1;
    }
    callWord(m, "M3getObj", {s, "eye"}, &camera);
    target = tark::Root(m, m.newBitmap(kWidth, kHeight));
    const std::vector<tark::Val> args = {s,
                                         tark::Val::word(target.word()),
                                         tark::Val::word(camera.word()),
                                         tark::Val(),
                                         tark::Val(),
                                         0x00402818};
    auto frame = [&] { callWord(m, "M3scanline", args); };
    // One frame is drawn untimed before anything else looks at the world. The plain program and
    // the timed stages all start from what a frame leaves behind: the render lists, the world
    // matrices and the lights in eye space.
    frame();
    Session* session3d =
        reinterpret_cast<Session*>(m.fetch(tark::HandleOf(session.word()), kS3DSession));
    WorldRoot& world = *session3d->worldRoot;
    const CameraNode& eye = *session3d->camera;

    // These outlive the rounds so that growing them costs time only in the first passes, and so
    // that the stamp goes on counting for as long as the shared entries exist.
    std::vector<SoftPolygon> polygons;
    std::vector<SoftSharedVertex> shared;
    std::uint32_t stamp = 0;
    std::size_t drawn = 0, engineMade = 0, plainMade = 0;
    PlainGeometry plain(world, eye);
    // Wraps a piece of work in a callable that answers the seconds it took, the form r.Add is
    // given.
    auto timed = [](auto f) {
        return [f]() mutable {
            const bench_rounds::Clock::time_point t = bench_rounds::Clock::now();
            f();
            return bench_rounds::SecondsSince(t);
        };
    };
    bench_rounds::Rounds r;
    const int frames = r.Add("frame", timed(frame));
    // The frame's geometry stages, on the world matrices the frame left,
    // its polygons made anew each time rather than kept from the last.
    const int geometry = r.Add("geometry", timed([&] {
                                   TransformMeshVertices(world);
                                   UpdateMeshNormals(world, false);
                                   SetSoftLightDirections(world, eye);
                                   ForgetKeptPolygons(world);
                                   BuildPolygons(world, eye, false, false);
                                   engineMade = SoftScratchOf(world).polygons.size();
                               }));
    const int plainGeometry = r.Add("plain geometry", timed([&] { plainMade = plain.Run(world); }));
    // The set-up alone, on face normals made before it is timed, as the
    // refresh made them when it still did.
    std::vector<std::vector<KVector3>> faceNormals;
    // Does its own timing instead of using `timed`, because making the face normals has to stay
    // off the clock. `share` is captured by value: it is a parameter of this lambda and is gone by
    // the time the rounds run.
    auto setUp = [&](bool share) {
        return [&, share] {
            eyeFaceNormals(world, faceNormals);
            const bench_rounds::Clock::time_point t = bench_rounds::Clock::now();
            const std::size_t made =
                setUpFaces(world, eye, share, faceNormals, polygons, shared, stamp);
            const double seconds = bench_rounds::SecondsSince(t);
            if (share) drawn = made;
            return seconds;
        };
    };
    const int shares = r.Add("shared", setUp(true));
    const int corners = r.Add("per corner", setUp(false));
    r.Run(rounds);

    // Counted from the grid that was built. For 70 columns that is 9800 triangles, 5041 vertices
    // and 29400 face corners, so sharing leaves about a sixth of the projections.
    const int triangles = 2 * columns * columns;
    const int vertices = (columns + 1) * (columns + 1);
    std::printf("%d triangles (%d vertices, %d face corners), %d rounds\n", triangles, vertices,
                3 * triangles, rounds);
    const bench_rounds::Spread f = r.Figure(frames);
    // The percentage divides two medians measured separately, not a part timed inside the frame,
    // so nothing holds it below 100.
    std::printf("  software frame %s; its geometry is %.0f%% of it\n",
                bench_rounds::FigureText(f).c_str(), 100.0 * r.Figure(geometry).median / f.median);
    const bench_rounds::Table plainTable("engine", "plain loop");
    plainTable.Header();
    char note[128];
    std::snprintf(note, sizeof note, "(polygons made: %zu and %zu)", engineMade, plainMade);
    plainTable.Row("vertices, normals, set-up", r, geometry, plainGeometry, note);
    const bench_rounds::Table setUpTable("shared vertices", "per face corner");
    setUpTable.Header();
    std::snprintf(note, sizeof note,
                  "(%zu polygons; projections and levels: %d per vertex, %d per corner)", drawn,
                  vertices, 3 * triangles);
    setUpTable.Row("polygon set-up", r, shares, corners, note);
    std::fflush(stdout);
    m.unload();
    return 0;
}

}  // namespace

// Both options need a value; one given last without it falls through to the usage message and
// status 2. atoi turns text that is not a number into 0, which the lower limits raise to 1 round
// or 8 triangles.
int main(int argc, char** argv) {
    int rounds = 15;
    std::vector<int> sizes;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--triangles" && i + 1 < argc) {
            // May be given several times, one scene for each. Eight triangles is the 2 by 2 grid
            // that sceneText also takes as its smallest.
            sizes.push_back(std::max(8, std::atoi(argv[++i])));
        } else {
            std::fprintf(stderr, "usage: soft_geometry_bench [--rounds R] [--triangles N ...]\n");
            return 2;
        }
    }
    if (sizes.empty()) sizes = {10000, 100000};
    for (int n : sizes) {
        // The first scene that fails stops the run, so the sizes after it are not measured.
        if (runScene(n, rounds) != 0) return 1;
    }
    return 0;
}
