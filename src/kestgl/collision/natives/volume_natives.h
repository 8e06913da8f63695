// The bounding-volume natives of the group "KestEngine": collision nodes
// made by scripts, two measures, and the static and swept tests.
#pragma once

#include "host/native_table.h"

NativeRows volumeNativeRows();
