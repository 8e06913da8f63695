// Topology natives of the group "KestEngine": listing, finding, creating,
// emptying and counting topologies.
#pragma once

#include "host/native_table.h"

NativeRows topologyNativeRows();
