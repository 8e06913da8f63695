/*
 * Turns two path constants into strings, a new one per call.
 */
#include "support/paths_support.h"

namespace testing_support {

std::string SourceDir() { return KESTGL_SOURCE_DIR; }
std::string TarkTool() { return TARK_TOOL; }

}  // namespace testing_support
