// The "Sound" natives the sound tests call, for the host-width build that
// has no machine: each takes the steps its native takes through the engine
// (sound/natives/sound_*_natives.cpp), on values the test hands it as it
// would hand them to the machine. A sound is a SoundObject the fixture
// keeps, named by a word; a reflex is a counter that the sound's messages
// call, as the natives' handlers call the script's function. The natives'
// refusals of bad arguments are not here: the 32-bit build tests those.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host_stub/stub_host.h"
#include "kestgl/sound/media_support.h"
#include "sound/file_sound_buffer.h"
#include "sound/memory_sound_buffer.h"
#include "sound/sound_buffer.h"
#include "sound/sound_device.h"
#include "sound/sound_loading.h"
#include "sound/sound_object.h"
#include "sound/sound_state.h"
#include "sound/time_events.h"

namespace sound_natives_test {

using tark::Word;

// A value handed to a native: an integer, a word (a sound, a reflex, nil), a
// string or a list.
class Val {
public:
    Val(int v) : int_(v) {}  // NOLINT: integers are values, as for the machine
    Val(const char* s) : kind_(Kind::String), text_(s) {}
    Val(std::string s) : kind_(Kind::String), text_(std::move(s)) {}
    static Val word(Word w) {
        Val v(0);
        v.kind_ = Kind::Word;
        v.word_ = w;
        return v;
    }
    static Val list(std::vector<Val> items) {
        Val v(0);
        v.kind_ = Kind::List;
        v.items_ = std::move(items);
        return v;
    }

    bool IsInt() const { return kind_ == Kind::Int; }
    int Int() const { return int_; }
    // The word the machine would hold: an integer's, or the word itself.
    Word AsWord() const { return kind_ == Kind::Int ? tark::IntValue(int_) : word_; }
    const std::string& Text() const { return text_; }
    const std::vector<Val>& Items() const { return items_; }

private:
    enum class Kind { Int, Word, String, List } kind_ = Kind::Int;
    int int_ = 0;
    Word word_ = tark::NIL_VALUE;
    std::string text_;
    std::vector<Val> items_;
};

// What names a sound or a reflex.
class Root {
public:
    Root() = default;
    explicit Root(Word w) : word_(w) {}
    Word word() const { return word_; }

private:
    Word word_ = tark::NIL_VALUE;
};

class SoundNativesTest : public testing_support::ModuleTest {
protected:
    SoundNativesTest() : ModuleTest(testing_support::ModuleOptions{true, false, true}) {}

    void SetUp() override {
        ds::useManualClock();
        ModuleTest::SetUp();
        current() = this;
        Host().HostSetMessageHandler(gSoundTimeMessage, onTime);
        Host().HostSetMessageHandler(gSoundNextMessage, onNext);
    }
    void TearDown() override {
        ds::test::recordOutput(false);
        // As the machine destroys its objects before the module goes.
        for (auto& [w, s] : sounds_) s.object->Release();
        sounds_.clear();
        current() = nullptr;
        kern::test::clearFaults();
        ModuleTest::TearDown();
    }

    Val channel() { return Val::word(tark::IntValue(1)); }
    static Val V(const Root& r) { return Val::word(r.word()); }

    // A new sound; the test fails when none is made.
    Root create(int flags = 0) {
        EXPECT_TRUE(EnsureSoundDevice());
        const Word w = nextWord();
        sounds_[w].object = std::make_unique<SoundObject>(static_cast<std::uint32_t>(flags));
        return Root(w);
    }
    // The word a native left: the sound for a sound the native did its work
    // on, nil where it refused.
    Word word(const char* name, const std::vector<Val>& args) {
        Sound* s = args.empty() ? nullptr : soundOf(args[0]);
        if (!s) {
            ADD_FAILURE() << name << ": no sound";
            return tark::NIL_VALUE;
        }
        const Word self = args[0].AsWord();
        return step(name, *s, args) ? self : tark::NIL_VALUE;
    }
    // An integer answer.
    int number(const char* name, const std::vector<Val>& args) {
        Sound* s = args.empty() ? nullptr : soundOf(args[0]);
        SoundBuffer* b = s ? s->object->soundBuffer : nullptr;
        const std::string n = name;
        if (n == "asSndIsPlaying") return b && b->IsPlaying() ? 1 : 0;
        if (b && n == "asSndGetTime") return msAnswer(b->MsFromBytes(b->GetPlayedBytes()));
        if (b && n == "asSndGetSize") return msAnswer(b->GetLengthMs());
        ADD_FAILURE() << name << ": no such answer here";
        return -1000000;
    }

    SoundObject* object(const Root& sound) {
        auto it = sounds_.find(sound.word());
        return it == sounds_.end() ? nullptr : it->second.object.get();
    }
    SoundBuffer* buffer(const Root& sound) {
        SoundObject* o = object(sound);
        return o ? o->soundBuffer : nullptr;
    }
    Root loaded(const std::string& path, int mode, int flags = 0) {
        Root s = create(flags);
        EXPECT_EQ(word("asSndLoad", {V(s), path, mode}), s.word()) << path;
        return s;
    }

