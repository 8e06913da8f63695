// Buffer control of the deprecated group: the Sound natives under their old
// names, the bytes scripts write into the device buffer, and its cursors.
#pragma once

#include "host/native_table.h"

// The family's rows, in the group's order.
NativeRows tdsoundBufferRows();
