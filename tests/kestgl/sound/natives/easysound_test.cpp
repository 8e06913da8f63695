// The group "EasySound deprecated" through the machine: the single player
// fed by its Buf reflex (short answers padded with silence, nil answers
// silent, writes only inside the current player's chunk), the single
// recorder handing every chunk to its Buf reflex, and the Open and Close
// reflexes of both.
#include <cstring>

#include "recorder_support.h"
#include "sound/sound_state.h"
#include "support/refusal_support.h"
#include "win32/message.h"

namespace recorder_test {
namespace {

using tark::Val;

// Playback and capture run on a clock the tests move by hand. Advance lets device time pass and
// only queues messages, and machine().pump() delivers them to the reflexes. Work done between the
// two calls therefore happens while a message is waiting, which most of these tests depend on.
class EasySound : public RecorderFixture {
protected:
    // The answer comes back in a Root, so a test can go on comparing its word after the player
    // itself has ended. A refused start shows as NIL_VALUE in that word.
    tark::Root PlayStart(int rate, int frames, int bits, int channels) {
        return call("_sndPlayStart", {Channel(), rate, frames, bits, channels}).value;
    }
    tark::Root RecStart(int rate, int frames, int bits, int channels) {
        return call("_sndRecStart", {Channel(), rate, frames, bits, channels}).value;
    }
    int Type(const char* name) { return machine().typeId(name); }

    // The player's ring, filled with a byte no answer holds, so that every
    // byte a handler writes shows.
    static std::uint8_t* MarkedRing(std::uint8_t mark) {
        // The newest buffer is taken as the current player's, so call this after the start being
        // tested. The pointer returned is valid only while that buffer lives.
        const auto all = ds::test::buffers();
        EXPECT_FALSE(all.empty());
        if (all.empty()) return nullptr;
        ds::test::BufferState s;
        EXPECT_TRUE(ds::test::bufferState(all.back(), &s));
        auto* ring = const_cast<std::uint8_t*>(s.memory);
        std::memset(ring, mark, s.bytes);
        return ring;
    }
    // This is a snapshot, so take a new one after each step that may change the status. With no
    // buffer the expectation fails and a default state is returned.
    static ds::test::BufferState PlayerState() {
        ds::test::BufferState s;
        const auto all = ds::test::buffers();
        EXPECT_FALSE(all.empty());
        if (!all.empty()) {
            EXPECT_TRUE(ds::test::bufferState(all.back(), &s));
        }
        return s;
    }

