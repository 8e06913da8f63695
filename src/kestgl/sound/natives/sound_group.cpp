/*
 * Builds the script group "Sound" out of rows kept in several places: the type name and constants
 * here, and the natives of four families that each hand over their own rows. kSoundOrder names the
 * entries in the order the group is to have, and composeRows brings the families' rows together
 * under it. A new entry therefore needs a row in its family and a name in kSoundOrder, and the
 * static_assert on 38 names stops the build until the count is raised too. registerSound runs
 * after registerSoundGroups has registered the AsSnd type.
 */
#include "sound/natives/sound_group.h"

#include <iterator>
#include <vector>

#include "host/native_table.h"
#include "sound/natives/sound_rows.h"
#include "sound/sound_buffer.h"

namespace {

using tark::IntValue;

// The values come from the same constants the sound code tests, so a script's number and the check
// on it cannot drift apart: asSndSetPan tests creationFlags against kAsSndCtrlPan. Scripts add up
// the three AS_SND_CTRL flags, so each needs a bit of its own. AS_SND_END_REFLEX is -1, which
// readTimes takes the same way as nil.
const NativeRow kTypeAndConstants[] = {
    typeName("AsSnd",
             "A sound, made by asSndCreate: given a WAV or MP3 file by asSndLoad, or fed PCM by "
             "the script after asSndInit, then played, placed in time, and set in volume, pan and "
             "frequency."),
    constant("AS_SND_STATIC", IntValue(kAsSndStatic), "I",
             "Mode of asSndLoad: the whole sound in one buffer, decoded at the load."),
    constant("AS_SND_STREAMING", IntValue(kAsSndStreaming), "I",
             "Mode of asSndLoad: the file is read on while it plays (needed by asSndNext); a file "
             "shorter than 8 refill chunks, 2 s of a WAV, is loaded whole anyway."),
    constant("AS_SND_BEGIN", IntValue(kAsSndBegin), "I",
             "Origin of asSndSetTime: from the start of the sound."),
    constant("AS_SND_CURRENT", IntValue(kAsSndCurrent), "I",
             "Origin of asSndSetTime: on from the current time."),
    constant("AS_SND_END", IntValue(kAsSndEnd), "I",
             "Origin of asSndSetTime: back from the end of the sound."),
    constant("AS_SND_CTRL3D", IntValue(kAsSndCtrl3D), "I",
             "Flag of asSndCreate: a 3D sound, one as3dSndCreate can place in the scene, muted "
             "beyond its maximum distance. Flags add up."),
    constant("AS_SND_CTRLFREQUENCY", IntValue(kAsSndCtrlFrequency), "I",
             "Flag of asSndCreate: the sound's frequency can be set (asSndSetFrequency)."),
    constant("AS_SND_CTRLPAN", IntValue(kAsSndCtrlPan), "I",
             "Flag of asSndCreate: the sound's pan can be set (asSndSetPan)."),
    constant("AS_SND_LINEAR", IntValue(kAsSndLinear), "I",
             "Mode of asSndInit: a queue, each block fed playing once and then dropped; when it "
             "runs empty the sound plays silence until fed again or stopped."),
    constant("AS_SND_CIRCULAR", IntValue(kAsSndCircular), "I",
             "Mode of asSndInit: the blocks fed are kept and play again at each loop; feeding is "
             "refused while the sound plays."),
    constant("AS_SND_END_REFLEX", IntValue(kAsSndEndReflex), "I",
             "Time of asSndSetCallbackTime's list that stands for the end of the sound."),
    constant("AS_SND_LOOP", IntValue(kAsSndLoop), "I", "Flag of asSndPlay: play again and again."),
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

// The order comes from kSoundOrder, not from the list of families: asSndCopy shares a family with
// asSndCreate and asSndDestroy, yet stands 20th, after asSndNext. registerSoundGroups adds the
// result to those of the other groups.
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
