// The mode chosen at load, over every "3dhardware" value, with and without
// the device callback and with and without an accelerated main context.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "module/module.h"
#include "tark/machine.h"
#include "wgl/wgl.h"

namespace {

// Checks which engine mode a module load settles on and what the load and unload write to the log.
// Each test shapes the pixel formats on offer, builds a fresh machine through one helper, and
// compares log lines, the engine state and the calls the device received with what it expects. The
// formats live outside the machine, so they must be set before the load and put back afterwards.
// The log is copied right after the load, so clearing the machine's log later leaves that copy
// intact.
struct Loaded {
    std::unique_ptr<tark::Machine> machine;
    std::vector<tark::LogLine> loadLog;
};

// Only the generic software implementation: no usable main context.
void offerGenericFormatOnly() {
    wgl::PixelFormatDescriptor f = wgl::defaultPixelFormat();
    // The generic flag is added without the generic-accelerated one. That difference separates
    // this software case from the MCD case further down, which sets both and counts as hardware.
    f.flags |= wgl::FORMAT_GENERIC_FORMAT;
    wgl::setPixelFormats({f});
}

// An absent mode leaves "3dhardware" unset, while an empty string sets it to nothing, so the two
// cases stay distinct. The variable and the device callback must both be in place before the load,
// because the mode is chosen during it.
Loaded load(const std::optional<std::string>& mode, bool device) {
    Loaded l;
    l.machine = std::make_unique<tark::Machine>();
    if (mode) l.machine->setEnvText("3dhardware", *mode);
    l.machine->offerDeviceCallback(device);
    l.machine->load(TARKloadKestGL, TARKfreeKestGL);
    l.loadLog = l.machine->log();
    return l;
}

int engineState(tark::Machine& m) {
    tark::CallResult r = m.call("_GETengineState", {});
    // A failed call is recorded but doesn't stop the test, since a helper that returns a value
    // can't use the ASSERT macros.
    EXPECT_TRUE(r.ok()) << r.error;
    return tark::IntOf(r.word());
}

std::vector<tark::LogLine> linesAt(const std::vector<tark::LogLine>& log, int level) {
    std::vector<tark::LogLine> out;
    for (const auto& l : log)
        if (l.level == level) out.push_back(l);
    return out;
}

// Matches the whole text, so the padding, the asterisks and the final newline all count.
bool hasLine(const std::vector<tark::LogLine>& log, int level, const std::string& text) {
    for (const auto& l : log)
        if (l.level == level && l.text == text) return true;
    return false;
}

class LoadMode : public ::testing::Test {
protected:
    // Runs even when an ASSERT leaves a test early, so a changed format list can't leak into the
    // next test.
    void TearDown() override { wgl::resetPixelFormats(); }
};

// Two contexts, two device settings and six modes make 24 loads, each on its own machine.
TEST_F(LoadMode, TableOfModeValuesDeviceCallbackAndContext) {
    const std::optional<std::string> modes[] = {
        std::nullopt,
        std::string(""),
        std::string("OpenGL"),
        std::string("OpenGLx"),
        std::string("Tark Software 3D Engine"),
        std::string("Direct3D"),
    };
    for (bool context : {true, false}) {
        for (bool device : {true, false}) {
            for (const auto& mode : modes) {
                SCOPED_TRACE(std::string("mode ") + (mode ? "\"" + *mode + "\"" : "absent") +
                             (device ? ", device" : ", no device") +
                             (context ? ", context" : ", no context"));
                if (!context) offerGenericFormatOnly();
                Loaded l = load(mode, device);
                // Hardware needs both halves: an accelerated context without a device callback
                // still ends in software, and so does the reverse.
                const bool automatic = context && device;

                std::string line;
                bool hardware = false;
                if (!mode || mode->empty()) {
                    hardware = automatic;
                    line = automatic ? "... Automatic ACCELERATED mode\n"
                                     : "... Automatic SOFTWARE mode\n";
                } else if (*mode == "Tark Software 3D Engine") {
                    // The hardware flag stays false here, even where the automatic choice was
                    // hardware.
                    line = "... DLL loaded in SOFTWARE mode\n";
                } else if (*mode == "OpenGL" && automatic) {
                    // "OpenGL" is honoured only where the automatic choice was already hardware.
                    // With a context but no device it falls through to "Mode unknown" and state 1.
                    // "OpenGLx" ends there in every combination, which shows that a matching
                    // prefix isn't enough.
                    hardware = true;
                    line = "... DLL loaded in HARDWARE mode\n";
                } else {
                    line = "... Mode unknown\n";
                }
                std::vector<tark::LogLine> modeLines = linesAt(l.loadLog, 0x10);
                // Must stop the test on a mismatch, because the next lines index both entries.
                ASSERT_EQ(modeLines.size(), 2u);
                EXPECT_EQ(modeLines[0].text, "TARKloadKestGL trying loading OpenGL DLL ...\n");
                EXPECT_EQ(modeLines[1].text, line);
                EXPECT_EQ(engineState(*l.machine), hardware ? 0 : 1);

                // The device hears of OpenGL whenever the automatic choice was
                // hardware, whatever the override says afterwards.
                using Calls = std::vector<std::pair<std::string, std::string>>;
                const Calls expected = automatic ? Calls{{"OpenGL", "OpenGL"}} : Calls{};
                EXPECT_EQ(l.machine->deviceCalls(), expected);

                // These lines depend on the context alone; neither the mode nor the device
                // callback changes them.
                if (context) {
                    EXPECT_TRUE(hasLine(
                        l.loadLog, 0,
                        "**** ICD ACCELERATED                                           ****\n"));
                    EXPECT_TRUE(hasLine(
                        l.loadLog, 0,
                        "**** Color  : 32                                               ****\n"));
                    EXPECT_TRUE(hasLine(
                        l.loadLog, 0,
                        "**** Depth  : 24                                               ****\n"));
                    EXPECT_TRUE(hasLine(
                        l.loadLog, 0,
                        "**** Buffer : double                                           ****\n"));
                } else {
                    EXPECT_TRUE(hasLine(
                        l.loadLog, 0,
                        "**** Generic Software                                          ****\n"));
                    EXPECT_FALSE(hasLine(
                        l.loadLog, 0,
                        "**** ICD ACCELERATED                                           ****\n"));
                }
                l.machine->unload();
                // Checked after the unload so that faults raised while unloading count too. The
                // front element is read only when the check fails, that is, when the list isn't
                // empty.
                EXPECT_TRUE(l.machine->faults().empty()) << l.machine->faults().front();
                // The machine goes while the formats it was loaded with are still in place; only
                // then are the defaults restored for the next round.
                l.machine.reset();
                wgl::resetPixelFormats();
            }
        }
    }
}

TEST_F(LoadMode, ContextLinesComeInOrderAfterTheBanner) {
    Loaded l = load(std::nullopt, true);
    std::vector<std::string> zero;
    for (const auto& line : linesAt(l.loadLog, 0)) zero.push_back(line.text);
    const std::vector<std::string> tail = {
        "**********************  Successfully Loaded  **********************\n",
        "\n",
        "**** ICD ACCELERATED                                           ****\n",
        "**** Color  : 32                                               ****\n",
        "**** Depth  : 24                                               ****\n",
        "**** Buffer : double                                           ****\n",
    };
    // Guards the iterator arithmetic below, which would step before the beginning if fewer than
    // six lines were logged.
    ASSERT_GE(zero.size(), tail.size());
    // Only the last six level 0 lines are compared, so earlier ones are free to vary, but nothing
    // at that level may follow the buffer line.
    EXPECT_EQ(std::vector<std::string>(zero.end() - tail.size(), zero.end()), tail);
}

TEST_F(LoadMode, McdAndSingleBufferedFormatsAreReportedAsSuch) {
    wgl::PixelFormatDescriptor f = wgl::defaultPixelFormat();
    // The mask is applied after both flags are added, so it clears the double-buffer bit and keeps
    // the rest.
    f.flags = (f.flags | wgl::FORMAT_GENERIC_FORMAT | wgl::FORMAT_GENERIC_ACCELERATED) &
              ~wgl::FORMAT_DOUBLEBUFFER;
    f.colorBits = 16;
    f.depthBits = 16;
    wgl::setPixelFormats({f});
    Loaded l = load(std::nullopt, true);
    EXPECT_TRUE(hasLine(l.loadLog, 0,
                        "**** MCD ACCELERATED                                           ****\n"));
    EXPECT_TRUE(hasLine(l.loadLog, 0,
                        "**** Color  : 16                                               ****\n"));
    EXPECT_TRUE(hasLine(l.loadLog, 0,
                        "**** Buffer : simple                                           ****\n"));
    // State 0 is hardware: a generic format that is also accelerated doesn't force software.
    EXPECT_EQ(engineState(*l.machine), 0);
}

TEST_F(LoadMode, NoPixelFormatAtAllLogsAndLeavesTheHiddenWindow) {
    wgl::setPixelFormats({});
    Loaded l = load(std::nullopt, true);
    EXPECT_TRUE(hasLine(l.loadLog, 0,
                        "****        Unable to select a pixel format for OpenGL         ****\n"));
    EXPECT_EQ(engineState(*l.machine), 1);
    EXPECT_TRUE(l.machine->deviceCalls().empty());

    // The hidden window was never recorded, so it outlives the unload and
    // keeps the class registered.
    l.machine->clearLog();
    l.machine->unload();
    std::vector<std::string> lines;
    for (const auto& line : l.machine->log())
        if (line.level == 1) lines.push_back(line.text);
    // Comparing the whole list also proves that no release line for mainglrc, mainhdc or mainhwnd
    // appears.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "\n------ CLOSING KESTGL DLL..\n",
                         "----> Could Not Unregister Class !\n",
                         "------ ..KESTGL DLL CLOSED\n\n",
                         "Release DirectSound.\n",
                     }));
}