    // A Buf reflex answering these bytes (nil when `nil`).
    Val BufAnswering(std::vector<ReflexCall>* calls, std::string bytes, bool nil = false) {
        // The lambda copies the bytes, so the reflex may outlive the caller's string. The calls
        // vector is held by pointer and must outlive every call of the reflex.
        return Reflex(3, calls, -1, [bytes, nil](tark::Machine& m) {
            return nil ? tark::NIL_VALUE : m.newString(bytes);
        });
    }
};

TEST_F(EasySound, ThePlayerMakesChunksOfItsFramesAndRefusesBadFormats) {
    tark::Root p = PlayStart(22050, 1024, 8, 1);
    ASSERT_NE(p.word(), tark::NIL_VALUE);
    // The ring holds eight chunks. A chunk here is 1024 frames of one byte, so the ring is 8192
    // bytes.
    EXPECT_EQ(PlayerState().bytes, 8u * 1024);
    EXPECT_EQ(PlayerState().flags & 0x18180u, 0x18180u);
    EXPECT_EQ(PlayerState().status, 0u);  // silent until its Buf reflex is set
    using namespace refusal_rows;
    // _sndPlayStart's arguments: the channel, rate, frames, bits, channels.
    const Args<NoPlace> rows[] = {
        {Channel(), Refused{22050, {{"a rate of 4000", 4000}, {"nil rate", Val()}}},
         Refused{1024, {{"no frames", 0}, {"-5 frames", -5}, {"nil frames", Val()}}},
         Refused{8, {{"12 bits", 12}}}, Refused{1, {{"3 channels", 3}}}},
        {Channel(), 48000, Refused{1024, {{"more than the device holds", 0x3fffffff}}}, 16, 2},
    };
    // In the second row a frame is 4 bytes, so 0x3fffffff frames make a chunk of 0xfffffffc bytes,
    // which still fits in 32 bits. Eight such chunks do not, so a ring size worked out in 32 bits
    // would wrap.
    for (const Args<NoPlace>& args : rows) {
        eachRefusal("_sndPlayStart", args,
                    [&](const std::vector<Val>& refused, const std::string& what) {
                        EXPECT_EQ(call("_sndPlayStart", refused).word(), tark::NIL_VALUE) << what;
                    });
    }
    EXPECT_TRUE(logged("Error in setting sound parameters\n"));
    // The player started at the top was never stopped, yet none is left: a refused start does not
    // keep the earlier player.
    EXPECT_EQ(machine().objectCount(Type("SoundPlay")), 0);
}

TEST_F(EasySound, AShortAnswerIsFollowedBySilenceInsideTheChunkOnly) {
    tark::Root p = PlayStart(22050, 1024, 8, 1);
    std::vector<ReflexCall> calls;
    std::string sound(100, '\0');
    // Every fifth byte is zero, the very first included, so a copy that stopped at a zero byte as
    // C strings do would write nothing. The other values end at 109, below the 0x80 of 8-bit
    // silence.
    for (int i = 0; i < 100; i++) sound[i] = static_cast<char>(i % 5 ? 10 + i : 0);
    EXPECT_EQ(
        call("_sndSetRflxPlayBuf", {Val::word(p.word()), BufAnswering(&calls, sound), 5}).word(),
        p.word());
    // No separate start call is made: setting the Buf reflex is what sets the player going.
    EXPECT_NE(PlayerState().status & ds::STATUS_PLAYING, 0u);
    // 1024 frames at 22050 Hz last about 46.4 ms, so 50 ms passes the end of the first chunk but
    // not of the second, at about 92.9 ms. Exactly one refill is due.
    Advance(50);  // the first chunk has played: its refill asks the script
    EXPECT_TRUE(calls.empty());
    // The ring is marked after the refill is queued and before it is delivered, so any change seen
    // later comes from the pump.
    std::uint8_t* ring = MarkedRing(0x22);
    ASSERT_NE(ring, nullptr);
    machine().pump();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], p.word());
    EXPECT_EQ(calls[0].args[1], tark::IntValue(5));
    EXPECT_EQ(calls[0].args[2], tark::IntValue(1));
    EXPECT_EQ(std::string(ring, ring + 100), sound);
    // The unused 924 bytes of the chunk become 0x80, the midpoint of unsigned 8-bit samples. The
    // seven chunks after it keep the mark.
    EXPECT_EQ(std::string(ring + 100, ring + 1024), std::string(924, '\x80'));
    EXPECT_EQ(std::string(ring + 1024, ring + 8192), std::string(7168, '\x22'));
}

TEST_F(EasySound, ANilOrLongAnswerFillsTheChunkExactly) {
    // Silence depends on the format: zero for signed 16-bit samples, 0x80 for unsigned 8-bit ones.
    // The 3000-byte answer is cut to the chunk's 1024 bytes.
    struct Case {
        int bits;
        bool nil;
        std::string answer;
        std::string chunk;
    } cases[] = {{16, true, "", std::string(1024, '\0')},
                 {8, true, "", std::string(1024, '\x80')},
                 {8, false, std::string(3000, 'q'), std::string(1024, 'q')},
                 {16, false, "ab", "ab" + std::string(1022, '\0')}};
    for (const Case& c : cases) {
        // The frame count is halved for 16 bits, 512 instead of 1024, so every case has a chunk of
        // 1024 bytes.
        tark::Root p = PlayStart(22050, 1024 / (c.bits / 8), c.bits, 1);
        std::vector<ReflexCall> calls;
        call("_sndSetRflxPlayBuf", {Val::word(p.word()), BufAnswering(&calls, c.answer, c.nil), 0});
        // The 16-bit chunk has 512 frames and ends at about 23.2 ms, the next at about 46.4 ms, so
        // 30 ms covers one refill where the 8-bit case needs 50.
        Advance(c.bits == 8 ? 50 : 30);  // past the end of the first chunk only
        std::uint8_t* ring = MarkedRing(0x22);
        ASSERT_NE(ring, nullptr);
        machine().pump();
        ASSERT_EQ(calls.size(), 1u) << c.bits;
        EXPECT_EQ(std::string(ring, ring + 1024), c.chunk) << c.bits << " " << c.nil;
        // This is the first byte of the next chunk, where a write one byte too long would show.
        EXPECT_EQ(ring[1024], 0x22);
        // The player must end before the next round, because its reflex writes to a vector that
        // goes out of scope here.
        EXPECT_EQ(answer("_sndPlayStop", {}), Val(1));
    }
}

