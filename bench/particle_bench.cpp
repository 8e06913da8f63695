// Particles updated and drawn by one emitter holding 1,000, 10,000 and
// 100,000 live particles in a steady state: each update spawns as many as
// die, under a constant acceleration, with the default colour track and
// camera-facing billboards. Six sides per count, in time per particle,
// taking turns in rounds:
//   update        EmitterNode::Update alone
//   plain update  a plain program's update of a copy of the same particles
//                 with the same random numbers, colours and effects; its
//                 records after one update are checked against the
//                 engine's once
//   floor         a plain loop that integrates a copy of the same particle
//                 records (age and position from the velocity), the
//                 memory-bound floor of any update
//   frame         the OpenGL frame (Mesa's offscreen renderer): the update,
//                 then the particles' faces from arrays
//   plain arrays  the peer: a plain OpenGL 1.1 program in a context of its
//                 own, what a user would write: the plain update of its
//                 copy of the same particles, then each particle's square
//                 as a quad of four world-space corners (its position plus
//                 the camera's axes turned by its spin, times its size) in
//                 one vertex array, drawn by one glDrawArrays under the
//                 camera's view matrix, the state set once per frame
//   plain lists   the same with the design's drawing instead: per particle
//                 one glLoadMatrixf with its particle matrix and one
//                 display list holding the shape's faces
// The plain programs' pictures of the particles a frame drew are compared
// with that frame's once: the corners are placed by other roundings, so
// edge pixels may differ, and how many do is printed.
//
//   particle_bench [--seconds S] [--rounds R]
//
// S: each side's samples of one count together (0.5 s by default), in R
// rounds (5 by default); a side slower than that takes one call a sample.
#include <GL/gl.h>
#include <GL/osmesa.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_rounds.h"
#include "particles/emitter_node.h"
#include "particles/particle_effect.h"
#include "particles/particle_random.h"
#include "particles/particle_session.h"
#include "particles/particle_type.h"
#include "render/gl/gl_frame.h"
#include "render/gl/install_gl_objects.h"
#include "render/natives/render_steps.h"
#include "scene/camera_node.h"
#include "scene/face.h"
#include "scene/material.h"
#include "scene/session.h"
#include "scene/shell_node.h"
#include "scene/topology.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;
// A particle lives about 95 updates (its age starts in the first tenth of
// a life of 100 steps), so this rate keeps about the count alive.
constexpr float kUpdatesPerLife = 95.0f;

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
        m->flags = kMatColor1;
        m->SetColour1(0xFFA040);
        session_.materials.Append(m);
        for (Face& f : square->faces) SetCountedRef(&f.material, m);
        session_.topologies.Append(square);
        shape_ = square;

        auto* type =
            new ParticleType(square, kPclBillboard, 1.0f,
                             static_cast<float>(count) / kUpdatesPerLife, 0.0f, 1.0f, 0.0f, 0.0f);
        AddParticleType(session_, type);
        auto* gravity =
            new ParticleEffect(kEffectConstant, KVector3(0, -1, 0), KVector3(), KVector3());
        AddEffect(session_, gravity);
        EmitterParams p;
        p.session = &session_;
        p.flags = kPclInfinit;
        p.volume = kVolumeSphere;
        p.vectorA = KVector3(2, 0, 0);
        emitter_ = new EmitterNode(p);
        emitter_->transform.position.SetCoord(0, 0, -6);
        emitter_->transform.dirty = 1;
        emitter_->Attach(shell);
        emitter_->LinkParticleType(type);
        emitter_->LinkEffect(gravity);
        emitter_->stateFlags |= kEmitterEmitting;
        session_.treeChanged = 1;
    }

    void Frame() {
        SceneNode* root = PrepareRenderCamera(session_, camera_);
        RenderFrameGL(session_, 0, 0, 0, root, false, false, true);
        glFinish();
    }
    void Update() { emitter_->Update(); }
    const EmitterNode& Emitter() const { return *emitter_; }
    const ParticleType& Type() const { return *emitter_->links[0].type; }
    const KVector3& Acceleration() const { return emitter_->effects[0]->vectorA; }
    int Live() const { return emitter_->particleCount; }
    const std::vector<Particle>& Particles() const { return emitter_->links[0].particles; }
    const CameraNode& Camera() const { return *camera_; }
    const Topology& Shape() const { return *shape_; }

private:
    Session session_;
    CameraNode* camera_ = nullptr;
    EmitterNode* emitter_ = nullptr;
    Topology* shape_ = nullptr;
};

