/*
 * Gives each test its own machine with the module loaded, and turns failed native calls into test
 * failures. SetUp builds the machine; answer() and newSession() go through call(), which checks
 * error and status; TearDown checks the recorded faults before the machine goes.
 */
#include "support/module_support.h"

#include "module/module.h"

namespace testing_support {

void ModuleTest::SetUp() {
    machine_ = std::make_unique<tark::Machine>();
    if (options_.software) machine_->setEnvText("3dhardware", "Tark Software 3D Engine");
    machine_->offerDeviceCallback(options_.device);
    machine_->load(TARKloadKestGL, TARKfreeKestGL);
    // Stress starts after load, so loading runs without a collection on every allocation.
    machine_->setStress(options_.stress);
}

void ModuleTest::TearDown() {
    // The message is evaluated only on failure, so front() is not reached with an empty list.
    EXPECT_TRUE(machine_->faults().empty()) << machine_->faults().front();
    machine_->setStress(false);
    machine_.reset();
}

tark::CallResult ModuleTest::call(const char* name, const std::vector<tark::Val>& args) {
    tark::CallResult r = machine_->call(name, args);
    // EXPECT, since ASSERT needs a void function: the result is returned even after a failure.
    EXPECT_EQ(r.error, "") << name;
    EXPECT_EQ(r.status, 0) << name;
    return r;
}

tark::Val ModuleTest::answer(const char* name, const std::vector<tark::Val>& args) {
    tark::CallResult r = call(name, args);
    const tark::NativeInfo* info = machine_->findNative(name);
    return machine_->decode(r.word(), info ? tark::Machine::resultType(info->type) : "");
}

tark::Root ModuleTest::newSession(bool openGL) {
    tark::Word channel = machine_->defaultChannel();
    tark::CallResult r = openGL ? call("MX3createSession", {tark::Val::word(channel)})
                                : call("M3create", {tark::Val::word(channel), 0, 0, 0, 0, 0});
    return r.value;
}

bool ModuleTest::logged(const std::string& text, int level) const {
    for (const tark::LogLine& l : machine_->log()) {
        if (l.text == text && l.level == level) return true;
    }
    return false;
}

int ModuleTest::countLines(const std::string& text) const {
    int n = 0;
    for (const tark::LogLine& l : machine_->log()) n += l.text == text;
    return n;
}

}  // namespace testing_support