    // A function fun [AsSnd u0] u1 that notes its calls.
    Root reflex(ReflexCalls* calls) {
        const Word w = nextWord();
        reflexes_[w] = calls;
        return Root(w);
    }

    // Device time in 10 ms steps (each waits for the sound threads, with a
    // deadline), then the messages they posted are delivered.
    void Run(std::uint32_t ms) {
        ASSERT_TRUE(ds::test::run(ms, 10, 5000));
        machine().pump();
    }

private:
    struct Sound {
        std::unique_ptr<SoundObject> object;
        // Reflex 0 (time events) and 1 (the switch to a follow-on file).
        ReflexCalls* reflex[2] = {};
        Word user[2] = {tark::NIL_VALUE, tark::NIL_VALUE};
    };

    static SoundNativesTest*& current() {
        static SoundNativesTest* t = nullptr;
        return t;
    }
    Word nextWord() {
        next_ += 2;
        return tark::BlockRef(static_cast<tark::BlockHandle>(next_));
    }
    Sound* soundOf(const Val& v) {
        auto it = sounds_.find(v.AsWord());
        return it == sounds_.end() ? nullptr : &it->second;
    }
    static int msAnswer(std::int64_t ms) {
        return static_cast<int>(std::clamp<std::int64_t>(ms, 0, 0x3FFFFFFF));
    }
    // A sound file's name in the package (the scratch folder), as the
    // natives resolve it.
    static SoundName packageFile(const std::string& name) {
        SoundName file = media_support::FileSound(media_support::ScratchPath(name));
        file.given = name;
        return file;
    }
    void attach(Sound& s, int i, const Val& function, const Val& user) {
        auto it = reflexes_.find(function.AsWord());
        s.reflex[i] = it == reflexes_.end() ? nullptr : it->second;
        s.user[i] = user.AsWord();
    }

    bool step(const std::string& name, Sound& s, const std::vector<Val>& a) {
        SoundObject* o = s.object.get();
        SoundBuffer* b = o->soundBuffer;
        if (name == "asSndLoad") {
            return LoadSoundFile(o, packageFile(a[1].Text()), a[2].Int() != 0);
        }
        if (name == "asSndInit") {
            return InitMemorySound(o, a[1].Int(), a[3].Int(), a[2].Int(), a[4].Int());
        }
        if (name == "asSndSetVolume") {
            o->SetVolume(a[1].Int());
            return true;
        }
        if (!b) return false;
        if (name == "asSndPlay") return b->Play(a[1].Int() != 0);
        if (name == "asSndFeed") {
            if (!b->IsMemory() || !b->HasFormat()) return false;
            const std::string& bytes = a[1].Text();
            return static_cast<MemorySoundBuffer*>(b)->AppendData(
                reinterpret_cast<const std::uint8_t*>(bytes.data()),
                static_cast<std::uint32_t>(bytes.size()), b->BytesFromMs(a[2].Int()));
        }
        if (name == "asSndNext") {
            const SoundName path = packageFile(a[3].Text());
            if (!b->IsFile() || !b->streaming ||
                !static_cast<FileSoundBuffer*>(b)->CheckCompatible(path)) {
                return false;
            }
            b->QueueNext(path);
            attach(s, 1, a[1], a[2]);
            return true;
        }
        if (name == "asSndSetCallbackTime") {
            if (!b->dsBuffer || !b->HasFormat() || b->IsPlaying() ||
                b->Kind() == SourceKind::MemoryLinear || b->Kind() == SourceKind::Script) {
                return false;
            }
            std::vector<TimeEvent> times;
            for (const Val& t : a[3].Items()) {
                TimeEvent e;
                if (t.IsInt() && t.Int() == -1) {
                    e.end = true;
                } else if (t.IsInt()) {
                    e.ms = t.Int();
                }
                times.push_back(e);
            }
            SetTimeEvents(b, PostWord(o), times);
            attach(s, 0, a[1], a[2]);
            return true;
        }
        ADD_FAILURE() << name << ": no such native here";
        return false;
    }

    // The sound whose SoundObject a message names calls its reflex i.
    static int call(Word wParam, int i) {
        SoundNativesTest* t = current();
        if (!t) return 0;
        for (auto& [w, s] : t->sounds_) {
            if (PostWord(s.object.get()) != wParam || !s.reflex[i]) continue;
            s.reflex[i]->count++;
            s.reflex[i]->sound = w;
            s.reflex[i]->user = s.user[i];
        }
        return 0;
    }
    static int onTime(tark::Machine*, Word, Word, Word wParam, Word) { return call(wParam, 0); }
    static int onNext(tark::Machine*, Word, Word, Word wParam, Word) { return call(wParam, 1); }

    std::map<Word, Sound> sounds_;
    std::map<Word, ReflexCalls*> reflexes_;
    int next_ = 0;
};

}  // namespace sound_natives_test
