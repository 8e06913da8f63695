// The group "Recorder": one AsRecorder at a time, recording from the capture
// device in chunks that pass its level gate, each handed to the script's
// chunk reflex as a string of raw PCM bytes.
#pragma once

#include "host/host.h"

// Registers the AsRecorder type, the chunk message and the group.
int registerRecorder(Machine* m);
