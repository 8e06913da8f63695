#include "sound/natives/sound_group.h"

#include <iterator>
#include <vector>

#include "host/native_table.h"
#include "sound/natives/sound_event_natives.h"
#include "sound/natives/sound_object_natives.h"
#include "sound/natives/sound_play_natives.h"
#include "sound/natives/sound_source_natives.h"
#include "sound/sound_buffer.h"

namespace {

using tark::IntValue;

const NativeRow kTypeAndConstants[] = {
    typeName("AsSnd"),
    constant("AS_SND_STATIC", IntValue(AS_SND_STATIC), "I"),
    constant("AS_SND_STREAMING", IntValue(AS_SND_STREAMING), "I"),
    constant("AS_SND_BEGIN", IntValue(AS_SND_BEGIN), "I"),
    constant("AS_SND_CURRENT", IntValue(AS_SND_CURRENT), "I"),
    constant("AS_SND_END", IntValue(AS_SND_END), "I"),
    constant("AS_SND_CTRL3D", IntValue(AS_SND_CTRL3D), "I"),
    constant("AS_SND_CTRLFREQUENCY", IntValue(AS_SND_CTRLFREQUENCY), "I"),
    constant("AS_SND_CTRLPAN", IntValue(AS_SND_CTRLPAN), "I"),
    constant("AS_SND_LINEAR", IntValue(AS_SND_LINEAR), "I"),
    constant("AS_SND_CIRCULAR", IntValue(AS_SND_CIRCULAR), "I"),
    constant("AS_SND_END_REFLEX", IntValue(AS_SND_END_REFLEX), "I"),
    constant("AS_SND_LOOP", IntValue(AS_SND_LOOP), "I"),
};

// clang-format off
const char* const kSoundOrder[] = {
    "AsSnd",
    "AS_SND_STATIC", "AS_SND_STREAMING", "AS_SND_BEGIN", "AS_SND_CURRENT", "AS_SND_END",
    "AS_SND_CTRL3D", "AS_SND_CTRLFREQUENCY", "AS_SND_CTRLPAN", "AS_SND_LINEAR",
    "AS_SND_CIRCULAR", "AS_SND_END_REFLEX", "AS_SND_LOOP",
    "asSndCreate", "asSndDestroy", "asSndInit", "asSndFeed", "asSndLoad", "asSndNext",
    "asSndCopy", "asSndPlay", "asSndStop", "asSndIsPlaying", "asEnableAllSnd",
    "asDisableAllSnd", "asSndReset", "asSndGetSize", "asSndSetTime", "asSndGetTime",
    "asSndSetVolume", "asSndGetVolume", "asSetVolume", "asGetVolume", "asSndSetPan",
    "asSndGetPan", "asSndSetFrequency", "asSndGetFrequency", "asSndSetCallbackTime",
};
// clang-format on
static_assert(std::size(kSoundOrder) == 38);

}  // namespace

int registerSound(Machine* m) {
    // One family a line, so that families join without reflowing the others.
    // clang-format off
    const std::vector<NativeRow> rows = composeRows(kSoundOrder, {
        kTypeAndConstants,
        soundObjectNativeRows(),
        soundSourceNativeRows(),
        soundPlayNativeRows(),
        soundEventNativeRows(),
    });
    // clang-format on
    return registerNativeGroup(m, "Sound", rows);
}
