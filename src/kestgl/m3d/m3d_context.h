// What the M3D reader and every block routine share: the state of the one
// load under way, failure reports, handle registration and the routine
// types. The reader (m3d/m3d_reader.h) dispatches to the
// block routines (m3d/m3d_blocks.h); both stand on this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "m3d/m3d_lines.h"
#include "scene/face.h"
#include "scene/vertex.h"

class SceneNode;
class Session;
class TreeNode;

// A node block whose own lines have been read: its children come next,
// then its closing line.
struct M3dOpenNode {
    SceneNode* node = nullptr;
    // The report when the closing line is missing, and whose name it gives.
    const char* closeLong = nullptr;
    const char* closeShort = nullptr;
    const TreeNode* named = nullptr;
};

// Reader globals: one load at a time per module.
struct M3dReaderState {
    Machine* machine = nullptr;
    BlockHandle nodeTable = -1;
    BlockHandle materialTable = -1;
    BlockHandle textureTable = -1;
    std::string errorText;
    int includeDepth = 0;
    // The node blocks open, outermost first: a block nested in another costs
    // an entry here, not a frame of the machine's stack, so the depth is
    // bounded by the text alone. Released by the load.
    std::vector<M3dOpenNode> openNodes;
    // What this load has included so far, against the budget of
    // m3d/m3d_reader.h.
    int includedFiles = 0;
    std::int64_t includedBytes = 0;
    // A topology body is read into these, and its vectors then get exactly
    // what was read: grown by doubling, a scene of many meshes copied each
    // face several times, and kept a third of the faces' room unused until
    // it was trimmed. Kept from one body to the next, released by the load.
    std::vector<Vertex> vertexScratch;
    std::vector<Face> faceScratch;
};
M3dReaderState& M3Dstate();

// A block routine: the reader stands on the block's opening line. Answers 0
// when the closing line has been read, -1 after a failure.
using M3dBlockRoutine = int (*)(Session* session, M3dLineReader* reader, TreeNode* father,
                                float scale);
// A node block's routine, from the block's opening line: reads the node's
// own lines and answers 0 with `open` filled and the reader on the line
// after them (a child, or the closing line), or -1 after a failure.
using M3dNodeRoutine = int (*)(Session* session, M3dLineReader* reader, TreeNode* father,
                               float scale, M3dOpenNode* open);

// Reports a failure: the long form (a printf format with one %s, the
// object's name) at level 1, the short form appended to the error text.
void M3Dreport(const char* longForm, const char* name, const char* shortForm);
// Reports the end of input inside a block, telling a too long line apart.
void M3DreportEnd(const M3dLineReader& reader, const char* longForm, const char* name,
                  const char* shortForm);

// Gives a created object its script handle; false (stack restored) when the
// machine has no memory for it.
bool M3DregisterNode(const void* object);
bool M3DregisterMaterial(const void* material);
bool M3DregisterTexture(const void* texture);
