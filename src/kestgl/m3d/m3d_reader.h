// The M3D reader: the top-level dispatcher, includes, unknown blocks and
// the entry points of a load.
#pragma once

#include <cstdint>

#include "host/host.h"
#include "m3d/m3d_context.h"

class Session;
class TreeNode;

inline constexpr int kM3dMaxIncludeDepth = 16;
// The include budget of one load: files that include each other several
// times would otherwise multiply without end. An include past it is
// reported as one nested too deep, and ends the load.
inline constexpr int kM3dMaxIncludedFiles = 1024;
inline constexpr std::int64_t kM3dMaxIncludedBytes = std::int64_t{64} << 20;

int M3DloadA(Session* session, M3dLineReader* reader, TreeNode* father, float scale);
int M3DloadUnknown(M3dLineReader* reader);
// Handles an "include" line in the current block's context.
int M3DloadInclude(Session* session, M3dLineReader* reader, TreeNode* father, float scale);
int M3DloadFile(Machine* m, BlockHandle session, std::FILE* file, TreeNode* father, float scale);
int M3DloadText(Machine* m, BlockHandle session, const char* text, TreeNode* father, float scale);
