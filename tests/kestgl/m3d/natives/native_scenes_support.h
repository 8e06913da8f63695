// Scenes made by natives and the sessions they are read back into: the
// fixture of the native scenes' tests.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "kestgl/m3d/natives/scene_answers_support.h"
#include "scene/object_type.h"
#include "scene/tree_node.h"

namespace native_scenes {

using tark::Root;
using tark::Val;

inline constexpr std::size_t kSmallStack = std::size_t{256} << 10;

class NativeScenes : public SceneAnswersTest {
protected:
    // Deep chains make many handles: collecting on every allocation would
    // cost the square of their number.
    NativeScenes()
        : SceneAnswersTest(testing_support::FixtureSession::Software, {.stress = false}) {}

    Root named(const Root& s, const std::string& name) {
        return call("M3getObj", {H(s), name}).value;
    }
    // A chain of `depth` shells below `top`, each below the last; answers the
    // deepest.
    Root chain(const Root& top, int depth) {
        Root above = top;
        for (int i = 0; i < depth; i++) {
            Root shell = make("M3createShell");
            link(shell, above);
            above = shell;
        }
        return above;
    }

    // The scene saved, read into a fresh session (answer 0) and saved again:
    // the same text. Answers the fresh session.
    Root roundTrip(std::string* saved) {
        *saved = saveScene(s3d_);
        Root back = newSession();
        EXPECT_EQ(loadInto(back, *saved), Val(0)) << machine().logText().substr(0, 1000);
        const std::string again = saveScene(back);
        if (again != *saved) {
            std::size_t at = 0;
            while (at < again.size() && at < saved->size() && again[at] == (*saved)[at]) at++;
            const std::size_t from = at < 300 ? 0 : at - 300;
            ADD_FAILURE() << "the second save differs at byte " << at << ":\n"
                          << again.substr(from, 600) << "\nnot\n"
                          << saved->substr(from, 600);
        }
        return back;
    }

    // The collision nodes of a session's tree, in the order of a walk that
    // takes a node before its sons.
    std::vector<Root> collisionNodes(const Root& s) {
        std::vector<Root> found;
        std::vector<TreeNode*> todo{session(s)->worldRoot->firstChild};
        while (!todo.empty()) {
            TreeNode* n = todo.back();
            todo.pop_back();
            if (!n) continue;
            todo.push_back(n->next);
            todo.push_back(n->firstChild);
            if (n->type == kObjCollision) found.emplace_back(machine(), handleOf(s, n).ref());
        }
        return found;
    }

    // What the collision natives answer of `node` with a probe sphere of its
    // session: its radius, intersections at three places of the probe and a
    // sweep past it, in integers and floats; handles as P (the probe) or N.
    std::string collisionAnswers(const Root& s, const Root& node) {
        const Root probe = make(s, "M3createSphere", {40});
        auto text = [&](const Val& v) {
            std::string t = v.str();
            const std::pair<tark::Word, const char*> marks[] = {{probe.word(), "P"},
                                                                {node.word(), "N"}};
            for (const auto& [word, mark] : marks) {
                const std::string ref = Val::word(word).str();
                for (std::size_t at = t.find(ref); at != std::string::npos; at = t.find(ref))
                    t.replace(at, ref.size(), mark);
            }
            return t;
        };
        std::string out = text(answer("M3firstRadius", {H(s), H(node)}));
        for (int x : {-60, -150, -700}) {
            call("M3setObjVec", {H(s), H(probe), Val::tuple({x, 20, 0})});
            out += " " + text(answer("M3testInter", {H(s), H(probe), H(node)}));
        }
        call("M3setObjVec", {H(s), H(probe), Val::tuple({-500, 30, 10})});
        out +=
            " " + text(answer("M3testColl", {H(s), H(probe), H(node), Val::tuple({900, 0, 0}), 0}));
        out += " " + text(answer("M3testCollF", {H(s), H(probe), H(node),
                                                 Val::tuple({900.0f, 0.0f, 0.0f}), 0.0f}));
        EXPECT_EQ(answer("M3delObj", {H(s), H(probe)}), Val(0));
        return out;
    }
};

}  // namespace native_scenes