TEST_F(EasySound, PlayBufferMessagesOutsideTheCurrentPlayersRingWriteNothing) {
    tark::Root p = PlayStart(22050, 1024, 8, 1);
    std::vector<ReflexCall> calls;
    call("_sndSetRflxPlayBuf", {Val::word(p.word()), BufAnswering(&calls, "zz"), 0});
    // The first player's refill is now queued but not delivered, which the replacement below
    // relies on.
    Advance(50);
    // Queued for this player, which a new one replaces before the machine
    // looks: the message names memory that is gone.
    tark::Root q = PlayStart(22050, 1024, 8, 1);
    ASSERT_NE(q.word(), tark::NIL_VALUE);
    std::vector<ReflexCall> second;
    std::uint8_t* ring = MarkedRing(0x22);
    ASSERT_NE(ring, nullptr);
    machine().pump();
    EXPECT_TRUE(calls.empty());
    call("_sndSetRflxPlayBuf", {Val::word(q.word()), BufAnswering(&second, "yy"), 0});
    // Forged: outside the ring, straddling its end, and before the ring is known.
    std::uint8_t outside[64];
    std::memset(outside, 0x33, sizeof outside);
    // The message carries an address in one parameter and a byte count in the other, so a handler
    // has to check both against the ring before it writes.
    const auto post = [&](const void* at, std::uint32_t n) {
        win::postMessage(machine().mainWindow(), gPlayBufferMessage,
                         static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(at)),
                         static_cast<std::int32_t>(n));
    };
    post(outside, sizeof outside);
    // The range starts 16 bytes before the end of the 8192-byte ring and runs 16 bytes past it. It
    // must be refused whole, not cut to the part that fits.
    post(ring + 8192 - 16, 32);
    machine().pump();
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(std::string(outside, outside + 64), std::string(64, '\x33'));
    Advance(50);
    machine().pump();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(std::string(ring, ring + 2), "yy");
    // The same two messages are sent again because the first pair came before the new player had
    // handled a genuine refill.
    post(outside, sizeof outside);
    post(ring + 8192 - 16, 32);
    machine().pump();
    EXPECT_EQ(second.size(), 1u);
    EXPECT_EQ(std::string(outside, outside + 64), std::string(64, '\x33'));
    // These bytes are the half of the straddling range that lies inside the ring. The mark still
    // being there shows that no part of it was filled.
    EXPECT_EQ(std::string(ring + 8192 - 16, ring + 8192), std::string(16, '\x22'));
}

TEST_F(EasySound, ABufReflexThatStopsThePlayerWritesNothing) {
    tark::Root p = PlayStart(22050, 1024, 8, 1);
    std::vector<ReflexCall> calls, closes;
    // The player ends while its own refill is being handled, and the reflex still answers bytes.
    // The handler must look at the player again after the call returns, or it would copy "abc"
    // into a buffer it no longer owns.
    const Val stopper = Reflex(3, &calls, -1, [](tark::Machine& m) {
        EXPECT_EQ(m.call("_sndPlayStop", {}).word(), tark::IntValue(1));
        return m.newString("abc");
    });
    call("_sndSetRflxPlayClose", {Val::word(p.word()), Reflex(2, &closes), 0});
    call("_sndSetRflxPlayBuf", {Val::word(p.word()), stopper, 0});
    Advance(50);
    std::uint8_t* ring = MarkedRing(0x22);
    ASSERT_NE(ring, nullptr);
    // Kept past the player's end, to see what was written into it.
    ds::Buffer* device = ds::test::buffers().back();
    // The extra reference keeps the memory readable once the player has let go of it. It must be
    // released only after the ring has been checked.
    device->addRef();
    machine().pump();
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(closes.size(), 1u);
    EXPECT_EQ(ring[0], 0x22);
    device->release();
    EXPECT_EQ(machine().objectCount(Type("SoundPlay")), 0);
}

