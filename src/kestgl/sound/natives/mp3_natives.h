// The group "Mp3": MPEG audio Layer III data that scripts hand over in
// strings, decoded frame by frame (AsMp3 objects, an Mp3FileBuffer each used
// only for its decoder), and the frame information of a block of bytes.
// The deprecated group registers these natives under other names.
#pragma once

#include "host/host.h"

int asMp3Create(Machine* m);
int asMp3Destroy(Machine* m);
int asMp3GetFrameInfo(Machine* m);
int asMp3Decode(Machine* m);

// Destroy callback of AsMp3: releases the decoder and deletes the buffer.
int destroyAsMp3(Machine* m, Word, Word value);

// Registers the AsMp3 type and the group.
int registerMp3(Machine* m);
