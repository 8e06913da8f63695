// What the natives that edit topologies share: resolving the topology (or a
// mesh's active topology) they were given, reading the nested tuples and
// lists scripts hand them, raising the change flags of an edit, and building
// answers on the machine's stack so that a failed service leaves one word.
#pragma once

#include <cstdint>

#include "host/args.h"
#include "host/tuple_args.h"
#include "session/session_args.h"

class MeshNode;
class Session;
class Topology;
struct Face;

// ---- arguments

// A topology handle of the session's own table (type kObjTopology), or null
// (to be replaced by topologiesOf, session/session_args.h).
Topology* topologyArg(Machine* m, const SessionArg& s, Word handle);
// A mesh handle of the session, or null.
MeshNode* meshArg(Machine* m, const SessionArg& s, Word handle);
// A topology, or the active topology of a mesh; null when the mesh has none.
Topology* topologyOrMeshArg(Machine* m, const SessionArg& s, Word handle);

// Vertex and face positions: 0 .. count - 1 of what the vectors hold.
bool vertexIndexArg(const Topology& t, Word w, int* out);
Face* faceArg(Topology& t, Word w);
// Texture and colour set numbers: 1 is the first set, 2 and 3 the second.
bool setNumberArg(Word w, int* out);

// A tuple of at least `fields` fields (nil, integers and short blocks are
// not); its fields are then read with field().
bool tupleArg(Machine* m, Word w, int fields, BlockHandle* out);
Word field(Machine* m, BlockHandle tuple, int i);

// A triple of three script integers or floats (fields 0, 1, 2).
bool intTripleArg(Machine* m, Word w, std::int32_t out[3]);
bool floatTripleArg(Machine* m, Word w, float out[3]);

// ---- change flags

// What an edit raises for the next frame.
enum EditFlags : unsigned {
    kEditGeometry = 1,   // Topology::geometryDirty
    kEditGroups = 2,     // Topology::groupingDirty
    kEditNotStatic = 4,  // Topology::isStatic cleared: drawn face by face
    kEditSession = 8,    // Session::topologiesChanged
};
void markEdited(Session* session, Topology* t, unsigned flags);

// ---- answers built on the stack

// Counts the words a native pushes, so that a failing service can be met by
// popping them all again and leaving nil as the one answer.
class StackWork {
public:
    explicit StackWork(Machine* m) : m_(m) {}
    int Push(Word w);
    // Pushes below the word on top (the S3d kept there while handles are
    // looked up): push, then swap the two top words.
    int PushBelowTop(Word w);
    Word Pop();
    // Folds the n top words into a tuple.
    int MakeTuple(int n);
    // Pushes nil and folds the n top words into a list, the deepest first.
    int MakeList(int n);
    // For natives that took all their arguments: pops what was pushed,
    // pushes nil and passes the failure on.
    int FailPushed(int status);
    // For natives that answer in their first argument's place: pops what
    // was pushed, answers nil there and passes the failure on.
    int FailInPlace(int status);

private:
    Machine* m_;
    int pushed_ = 0;
};
