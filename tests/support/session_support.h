// A module in a machine with one session, made by the natives before each
// test (M3create for a software session, MX3createSession for an OpenGL
// one), and the means to reach the session's engine objects.
#pragma once

#include "handles/handle_table.h"
#include "handles/session_args.h"
#include "scene/session.h"
#include "support/module_support.h"

namespace testing_support {

// The engine's session of an S3d, and one of the S3d's tables: for fixtures
// that make their sessions themselves, and SessionTest's own.
inline Session* SessionOf(tark::Machine& m, const tark::Root& s3d) {
    return reinterpret_cast<Session*>(m.fetch(tark::HandleOf(s3d.word()), kS3DSession));
}
inline BlockHandle TableOf(tark::Machine& m, const tark::Root& s3d, int field) {
    return tark::HandleOf(m.fetch(tark::HandleOf(s3d.word()), field));
}

enum class FixtureSession { Software, OpenGL };

class SessionTest : public ModuleTest {
protected:
    explicit SessionTest(FixtureSession kind = FixtureSession::Software, ModuleOptions options = {})
        : ModuleTest(options), kind_(kind) {}
    void SetUp() override {
        ModuleTest::SetUp();
        s3d_ = newSession(kind_ == FixtureSession::OpenGL);
    }
    void TearDown() override {
        s3d_ = tark::Root();
        ModuleTest::TearDown();
    }

    // The session, and a handle, as arguments of a native.
    tark::Val S() const { return tark::Val::word(s3d_.word()); }
    static tark::Val H(const tark::Root& r) { return tark::Val::word(r.word()); }
    // The engine's session of an S3d, and one of the S3d's tables.
    Session* session(const tark::Root& s) { return SessionOf(machine(), s); }
    Session* session() { return session(s3d_); }
    BlockHandle table(const tark::Root& s, int field) { return TableOf(machine(), s, field); }
    // Whether a handle no longer names its object.
    bool released(const tark::Root& h) { return machine().fetch(tark::HandleOf(h.word()), 0) == 0; }

    tark::Root s3d_;

private:
    FixtureSession kind_;
};

}  // namespace testing_support
