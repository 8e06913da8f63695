// The objects of the deprecated group: the device token, DSBuffers over a
// static device buffer that scripts fill, their copies, and listeners.
#pragma once

#include "host/native_table.h"

// The family's rows, in the group's order.
NativeRows tdsoundObjectRows();
// Destroy callbacks of DSobj (frees the token), DSBufferObj (releases and
// deletes the sound object) and DSListenerObj (deletes the marker).
int destroyDSobj(Machine* m, Word, Word value);
int destroyDSBufferObj(Machine* m, Word, Word value);
int destroyDSListenerObj(Machine* m, Word, Word value);
