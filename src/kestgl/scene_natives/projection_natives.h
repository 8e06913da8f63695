// Projection and occlusion natives of the group "KestEngine": a node's place
// on a camera's viewport, and whether meshes hide one another from the eye
// of the last frame.
#pragma once

#include "host/native_table.h"

NativeRows projectionNativeRows();