TEST_F(EasySound, OpenIsCalledWhenSetAndCloseWhenThePlayerStops) {
    EXPECT_EQ(answer("_sndPlayStop", {}), Val(1));  // no player: nothing to call
    EXPECT_EQ(answer("_sndSetPending", {}), Val(1));
    EXPECT_EQ(answer("_sndUnsetPending", {}), Val(1));
    tark::Root p = PlayStart(22050, 1024, 8, 1);
    const Val player = Val::word(p.word());
    std::vector<ReflexCall> opens, closes;
    // The Open reflex runs inside the call that sets it, with the player and the value given here,
    // and needs no pump.
    EXPECT_EQ(call("_sndSetRflxPlayOpen", {player, Reflex(2, &opens), 3}).word(), p.word());
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].args[0], p.word());
    EXPECT_EQ(opens[0].args[1], tark::IntValue(3));
    EXPECT_EQ(call("_sndSetRflxPlayClose", {player, Reflex(2, &closes), 4}).word(), p.word());
    EXPECT_TRUE(closes.empty());
    // A nil reflex and a nil player are both refused with nil, and the Close reflex set above
    // stays in force, as its single call below shows.
    EXPECT_EQ(call("_sndSetRflxPlayOpen", {player, Val(), 3}).word(), tark::NIL_VALUE);
    EXPECT_EQ(call("_sndSetRflxPlayClose", {Val(), Reflex(2, &closes), 4}).word(), tark::NIL_VALUE);

    // Not playing: _sndUnsetPending starts it; _sndSetPending closes it.
    EXPECT_EQ(answer("_sndUnsetPending", {}), Val(1));
    EXPECT_NE(PlayerState().status & ds::STATUS_PLAYING, 0u);
    EXPECT_EQ(answer("_sndSetPending", {}), Val(1));
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].args[1], tark::IntValue(4));
    EXPECT_EQ(machine().objectCount(Type("SoundPlay")), 0);
    EXPECT_TRUE(ds::test::buffers().empty());
    // Stopping again still answers 1 but does not repeat the Close call.
    EXPECT_EQ(answer("_sndPlayStop", {}), Val(1));
    EXPECT_EQ(closes.size(), 1u);
}

TEST_F(EasySound, ASecondPlayerReplacesTheFirstWithoutItsClose) {
    tark::Root p = PlayStart(22050, 1024, 8, 1);
    std::vector<ReflexCall> closes;
    call("_sndSetRflxPlayClose", {Val::word(p.word()), Reflex(2, &closes), 0});
    tark::Root q = PlayStart(11025, 512, 16, 2);
    ASSERT_NE(q.word(), tark::NIL_VALUE);
    EXPECT_TRUE(closes.empty());
    EXPECT_EQ(machine().objectCount(Type("SoundPlay")), 1);
    EXPECT_EQ(machine().objectValue(Type("SoundPlay"), 1), q.word());
    ASSERT_EQ(ds::test::buffers().size(), 1u);
    // A frame of two 16-bit channels is 4 bytes, so 512 frames make a chunk of 2048 bytes.
    EXPECT_EQ(PlayerState().bytes, 8u * 2048);
}

