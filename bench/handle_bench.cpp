// A scene built by script, and the natives on one handle of it, at sizes
// growing fourfold up to 1,000,000 nodes.
//
//   handle_bench [--rounds R] [--most N]
//
// The build: a top shell, then N shells each made and linked under it
// through the natives (k = M3createShell(s), M3link(s k top)), against a
// plain program doing the same work (a node allocated, linked as the first
// son of the top, its handle kept in a hash map from its address, and both
// nodes of the link looked up there). Its rows are the time of a build, and
// how much the time grows from the size four times smaller: a cost per
// node that does not grow with the scene keeps that near 4.
//
// The delete: each scene built, M3delObj on its top shell, which deletes
// the N shells and releases their handles, against the plain program
// freeing its tree (each node's handle taken out of the map, the node
// deleted); its rows, as the build's, with their growth.
//
// The natives: each called again and again on one handle of a scene of N
// shells, against the same calls on a scene of the smallest size: a cost
// independent of the number of handles held keeps the ratio near 1 (what
// is left is the memory of a larger scene missing the caches more).
//
// --rounds: rounds of each comparison (3 by default); --most: the largest
// scene (1,000,000 by default; the sizes are it, a fourth of it, ... down
// to 15,625 or less, four sizes at most).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_rounds.h"
#include "module/module.h"
#include "tark/machine.h"

namespace {

using tark::Val;

// A machine holding a session and its top shell, with N shells under it.
class ScriptScene {
public:
    explicit ScriptScene(int shells) {
        m_.offerDeviceCallback(false);
        m_.load(TARKloadKestGL, TARKfreeKestGL);
        keepSession_ = checked(m_.call("M3create", {Val::word(m_.defaultChannel()), 0, 0, 0, 0, 0}),
                               "M3create");
        session_ = Val::word(keepSession_.word());
        keepTop_ = checked(m_.call("M3createShell", {session_}), "M3createShell");
        top_ = Val::word(keepTop_.word());
        const bench_rounds::Clock::time_point t0 = bench_rounds::Clock::now();
        for (int i = 0; i < shells; i++) {
            tark::CallResult k = m_.call("M3createShell", {session_});
            if (!k.ok() || !tark::IsRef(k.word())) fail("M3createShell");
            if (!m_.call("M3link", {session_, Val::word(k.word()), top_}).ok()) fail("M3link");
            if (i == shells / 2) keepMiddle_ = std::move(k.value);
        }
        buildSeconds_ = bench_rounds::SecondsSince(t0);
        if (shells == 0) keepMiddle_ = checked(m_.call("M3createShell", {session_}), "M3createShell");
        middle_ = Val::word(keepMiddle_.word());
    }

    double BuildSeconds() const { return buildSeconds_; }
    // The time of M3delObj on the top shell: the whole scene goes.
    double DeleteTopSeconds() {
        const bench_rounds::Clock::time_point t0 = bench_rounds::Clock::now();
        Call("M3delObj", {session_, top_});
        return bench_rounds::SecondsSince(t0);
    }

    // One call of a native, its arguments named by what they are.
    void Call(const char* native, std::vector<Val> args) {
        if (!m_.call(native, args).ok()) fail(native);
    }
    tark::Word Answer(const char* native, std::vector<Val> args) {
        tark::CallResult r = m_.call(native, args);
        if (!r.ok()) fail(native);
        return r.word();
    }
    const Val& Session() const { return session_; }
    const Val& Top() const { return top_; }
    const Val& Middle() const { return middle_; }

private:
    [[noreturn]] void fail(const char* what) {
        std::fprintf(stderr, "handle_bench: %s failed\n%s", what, m_.logText().c_str());
        std::exit(1);
    }
    tark::Root checked(tark::CallResult r, const char* what) {
        if (!r.ok() || !tark::IsRef(r.word())) fail(what);
        return std::move(r.value);
    }

    tark::Machine m_;
    tark::Root keepSession_, keepTop_, keepMiddle_;
    Val session_, top_, middle_;
    double buildSeconds_ = 0;
};

// ---- the plain program

struct PlainNode {
    PlainNode* parent = nullptr;
    PlainNode* firstChild = nullptr;
    PlainNode* next = nullptr;
    PlainNode* previous = nullptr;
    std::string name;
    float position[3] = {}, angles[3] = {};
    float scale = 1.0f, m3dScale = 100.0f;
};

// The nodes are the tree's: the scene frees them with the top.
struct PlainScene {
    PlainNode* top = nullptr;
    std::unordered_map<const PlainNode*, unsigned> handles;

    PlainScene() = default;
    PlainScene(const PlainScene&) = delete;
    PlainScene& operator=(const PlainScene&) = delete;
    ~PlainScene() { Free(); }

