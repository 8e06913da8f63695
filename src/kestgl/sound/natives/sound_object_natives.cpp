#include <algorithm>
#include <memory>
#include <vector>

#include "handles/handle_table.h"
#include "host/log.h"
#include "host/native_args.h"
#include "scene/scene_state.h"
#include "scene/session.h"
#include "sound/natives/sound_args.h"
#include "sound/natives/sound_rows.h"
#include "sound/sound_buffer.h"
#include "sound/sound_device.h"
#include "sound/sound_loading.h"
#include "sound/sound_node.h"
#include "sound/sound_object.h"
#include "sound/sound_state.h"
#include "win32/message.h"

namespace {

// The copy of a sound that has a buffer: null when it cannot be made (the
// source stays as it was).
std::unique_ptr<SoundObject> copyWithBuffer(const SoundObject& source) {
    SoundBuffer* b = source.soundBuffer;
    if (b->streaming && b->IsFile()) {
        // A file is streamed by a reader of its own: the copy loads it anew,
        // with the default volume and pan.
        auto copy = std::make_unique<SoundObject>(source.creationFlags);
        if (!LoadSoundFile(copy.get(), b->Name(), true)) return nullptr;
        return copy;
    }
    auto copy = std::make_unique<SoundObject>(source);
    SoundBuffer* c = copy->soundBuffer;
    bool ok = c != nullptr;
    if (ok && b->streaming) {
        ok = b->IsMemory() && c->CreateStreaming(copy->creationFlags);
    } else if (ok) {
        ok = c->dsBuffer != nullptr;  // the duplicate of the static device buffer
    }
    if (!ok) return nullptr;
    copy->SetVolume(copy->volume);
    copy->SetPan(copy->pan);
    return copy;
}

// The time and follow-on messages of a sound name it by address, and a sound
// made later may get that address: those its threads posted and the machine
// has not handled yet go with the sound. The others are posted again, in
// their order.
void dropQueuedMessagesOf(Word address) {
    if (!gSoundTimeMessage || !gSoundNextMessage) return;
    const std::uint32_t first = std::min(gSoundTimeMessage, gSoundNextMessage);
    const std::uint32_t last = std::max(gSoundTimeMessage, gSoundNextMessage);
    std::vector<win::Message> kept;
    win::Message msg;
    while (win::peekMessage(&msg, gSoundHostWindow, first, last, win::PEEK_REMOVE)) {
        const bool ofSound = msg.message == gSoundTimeMessage || msg.message == gSoundNextMessage;
        if (!ofSound || msg.wParam != address) kept.push_back(msg);
    }
    for (const win::Message& k : kept) win::postMessage(k.window, k.message, k.wParam, k.lParam);
}

int asSndCreate(NativeArgs& a) {
    std::int32_t flags = 0;
    if (a.isNil(0) || !a.optInt(1, 0, &flags)) return a.refuse();
    if (!EnsureSoundDevice()) return a.answerNil();
    auto sound = std::make_unique<SoundObject>(static_cast<std::uint32_t>(flags));
    return a.answerNew(kAsSndObjects, sound, -1, static_cast<Word>(-1));
}

int asSndDestroy(NativeArgs& a) {
    const Word value = a.word(0);
    SoundObject* o = a.object(0, kAsSndObjects);
    if (!o) return a.refuse();
    // Everything the node's deletion needs is read first: a node that owns
    // this sound destroys it, and the object with it, on the way.
    SoundNode* node = CarryingNode(*o);
    if (node && !gLiveObjects.count(node)) node = nullptr;
    const BlockHandle table = node ? asSndNodeTable(a.machine(), value) : -1;
    const BlockHandle handle = table != -1 ? findHandle(a.machine(), table, node) : -1;
    Session* session = handle != -1 ? node->owner : nullptr;
    if (handle != -1) {
        deleteNodeSubtree(a.machine(), table, node);
        unbindHandle(a.machine(), table, handle);
        if (session && gLiveSessions.count(session)) session->treeChanged = 1;
    }
    // Gone already when the node owned it.
    deleteHostObject(a.machine(), gAsSndType, value);
    return a.answerInt(0);
}

int asSndCopy(NativeArgs& a) {
    if (a.isNil(0)) return a.refuse();
    const SoundObject* source = a.object(1, kAsSndObjects);
    if (!source) return a.refuse();
    std::unique_ptr<SoundObject> copy = source->soundBuffer
                                            ? copyWithBuffer(*source)
                                            : std::make_unique<SoundObject>(source->creationFlags);
    if (!copy) return a.answerNil();
    return a.answerNew(kAsSndObjects, copy, -1, static_cast<Word>(-1));
}

const NativeRow kSoundObjectNativeRows[] = {
    native<asSndCreate, 2>(
        "asSndCreate", "fun [Chn I] AsSnd",
        "Makes a sound on the channel, with no data yet (asSndLoad or asSndInit give it some), "
        "volume 75 and pan 0, and answers it. Flags, added up (nil: 0): AS_SND_CTRL3D, "
        "AS_SND_CTRLFREQUENCY, AS_SND_CTRLPAN. Starts the sound device when it is not running; "
        "nil, logging \"Error initializing DirectSound.\", when it cannot start."),
    native<asSndDestroy, 1>(
        "asSndDestroy", "fun [AsSnd] I",
        "Stops and destroys the sound (logs \"AsSnd destroyed\"). When it has a sound node "
        "(as3dSndCreate), that node and every node below it are deleted too. Answers 0."),
    native<asSndCopy, 2>(
        "asSndCopy", "fun [Chn AsSnd] AsSnd",
        "Makes a second sound on the channel with the same data, flags, volume and pan, to play on "
        "its own (not its sound node, time events or follow-on file), and answers it; a streamed "
        "file is loaded afresh, at volume 75 and pan 0. Nil when the copy cannot be made."),
};

}  // namespace

int destroyAsSnd(Machine* m, Word, Word value) {
    SoundObject* o = kAsSndObjects.Take(m, value);
    if (!o) return 0;
    const Word address = kAsSndObjects.Handle(o);
    // A sound node that does not own this sound stays in the tree without it.
    if (o->node) o->node->soundObject = nullptr;
    o->Release();  // its threads have ended: nothing more is posted for it
    delete o;
    dropQueuedMessagesOf(address);
    hostLog(kLogError, "AsSnd destroyed\n");
    return 0;
}

NativeRows soundObjectNativeRows() { return kSoundObjectNativeRows; }
