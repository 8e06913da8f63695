// The group "EasySound deprecated": one player, fed chunk by chunk by its
// Buf reflex, and one recorder with its gate open, handing every chunk to its
// Buf reflex. Each is a singleton host object (system handle 1) with Open,
// Close and Buf reflexes.
#pragma once

#include "host/host.h"

// Registers the SoundPlay and SoundRec types, their messages and the group.
int registerEasySound(Machine* m);
