// Every native of every group the module registers, called with wrong
// values in each argument while the others hold plausible ones: each call
// answers one word, leaves the stack as it found it, misuses none of the
// machine's services, answers no engine object's address, and comes back in
// time. The natives are read from the
// machine's registry and their arities from their type texts, so natives
// added later are swept too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/module_support.h"
#include "sweep_world_support.h"
#include "type_text_support.h"

namespace {

using sweep::Type;
using tark::Val;

// Natives a sweep must not call (ones that wait, print or end the machine),
// each with why. None of the module's does so far.
const std::set<std::string> kSkipped = {};

// ---- a crash or a hang names the call it happened in

char currentCall[1024];
std::atomic<long long> callStarted{0};  // steady clock, ns; 0 outside a call
constexpr std::chrono::seconds kCallDeadline{60};

void say(const char* a, const char* b) {
    ssize_t ignored = write(2, a, std::strlen(a));
    ignored = write(2, b, std::strlen(b));
    ignored = write(2, "\n", 1);
    (void)ignored;
}

extern "C" void onFatalSignal(int sig) {
    say("native sweep: fatal signal in ", currentCall);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class Watchdog {
public:
    Watchdog() : thread_([this] { run(); }) {}
    ~Watchdog() {
        stop_ = true;
        thread_.join();
    }

private:
    void run() {
        const long long limit =
            std::chrono::duration_cast<std::chrono::nanoseconds>(kCallDeadline).count();
        while (!stop_) {
            const long long start = callStarted.load();
            if (start != 0 && nowNs() - start > limit) {
                say("native sweep: no answer within the deadline from ", currentCall);
                std::abort();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

std::string describe(const sweep::World& w, const std::string& name, const std::vector<Val>& args) {
    std::string s = name + "(";
    for (std::size_t i = 0; i < args.size(); i++) s += (i ? " " : "") + w.label(args[i]);
    return s + ")";
}

class SweepBase : public testing_support::ModuleTest {
protected:
    explicit SweepBase(bool stress) : ModuleTest(testing_support::ModuleOptions{stress}) {}

    void SetUp() override {
        ModuleTest::SetUp();
        machine().setStress(false);  // on in the swept calls only
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(sig, onFatalSignal);
        host_ = std::make_unique<sweep::HostObjects>(machine());
    }
    void TearDown() override {
        host_.reset();
        ModuleTest::TearDown();
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(sig, SIG_DFL);
    }

    // One call under every check; false when it broke one.
    bool checkedCall(const sweep::World& w, const std::string& name, const std::vector<Val>& args) {
        const std::string what = describe(w, name, args);
        lastAnswer_ = Val();
        std::snprintf(currentCall, sizeof currentCall, "%s", what.c_str());
        const int depth = machine().depth();
        // The arguments are pushed calmly: the collector's stress is for
        // what the native allocates while it holds words of its own.
        machine().setStress(false);
        bool pushed = true;
        for (const Val& a : args) pushed = pushed && machine().pushVal(a) == 0;
        tark::CallResult r;
        if (pushed) {
            machine().setStress(options_.stress);
            callStarted = nowNs();
            r = machine().callPushed(name);
            callStarted = 0;
            machine().setStress(false);
        } else {
            // A value the machine cannot make (such as an empty tuple).
            while (machine().depth() > depth) machine().pop();
            return true;
        }
        calls_++;
        std::string fault;
        if (!r.error.empty()) fault = r.error;
        // A non-zero status is a script error raised by the native (as when the
        // machine refuses to make an object in a channel that is none): the
        // machine drops the frame, which the depth check below still watches.
        if (fault.empty() && machine().depth() != depth) {
            fault = "the stack went from " + std::to_string(depth) + " to " +
                    std::to_string(machine().depth()) + " words";
        }
        if (fault.empty() && !machine().faults().empty()) fault = machine().faults().front();
        if (fault.empty() && tark::IsRef(r.word()) && !machine().isLive(tark::HandleOf(r.word()))) {
            fault = "answered a freed block";
        }
        machine().clearFaults();
        if (fault.empty()) {
            // Walk the answer as its type says, as a script would read it.
            const tark::NativeInfo* info = machine().findNative(name);
            lastAnswer_ = machine().decode(r.word(), tark::Machine::resultType(info->type));
            if (!w.holdsEngineAddress(lastAnswer_)) return true;
            fault = "answered an engine address: " + lastAnswer_.str();
        }
        ADD_FAILURE() << what << ": " << fault;
        return false;
    }

    // The argument types of a native, as its type text gives them.
    std::vector<Type> argumentTypes(const tark::NativeInfo& n) {
        sweep::Signature sig = sweep::ParseSignature(n.type);
        EXPECT_TRUE(sig.ok && static_cast<int>(sig.args.size()) == n.argc)
            << n.name << ": the type text \"" << n.type << "\" does not give its " << n.argc
            << " arguments";
        std::vector<Type> types = sig.args;
        types.resize(n.argc, Type{Type::K::Name, "?", {}, 0});
        return types;
    }

    // Every argument varied over the wrong values while the others hold good
    // ones; all nil first, all good last (it may consume the world).
    void sweepNative(const tark::NativeInfo& n) {
        sweep::World world(machine(), *host_);
        ASSERT_TRUE(world.ok()) << world.error() << "\n" << machine().logText();
        const std::vector<Type> types = argumentTypes(n);
        std::vector<Val> good;
        for (const Type& t : types) good.push_back(world.good(t));
        for (std::size_t i = 0; i < types.size(); i++) {
            if (types[i].k == Type::K::Name && pick_.count(types[i].name)) {
                good[i] = world.kin(types[i].name)[pick_[types[i].name]];
            }
        }
        int failures = 0;
        auto run = [&](const std::vector<Val>& args) {
            if (failures < 3 && !checkedCall(world, n.name, args)) failures++;
        };
        run(std::vector<Val>(types.size()));
        for (std::size_t i = 0; i < types.size(); i++) {
            // Refusals allocate nothing: under the collector's stress, which
            // makes every allocation cost a collection, the few wrong values
            // suffice beside the kin and the structures' wrong parts.
            for (const Val& v : world.variants(types[i], !options_.stress)) {
                std::vector<Val> args = good;
                args[i] = v;
                run(args);
            }
        }
        run(good);
        // To see how far the good values reach: the answer to them.
        if (std::getenv("KESTGL_SWEEP_VERBOSE")) {
            std::printf("%s -> %s\n", describe(world, n.name, good).c_str(),
                        world.label(lastAnswer_).c_str());
        }
        for (const std::string& u : world.unknownNames()) unknownTypes_.insert(u);
    }

    // The node and the name that reach furthest into a native: the first
    // pair of the world's nodes and names for which its good call answers
    // more than nil or -1, tried on a world of its own.
    void pickGood(const tark::NativeInfo& n) {
        pick_.clear();
        const std::vector<Type> types = argumentTypes(n);
        auto has = [&](const char* name) {
            for (const Type& t : types) {
                if (t.k == Type::K::Name && t.name == name) return true;
            }
            return false;
        };
        if (!has("H3d") && !has("S")) return;
        sweep::World world(machine(), *host_);
        if (!world.ok()) return;
        const std::size_t nodes = has("H3d") ? world.kin("H3d").size() : 1;
        const std::size_t names = has("S") ? world.kin("S").size() : 1;
        for (std::size_t a = 0; a < nodes; a++) {
            for (std::size_t b = 0; b < names; b++) {
                std::vector<Val> args;
                for (const Type& t : types) {
                    const bool node = t.k == Type::K::Name && t.name == "H3d";
                    const bool name = t.k == Type::K::Name && t.name == "S";
                    args.push_back(node   ? world.kin("H3d")[a]
                                   : name ? world.kin("S")[b]
                                          : world.good(t));
                }
                if (!checkedCall(world, n.name, args)) return;
                if (!lastAnswer_.isNil() && !(lastAnswer_ == Val(-1))) {
                    pick_ = {{"H3d", a}, {"S", b}};
                    return;
                }
            }
        }
    }

    // The natives are dealt round to `shards` sweeps by their place in the
    // registry, so that the sweeps run side by side; this is sweep `shard`.
    void sweepShard(int shard, int shards) {
        Watchdog watchdog;
        const char* only = std::getenv("KESTGL_SWEEP_ONLY");  // one native, to look into it
        std::set<std::string> seen;
        int natives = 0;
        int dealt = 0;
        for (const tark::GroupInfo& g : machine().groups()) {
            for (const tark::NativeInfo* n : machine().entries(g.name)) {
                if (n->argc < 0 || kSkipped.count(n->name) || !seen.insert(n->name).second) {
                    continue;
                }
                // A name registered twice calls its last entry.
                const tark::NativeInfo* last = machine().findNative(n->name);
                if (only && last->name != only) continue;
                if (dealt++ % shards != shard) continue;
                pickGood(*last);
                sweepNative(*last);
                natives++;
                machine().clearLog();
            }
        }
        EXPECT_GT(natives, 0);
        std::string unknown;
        for (const std::string& u : unknownTypes_) unknown += " " + u;
        std::printf(
            "swept %d natives in %ld calls%s%s\n", natives, calls_,
            unknown.empty() ? "" : "; types given nil as their good value:", unknown.c_str());
    }

    std::unique_ptr<sweep::HostObjects> host_;
    std::set<std::string> unknownTypes_;
    long calls_ = 0;
    Val lastAnswer_;
    std::map<std::string, std::size_t> pick_;  // the good value of a type name, in its kin
};

// Under the sanitizers and an emulator a whole sweep takes many minutes.
constexpr int kShards = 6;

std::string shardName(const testing::TestParamInfo<int>& info) {
    return "Shard" + std::to_string(info.param);
}

class NativeSweep : public SweepBase, public testing::WithParamInterface<int> {
protected:
    NativeSweep() : SweepBase(false) {}
};

class NativeSweepUnderStress : public SweepBase, public testing::WithParamInterface<int> {
protected:
    NativeSweepUnderStress() : SweepBase(true) {}
};

TEST_P(NativeSweep, EveryNativeAnswersWrongArgumentsAndKeepsTheStack) {
    sweepShard(GetParam(), kShards);
}

TEST_P(NativeSweepUnderStress, EveryNativeAnswersWrongArgumentsWhileTheCollectorRunsAlways) {
    sweepShard(GetParam(), kShards);
}

INSTANTIATE_TEST_SUITE_P(All, NativeSweep, testing::Range(0, kShards), shardName);
INSTANTIATE_TEST_SUITE_P(All, NativeSweepUnderStress, testing::Range(0, kShards), shardName);

}  // namespace
