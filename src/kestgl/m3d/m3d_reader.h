// The M3D reader: the top-level dispatcher, the nesting of node blocks,
// includes, unknown blocks and the entry points of a load.
#pragma once

#include <cstdint>
#include <cstdio>

#include "m3d/m3d_context.h"

class TreeNode;

inline constexpr int kM3dMaxIncludeDepth = 16;
// The include budget of one load: files that include each other several
// times would otherwise multiply without end. An include past it is
// reported as one nested too deep, and ends the load.
inline constexpr int kM3dMaxIncludedFiles = 1024;
inline constexpr std::int64_t kM3dMaxIncludedBytes = std::int64_t{64} << 20;

int M3DloadA(M3dLoad& load, M3dLineReader* reader, TreeNode* father, float scale);
int M3DloadUnknown(M3dLoad& load, M3dLineReader* reader);
// Handles an "include" line in the current block's context.
int M3DloadInclude(M3dLoad& load, M3dLineReader* reader, TreeNode* father, float scale);
// A node block, from its opening line, with every block nested in it;
// answers 0 with the reader on its closing line, or -1.
int M3DloadNodeBlock(M3dLoad& load, M3dLineReader* r, TreeNode* father, float scale,
                     M3dNodeRoutine routine);
// A load's text from a file, or from a string; the load is made by the
// native with the session it read.
int M3DloadFile(M3dLoad& load, std::FILE* file, TreeNode* father, float scale);
int M3DloadText(M3dLoad& load, const char* text, TreeNode* father, float scale);
