// Tree navigation and linking natives of the group "KestEngine".
#pragma once

#include "host/native_table.h"

NativeRows treeNativeRows();
