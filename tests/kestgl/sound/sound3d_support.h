// Sound nodes driven the way a script drives them: a session (OpenGL or
// software) holding a shell "world" with the camera "eye" at its origin,
// frames drawn by the render natives, and AsSnd objects with 3D buffers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "handles/session_args.h"
#include "host/log.h"
#include "media_support.h"
#include "scene/session.h"
#include "sound/sound_node.h"
#include "sound/sound_state.h"
#include "sound_support.h"

namespace sound_test {

using tark::HandleOf;
using tark::Root;
using tark::Val;

// kAsSndCtrl3D of the group "Sound".
inline constexpr std::uint32_t kCtrl3D = 0x20010;
inline constexpr int kSide = 64;

// ---------------------------------------------------------------------------

// 44.1 kHz mono 8-bit: a square wave of 100 Hz.
inline std::vector<std::uint8_t> squareTone(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; i++) v[i] = (i / 220) % 2 ? 32 : 224;
    return v;
}

class Sound3DTest : public SoundTest {
protected:
    struct Scene {
        Root s3d, world, eye, target;
        bool openGL = false;
        bool made = false;
    };

    void SetUp() override {
        SoundTest::SetUp();
        // Sound names resolve in the package: the scratch folder.
        machine().setEnvText("FirstPack", media_support::ScratchDir());
        tone_ = media_support::WritePackageFile("tone.wav",
                                         media_support::Wave(1, 44100, 8, squareTone(44100)));
    }
    void TearDown() override {
        for (Scene* s : {&gl_, &soft_}) *s = Scene();
        SoundTest::TearDown();
    }

    // A new session with the world and its camera, and what its frames are
    // drawn into: a surface (OpenGL) or a host bitmap (software).
    Scene NewScene(bool openGL) {
        Scene s;
        s.openGL = openGL;
        s.made = true;
        s.s3d = newSession(openGL);
        const std::string text =
            "shell world {\n0 0 0 0 0 0\n  camera eye {\n  0 0 0 0 0 0\n  32 32 32 32\n"
            "  10 5000 4000\n  }\n}\n";
        EXPECT_EQ(answer("M3loadString", {V(s.s3d), text, Val()}), Val(0)) << machine().logText();
        s.world = call("M3getObj", {V(s.s3d), "world"}).value;
        s.eye = call("M3getObj", {V(s.s3d), "eye"}).value;
        if (openGL) {
            s.target =
                call("_CRsurface", {Val::word(machine().defaultChannel()), kSide, kSide}).value;
        } else {
            s.target = Root(machine(), machine().newBitmap(kSide, kSide));
        }
        EXPECT_NE(s.target.word(), tark::NIL_VALUE);
        return s;
    }
    Scene& GL() {
        if (!gl_.made) gl_ = NewScene(true);
        return gl_;
    }
    Scene& Soft() {
        if (!soft_.made) soft_ = NewScene(false);
        return soft_;
    }
    Scene& SceneOf(bool openGL) { return openGL ? GL() : Soft(); }

    // One frame from the camera, without picking.
    void Frame(const Scene& s) {
        const char* native = s.openGL ? "MX3render" : "M3scanline";
        call(native, {V(s.s3d), V(s.target), V(s.eye), Val(), Val(), 0});
    }

    // A node made by a native, linked into the world at a script position.
    Root Place(const Scene& s, const Root& node, int x, int y, int z, int turnY = 0) {
        call("M3link", {V(s.s3d), V(node), V(s.world)});
        call("M3setObjVec", {V(s.s3d), V(node), Val::tuple({x, y, z})});
        call("M3setObjAng", {V(s.s3d), V(node), Val::tuple({turnY, 0, 0})});
        return node;
    }
    Root NewListener(const Scene& s) {
        Root l = call("as3dListenerCreate", {V(s.s3d)}).value;
        EXPECT_TRUE(tark::IsRef(l.word()));
        return l;
    }
    Root ActiveListener(const Scene& s, int x = 0, int y = 0, int z = 0) {
        Root l = Place(s, NewListener(s), x, y, z);
        EXPECT_EQ(answer("as3dListenerSetActive", {V(s.s3d), V(l)}), V(l));
        return l;
    }

    // A script sound; loaded ones hold the tone in a static buffer, at full
    // volume.
    Root NewAsSnd(std::uint32_t scriptFlags = kCtrl3D, bool loaded = true) {
        Root sound = call("asSndCreate",
                          {Val::word(machine().defaultChannel()), static_cast<int>(scriptFlags)})
                         .value;
        EXPECT_TRUE(tark::IsRef(sound.word()));
        if (loaded) {
            EXPECT_EQ(call("asSndLoad", {V(sound), tone_, 0}).value.word(), sound.word());
            EXPECT_EQ(call("asSndSetVolume", {V(sound), 100}).value.word(), sound.word());
        }
        return sound;
    }
    SoundObject* Sound(const Root& asSnd) {
        return reinterpret_cast<SoundObject*>(
            static_cast<std::uintptr_t>(machine().fetch(HandleOf(asSnd.word()), 0)));
    }
    // The 3D sound node of a sound, linked into the world.
    Root NewSoundNode(const Scene& s, const Root& asSnd, int flags = 0) {
        Root n = call("as3dSndCreate", {V(s.s3d), V(asSnd), flags}).value;
        EXPECT_TRUE(tark::IsRef(n.word()));
        return n;
    }

    template <class T = SceneNode>
    T* Object(const Root& h) {
        return reinterpret_cast<T*>(machine().fetch(HandleOf(h.word()), 0));
    }
    Session* SessionOf(const Scene& s) {
        return reinterpret_cast<Session*>(machine().fetch(HandleOf(s.s3d.word()), kS3DSession));
    }

    static ds::test::ListenerParams Listener(bool pending = false) {
        ds::test::ListenerParams p;
        EXPECT_TRUE(ds::test::listener(gSoundDevice->directSound, pending, &p));
        return p;
    }
    static ds::test::Params3D Params(SoundObject* sound, bool pending = false) {
        ds::test::Params3D p;
        EXPECT_TRUE(ds::test::buffer3D(sound->soundBuffer->dsBuffer, pending, &p));
        return p;
    }

    static Val V(const Root& r) { return Val::word(r.word()); }

    Scene gl_, soft_;
    std::string tone_;  // the WAV file loaded sounds play
};

inline bool Near(const ds::Vector3& v, float x, float y, float z) {
    auto close = [](float a, float b) { return a - b < 1e-5f && b - a < 1e-5f; };
    return close(v.x, x) && close(v.y, y) && close(v.z, z);
}
inline std::string Text(const ds::Vector3& v) {
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) +
           ")";
}

}  // namespace sound_test
