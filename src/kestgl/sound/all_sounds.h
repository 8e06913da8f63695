// The device's operations on every registered sound: the master volume, the
// pause and resume of all sound, and the 3D processing, on for the sounds of
// the active listener's session. They reach the sounds through the device's
// list of buffers and the objects that hold them. Machine's thread only; the
// device exists (gSoundDevice).
#pragma once

class Session;

// Clamps the master volume to 0..100 and applies it to every sound at once.
void ApplyMasterVolume(int volume);
// Stops every sound that should play, keeping the wish; then sound is off
// until ResumeAllSounds, which starts them again with their loop flags.
void PauseAllSounds();
void ResumeAllSounds();
// Every sound switches its 3D processing on when it belongs to the
// listener's session, off otherwise.
void Update3DModes(const Session* listenerSession);
