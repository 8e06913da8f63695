// Particles updated and drawn per second by one emitter holding 1,000,
// 10,000 and 100,000 live particles in a steady state: each update spawns
// as many as die, under a constant acceleration, with the default colour
// track and camera-facing billboards. Three figures per count, in
// nanoseconds per particle and frame:
//   update        EmitterNode::Update alone
//   frame         the OpenGL frame (Mesa's offscreen renderer): the update,
//                 then each particle's matrix and base display list
//   floor         the peer: a plain loop that integrates the same positions
//                 over the same particle records (age and position from the
//                 velocity), the memory-bound floor of any update
// with the ratio of each to the floor, all measured in one run.
//
//   particle_bench [--seconds S]     S seconds per measurement (0.5 by default)
#include <GL/gl.h>
#include <GL/osmesa.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "particles/emitter_node.h"
#include "particles/particle_effect.h"
#include "particles/particle_random.h"
#include "particles/particle_session.h"
#include "particles/particle_type.h"
#include "render/gl/gl_frame.h"
#include "render/gl/gl_objects.h"
#include "render/natives/render_steps.h"
#include "scene/camera_node.h"
#include "scene/face.h"
#include "scene/material.h"
#include "scene/session.h"
#include "scene/shell_node.h"
#include "scene/topology.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 320, kHeight = 240;
// A particle lives about 95 updates (its age starts in the first tenth of
// a life of 100 steps), so this rate keeps about the count alive.
constexpr float kUpdatesPerLife = 95.0f;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Runs step until `budget` seconds have passed (and at least three times);
// answers the mean seconds per call.
template <class Step>
double timePerCall(double budget, Step step) {
    int calls = 0;
    const Clock::time_point start = Clock::now();
    double elapsed = 0.0;
    while (calls < 3 || elapsed < budget) {
        step();
        calls++;
        elapsed = seconds(Clock::now() - start);
    }
    return elapsed / calls;
}

class Scene {
public:
    explicit Scene(int count) : session_(true) {
        session_.CreateWorldRoot();
        auto* shell = new ShellNode(&session_);
        shell->Attach(session_.worldRoot);
        camera_ = new CameraNode(&session_);
        camera_->Attach(shell);
        camera_->viewportWidth = kWidth;
        camera_->viewportHeight = kHeight;
        camera_->focalX = camera_->focalY = 240;
        camera_->nearDistance = 0.1f;
        camera_->farDistance = 100.0f;
        camera_->fogStart = 1000.0f;

        // A small square facing +Z in an opaque colour, drawn by its base list.
        Topology* square = Topology::New(&session_, 4, 2);
        const float h = 0.02f;
        const float corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
        for (int i = 0; i < 4; i++)
            square->vertices[i].position.SetCoord(corners[i][0], corners[i][1], 0);
        square->faces[0].SetIndices(0, 1, 2);
        square->faces[1].SetIndices(0, 2, 3);
        Material* m = Material::New(1);
        m->flags = MAT_COLOR1;
        m->SetColour1(0xFFA040);
        session_.materials.Append(m);
        for (Face& f : square->faces) SetCountedRef(&f.material, m);
        session_.topologies.Append(square);

        auto* type =
            new ParticleType(square, PCL_BILLBOARD, 1.0f,
                             static_cast<float>(count) / kUpdatesPerLife, 0.0f, 1.0f, 0.0f, 0.0f);
        AddParticleType(session_, type);
        auto* gravity =
            new ParticleEffect(EFFECT_CONSTANT, KVector3(0, -1, 0), KVector3(), KVector3());
        AddEffect(session_, gravity);
        EmitterParams p;
        p.session = &session_;
        p.flags = PCL_INFINIT;
        p.volume = VOLUME_SPHERE;
        p.vectorA = KVector3(2, 0, 0);
        emitter_ = new EmitterNode(p);
        emitter_->transform.position.SetCoord(0, 0, -6);
        emitter_->transform.dirty = 1;
        emitter_->Attach(shell);
        emitter_->LinkParticleType(type);
        emitter_->LinkEffect(gravity);
        emitter_->stateFlags |= EMITTER_EMITTING;
        session_.treeChanged = 1;
    }

    void Frame() {
        SceneNode* root = prepareRenderCamera(session_, camera_);
        RenderFrameGL(session_, 0, 0, 0, root, false, false, true);
        glFinish();
    }
    void Update() { emitter_->Update(); }
    int Live() const { return emitter_->particleCount; }
    std::vector<Particle>& Particles() { return emitter_->links[0].particles; }

private:
    Session session_;
    CameraNode* camera_ = nullptr;
    EmitterNode* emitter_ = nullptr;
};

// The peer: what every update must at least do to each particle.
void integrate(std::vector<Particle>& particles, float step) {
    for (Particle& p : particles) {
        p.age += step;
        p.position.x += step * p.velocity.x;
        p.position.y += step * p.velocity.y;
        p.position.z += step * p.velocity.z;
    }
}

}  // namespace

int main(int argc, char** argv) {
    double budget = 0.5;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            budget = std::max(0.05, std::atof(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: particle_bench [--seconds S]\n");
            return 2;
        }
    }
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    std::vector<unsigned char> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
    if (!context || !OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, kWidth, kHeight)) {
        std::fprintf(stderr, "particle_bench: no offscreen OpenGL context\n");
        return 1;
    }
    // The module's load would have hooked the renderer into the scene.
    InstallGLObjects();
    std::printf("particle_bench: one emitter in a steady state, %s, %.2f s per figure\n",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)), budget);
    std::printf("%9s %9s | %14s %14s %14s | %13s %13s | %12s\n", "particles", "live", "update ns",
                "frame ns", "floor ns", "update/floor", "frame/floor", "frames/s");
    int status = 0;
    for (int count : {1000, 10000, 100000}) {
        SeedParticleRandom(1);
        auto scene = std::make_unique<Scene>(count);
        // Up to the steady state: two lives of updates, then one frame for
        // the display lists.
        for (int i = 0; i < 200; i++) scene->Update();
        scene->Frame();
        const int live = scene->Live();
        if (live <= 0) {
            std::fprintf(stderr, "particle_bench: no live particles\n");
            status = 1;
            continue;
        }
        const double update = timePerCall(budget, [&] { scene->Update(); });
        const double frame = timePerCall(budget, [&] { scene->Frame(); });
        std::vector<Particle>& ps = scene->Particles();
        const double floor = timePerCall(budget, [&] { integrate(ps, 0.01f); });
        const double n = static_cast<double>(ps.size());
        const double perUpdate = update * 1e9 / live, perFrame = frame * 1e9 / live,
                     perFloor = floor * 1e9 / n;
        std::printf("%9d %9d | %14.1f %14.1f %14.2f | %13.1f %13.1f | %12.1f\n", count, live,
                    perUpdate, perFrame, perFloor, perUpdate / perFloor, perFrame / perFloor,
                    1.0 / frame);
    }
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    OSMesaDestroyContext(context);
    return status;
}
