// The block routines of the M3D reader, by keyword.
#pragma once

#include "m3d/m3d_reader.h"

// The routine of a top-level keyword, or null for a block that is skipped.
M3dBlockRoutine m3dTopLevelRoutine(const char* keyword);
