// The natives of the group "Sound", one family a file of this folder, each
// exporting its rows (host/native_table.h), and the script constants they
// take; sound_group.cpp composes the group from them.
#pragma once

#include <cstdint>

#include "dsound/dsound.h"
#include "host/native_table.h"

// Making, copying and destroying AsSnd sounds.
NativeRows soundObjectNativeRows();
// Destroy callback of AsSnd: releases and deletes the sound.
int destroyAsSnd(Machine* m, Word, Word value);

// Giving AsSnd sounds their sound: a memory stream fed by the script, a WAV
// or MP3 file (static or streaming), and follow-on files.
NativeRows soundSourceNativeRows();
// Modes of asSndLoad.
inline constexpr int kAsSndStatic = 0;
inline constexpr int kAsSndStreaming = 1;
// The longest silence one asSndFeed adds: a longer one is refused (nil).
inline constexpr std::int64_t kMaxFeedPauseMs = 600000;

// Playing AsSnd sounds: play and stop, position and length in
// milliseconds, volume, pan and frequency, and what reaches every sound.
// Several of these natives also serve the deprecated group's DSBuffer
// objects under other names.
NativeRows soundPlayNativeRows();
// Creation flags of asSndCreate: the device's flags for a 3D buffer muted
// beyond its largest distance (0x20010), frequency control, pan control.
inline constexpr int kAsSndCtrl3D = ds::BUF_CTRL_3D | ds::BUF_MUTE_3D_AT_MAX_DISTANCE;
inline constexpr int kAsSndCtrlFrequency = ds::BUF_CTRL_FREQUENCY;
inline constexpr int kAsSndCtrlPan = ds::BUF_CTRL_PAN;
// asSndPlay's loop flag.
inline constexpr int kAsSndLoop = 1;

// Time events of AsSnd sounds: times in the sound, and its end, that call
// the script back.
NativeRows soundEventNativeRows();
// The time of the end event in asSndSetCallbackTime's list.
inline constexpr int kAsSndEndReflex = -1;
// The most times one asSndSetCallbackTime takes: a longer list is refused.
inline constexpr int kMaxTimeEvents = 1024;
