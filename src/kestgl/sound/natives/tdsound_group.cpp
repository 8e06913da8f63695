/*
 * Puts together and registers the script group of deprecated sound natives. The type names and
 * constants are defined here, while the natives come as rows from the object, buffer, 3D buffer,
 * listener, wave and MP3 families. kOrder lists the names in the sequence in which they are
 * registered, whichever family they belong to. registerTDSound first creates the three object
 * types and stores their ids in globals, then composes the rows and registers the group on the
 * machine.
 */
#include "sound/natives/tdsound_group.h"

#include "host/native_table.h"
#include "sound/natives/sound_host.h"
#include "sound/natives/tdsound_rows.h"
#include "sound/sound_state.h"

using tark::IntValue;

namespace {

// The cooperative levels a script may name; the device always runs at the
// priority level.
const NativeRow kNames[] = {
    typeName("DS",
             "The sound device as the deprecated natives see it, made by _CreateDirectSound: the "
             "parent of their DSBuffers and listeners."),
    typeName(
        "DSBuffer",
        "A sound buffer of a fixed size that the script fills with PCM bytes (_SETSoundBuffer, "
        "_SETSoundBufferFromWave), made by _CreateSoundBuffer or _CreateSoundBuffer3D."),
    typeName("DSListener3D",
             "A handle on the one 3D listener of the device, made by _CreateListener3D."),
    typeName("MP3", "An MP3 decoder of _CRmp3: the Mp3 group's AsMp3 under its old name."),
    typeName("Wave", "A WAV file reader of _OPENwave: the Wave group's AsWave under its old name."),
    constant("DSSCL_NORMAL", IntValue(1), "I",
             "Cooperative level for _CreateDirectSound, which takes it and ignores it: the device "
             "always runs at the priority level."),
    constant("DSSCL_PRIORITY", IntValue(2), "I",
             "Cooperative level for _CreateDirectSound (ignored): priority, the level the device "
             "runs at."),
    constant("DSSCL_EXCLUSIVE", IntValue(3), "I",
             "Cooperative level for _CreateDirectSound (ignored): exclusive."),
};

// The registration order of the group's 75 entries.
const char* const kOrder[] = {
    "DS",
    "DSBuffer",
    "DSListener3D",
    "MP3",
    "Wave",
    "DSSCL_NORMAL",
    "DSSCL_PRIORITY",
    "DSSCL_EXCLUSIVE",
    // objects
    "_CreateDirectSound",
    "_InitDirectSound",
    "_ReleaseDirectSound",
    "_CreateSoundBuffer",
    "_CRSoundBuffer",
    "_CreateSoundBuffer3D",
    "_CRSoundBuffer3D",
    "_DSSoundBuffer",
    "_CopySoundBuffer",
    "_DUPSoundBuffer",
    "_CreateListener3D",
    "_CRListener3D",
    "_DSListener3D",
    "_CreateSoundStream",
    "_CRSoundStream",
    // buffer control
    "_PLAYSoundBuffer",
    "_STOPSoundBuffer",
    "_SETVolume",
    "_SETFrequency",
    "_SETPan",
    "_GETVolume",
    "_GETFrequency",
    "_GETPan",
    "_SETSoundBuffer",
    "_GETPlayPosition",
    "_GETWritePosition",
    "_SETPlayPosition",
    // 3D buffer
    "_SETMinDistance",
    "_SETMaxDistance",
    "_SETOperationMode",
    "_SETPosition3D",
    "_SETVelocity3D",
    "_SETConeAngles",
    "_SETConeOrientation",
    "_SETConeOutsideVolume",
    "_GETMinDistance",
    "_GETMaxDistance",
    "_GETOperationMode",
    "_GETPosition3D",
    "_GETVelocity3D",
    "_GETConeAngles",
    "_GETConeOrientation",
    "_GETConeOutsideVolume",
    // listener
    "_SETDistanceFactor",
    "_SETDopplerFactor",
    "_SETRollOffFactor",
    "_SETListenerPosition3D",
    "_SETListenerVelocity3D",
    "_SETListenerOrientation",
    "_GETDistanceFactor",
    "_GETDopplerFactor",
    "_GETRollOffFactor",
    "_GETListenerPosition3D",
    "_GETListenerVelocity3D",
    "_GETListenerOrientation3D",
    "_COMMITSoundSettings",
    // wave files
    "_GETwaveInfo",
    "_GETwaveData",
    "_OPENwave",
    "_CLOSEwave",
    "_SEEKwave",
    "_READwave",
    "_SETSoundBufferFromWave",
    // MP3 data
    "_CRmp3",
    "_DSmp3",
    "_DecodeMp3",
    "_GetMP3FrameInfo",
};
// The sections add up as 8 names and constants, 15 objects, 12 buffer control, 16 3D buffer, 13
// listener, 7 wave and 4 MP3 entries: 75. Adding or dropping a name without changing this number
// stops the build, but a misspelt name does not.
static_assert(sizeof kOrder / sizeof kOrder[0] == 75);

}  // namespace

int registerTDSound(Machine* m) {
    // The types are registered before the group, so their ids are set by the time a script can
    // call a native that makes or checks such an object. Each type brings its own destroy
    // callback.
    gDsObjType = registerSoundType(0, 0, destroyDSobj, "DSobj");
    gDsBufferObjType = registerSoundType(0, 0, destroyDSBufferObj, "DSBufferObj");
    gDsListenerObjType = registerSoundType(0, 0, destroyDSListenerObj, "DSListenerObj");
    // kOrder gives the sequence and the families give the rows, so a name must be spelt the same
    // in both. A new native needs its row in a family and its place in kOrder. The result of the
    // registration is passed on to the caller.
    return registerNativeGroup(
        m, "TDSound deprecated",
        composeRows(kOrder,
                    {kNames, tdsoundObjectRows(), tdsoundBufferRows(), tdsoundBuffer3DRows(),
                     tdsoundListenerRows(), tdsoundWaveRows(), tdsoundMp3Rows()}));
}
