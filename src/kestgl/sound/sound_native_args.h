// What the natives of the group "Sound" share: reading an AsSnd argument and
// making a new AsSnd host object.
#pragma once

#include <cstdint>

#include "host/host.h"

class SoundObject;

// Bounds of the counts scripts hand the sound natives: larger ones are
// refused (nil) before anything is made.
inline constexpr std::int64_t MAX_FEED_PAUSE_MS = 600000;  // silence of one asSndFeed
inline constexpr int MAX_TIME_EVENTS = 1024;               // times of asSndSetCallbackTime

// Fields of an AsSnd's data block.
inline constexpr int AS_SND_OBJECT = 0;  // the SoundObject (its address, also the system handle)
inline constexpr int AS_SND_NODE_TABLE =
    1;  // 0, or the node HandleTable of its sound node's session

// The SoundObject of a live AsSnd (not of a DSBuffer); null for nil, a
// destroyed sound or anything else.
SoundObject* asSndArg(Machine* m, Word value);

// Makes the AsSnd of `object` on the channel in the result slot (depth 0)
// and leaves it there as the answer. On failure the object is deleted, the
// answer is nil and the failing service's status is returned.
int answerNewAsSnd(Machine* m, SoundObject* object);

// A script integer that is neither nil nor a reference.
bool soundIntArg(Word w, std::int64_t* out);
// The same, with -1 read as nil too.
bool soundIntArgNotMinusOne(Word w, std::int64_t* out);
// The largest millisecond count an integer answer carries.
std::int32_t msAnswer(std::int64_t ms);
