// Playing AsSnd sounds: play and stop, position and length in
// milliseconds, volume, pan and frequency, and what reaches every sound
// (group "Sound"). Several of these natives also serve the deprecated
// group's DSBuffer objects under other names.
#pragma once

#include "dsound/dsound.h"
#include "host/native_table.h"

// Creation flags of asSndCreate: the device's flags for a 3D buffer muted
// beyond its largest distance (0x20010), frequency control, pan control.
inline constexpr int kAsSndCtrl3D = ds::BUF_CTRL_3D | ds::BUF_MUTE_3D_AT_MAX_DISTANCE;
inline constexpr int kAsSndCtrlFrequency = ds::BUF_CTRL_FREQUENCY;
inline constexpr int kAsSndCtrlPan = ds::BUF_CTRL_PAN;
// asSndPlay's loop flag.
inline constexpr int kAsSndLoop = 1;

NativeRows soundPlayNativeRows();
