// The time events of a sound: cues of its notification thread at times of
// its data, and its end, each posting the word of the sound (the
// gSoundTimeMessage wParam). Machine's thread, while the sound is stopped;
// the thread is stopped while its cues change and started again after.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

class SoundBuffer;

// One time of a script's list: the end of the sound, a time in
// milliseconds, or (neither) an element that is no integer.
struct TimeEvent {
    bool end = false;
    std::optional<std::int64_t> ms;
};

// Replaces the buffer's cues with those of `times`, posted with `word`; a
// time outside the data is logged and left out.
void SetTimeEvents(SoundBuffer* b, std::uint32_t word, const std::vector<TimeEvent>& times);
// Takes the buffer's cues away; a streaming buffer's thread runs on for its
// refills.
void ClearTimeEvents(SoundBuffer* b);