// The floor: what every update must at least do to each particle.
void integrate(std::vector<Particle>& particles, float step) {
    for (Particle& p : particles) {
        p.age += step;
        p.position.x += step * p.velocity.x;
        p.position.y += step * p.velocity.y;
        p.position.z += step * p.velocity.z;
    }
}

// The plain update: what an update of this scene's emitter does, as a plain
// program would write it for these particle records. The dead are dropped
// and the rest aged, pulled by the same acceleration, coloured along the
// same two keys by the plain blend of both and moved; then as many new ones
// as the same emission clock asks for, from the same random numbers (its
// own generator in the same sequence), placed and aimed by the same sphere
// and rotation. Started from the engine's state, it keeps the same records.
class PlainUpdate {
public:
    void Start(const EmitterNode& e, const ParticleType& t, const KVector3& acceleration,
               std::uint32_t random) {
        particles_ = e.links[0].particles;
        spawned_ = e.links[0].spawnedInCycle;
        counter_ = e.emissionCounter;
        random_ = random;
        step_ = e.timeStep;
        life_ = t.life;
        rate_ = t.rate;
        weight_ = t.weight;
        size_ = t.sizeKeys[0].value;
        spin_ = t.spinKeys[0].value;
        keys_[0] = t.colourKeys[0];
        keys_[1] = t.colourKeys[1];
        kick_ = ScaleVector3(step_, acceleration);
        speed_ = e.vectorA.x;
        rotation_ = e.rotation;
        origin_ = e.emitterPosition;
    }

    void Update() {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < particles_.size(); i++) {
            Particle p = particles_[i];
            if (!(p.age < life_)) continue;
            p.age += step_;
            p.velocity += kick_;
            const float t = p.age * 100.0f / life_;
            const float a = (keys_[1].time - t) / (keys_[1].time - keys_[0].time);
            for (int c = 0; c < 4; c++)
                p.colour[c] = a * keys_[0].rgba[c] + (1.0f - a) * keys_[1].rgba[c];
            p.spinAngle += spin_;
            p.position.x += step_ * p.velocity.x;
            p.position.y += step_ * p.velocity.y;
            p.position.z += step_ * p.velocity.z;
            particles_[kept++] = p;
        }
        particles_.resize(kept);

        counter_ = counter_ <= 100 ? counter_ + 1 : 1;
        if (counter_ == 1) spawned_ = 0;
        const float wanted = static_cast<float>(counter_) * rate_ - static_cast<float>(spawned_);
        const int n = wanted >= 1.0f ? static_cast<int>(wanted) : 0;
        for (int k = 0; k < n; k++) {
            Particle p;
            p.age = static_cast<float>(draw()) * 3.051851e-6f * life_;
            p.weight = weight_;
            p.size = size_;
            p.spinAngle = spin_;
            for (int c = 0; c < 4; c++) p.colour[c] = keys_[0].rgba[c];
            const float x = static_cast<float>(draw()) * 6.1037019e-5f - 1.0f;
            const float y = static_cast<float>(draw()) * 6.1037019e-5f - 1.0f;
            const float z = static_cast<float>(draw()) * 6.1037019e-5f - 1.0f;
            KVector3 direction(x, y, z);
            direction.Normalize();
            p.position = RotateVector(rotation_, KVector3());
            p.position += origin_;
            p.velocity = RotateVector(rotation_, ScaleVector3(speed_ / life_, direction));
            particles_.push_back(p);
            spawned_++;
        }
    }

    int Live() const { return static_cast<int>(particles_.size()); }
    const std::vector<Particle>& Particles() const { return particles_; }

private:
    int draw() {
        random_ = random_ * 214013u + 2531011u;
        return static_cast<int>((random_ >> 16) & 0x7FFFu);
    }

    std::vector<Particle> particles_;
    int spawned_ = 0, counter_ = 0;
    std::uint32_t random_ = 0;
    float step_ = 0, life_ = 0, rate_ = 0, weight_ = 0, size_ = 0, spin_ = 0, speed_ = 0;
    ParticleColorKey keys_[2];
    KVector3 kick_, origin_;
    KMatrix rotation_;
};