TEST_F(LoadMode, UnloadReleasesTheMainContextStepByStep) {
    for (bool accelerated : {true, false}) {
        SCOPED_TRACE(accelerated ? "accelerated" : "generic");
        if (!accelerated) offerGenericFormatOnly();
        Loaded l = load(std::nullopt, true);
        l.machine->clearLog();
        l.machine->unload();
        std::vector<tark::LogLine> log = l.machine->log();
        // Needed before reading the first entry. As the log was cleared just before the unload,
        // that entry is the unload's own first line.
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log[0].level, 0x10);
        EXPECT_EQ(log[0].text, "Release OpenGL DLL\n");
        std::vector<std::string> lines;
        for (const auto& line : log)
            if (line.level == 1) lines.push_back(line.text);
        // The generic format's context was made before it was found generic,
        // so it is released the same way.
        EXPECT_EQ(lines, (std::vector<std::string>{
                             "\n------ CLOSING KESTGL DLL..\n",
                             "--> mainglrc released : OK\n",
                             "--> mainhdc released : OK\n",
                             "--> mainhwnd released : OK\n",
                             "--> class tarkGL unregistred : OK\n",
                             "------ ..KESTGL DLL CLOSED\n\n",
                             "Release DirectSound.\n",
                         }));
        l.machine.reset();
        wgl::resetPixelFormats();
    }
}

}  // namespace