    PlainNode* Make() {
        auto* n = new PlainNode;
        handles.emplace(n, static_cast<unsigned>(handles.size()));
        return n;
    }
    // The top and every node under it go, each taking its handle along.
    void Free() {
        std::vector<PlainNode*> left;
        if (top) left.push_back(top);
        top = nullptr;
        while (!left.empty()) {
            PlainNode* n = left.back();
            left.pop_back();
            for (PlainNode* c = n->firstChild; c; c = c->next) left.push_back(c);
            handles.erase(n);
            delete n;
        }
    }
    // The son becomes the first son of the father, both checked first.
    bool Link(PlainNode* son, PlainNode* father) {
        if (!handles.count(son) || !handles.count(father)) return false;
        son->parent = father;
        son->next = father->firstChild;
        son->previous = father->firstChild ? father->firstChild->previous : son;
        if (father->firstChild) father->firstChild->previous = son;
        father->firstChild = son;
        return true;
    }
};

// The time of building the scene, then that of freeing it in *freeSeconds.
double plainBuild(int shells, double* freeSeconds) {
    PlainScene scene;
    const bench_rounds::Clock::time_point t0 = bench_rounds::Clock::now();
    scene.top = scene.Make();
    for (int i = 0; i < shells; i++) {
        if (!scene.Link(scene.Make(), scene.top)) std::exit(1);
    }
    const double build = bench_rounds::SecondsSince(t0);
    const bench_rounds::Clock::time_point t1 = bench_rounds::Clock::now();
    scene.Free();
    *freeSeconds = bench_rounds::SecondsSince(t1);
    return build;
}

// ---- the comparisons

std::string count(int n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); i++) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// One row a size (natives side 0, plain side 1), each with how much the
// time grew from the size four times smaller, then those growths.
void printGrowth(const char* title, const char* what, const std::vector<int>& sizes,
                 const std::vector<bench_rounds::Rounds>& rows) {
    const bench_rounds::Table table("natives", "plain program", 24);
    table.Header(title);
    std::vector<double> module, plain;
    for (std::size_t i = 0; i < sizes.size(); i++) {
        module.push_back(rows[i].Figure(0).median);
        plain.push_back(rows[i].Figure(1).median);
        char note[64] = "";
        if (i > 0) {
            std::snprintf(note, sizeof note, "time x%.2f for x4 nodes (plain x%.2f)",
                          module[i] / module[i - 1], plain[i] / plain[i - 1]);
        }
        table.Row(count(sizes[i]), rows[i], 0, 1, note);
    }
    std::printf("%s time growth for each x4 nodes (goal <= 5):", what);
    for (std::size_t i = 1; i < sizes.size(); i++)
        std::printf(" x%.2f at %s", module[i] / module[i - 1], count(sizes[i]).c_str());
    std::printf("\n");
}

// Each round builds a scene of each side, then deletes it: the deletes are
// recorded as the builds are taken.
void benchBuildsAndDeletes(const std::vector<int>& sizes, int rounds) {
    std::vector<bench_rounds::Rounds> builds(sizes.size()), deletes(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); i++) {
        const int n = sizes[i];
        bench_rounds::Rounds& gone = deletes[i];
        gone.Add("natives", [] { return 0.0; });
        gone.Add("plain", [] { return 0.0; });
        builds[i].Add("natives", [n, &gone] {
            ScriptScene scene(n);
            gone.Record(0, scene.DeleteTopSeconds());
            return scene.BuildSeconds();
        });
        builds[i].Add("plain", [n, &gone] {
            double freeSeconds = 0;
            const double build = plainBuild(n, &freeSeconds);
            gone.Record(1, freeSeconds);
            return build;
        });
        builds[i].Run(rounds);
    }
    printGrowth("build of N shells", "build", sizes, builds);
    std::printf("\n");
    printGrowth("delete of N shells", "delete", sizes, deletes);
}

// A native on one handle, as a benchmark calls it on a scene.
struct NativeUse {
    const char* label;
    void (*call)(ScriptScene& scene);
};

const NativeUse kUses[] = {
    {"M3getFather", [](ScriptScene& s) { s.Call("M3getFather", {s.Session(), s.Middle()}); }},
    {"M3getFirstSon", [](ScriptScene& s) { s.Call("M3getFirstSon", {s.Session(), s.Top()}); }},
    {"M3objName", [](ScriptScene& s) { s.Call("M3objName", {s.Session(), s.Middle()}); }},
    {"M3renameObj", [](ScriptScene& s) { s.Call("M3renameObj", {s.Session(), s.Middle(), "k"}); }},
    {"M3link", [](ScriptScene& s) { s.Call("M3link", {s.Session(), s.Middle(), s.Top()}); }},
    {"M3copyObj + M3delObj",
     [](ScriptScene& s) {
         const tark::Word copy = s.Answer("M3copyObj", {s.Session(), s.Middle()});
         s.Call("M3delObj", {s.Session(), Val::word(copy)});
     }},
    {"M3createShell + M3delObj",
     [](ScriptScene& s) {
         const tark::Word shell = s.Answer("M3createShell", {s.Session()});
         s.Call("M3delObj", {s.Session(), Val::word(shell)});
     }},
};

void benchNatives(const std::vector<int>& sizes, int rounds) {
    const int least = sizes.front();
    ScriptScene small(least);
    const bench_rounds::Table table("at N shells", "at " + count(least), 36);
    for (std::size_t i = 1; i < sizes.size(); i++) {
        const int n = sizes[i];
        ScriptScene large(n);
        std::printf("\n");
        table.Header("one call at N = " + count(n));
        double worst = 0;
        for (const NativeUse& use : kUses) {
            const long calls = bench_rounds::CallsPerSample(0.02, [&] { use.call(small); });
            bench_rounds::Rounds r;
            const int a = r.AddCalls("large", calls, [&] { use.call(large); });
            const int b = r.AddCalls("small", calls, [&] { use.call(small); });
            r.Run(rounds);
            worst = std::max(worst, r.Ratio(a, b));
            table.Row(use.label, r, a, b);
        }
        std::printf("the costliest native at %s against at %s: %.2fx (goal: near 1, not growing)\n",
                    count(n).c_str(), count(least).c_str(), worst);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    int most = 1000000;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--most") == 0 && i + 1 < argc) {
            most = std::max(64, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: handle_bench [--rounds R] [--most N]\n");
            return 2;
        }
    }
    std::vector<int> sizes;
    for (int n = most; sizes.size() < 4 && n >= 16; n /= 4) sizes.insert(sizes.begin(), n);
    bench_rounds::PrintLegend(rounds);
    benchBuildsAndDeletes(sizes, rounds);
    benchNatives(sizes, rounds);
    return 0;
}
