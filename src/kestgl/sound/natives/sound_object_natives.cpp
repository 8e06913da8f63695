#include "sound/natives/sound_object_natives.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "host/args.h"
#include "host/log.h"
#include "scene/scene_state.h"
#include "scene/session.h"
#include "session/handle_table.h"
#include "sound/natives/sound_args.h"
#include "sound/natives/sound_play_natives.h"
#include "sound/sound_buffer.h"
#include "sound/sound_device.h"
#include "sound/sound_loading.h"
#include "sound/sound_node.h"
#include "sound/sound_object.h"
#include "sound/sound_state.h"
#include "win32/message.h"

using tark::HandleOf;
using tark::IsRef;

namespace {

// The node table an AsSnd's block holds once the sound has a sound node, or
// -1.
BlockHandle nodeTableOf(Machine* m, Word asSnd) {
    auto& h = Host();
    const Word table = h.HostFetchField(m, HandleOf(asSnd), kAsSndNodeTable);
    if (!IsRef(table) || h.HostBlockSize(m, HandleOf(table)) != kHandleBuckets) return -1;
    return HandleOf(table);
}

// The copy of a sound that has a buffer: null when it cannot be made (the
// source stays as it was).
std::unique_ptr<SoundObject> copyWithBuffer(const SoundObject& source) {
    SoundBuffer* b = source.soundBuffer;
    if (b->streaming && b->IsFile()) {
        // A file is streamed by a reader of its own: the copy loads it anew,
        // with the default volume and pan.
        auto copy = std::make_unique<SoundObject>(source.creationFlags);
        if (!LoadSoundFile(copy.get(), b->Name().c_str(), true)) return nullptr;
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

}  // namespace

namespace {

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
    Host().HostLog(kLogError, "AsSnd destroyed\n");
    return 0;
}

int asSndCreate(Machine* m) {
    Word args[2];
    takeArgs(m, args, 2);
    std::int64_t flags = 0;
    if (args[0] == NIL_VALUE) return answerNil(m);
    if (args[1] != NIL_VALUE && !soundIntArg(args[1], &flags)) return answerNil(m);
    if (!EnsureSoundDevice()) return answerNil(m);
    auto sound = std::make_unique<SoundObject>(static_cast<std::uint32_t>(flags));
    return kAsSndObjects.AnswerNew(m, sound, -1, static_cast<Word>(-1));
}

int asSndDestroy(Machine* m) {
    const Word value = Host().HostGetStack(m, 0);
    SoundObject* o = kAsSndObjects.Of(m, value);
    if (!o) return answerNil(m);
    // Everything the node's deletion needs is read first: a node that owns
    // this sound destroys it, and the object with it, on the way.
    SoundNode* node = CarryingNode(*o);
    if (node && !gLiveObjects.count(node)) node = nullptr;
    const BlockHandle table = node ? nodeTableOf(m, value) : -1;
    const BlockHandle handle = table != -1 ? findHandle(m, table, node) : -1;
    Session* session = handle != -1 ? node->owner : nullptr;
    if (handle != -1) {
        deleteNodeSubtree(m, table, node);
        unbindHandle(m, table, handle);
        if (session && gLiveSessions.count(session)) session->treeChanged = 1;
    }
    // Gone already when the node owned it.
    Host().HostDeleteObject(m, gAsSndType, value);
    return answerInt(m, 0);
}

int asSndCopy(Machine* m) {
    Word args[2];
    takeArgs(m, args, 2);
    if (args[0] == NIL_VALUE) return answerNil(m);
    const SoundObject* source = kAsSndObjects.Of(m, args[1]);
    if (!source) return answerNil(m);
    std::unique_ptr<SoundObject> copy = source->soundBuffer
                                            ? copyWithBuffer(*source)
                                            : std::make_unique<SoundObject>(source->creationFlags);
    if (!copy) return answerNil(m);
    return kAsSndObjects.AnswerNew(m, copy, -1, static_cast<Word>(-1));
}

namespace {

const NativeRow kSoundObjectNativeRows[] = {
    native("asSndCreate", asSndCreate, 2, "fun [Chn I] AsSnd"),
    native("asSndDestroy", asSndDestroy, 1, "fun [AsSnd] I"),
    native("asSndCopy", asSndCopy, 2, "fun [Chn AsSnd] AsSnd"),
};

}  // namespace

NativeRows soundObjectNativeRows() { return kSoundObjectNativeRows; }
