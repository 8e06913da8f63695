// Sessions to save from and to read the saved text back into.
#pragma once

#include <string>
#include <vector>

#include "handles/handle_table.h"
#include "handles/session_args.h"
#include "kestgl/m3d/m3d_support.h"
#include "scene/material.h"
#include "scene/session.h"

class WriterTest : public M3dSessionTest {
protected:
    using M3dSessionTest::M3dSessionTest;
    tark::Val handleOf(const tark::Root& s3d, const void* object, int field = kS3DNodes) {
        const BlockHandle h = findHandle(&machine(), table(s3d, field), object);
        return h == -1 ? tark::Val::nil() : tark::Val::word(tark::BlockRef(h));
    }
    tark::Val loadInto(const tark::Root& s3d, const std::string& text) {
        return answer("M3loadString",
                      {tark::Val::word(s3d.word()), tark::Val(text), tark::Val::nil()});
    }
    // The text M3save answers (a failed save fails the test).
    std::string save(const tark::Root& s3d, const tark::Val& node, tark::Val mode) {
        tark::Val v = answer("M3save", {tark::Val::word(s3d.word()), node, mode});
        EXPECT_EQ(v.kind(), tark::Val::Kind::Str) << v.str();
        return v.asStr();
    }
    std::string saveNamed(const char* name, int mode = 0) {
        tark::Val node = answer("M3getObj", {tark::Val::word(s3d_.word()), tark::Val(name)});
        return save(s3d_, node, mode);
    }
    std::string saveMaterial(const tark::Root& s3d, const Material* m) {
        tark::Val v =
            answer("M3saveMat", {tark::Val::word(s3d.word()), handleOf(s3d, m, kS3DMaterials)});
        EXPECT_EQ(v.kind(), tark::Val::Kind::Str) << v.str();
        return v.asStr();
    }
    // Every top-level node gathered under a new shell, in the same order,
    // saved without the shell's own block: the whole scene.
    std::string saveScene(const tark::Root& s3d) {
        Session* s = session(s3d);
        std::vector<TreeNode*> tops;
        for (TreeNode* n = s->worldRoot->LastChild(); n; n = n->PreviousBrother()) {
            tops.push_back(n);
        }
        tark::Root wrap = call("M3createShell", {tark::Val::word(s3d.word())}).value;
        // Each link makes the node the first son, so the last goes first.
        for (TreeNode* n : tops) {
            call("M3link",
                 {tark::Val::word(s3d.word()), handleOf(s3d, n), tark::Val::word(wrap.word())});
        }
        return save(s3d, tark::Val::word(wrap.word()), -1);
    }
    // A fresh session (of the OpenGL renderer or the software one) holding
    // the materials of `from`, each written by M3saveMat and read back, then
    // the text.
    tark::Root reload(const tark::Root& from, const std::string& text, bool openGL = false) {
        tark::Root to = newSession(openGL);
        for (const Material* m : session(from)->materials) {
            EXPECT_EQ(loadInto(to, saveMaterial(from, m)), tark::Val(0)) << machine().logText();
        }
        EXPECT_EQ(loadInto(to, text), tark::Val(0)) << machine().logText() << "\n" << text;
        return to;
    }
    // Saves the scene, reads it into a fresh session and saves it again:
    // the same text, brothers in the same order.
    void expectRoundTrip(const tark::Root& s3d) {
        const std::string first = saveScene(s3d);
        tark::Root second = reload(s3d, first);
        EXPECT_EQ(saveScene(second), first);
    }
};