// Particle records that differ in a field's bits (not in the padding).
long differingRecords(const std::vector<Particle>& a, const std::vector<Particle>& b) {
    const auto fields = [](const Particle& p) {
        return std::array<float, 17>{p.age,
                                     p.size,
                                     p.spinAngle,
                                     p.weight,
                                     p.jitterAngles[0],
                                     p.jitterAngles[1],
                                     p.jitterAngles[2],
                                     p.colour[0],
                                     p.colour[1],
                                     p.colour[2],
                                     p.colour[3],
                                     p.velocity.x,
                                     p.velocity.y,
                                     p.velocity.z,
                                     p.position.x,
                                     p.position.y,
                                     p.position.z};
    };
    long n = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    for (std::size_t i = 0; i < a.size() && i < b.size(); i++) {
        const std::array<float, 17> x = fields(a[i]), y = fields(b[i]);
        if (std::memcmp(x.data(), y.data(), sizeof x) != 0) n++;
    }
    return n;
}

// An offscreen RGBA context with a depth buffer, and its pixels.
struct Context {
    OSMesaContext mesa = nullptr;
    std::vector<unsigned char> pixels = std::vector<unsigned char>(kWidth * kHeight * 4);

    Context() : mesa(OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr)) {}
    ~Context() {
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        if (mesa) OSMesaDestroyContext(mesa);
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    bool Use() {
        return mesa && OSMesaMakeCurrent(mesa, pixels.data(), GL_UNSIGNED_BYTE, kWidth, kHeight);
    }
};

// A plain program's frame: cleared with the depth range the engine's frame
// uses, and the state of its base pass, set once.
void startPlainFrame(const float projection[16]) {
    glDepthRange(0.0, 0.5);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(0.5);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_DITHER);
    glShadeModel(GL_FLAT);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection);
    glMatrixMode(GL_MODELVIEW);
}

// What a plain program takes of the camera: its projection, view matrix and
// world rotation (its angles are in degrees).
struct PlainCamera {
    void Take(const CameraNode& camera) {
        view = camera.view;
        std::memcpy(projection, camera.projection.m, sizeof projection);
        const float toRadians = 3.14159265358979f / 180.0f;
        rotation = MakeRotateYXZMatrix(KVector3(
            camera.angles.x * toRadians, camera.angles.y * toRadians, camera.angles.z * toRadians));
    }
    float projection[16] = {};
    KMatrix view, rotation;
};

// The plain OpenGL program: the shape's faces in one list of triangles in
// their flat colour, and per particle the billboard matrix
//   view x translation(position) x camera rotation x spin about Z x size.
class PlainParticles {
public:
    // With its own context current.
    void Build(const Topology& shape, const CameraNode& camera) {
        camera_.Take(camera);
        MatrixMultiply(camera_.view, camera_.rotation, viewRotation_);
        glViewport(0, 0, kWidth, kHeight);
        list_ = glGenLists(1);
        glNewList(list_, GL_COMPILE);
        glBegin(GL_TRIANGLES);
        for (int f = 0; f < shape.UsableFaceCount(); f++) {
            const Face& face = shape.faces[f];
            if (!face.material || !face.CornersWithin(shape.UsableVertexCount())) continue;
            glColor3fv(face.material->colour1RGB);
            for (int k = 0; k < 3; k++) glVertex3fv(&shape.vertices[face.indices[k]].position.x);
        }
        glEnd();
        glEndList();
    }

    void Frame(const std::vector<Particle>& particles) const {
        startPlainFrame(camera_.projection);
        const float* v = camera_.view.m;
        const float* b = viewRotation_.m;
        float m[16];
        for (const Particle& p : particles) {
            const float c = std::cos(p.spinAngle) * p.size, n = std::sin(p.spinAngle) * p.size;
            for (int r = 0; r < 4; r++) {
                m[r] = c * b[r] + n * b[4 + r];
                m[4 + r] = c * b[4 + r] - n * b[r];
                m[8 + r] = p.size * b[8 + r];
                m[12 + r] = v[r] * p.position.x + v[4 + r] * p.position.y +
                            v[8 + r] * p.position.z + v[12 + r];
            }
            glLoadMatrixf(m);
            glCallList(list_);
        }
        glFinish();
    }

private:
    PlainCamera camera_;
    KMatrix viewRotation_;
    GLuint list_ = 0;
};

// The peer: each particle's square as a quad of world-space corners in one
// array, one colour, one draw.
class PlainArrays {
public:
    // With its own context current.
    void Build(const Topology& shape, const CameraNode& camera) {
        camera_.Take(camera);
        half_ = shape.vertices[2].position.x;
        std::memcpy(colour_, shape.faces[0].material->colour1RGB, sizeof colour_);
        glViewport(0, 0, kWidth, kHeight);
    }

