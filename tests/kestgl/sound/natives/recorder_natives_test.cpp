// The group "Recorder" through the machine: one AsRecorder at a time, chunk
// lengths from the format, refusals, chunks reaching the reflex whole once
// the machine pumps its messages, the level gate, and messages that outlive
// their recorder or its buffers.
#include "kernel/sync.h"
#include "recorder_support.h"
#include "sound/sound_state.h"
#include "support/refusal_support.h"
#include "support/wait_support.h"
#include "win32/message.h"

namespace recorder_test {
namespace {

using tark::Val;

class RecorderNatives : public RecorderFixture {
protected:
    tark::Root Create() { return call("asRecorderCreate", {Channel(), 0}).value; }

    // A recorder of 10 ms chunks at 8000 Hz, 8 bits, mono, started.
    tark::Root Started(const Val& level, std::vector<ReflexCall>* calls) {
        tark::Root r = Create();
        EXPECT_NE(r.word(), tark::NIL_VALUE);
        const Val rec = Val::word(r.word());
        EXPECT_EQ(call("asRecorderInit", {rec, Reflex(3, calls, 2), 77, 10, 1, kRate, 8, level, 0})
                      .word(),
                  r.word());
        EXPECT_EQ(call("asRecorderStart", {rec}).word(), r.word());
        return r;
    }
};

TEST_F(RecorderNatives, OnlyOneRecorderExistsAtATime) {
    tark::Root first = Create();
    ASSERT_NE(first.word(), tark::NIL_VALUE);
    EXPECT_EQ(call("asRecorderCreate", {Channel(), 0}).word(), tark::NIL_VALUE);
    EXPECT_EQ(answer("asRecorderDestroy", {Val::word(first.word())}), Val(0));
    EXPECT_TRUE(logged("AsRecorder destroyed\n"));
    EXPECT_EQ(call("asRecorderStart", {Val::word(first.word())}).word(), tark::NIL_VALUE);
    EXPECT_NE(Create().word(), tark::NIL_VALUE);
    EXPECT_EQ(answer("asRecorderDestroy", {Val()}), Val());
}

TEST_F(RecorderNatives, ChunkLengthsFollowTheFormatInWholeFrames) {
    struct Case {
        int ms, rate, bits, channels;
        std::uint32_t chunk;
    } cases[] = {{100, 22050, 16, 1, 4410},
                 {5, 22050, 16, 2, 440},
                 {10, 8000, 8, 1, 80},
                 {1500, 48000, 16, 2, 288000}};
    for (const Case& c : cases) {
        tark::Root r = Create();
        std::vector<ReflexCall> calls;
        const Val rec = Val::word(r.word());
        ASSERT_EQ(call("asRecorderInit",
                       {rec, Reflex(3, &calls), 0, c.ms, c.channels, c.rate, c.bits, 0, 0})
                      .word(),
                  r.word())
            << c.ms;
        const ds::test::CaptureState s = LastCapture();
        EXPECT_EQ(s.bytes, 8 * c.chunk) << c.ms;
        EXPECT_EQ(s.format.samplesPerSec, static_cast<std::uint32_t>(c.rate));
        ASSERT_EQ(s.notifications.size(), 8u);
        for (std::uint32_t i = 0; i < 8; i++) {
            EXPECT_EQ(s.notifications[i].offset, c.chunk * (i + 1) - 1) << c.ms;
        }
        call("asRecorderDestroy", {rec});
    }
}

TEST_F(RecorderNatives, RefusedInitsAnswerNilAndTheRecorderCanBeInitialisedAgain) {
    tark::Root r = Create();
    const Val rec = Val::word(r.word());
    std::vector<ReflexCall> calls;
    const Val fn = Reflex(3, &calls);
    using namespace refusal_rows;
    const char* const kParameters = "Error in setting record parameters\n";
    const char* const kNoDevice = "Recorder device not available.\n";
    // asRecorderInit's arguments: the recorder, the reflex, 0, milliseconds,
    // channels, rate, bits, 0, 0; and the line each refusal logs.
    const struct {
        Args<NoPlace> args;
        const char* line;
    } rows[] = {
        {{rec, fn, 0, 10, Refused{1, {{"3 channels", 3}}},
          Refused{kRate, {{"a rate of 4999", 4999}}}, Refused{8, {{"12 bits", 12}}}, 0, 0},
         kParameters},
        // Less than a frame, negative, and more than the device holds: the
        // sizes are worked out in 64 bits.
        {{rec, fn, 0, Refused{10, {{"less than a frame", 0}, {"negative", -20}}}, 1, kRate, 8, 0,
          0},
         kNoDevice},
        {{rec, fn, 0,
          Refused{10, {{"more than the device holds", 0x3fffffff}, {"still more", 2000000}}}, 2,
          48000, 16, 0, 0},
         kNoDevice},
        {{rec, Refused{fn, {{"nil reflex", Val()}}}, 0, Refused{10, {{"nil length", Val()}}},
          Refused{1, {{"nil channels", Val()}}}, Refused{kRate, {{"nil rate", Val()}}},
          Refused{8, {{"text bits", "8"}}}, 0, 0},
         nullptr},
    };
    for (const auto& [args, line] : rows) {
        eachRefusal("asRecorderInit", args,
                    [&](const std::vector<Val>& refused, const std::string& what) {
                        machine().clearLog();
                        EXPECT_EQ(call("asRecorderInit", refused).word(), tark::NIL_VALUE) << what;
                        if (line) {
                            EXPECT_TRUE(logged(line)) << what;
                        }
                        // Nothing is left to start.
                        EXPECT_EQ(call("asRecorderStart", {rec}).word(), tark::NIL_VALUE);
                    });
    }
    EXPECT_EQ(call("asRecorderInit", {rec, fn, 0, 10, 1, kRate, 8, 0, 0}).word(), r.word());
    EXPECT_EQ(call("asRecorderStart", {rec}).word(), r.word());
    call("asRecorderDestroy", {rec});
    EXPECT_EQ(call("asRecorderInit", {rec, fn, 0, 10, 1, kRate, 8, 0, 0}).word(), tark::NIL_VALUE);
}

TEST_F(RecorderNatives, ChunksReachTheReflexWholeOnceTheMachinePumps) {
    std::vector<ReflexCall> calls;
    tark::Root r = Started(Val(), &calls);  // a nil level opens the gate
    const std::vector<std::uint8_t> chunks[] = {NumberedChunk(1), ConstantChunk(0x80),
                                                ConstantChunk(0), NumberedChunk(9)};
    for (const auto& c : chunks) Inject(c);
    Advance(40);
    EXPECT_TRUE(calls.empty());  // posted, not yet delivered
    machine().pump();
    ASSERT_EQ(calls.size(), 4u);
    for (std::size_t i = 0; i < 4; i++) {
        EXPECT_EQ(calls[i].args[0], r.word());
        EXPECT_EQ(calls[i].args[1], tark::IntValue(77));
        EXPECT_EQ(calls[i].text, Text(chunks[i])) << i;
    }
    // Silence once the input runs out; stopped, nothing more comes.
    StepAndPump(1);
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[4].text, Text(ConstantChunk(0x80)));
    EXPECT_EQ(call("asRecorderStop", {Val::word(r.word())}).word(), r.word());
    StepAndPump(3);
    EXPECT_EQ(calls.size(), 5u);
}

TEST_F(RecorderNatives, StartingTwiceStartsTheCaptureOnce) {
    tark::Root r = Create();
    const Val rec = Val::word(r.word());
    std::vector<ReflexCall> calls;
    call("asRecorderInit", {rec, Reflex(3, &calls), 0, 10, 1, kRate, 8, 0, 0});
    ds::test::enableCallLog(true);
    ds::test::clearCallLog();
    EXPECT_EQ(call("asRecorderStart", {rec}).word(), r.word());
    EXPECT_EQ(call("asRecorderStart", {rec}).word(), r.word());
    EXPECT_EQ(ds::test::countCalls("CaptureBuffer.start"), 1);
    EXPECT_EQ(call("asRecorderStop", {rec}).word(), r.word());
    EXPECT_EQ(call("asRecorderStop", {rec}).word(), r.word());
    EXPECT_EQ(ds::test::countCalls("CaptureBuffer.stop"), 1);
}

TEST_F(RecorderNatives, TheGateLetsTenQuietChunksFollowALoudOne) {
    std::vector<ReflexCall> calls;
    Started(50, &calls);  // threshold 1024: a deviation of 32 around the mean
    // A constant signal has no variance, whatever its value.
    Inject(ConstantChunk(200));
    Inject(LoudChunk());
    for (int i = 0; i < 11; i++) Inject(ConstantChunk(i % 2 ? 200 : 30));
    Inject(LoudChunk());
    StepAndPump(14);
    ASSERT_EQ(calls.size(), 12u);
    EXPECT_EQ(calls[0].text, Text(LoudChunk()));
    EXPECT_EQ(calls[10].text, Text(ConstantChunk(200)));  // the tenth quiet chunk
    EXPECT_EQ(calls[11].text, Text(LoudChunk()));
}

TEST_F(RecorderNatives, EachMessageDeliversItsOwnChunkAndAFullRingDropsTheRest) {
    std::vector<ReflexCall> calls;
    Started(0, &calls);
    for (int k = 0; k < 10; k++) Inject(NumberedChunk(k));
    // Ten chunks before the machine looks: eight copies wait, two are dropped.
    Advance(100);
    machine().pump();
    ASSERT_EQ(calls.size(), 8u);
    for (int k = 0; k < 8; k++) EXPECT_EQ(calls[k].text, Text(NumberedChunk(k))) << k;
    Inject(NumberedChunk(42));
    StepAndPump(1);
    ASSERT_EQ(calls.size(), 9u);
    EXPECT_EQ(calls[8].text, Text(NumberedChunk(42)));
}

TEST_F(RecorderNatives, MessagesOfAGoneRecorderOrOfItsOldBuffersAreIgnored) {
    std::vector<ReflexCall> calls;
    tark::Root r = Started(0, &calls);
    const Val rec = Val::word(r.word());
    Inject(NumberedChunk(1));
    Inject(NumberedChunk(2));
    Advance(20);
    // A new init releases the buffers the two queued messages name.
    ASSERT_EQ(call("asRecorderInit", {rec, Reflex(3, &calls, 2), 0, 10, 1, kRate, 8, 0, 0}).word(),
              r.word());
    call("asRecorderStart", {rec});
    machine().pump();
    EXPECT_TRUE(calls.empty());
    Inject(NumberedChunk(3));
    StepAndPump(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, Text(NumberedChunk(3)));

    // Queued, then the recorder goes and another comes.
    Advance(20);
    call("asRecorderDestroy", {rec});
    std::vector<ReflexCall> second;
    tark::Root other = Started(0, &second);
    machine().pump();
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_TRUE(second.empty());
    // Forged messages name nothing.
    for (tark::Word w : {0u, 0x1234u, r.word(), other.word()}) {
        win::postMessage(machine().mainWindow(), gRecorderBufferMessage, w, 8);
    }
    machine().pump();
    EXPECT_TRUE(second.empty());
    StepAndPump(1);
    EXPECT_EQ(second.size(), 1u);
}

TEST_F(RecorderNatives, AReflexMayDestroyItsRecorder) {
    std::vector<ReflexCall> calls;
    tark::Root r = Create();
    const Val rec = Val::word(r.word());
    // The reflex destroys the object it is handed.
    const tark::Word destroyer = machine().makeFunction(
        3, [&calls](tark::Machine& m, const std::vector<tark::Word>& a, tark::Word* out) {
            calls.push_back({a, m.stringOf(a[2])});
            m.services()->HostDeleteObject(&m, m.typeId("AsRecorder"), a[0]);
            *out = tark::NIL_VALUE;
            return 0;
        });
    tark::Root keep(machine(), destroyer);
    ASSERT_EQ(call("asRecorderInit", {rec, Val::word(destroyer), 0, 10, 1, kRate, 8, 0, 0}).word(),
              r.word());
    call("asRecorderStart", {rec});
    Inject(NumberedChunk(5));
    Advance(30);
    machine().pump();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, Text(NumberedChunk(5)));
    EXPECT_TRUE(logged("AsRecorder destroyed\n"));
    EXPECT_NE(Create().word(), tark::NIL_VALUE);
}

