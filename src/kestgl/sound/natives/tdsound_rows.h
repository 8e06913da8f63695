// The natives of the group "TDSound deprecated", one family a file of this
// folder, each exporting its rows in the group's order (host/native_table.h);
// tdsound_group.cpp composes the group from them.
#pragma once

#include "host/native_table.h"

// The objects of the deprecated group: the device token, DSBuffers over a
// static device buffer that scripts fill, their copies, and listeners.
NativeRows tdsoundObjectRows();
// Destroy callbacks of DSobj (frees the token), DSBufferObj (releases and
// deletes the sound object) and DSListenerObj (deletes the marker).
int destroyDSobj(Machine* m, Word, Word value);
int destroyDSBufferObj(Machine* m, Word, Word value);
int destroyDSListenerObj(Machine* m, Word, Word value);

// Buffer control of the deprecated group: the Sound natives under their old
// names, the bytes scripts write into the device buffer, and its cursors.
NativeRows tdsoundBufferRows();

// The 3D parameters of a DSBuffer, handed to its 3D interface as given (the
// device's own units and coordinates); every setter is deferred until the
// listener commits.
NativeRows tdsoundBuffer3DRows();

// The one 3D listener as the deprecated group's DSListener3D objects reach
// it: factors, position, velocity and orientation, deferred until the
// commit, which also applies the deferred settings of every 3D buffer.
NativeRows tdsoundListenerRows();

// Wave files in the deprecated group: the Wave natives under their old
// names, whole-file reads, reads from a position, and wave bytes written
// straight into a DSBuffer's device buffer.
NativeRows tdsoundWaveRows();

// MP3 data in the deprecated group: the Mp3 natives under their old names,
// and the frame information of a block of bytes in the old answer's shape.
NativeRows tdsoundMp3Rows();
