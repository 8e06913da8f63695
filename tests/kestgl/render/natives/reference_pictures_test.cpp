// The OpenGL renderer's pictures of the sample yard and of the benchmark
// scene, drawn by MX3render into 640 x 480 surfaces and compared with the
// pictures the renderer drew before its submission was reworked
// (pictures/*.png, from Mesa's llvmpipe). Any change in what is bound, which
// wrap modes hold, which passes draw or in what order shows up here.
// llvmpipe draws these pictures bit for bit the same with one thread or
// all, and with 128- or 256-bit vectors; a processor with fused
// multiply-add may still round a channel by a step or two, so channels may
// differ by 2 and a few edge pixels (0.1%) by more. A wrong bind, wrap mode
// or pass changes far more than that. Other drivers are not compared.
//
// KESTGL_PICTURES_OUT=DIR writes the pictures drawn into DIR as well, to
// make new references.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/image_files_support.h"
#include "support/paths_support.h"
#include "support/render_bench_scene_support.h"
#include "support/session_support.h"
#include "surface/surface.h"
#include "wgl/wgl.h"

namespace {

using tark::Root;
using tark::Val;

constexpr int kWidth = 640, kHeight = 480;

// How far a picture is from its reference.
struct Difference {
    long differing = 0;  // pixels with any channel off
    long clearly = 0;    // pixels with a channel off by more than rounding
    int largest = 0;     // the largest channel difference
};

Difference compare(const image_files::Bytes& got, const image_files::Bytes& want) {
    Difference d;
    for (std::size_t p = 0; p + 2 < got.size() && p + 2 < want.size(); p += 3) {
        int worst = 0;
        for (int c = 0; c < 3; c++) {
            const int off = std::abs(got[p + c] - want[p + c]);
            if (off > worst) worst = off;
        }
        if (worst > 0) d.differing++;
        if (worst > 2) d.clearly++;
        if (worst > d.largest) d.largest = worst;
    }
    return d;
}

class ReferencePictures : public testing_support::SessionTest {
protected:
    ReferencePictures() : SessionTest(testing_support::FixtureSession::OpenGL) {}
    void SetUp() override {
        SessionTest::SetUp();
        machine().setEnvText("FirstPack", testing_support::SourceDir() + "/examples/yard");
        surface_ =
            call("_CRsurface", {Val::word(machine().defaultChannel()), kWidth, kHeight}).value;
        ASSERT_NE(surface_.word(), tark::NIL_VALUE);
    }
    void TearDown() override {
        eye_ = Root();
        surface_ = Root();
        SessionTest::TearDown();
    }

    void findEye() {
        eye_ = call("M3getObj", {Val::word(s3d_.word()), "eye"}).value;
        ASSERT_NE(eye_.word(), tark::NIL_VALUE);
    }

    // One frame on the background 0x00BBGGRR, as RGB rows from the top.
    image_files::Bytes render(int background) {
        image_files::Bytes rgb;
        EXPECT_EQ(answer("MX3render", {Val::word(s3d_.word()), Val::word(surface_.word()),
                                       Val::word(eye_.word()), Val(), Val(), background}),
                  Val());
        const tark::Word window =
            machine().fetch(tark::HandleOf(surface_.word()), ObjSurface::kWindow);
        std::vector<std::uint8_t> rgba;
        int w = 0, h = 0;
        if (!wgl::readGlBuffer(window, &rgba, &w, &h) || w != kWidth || h != kHeight) {
            ADD_FAILURE() << "no picture to read back";
            return rgb;
        }
        rgb.reserve(static_cast<std::size_t>(w) * h * 3);
        for (int y = h - 1; y >= 0; y--) {
            const std::uint8_t* row = &rgba[static_cast<std::size_t>(y) * w * 4];
            for (int x = 0; x < w; x++) rgb.insert(rgb.end(), row + 4 * x, row + 4 * x + 3);
        }
        return rgb;
    }

    // The second frame is compared (the first one builds the lists), then a
    // third, which must be the same picture again.
    void expectReference(const std::string& name, int background) {
        render(background);
        const image_files::Bytes got = render(background);
        ASSERT_EQ(got.size(), static_cast<std::size_t>(kWidth) * kHeight * 3);
        if (const char* out = std::getenv("KESTGL_PICTURES_OUT")) {
            image_files::PngSpec spec;
            spec.width = kWidth;
            spec.height = kHeight;
            spec.rows = got;
            image_files::writePng(std::string(out) + "/" + name + ".png", spec);
        }
        EXPECT_EQ(render(background), got) << "a second frame of the same scene differs";
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        if (!renderer || !std::strstr(renderer, "llvmpipe")) {
            GTEST_SKIP() << "the references are llvmpipe's; this is "
                         << (renderer ? renderer : "?");
        }

        int w = 0, h = 0;
        const image_files::Bytes want = image_files::readPng(
            testing_support::SourceDir() + "/tests/kestgl/render/natives/pictures/" + name + ".png",
            &w, &h);
        ASSERT_EQ(w, kWidth);
        ASSERT_EQ(h, kHeight);
        const Difference d = compare(got, want);
        EXPECT_LE(d.clearly, kWidth * kHeight / 1000)
            << d.differing << " pixels differ from the reference, the largest by " << d.largest
            << " (KESTGL_PICTURES_OUT=DIR writes them)";
    }

    Root surface_, eye_;
};

TEST_F(ReferencePictures, SampleYard) {
    ASSERT_EQ(answer("M3load", {Val::word(s3d_.word()), "yard.m3d", Val()}), Val(0))
        << machine().logText();
    findEye();
    expectReference("yard", 0xB48C6C);
}

TEST_F(ReferencePictures, BenchmarkScene) {
    const Root shell = call("M3createShell", {Val::word(s3d_.word())}).value;
    const std::string text = render_bench_scene::SceneText(nullptr);
    ASSERT_EQ(answer("M3loadString", {Val::word(s3d_.word()), text, Val::word(shell.word())}),
              Val(0))
        << machine().logText();
    findEye();
    expectReference("bench", 0x00402818);
}

}  // namespace
