#include "sound/natives/sound_group.h"

#include <iterator>
#include <vector>

#include "host/native_table.h"
#include "sound/natives/sound_rows.h"
#include "sound/sound_buffer.h"

namespace {

using tark::IntValue;

const NativeRow kTypeAndConstants[] = {
    typeName("AsSnd"),
    constant("AS_SND_STATIC", IntValue(kAsSndStatic), "I"),
    constant("AS_SND_STREAMING", IntValue(kAsSndStreaming), "I"),
    constant("AS_SND_BEGIN", IntValue(kAsSndBegin), "I"),
    constant("AS_SND_CURRENT", IntValue(kAsSndCurrent), "I"),
    constant("AS_SND_END", IntValue(kAsSndEnd), "I"),
    constant("AS_SND_CTRL3D", IntValue(kAsSndCtrl3D), "I"),
    constant("AS_SND_CTRLFREQUENCY", IntValue(kAsSndCtrlFrequency), "I"),
    constant("AS_SND_CTRLPAN", IntValue(kAsSndCtrlPan), "I"),
    constant("AS_SND_LINEAR", IntValue(kAsSndLinear), "I"),
    constant("AS_SND_CIRCULAR", IntValue(kAsSndCircular), "I"),
    constant("AS_SND_END_REFLEX", IntValue(kAsSndEndReflex), "I"),
    constant("AS_SND_LOOP", IntValue(kAsSndLoop), "I"),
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
