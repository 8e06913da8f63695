// What the natives of the group "Sound" share: the bounds of their counts,
// the fields of an AsSnd's block and their integer arguments.
#pragma once

#include <cstdint>

#include "host/host.h"
#include "sound/sound_args.h"

// Bounds of the counts scripts hand the sound natives: larger ones are
// refused (nil) before anything is made.
inline constexpr std::int64_t MAX_FEED_PAUSE_MS = 600000;  // silence of one asSndFeed
inline constexpr int MAX_TIME_EVENTS = 1024;               // times of asSndSetCallbackTime

// Field 1 of an AsSnd's block (asSndObjects): 0, or the node HandleTable of
// its sound node's session.
inline constexpr int AS_SND_NODE_TABLE = 1;

// A script integer that is neither nil nor a reference.
bool soundIntArg(Word w, std::int64_t* out);
// The same, with -1 read as nil too.
bool soundIntArgNotMinusOne(Word w, std::int64_t* out);
// The largest millisecond count an integer answer carries.
std::int32_t msAnswer(std::int64_t ms);