    void Frame(const std::vector<Particle>& particles) {
        corners_.resize(particles.size() * 12);
        const float* x = camera_.rotation.m;      // the camera's x axis
        const float* y = camera_.rotation.m + 4;  // and its y axis
        float* o = corners_.data();
        for (const Particle& p : particles) {
            const float c = std::cos(p.spinAngle) * p.size * half_;
            const float s = std::sin(p.spinAngle) * p.size * half_;
            float right[3], up[3];
            for (int k = 0; k < 3; k++) {
                right[k] = c * x[k] + s * y[k];
                up[k] = c * y[k] - s * x[k];
            }
            const float* q = &p.position.x;
            const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& sign : signs) {
                for (int k = 0; k < 3; k++) *o++ = q[k] + sign[0] * right[k] + sign[1] * up[k];
            }
        }
        startPlainFrame(camera_.projection);
        glLoadMatrixf(camera_.view.m);
        glColor3fv(colour_);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, corners_.data());
        glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(particles.size() * 4));
        glDisableClientState(GL_VERTEX_ARRAY);
        glFinish();
    }

private:
    PlainCamera camera_;
    float half_ = 0.0f;
    float colour_[3] = {1.0f, 1.0f, 1.0f};
    std::vector<float> corners_;
};

// Pixels of two RGBA pictures that differ.
long differingPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    long n = 0;
    for (std::size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
        if (std::memcmp(&a[i], &b[i], 3) != 0) n++;
    }
    return n;
}

struct Measured {
    int count = 0, live = 0;
    long differingLists = 0, differingArrays = 0, differingRecords = 0;
    bench_rounds::Rounds rounds;
    int update = 0, plainUpdate = 0, floor = 0, frame = 0, plainLists = 0, plainArrays = 0;
};

}  // namespace

