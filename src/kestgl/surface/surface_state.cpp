/*
 * Gives the surface module's shared globals their storage and starting values.
 */
#include "surface/surface_state.h"

int gObjTypeSurface = 0;
MainGLContext gMainContext;
bool gSurfaceWindowsLive = false;
int gWindowedSurfaceCount = 0;
std::uint8_t gFullscreenActive = 0;
std::set<tark::Word> gSoftwareSurfaceWords;
