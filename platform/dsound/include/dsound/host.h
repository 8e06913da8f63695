// What the host program chooses for the sound device: the clock that moves
// the cursors, and where the mixed sound goes. Thread-safe.
#pragma once

#include <string>

namespace ds {

// The real clock (the default): while a device or capture device exists, a
// thread of the layer advances every 10 ms by the time that passed.
void useRealClock();
// The manual clock: time moves only through test::advance (dsound/test_hooks.h).
void useManualClock();
bool manualClock();

// Mixes what plays from now on into a 16-bit (or 8-bit, after the primary
// format) PCM WAV file at the primary format of the device that plays. The
// file starts with the first block in which a buffer plays; its format is
// fixed by that block, and blocks of another format are dropped. Replaces an
// earlier sink. False when the file cannot be made.
bool setOutputWav(const std::string& path);
// Completes the file's header and closes it; mixing stops (cursors still
// move). Also done at exit.
void closeOutput();

}  // namespace ds
