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
#include <memory>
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

struct PlainScene {
    std::vector<std::unique_ptr<PlainNode>> nodes;
    std::unordered_map<const PlainNode*, unsigned> handles;

    PlainNode* Make() {
        nodes.push_back(std::make_unique<PlainNode>());
        PlainNode* n = nodes.back().get();
        handles.emplace(n, static_cast<unsigned>(handles.size()));
        return n;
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

double plainBuild(int shells) {
    PlainScene scene;
    const bench_rounds::Clock::time_point t0 = bench_rounds::Clock::now();
    PlainNode* top = scene.Make();
    for (int i = 0; i < shells; i++) {
        if (!scene.Link(scene.Make(), top)) std::exit(1);
    }
    return bench_rounds::SecondsSince(t0);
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

void benchBuilds(const std::vector<int>& sizes, int rounds) {
    const bench_rounds::Table table("natives", "plain program", 24);
    table.Header("build of N shells");
    std::vector<double> module, plain;
    for (int n : sizes) {
        bench_rounds::Rounds r;
        const int a = r.Add("natives", [n] { return ScriptScene(n).BuildSeconds(); });
        const int b = r.Add("plain", [n] { return plainBuild(n); });
        r.Run(rounds);
        module.push_back(r.Figure(a).median);
        plain.push_back(r.Figure(b).median);
        char note[64] = "";
        if (module.size() > 1) {
            std::snprintf(note, sizeof note, "time x%.2f for x4 nodes (plain x%.2f)",
                          module.back() / module[module.size() - 2],
                          plain.back() / plain[plain.size() - 2]);
        }
        table.Row(count(n), r, a, b, note);
    }
    std::printf("build time growth for each x4 nodes (goal <= 5):");
    for (std::size_t i = 1; i < sizes.size(); i++)
        std::printf(" x%.2f at %s", module[i] / module[i - 1], count(sizes[i]).c_str());
    std::printf("\n");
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
    benchBuilds(sizes, rounds);
    benchNatives(sizes, rounds);
    return 0;
}
