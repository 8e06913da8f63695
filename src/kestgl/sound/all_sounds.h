// The device's operations on every registered sound: the master volume, the
// pause and resume of all sound, and the active listener, whose session's 3D
// sounds switch their processing on. They reach the sounds through the
// device's list of buffers and the objects that hold them. Machine's thread
// only; the device exists (gSoundDevice).
#pragma once

class Session;
class SoundNode;

// Clamps the master volume to 0..100 and applies it to every sound at once.
void ApplyMasterVolume(int volume);
// Stops every sound that should play, keeping the wish; then sound is off
// until ResumeAllSounds, which starts them again with their loop flags.
void PauseAllSounds();
void ResumeAllSounds();
// Makes the session's listener the active one: the sounds switch their 3D
// processing to follow it.
void SetActiveListener(Session* session, SoundNode* listenerNode);
