// Scenes made by natives, saved with M3save and read into a fresh session:
// the load answers 0 and the reloaded scene saves to the same text, at any
// depth, with unnamed objects, collision nodes whose shape is their own and
// names the text cannot hold; the reloaded spheres and boxes answer the
// collision natives as the originals do.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kestgl/m3d/writer_support.h"
#include "m3d/m3d_writer.h"
#include "scene/object_type.h"
#include "scene/tree_node.h"
#include "support/small_stack_support.h"

namespace {

using tark::Root;
using tark::Val;

constexpr std::size_t kSmallStack = std::size_t{256} << 10;

class NativeScenes : public WriterTest {
protected:
    // Deep chains make many handles: collecting on every allocation would
    // cost the square of their number.
    NativeScenes() : WriterTest(testing_support::FixtureSession::Software, {.stress = false}) {}

    // A native of the session (its first argument) and the object it makes.
    Root make(const tark::Root& s, const char* native, std::vector<Val> args = {}) {
        args.insert(args.begin(), H(s));
        Root made = call(native, args).value;
        EXPECT_TRUE(tark::IsRef(made.word())) << native;
        return made;
    }
    Root make(const char* native, std::vector<Val> args = {}) {
        return make(s3d_, native, std::move(args));
    }
    void link(const Root& node, const Root& father) {
        EXPECT_EQ(answer("M3link", {S(), H(node), H(father)}), Val(0));
    }
    void rename(const Root& object, const std::string& name) {
        EXPECT_EQ(answer("M3renameObj", {S(), H(object), name}), Val(0));
    }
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

struct SceneCase {
    const char* what;
    std::function<void()> build;
    // Names the reloaded session must hold.
    std::vector<std::string> names;
};

TEST_F(NativeScenes, ReadBackAndSaveAsTheyWere) {
    auto particles = [this] {
        const Root shape = make("M3createTopo");
        const Root type = make("M3createParticle", {Val::word(shape.word()), 1, 15.0f, 250.0f, 3.0f,
                                                    120.0f, 7.0f, 0.5f});
        const Root effect =
            make("M3createEffect", {1, Val::tuple({0.0f, -980.0f, 5.0f}), Val(), Val()});
        const Root emitter = make("M3createEmitter", {1, 300.0f, Val()});
        const Val s = S();
        EXPECT_EQ(answer("M3linkParticleList", {s, H(emitter), Val::list({H(type)})}), Val(1));
        EXPECT_EQ(answer("M3linkEffectList", {s, H(emitter), Val::list({H(effect)})}), Val(1));
        link(emitter, make("M3createShell"));
    };
    auto chained = [this](int depth) {
        return [this, depth] {
            const Root top = make("M3createShell");
            rename(top, "top");
            rename(chain(top, depth), "bottom");
            rename(make("M3createShell"), "after");
        };
    };
    const SceneCase cases[] = {
        {"an unnamed sphere", [this] { make("M3createSphere", {50}); }, {}},
        {"a named sphere, moved",
         [this] {
             const Root ball = make("M3createSphere", {80});
             rename(ball, "ball");
             call("M3setObjVec", {S(), H(ball), Val::tuple({100, 0, 0})});
         },
         {"ball"}},
        {"an unnamed box",
         [this] {
             make("M3createObb", {Val::tuple({200, 400, 400})});
         },
         {}},
        {"a named box, moved, below a shell",
         [this] {
             const Root box = make("M3createObb", {Val::tuple({300, 400, 0})});
             rename(box, "box");
             call("M3setObjVec", {S(), H(box), Val::tuple({0, -100, 0})});
             link(box, make("M3createShell"));
         },
         {"box"}},
        {"an unnamed emitter",
         [this] {
             make("M3createEmitter", {0, 100.0f, Val()});
         },
         {}},
        {"a particle type and an effect under an emitter", particles, {}},
        {"a chain of 257", chained(257), {"top", "bottom", "after"}},
        {"a chain of 1,000", chained(1000), {"top", "bottom", "after"}},
        {"a chain of 100,000", chained(100000), {"top", "bottom", "after"}},
    };
    for (const SceneCase& c : cases) {
        SCOPED_TRACE(c.what);
        s3d_ = newSession();
        c.build();
        std::string saved;
        Root back;
        ASSERT_TRUE(
            testing_support::RunOnSmallStack(kSmallStack, [&] { back = roundTrip(&saved); }));
        for (const std::string& name : c.names)
            EXPECT_FALSE(named(back, name).word() == tark::NIL_VALUE) << name;
        const std::vector<Root> before = collisionNodes(s3d_), after = collisionNodes(back);
        ASSERT_EQ(before.size(), after.size());
        for (std::size_t i = 0; i < before.size(); i++) {
            EXPECT_EQ(collisionAnswers(back, after[i]), collisionAnswers(s3d_, before[i]));
        }
        // The next case's sessions go; this one's deep chains go on the small
        // stack as well.
        ASSERT_TRUE(testing_support::RunOnSmallStack(kSmallStack, [&] {
            EXPECT_EQ(answer("M3destroy", {H(back)}), Val(0));
            EXPECT_EQ(answer("M3destroy", {S()}), Val(0));
        }));
    }
}

// A shell renamed to what no token of the text holds is written with "_"
// for each byte the text cannot hold (and cut to a line's length); the save
// says so once, and the rest of the scene reads back.
TEST_F(NativeScenes, NamesTheTextCannotHoldAreWrittenSoThatTheyReadBack) {
    const struct {
        std::string name, written;
    } cases[] = {
        {"a b", "a_b"},
        {"#x", "_x"},
        {"x#", "x#"},
        {"{", "{"},
        {"}", "}"},
        {"tab\there", "tab_here"},
        {"line\nend", "line_end"},
        {"caf\xc3\xa9", "caf__"},
        {std::string(1500, 'n'), std::string(kM3dMaxNameBytes, 'n')},
        {"", "_"},
    };
    std::vector<Root> shells;
    for (const auto& c : cases) {
        shells.push_back(make("M3createShell"));
        rename(shells.back(), c.name);
    }
    machine().clearLog();
    std::string saved;
    const Root back = roundTrip(&saved);
    EXPECT_EQ(countLines("name the text cannot hold written as a_b - M3save\n"), 1)
        << machine().logText();
    for (const auto& c : cases) {
        EXPECT_FALSE(named(back, c.written).word() == tark::NIL_VALUE) << c.written;
    }
}

// Random scenes of what natives make: shells, spheres and boxes, emitters
// linked to particle types (with their shapes) and effects, each with values
// of its natives, names drawn from odd ones, positions, angles and scales,
// hung at random places of a chain up to 1,000 deep. Each scene's save reads
// into a fresh session and saves to the same text. A kind a native makes is
// covered once it is a row here.
TEST_F(NativeScenes, RandomScenesReadBackAsSaved) {
    // Names no object of its kind shares after the writer's changes: each
    // resource, which emitters and types name, gets its own.
    const std::vector<std::string> oddNames = {
        "", "plain", "a b", "#x", "x#y", "{", "}", "tab\tname", "caf\xc3\xa9", "topo", "particle"};
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        std::uint32_t state = seed * 2654435761u;
        auto next = [&state](int range) {
            state = state * 1664525u + 1013904223u;
            return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(range));
        };
        auto hundredths = [&] { return static_cast<float>(next(200001) - 100000) / 100.0f; };
        auto vector = [&] { return Val::tuple({hundredths(), hundredths(), hundredths()}); };
        auto uniqueName = [&](int i) {
            return i == 0 ? std::string() : oddNames[1 + next(10)] + std::to_string(i);
        };
        s3d_ = newSession();

