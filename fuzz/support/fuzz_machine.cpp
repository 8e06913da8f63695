/*
 * Keeps the one machine that calls and sessions share, and turns a call's error or a recorded
 * fault into an abort.
 */
#include "support/fuzz_machine.h"

#include <cstdio>
#include <cstdlib>

#include "module/module.h"

namespace fuzz_support {

namespace {

tark::Machine* machine = nullptr;

void destroyMachine() {
    delete machine;
    machine = nullptr;
}

[[noreturn]] void fail(const char* name, const std::string& what) {
    std::fprintf(stderr, "fuzz: %s: %s\n", name, what.c_str());
    std::abort();
}

}  // namespace

tark::Machine& TheMachine() {
    if (!machine) {
        machine = new tark::Machine();
        machine->setEnvText("FirstPack", PackageDir());
        if (machine->load(TARKloadKestGL, TARKfreeKestGL) != 0) fail("load", "module refused");
        // Exit handlers run in reverse order of registration. PackageDir() above has already
        // registered the folder's removal, so the machine is destroyed before its folder goes.
        std::atexit(destroyMachine);
    }
    return *machine;
}

tark::CallResult Call(const char* name, const std::vector<tark::Val>& args) {
    tark::Machine& m = TheMachine();
    tark::CallResult r = m.call(name, args);
    if (!r.error.empty()) fail(name, r.error);
    if (!m.faults().empty()) fail(name, m.faults().front());
    return r;
}

tark::Root NewSession() {
    tark::Machine& m = TheMachine();
    return Call("M3create", {tark::Val::word(m.defaultChannel()), 0, 0, 0, 0, 0}).value;
}

void DestroySession(tark::Root& s3d) {
    Call("M3destroy", {tark::Val::word(s3d.word())});
    // The caller's root is reset so that it does not go on naming the destroyed session.
    s3d = tark::Root();
}

void EndInput() { TheMachine().clearLog(); }

}  // namespace fuzz_support