TEST_F(EasySound, TheRecorderHandsEveryChunkToItsBufReflexWithTheOneBehind) {
    EXPECT_EQ(answer("_sndRecStop", {}), Val(1));
    tark::Root big = RecStart(8000, 512, 16, 2);
    ASSERT_NE(big.word(), tark::NIL_VALUE);
    EXPECT_EQ(LastCapture().bytes, 8u * 2048);

    tark::Root r = RecStart(kRate, 10, 8, 1);  // replaces it: 10-byte chunks
    ASSERT_NE(r.word(), tark::NIL_VALUE);
    r = RecStart(kRate, static_cast<int>(kChunk), 8, 1);
    ASSERT_NE(r.word(), tark::NIL_VALUE);
    EXPECT_EQ(machine().objectCount(Type("SoundRec")), 1);
    EXPECT_EQ(LastCapture().bytes, 8u * kChunk);
    const Val rec = Val::word(r.word());
    std::vector<ReflexCall> opens, closes, chunks;
    EXPECT_EQ(call("_sndSetRflxRecOpen", {rec, Reflex(2, &opens), 0}).word(), r.word());
    EXPECT_EQ(opens.size(), 1u);
    EXPECT_EQ(call("_sndSetRflxRecClose", {rec, Reflex(2, &closes), 0}).word(), r.word());
    // Input is queued before the Buf reflex is set, since setting it starts the capture with no
    // further call. The first three chunks recorded are then known.
    Inject(ConstantChunk(0x80));  // silence passes too: the gate is open
    Inject(NumberedChunk(4));
    Inject(ConstantChunk(0));
    EXPECT_EQ(call("_sndSetRflxRecBuf", {rec, Reflex(4, &chunks, 2), 9}).word(), r.word());
    StepAndPump(3);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].text, Text(ConstantChunk(0x80)));
    EXPECT_EQ(chunks[1].text, Text(NumberedChunk(4)));
    EXPECT_EQ(chunks[2].text, Text(ConstantChunk(0)));
    for (const ReflexCall& c : chunks) {
        EXPECT_EQ(c.args[0], r.word());
        EXPECT_EQ(c.args[1], tark::IntValue(9));
        EXPECT_EQ(c.args[3], tark::IntValue(1));
    }
    // Queued chunks of a recorder that stops go nowhere.
    Advance(20);
    // The stop comes after the chunks are queued and before the pump, so Close runs at once while
    // the waiting messages find no recorder.
    EXPECT_EQ(answer("_sndRecStop", {}), Val(1));
    EXPECT_EQ(closes.size(), 1u);
    machine().pump();
    EXPECT_EQ(chunks.size(), 3u);
    EXPECT_EQ(machine().objectCount(Type("SoundRec")), 0);
    // The Root still holds the old word, but the recorder behind it is gone, so the word is
    // refused.
    EXPECT_EQ(call("_sndSetRflxRecOpen", {rec, Reflex(2, &opens), 0}).word(), tark::NIL_VALUE);
}

TEST_F(EasySound, AReplacedRecordersQueuedChunksDoNotReachTheNewOne) {
    tark::Root r = RecStart(kRate, static_cast<int>(kChunk), 8, 1);
    std::vector<ReflexCall> chunks, later;
    call("_sndSetRflxRecBuf", {Val::word(r.word()), Reflex(4, &chunks, 2), 0});
    Inject(NumberedChunk(1));
    // The first recorder captures its chunk here, but the message stays queued until after the
    // replacement.
    Advance(20);
    tark::Root s = RecStart(kRate, static_cast<int>(kChunk), 8, 1);
    call("_sndSetRflxRecBuf", {Val::word(s.word()), Reflex(4, &later, 2), 0});
    machine().pump();
    EXPECT_TRUE(chunks.empty());
    EXPECT_TRUE(later.empty());
    // Fresh input shows that the new recorder works and that the old message was dropped rather
    // than delayed: its first chunk is number 2, not number 1.
    Inject(NumberedChunk(2));
    StepAndPump(1);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].text, Text(NumberedChunk(2)));
}

TEST_F(EasySound, RecorderSizesAreRefusedBelowAFrameAndBeyondTheDevice) {
    using namespace refusal_rows;
    // _sndRecStart's arguments: the channel, rate, frames, bits, channels.
    const Args<NoPlace> rows[] = {
        {Channel(), Refused{8000, {{"a rate of 4000", 4000}, {"nil rate", Val()}}},
         Refused{80, {{"no frames", 0}, {"nil frames", Val()}}}, Refused{8, {{"12 bits", 12}}},
         Refused{1, {{"3 channels", 3}}}},
        {Channel(), 8000, Refused{80, {{"-1 frames", -1}}}, 16, 2},
        {Channel(), 48000, Refused{80, {{"more than the device holds", 0x3fffffff}}}, 16, 2},
    };
    for (const Args<NoPlace>& args : rows) {
        eachRefusal("_sndRecStart", args,
                    [&](const std::vector<Val>& refused, const std::string& what) {
                        EXPECT_EQ(call("_sndRecStart", refused).word(), tark::NIL_VALUE) << what;
                    });
    }
    // A refusal must leave neither a device buffer nor a recorder object behind, so both are
    // counted after all the rows.
    EXPECT_TRUE(ds::test::captureBuffers().empty());
    EXPECT_EQ(machine().objectCount(Type("SoundRec")), 0);
}

}  // namespace
}  // namespace recorder_test
