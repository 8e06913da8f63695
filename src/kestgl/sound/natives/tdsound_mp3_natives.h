// MP3 data in the deprecated group: the Mp3 natives under their old names,
// and the frame information of a block of bytes in the old answer's shape.
#pragma once

#include "host/native_table.h"

// The family's rows, in the group's order.
NativeRows tdsoundMp3Rows();
