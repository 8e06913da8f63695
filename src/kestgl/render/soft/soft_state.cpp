/*
 * Prepares the rasterizer's storage and tables; a repeat call keeps the existing row.
 */
#include "render/soft/soft_state.h"

#include <cstdlib>

#include "render/soft/tables.h"

float* gSoftwareDepthRow = nullptr;

void PrepareSoftwareRenderer() {
    if (!gSoftwareDepthRow) {
        // Zeroed entries lose to any positive depth in DepthPasses.
        gSoftwareDepthRow =
            static_cast<float*>(std::calloc(kSoftwareDepthRowLength, sizeof(float)));
    }
    BuildShadeTables();
}
