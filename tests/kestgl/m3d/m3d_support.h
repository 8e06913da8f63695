// A session to load M3D text into, with access to its engine objects.
#pragma once

#include <string>

#include "scene/session.h"
#include "session/handle_table.h"
#include "session/natives/session_natives.h"
#include "support/module_support.h"

class M3dSessionTest : public testing_support::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        s3d = newSession();
        session =
            reinterpret_cast<Session*>(machine().fetch(tark::HandleOf(s3d.word()), kS3DSession));
    }
    void TearDown() override {
        s3d = tark::Root();
        ModuleTest::TearDown();
    }
    tark::Val load(const std::string& text) {
        return answer("M3loadString",
                      {tark::Val::word(s3d.word()), tark::Val(text), tark::Val::nil()});
    }
    // Whether the object has a handle in the table of that S3d field.
    bool registered(const void* object, int field = kS3DNodes) {
        BlockHandle table = tark::HandleOf(machine().fetch(tark::HandleOf(s3d.word()), field));
        return findHandle(&machine(), table, object) != -1;
    }
    tark::Root s3d;
    Session* session = nullptr;
};