// Under the real clock the notification thread copies chunks while the
// machine's thread reads others: every chunk arrives whole, in order.
class RecorderInRealTime : public RecorderNatives {
protected:
    void SetUp() override {
        RecorderNatives::SetUp();
        ds::useRealClock();
    }
    void TearDown() override {
        RecorderNatives::TearDown();
        ds::useManualClock();
    }
};

TEST_F(RecorderInRealTime, ChunksArriveWholeWhileTheThreadCopiesOthers) {
    // Chunks of 100 ms: the capture ring holds 800 ms, so a notification
    // thread the host scheduler holds back does not see the capture overtake
    // it (which tears chunks on any device).
    constexpr int kChunks = 20;
    constexpr std::size_t kBytes = 800;
    for (int k = 0; k < kChunks; k++) Inject(NumberedChunk(k, kBytes));
    std::vector<ReflexCall> calls;
    // A slow reflex: the thread copies the next chunks meanwhile.
    const Val slow = Reflex(3, &calls, 2, [](tark::Machine&) {
        kern::sleep(250);
        return tark::NIL_VALUE;
    });
    tark::Root r = Create();
    const Val rec = Val::word(r.word());
    ASSERT_EQ(call("asRecorderInit", {rec, slow, 0, 100, 1, kRate, 8, 0, 0}).word(), r.word());
    ASSERT_EQ(call("asRecorderStart", {rec}).word(), r.word());
    const std::string silence = Text(ConstantChunk(0x80, kBytes));
    // One message at a time: the queue may never empty while the reflex is
    // slower than the capture.
    ASSERT_TRUE(testing_support::WaitUntil(
        [&] {
            machine().pump(1);
            return !calls.empty() && calls.back().text == silence;
        },
        std::chrono::seconds(30)))
        << calls.size() << " chunks, pending input " << ds::test::pendingCapture();
    call("asRecorderStop", {rec});
    int last = -1;
    for (const ReflexCall& c : calls) {
        if (c.text == silence) {
            last = kChunks;
            continue;
        }
        int k = last + 1;
        while (k < kChunks && c.text != Text(NumberedChunk(k, kBytes))) k++;
        ASSERT_LT(k, kChunks) << "a chunk arrived torn or out of order after " << last;
        last = k;
    }
    EXPECT_GT(calls.size(), 1u);
}

}  // namespace
}  // namespace recorder_test
