// Wave files in the deprecated group: the Wave natives under their old
// names, whole-file reads, reads from a position, and wave bytes written
// straight into a DSBuffer's device buffer.
#pragma once

#include "host/native_table.h"

// The family's rows, in the group's order.
NativeRows tdsoundWaveRows();