int main(int argc, char** argv) {
    double budget = 0.5;
    int rounds = 5;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            budget = std::max(0.05, std::atof(argv[++i]));
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: particle_bench [--seconds S] [--rounds R]\n");
            return 2;
        }
    }
    Context engine, plain, arrays;
    if (!engine.Use()) {
        std::fprintf(stderr, "particle_bench: no offscreen OpenGL context\n");
        return 1;
    }
    // The module's load would have hooked the renderer and the particle
    // system into the scene.
    InstallGLObjects();
    InstallParticleHooks();
    std::printf("particle_bench: one emitter in a steady state, %s, %d x %d\n",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)), kWidth, kHeight);
    const double target = budget / rounds;
    std::vector<std::unique_ptr<Measured>> results;
    for (int count : {1000, 10000, 100000}) {
        SeedParticleRandom(1);
        auto scene = std::make_unique<Scene>(count);
        auto m = std::make_unique<Measured>();
        m->count = count;
        // Up to the steady state: a frame first, which places the emitter
        // (until then it spawns at the camera), then two lives of updates.
        if (!engine.Use()) return 1;
        scene->Frame();
        for (int i = 0; i < 200; i++) scene->Update();
        scene->Frame();
        m->live = scene->Live();
        if (m->live <= 0) {
            std::fprintf(stderr, "particle_bench: no live particles\n");
            return 1;
        }
        // What the last frame drew, and the plain program's picture of it.
        scene->Frame();
        const std::vector<unsigned char> framePicture = engine.pixels;
        std::vector<Particle> drawn = scene->Particles(), moved = drawn;
        PlainParticles lists;
        if (!plain.Use()) return 1;
        lists.Build(scene->Shape(), scene->Camera());
        lists.Frame(drawn);
        m->differingLists = differingPixels(framePicture, plain.pixels);
        PlainArrays peer;
        if (!arrays.Use()) return 1;
        peer.Build(scene->Shape(), scene->Camera());
        peer.Frame(drawn);
        m->differingArrays = differingPixels(framePicture, arrays.pixels);

        // The plain update from the engine's state: one update each, and the
        // records compared.
        auto plainUpdate = std::make_unique<PlainUpdate>();
        plainUpdate->Start(scene->Emitter(), scene->Type(), scene->Acceleration(),
                           gParticleRandomState);
        scene->Update();
        plainUpdate->Update();
        m->differingRecords = differingRecords(scene->Particles(), plainUpdate->Particles());

        const double n = static_cast<double>(drawn.size());
        auto useEngine = [&] { engine.Use(); };
        auto usePlain = [&] { plain.Use(); };
        auto useArrays = [&] { arrays.Use(); };
        auto update = [&] { scene->Update(); };
        PlainUpdate& pu = *plainUpdate;
        auto plainStep = [&pu] { pu.Update(); };
        auto floor = [&] { integrate(moved, 0.01f); };
        auto frame = [&] { scene->Frame(); };
        // The plain programs' own particles move as the engine's do.
        PlainUpdate moving = *plainUpdate, movingArrays = *plainUpdate;
        auto plainFrame = [&] {
            moving.Update();
            lists.Frame(moving.Particles());
        };
        auto arraysFrame = [&] {
            movingArrays.Update();
            peer.Frame(movingArrays.Particles());
        };
        Scene& sc = *scene;
        auto perLive = [&sc](long calls, std::function<void()> f) {
            return [calls, f, &sc] { return bench_rounds::MeanSeconds(calls, f) / sc.Live(); };
        };
        m->update =
            m->rounds.Add("update", perLive(bench_rounds::CallsPerSample(target, update), update));
        const long plainCalls = bench_rounds::CallsPerSample(target, plainStep);
        m->plainUpdate = m->rounds.Add("plain update", [plainCalls, plainStep, &pu] {
            return bench_rounds::MeanSeconds(plainCalls, plainStep) / pu.Live();
        });
        m->floor =
            m->rounds.AddCalls("floor", bench_rounds::CallsPerSample(target, floor), floor, n);
        useEngine();
        const long frames = bench_rounds::CallsPerSample(target, frame);
        m->frame = m->rounds.Add("frame", [&, f = perLive(frames, frame)] {
            useEngine();
            return f();
        });
        useArrays();
        const long arraysFrames = bench_rounds::CallsPerSample(target, arraysFrame);
        m->plainArrays = m->rounds.Add("plain arrays", [&, arraysFrames] {
            useArrays();
            return bench_rounds::MeanSeconds(arraysFrames, arraysFrame) / movingArrays.Live();
        });
        usePlain();
        const long plainFrames = bench_rounds::CallsPerSample(target, plainFrame);
        m->plainLists = m->rounds.Add("plain lists", [&, plainFrames] {
            usePlain();
            return bench_rounds::MeanSeconds(plainFrames, plainFrame) / moving.Live();
        });
        m->rounds.Run(rounds);
        results.push_back(std::move(m));
    }

    bench_rounds::PrintLegend(rounds);
    std::printf("time per particle\n");
    const bench_rounds::Table updateTable("engine", "plain update", 26);
    updateTable.Header();
    for (const auto& m : results) {
        char label[64];
        std::snprintf(label, sizeof label, "update, %d live", m->live);
        updateTable.Row(label, m->rounds, m->update, m->plainUpdate,
                        m->differingRecords == 0 ? "(target <= 2x; the same particle records)"
                                                 : "(target <= 2x; PARTICLE RECORDS DIFFER)");
    }
    const bench_rounds::Table floorTable("engine", "plain integration loop", 26);
    floorTable.Header();
    for (const auto& m : results) {
        char label[64];
        std::snprintf(label, sizeof label, "update, %d live", m->live);
        floorTable.Row(label, m->rounds, m->update, m->floor);
        std::snprintf(label, sizeof label, "frame, %d live", m->live);
        floorTable.Row(label, m->rounds, m->frame, m->floor);
    }
    // What the pictures hold against the peer's: the same pixels, or how
    // many differ.
    auto pixels = [](long differing) {
        char text[48];
        if (differing == 0)
            std::snprintf(text, sizeof text, "the same pixels");
        else
            std::snprintf(text, sizeof text, "%ld pixels differ", differing);
        return std::string(text);
    };
    const bench_rounds::Table arraysTable("OpenGL frame", "plain arrays", 26);
    arraysTable.Header();
    for (const auto& m : results) {
        char label[64], note[128];
        std::snprintf(label, sizeof label, "frame, %d live", m->live);
        const double perSecond = 1.0 / (m->rounds.Figure(m->frame).median * m->live);
        std::snprintf(note, sizeof note, "(target <= 1.25x; %.1f frames/s; %s)", perSecond,
                      pixels(m->differingArrays).c_str());
        arraysTable.Row(label, m->rounds, m->frame, m->plainArrays, note);
    }
    const bench_rounds::Table listsTable("OpenGL frame", "plain lists", 26);
    listsTable.Header();
    for (const auto& m : results) {
        char label[64];
        std::snprintf(label, sizeof label, "frame, %d live", m->live);
        listsTable.Row(label, m->rounds, m->frame, m->plainLists,
                       ("(" + pixels(m->differingLists) + ")").c_str());
    }
    return 0;
}
