// The group "Mp3": MPEG audio Layer III data that scripts hand over in
// strings, decoded frame by frame (AsMp3 objects, an Mp3FileSource each used
// only for its decoder), and the frame information of a block of bytes.
// The deprecated group registers these natives under other names.
#pragma once

#include "host/native_table.h"

// The group's rows, in its order.
NativeRows mp3NativeRows();
// Registers the AsMp3 type and the group.
int registerMp3(Machine* m);