        std::vector<Root> shapes, types, effects;
        for (int i = 0; i < 3; i++) {
            shapes.push_back(make("M3createTopo"));
            rename(shapes.back(), uniqueName(i));
        }
        for (int i = 0; i < 4; i++) {
            types.push_back(
                make("M3createParticle", {H(shapes[next(3)]), next(8), hundredths(), hundredths(),
                                          hundredths(), hundredths(), hundredths(), hundredths()}));
            const Val type = H(types.back());
            rename(types.back(), uniqueName(i));
            auto keys = [&](bool colours) {
                std::vector<Val> k;
                for (int n = 1 + next(3); n > 0; n--) {
                    const Val value =
                        colours ? answer("make_rgba", {next(256), next(256), next(256), next(128)})
                                : Val(hundredths());
                    k.push_back(Val::tuple({value, static_cast<float>(next(101))}));
                }
                return Val::list(k);
            };
            call("M3setParticleColors", {S(), type, keys(true)});
            call("M3setParticleSizes", {S(), type, keys(false)});
            call("M3setParticleSpins", {S(), type, keys(false)});
        }
        for (int i = 0; i < 3; i++) {
            effects.push_back(make("M3createEffect", {1 + next(7), vector(), vector(), vector()}));
            rename(effects.back(), uniqueName(i));
        }

