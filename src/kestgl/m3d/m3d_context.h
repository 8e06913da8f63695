// What the M3D reader and every block routine share: the context of one
// load, handed down to each routine as a parser hands down its lexer's
// state, and the routine types. The reader (m3d/m3d_reader.h) dispatches
// to the block routines (m3d/m3d_blocks.h); both stand on this.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/native_args.h"
#include "m3d/m3d_lines.h"
#include "m3d/m3d_numbers.h"
#include "scene/face.h"
#include "scene/vertex.h"

class SceneNode;
class Session;
class TreeNode;
struct SessionArg;

// A node block whose own lines have been read: its children come next,
// then its closing line.
struct M3dOpenNode {
    SceneNode* node = nullptr;
    // The report when the closing line is missing, and whose name it gives.
    const char* closeLong = nullptr;
    const char* closeShort = nullptr;
    const TreeNode* named = nullptr;
};

// One load into a session, its includes with it. The native that reads the
// session argument makes it with that argument: the load reads the session
// and its tables from nowhere else, and holds the tables for as long as it
// lasts, so that the handles it enters in them are reachable by the
// collector across every allocation.
class M3dLoad {
public:
    M3dLoad(Machine* m, const SessionArg& s);
    M3dLoad(const M3dLoad&) = delete;
    M3dLoad& operator=(const M3dLoad&) = delete;

    // Reports a failure: the long form (a printf format with one %s, the
    // object's name) at level 1, the short form appended to the error text.
    void Report(const char* longForm, const char* name, const char* shortForm);
    // Reports the end of input inside a block, telling a too long line apart.
    void ReportEnd(const M3dLineReader& reader, const char* longForm, const char* name,
                   const char* shortForm);

    // The float fields of the current line, each read as its reading says.
    // A number no float holds (infinity) is kept, the first of the line,
    // for NumberRefused.
    float Read(const char* token, M3dReading reading) {
        return Checked(M3DtokenAs(token, reading), token);
    }
    float Length(const char* token, float scale) {
        return Checked(M3DtokenLength(token, scale), token);
    }
    // After the numbers of a line: reports the first one a float could not
    // hold and answers true (the line fails), or answers false.
    bool NumberRefused() {
        if (!refused_) [[likely]]
            return false;
        return ReportRefused();
    }

    // Gives a created object its script handle; false when the machine has
    // no memory for it.
    bool RegisterNode(const void* object);
    bool RegisterMaterial(const void* material);
    bool RegisterTexture(const void* texture);
    // Detaches a node this load made and deletes it with what hangs below
    // it, its handle unbound.
    void DropNode(SceneNode* node);

    Session* const session;
    // The serial id of the first object this load makes, its includes'
    // with it: what has a larger one was made by this load.
    const int firstSerial;
    // The short forms of the failures, after one space.
    std::string errorText = " ";
    int includeDepth = 0;
    // The node blocks open, outermost first: a block nested in another costs
    // an entry here, not a frame of the machine's stack, so the depth is
    // bounded by the text alone.
    std::vector<M3dOpenNode> openNodes;
    // What this load has included so far, against the budget of
    // m3d/m3d_reader.h.
    int includedFiles = 0;
    std::int64_t includedBytes = 0;
    // A topology body is read into these, and its vectors then get exactly
    // what was read: grown by doubling, a scene of many meshes copied each
    // face several times, and kept a third of the faces' room unused until
    // it was trimmed. Kept from one body to the next.
    std::vector<Vertex> vertexScratch;
    std::vector<Face> faceScratch;

private:
    float Checked(float v, const char* token) {
        if (std::isinf(v)) [[unlikely]]
            Refuse(token);
        return v;
    }
    void Refuse(const char* token);
    bool ReportRefused();

    bool refused_ = false;
    std::string refusedToken_;
    Machine* m_;
    BlockHandle nodes_;
    BlockHandle materials_;
    BlockHandle textures_;
    KeepAlive keep_;
    // Whether the stack had room for the tables; without it no handle is
    // made.
    bool tablesHeld_ = false;
};

// A block routine: the reader stands on the block's opening line. Answers 0
// when the closing line has been read, -1 after a failure.
using M3dBlockRoutine = int (*)(M3dLoad& load, M3dLineReader* reader, TreeNode* father,
                                float scale);
// A node block's routine, from the block's opening line: reads the node's
// own lines and answers 0 with `open` filled and the reader on the line
// after them (a child, or the closing line), or -1 after a failure.
using M3dNodeRoutine = int (*)(M3dLoad& load, M3dLineReader* reader, TreeNode* father, float scale,
                               M3dOpenNode* open);
