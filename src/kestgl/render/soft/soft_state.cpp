#include "render/soft/soft_state.h"

float* gSoftwareDepthRow = nullptr;