        // What a native makes at a random place: the rows of node kinds, and
        // whether the kind's block reads its header's scale (an emitter's
        // passes it over).
        struct Kind {
            std::function<Root()> make;
            bool scaled;
        };
        const std::vector<Kind> kinds = {
            {[&] { return make("M3createShell"); }, true},
            {[&] { return make("M3createSphere", {next(2000)}); }, true},
            {[&] {
                 return make("M3createObb", {Val::tuple({next(900), next(900), next(900)})});
             },
             true},
            {[&] {
                 const Root e =
                     make("M3createEmitter",
                          {next(4), hundredths(), Val::tuple({1 + next(4), vector(), vector()})});
                 std::vector<Val> linked, fx;
                 for (int n = next(3); n > 0; n--) linked.push_back(H(types[next(4)]));
                 for (int n = next(3); n > 0; n--) fx.push_back(H(effects[next(3)]));
                 call("M3linkParticleList", {S(), H(e), Val::list(linked)});
                 call("M3linkEffectList", {S(), H(e), Val::list(fx)});
                 return e;
             },
             false},
        };
        const Root top = make("M3createShell");
        std::vector<Root> places{top};
        Root above = top;
        for (int depth = next(1000); depth > 0; depth--) {
            Root shell = make("M3createShell");
            link(shell, above);
            places.push_back(shell);
            above = shell;
        }
        for (int i = 0; i < 60; i++) {
            const Kind& kind =
                kinds[static_cast<std::size_t>(next(static_cast<int>(kinds.size())))];
            const Root node = kind.make();
            rename(node,
                   oddNames[static_cast<std::size_t>(next(static_cast<int>(oddNames.size())))]);
            call("M3setObjVec",
                 {S(), H(node),
                  Val::tuple({next(20001) - 10000, next(20001) - 10000, next(20001) - 10000})});
            call("M3setObjAng",
                 {S(), H(node), Val::tuple({next(65536), next(65536), next(65536)})});
            if (kind.scaled) call("M3setObjScale", {S(), H(node), 1 + next(300)});
            // Some stay at the top, the others go below any node made so far.
            if (next(4) != 0)
                link(node, places[static_cast<std::size_t>(next(static_cast<int>(places.size())))]);
            places.push_back(node);
        }
        std::string saved;
        Root back;
        ASSERT_TRUE(
            testing_support::RunOnSmallStack(kSmallStack, [&] { back = roundTrip(&saved); }));
        EXPECT_EQ(answer("M3destroy", {H(back)}), Val(0));
        EXPECT_EQ(answer("M3destroy", {S()}), Val(0));
    }
}

}  // namespace
