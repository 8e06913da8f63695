// A session to load M3D text into, with access to its engine objects.
#pragma once

#include <string>

#include "handles/handle_table.h"
#include "handles/session_args.h"
#include "scene/session.h"
#include "support/session_support.h"

class M3dSessionTest : public testing_support::SessionTest {
protected:
    using SessionTest::SessionTest;
    void SetUp() override {
        SessionTest::SetUp();
        engineSession = SessionTest::session();
    }
    tark::Val load(const std::string& text) {
        return answer("M3loadString",
                      {tark::Val::word(s3d_.word()), tark::Val(text), tark::Val::nil()});
    }
    // Whether the object has a handle in the table of that S3d field.
    bool registered(const void* object, int field = kS3DNodes) {
        return findHandle(&machine(), table(s3d_, field), object) != -1;
    }
    Session* engineSession = nullptr;  // the engine's session of s3d_
};
