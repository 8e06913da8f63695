// Copies of engine objects for M3copyObj: one node without its sons, or a
// topology. Each copy is a new object of the source's session.
#pragma once

class CollisionNode;
class SceneNode;
class Session;
class Topology;

// A new topology of the session with the source's name, faces (sharing
// their materials) and vertices, appended to the session's topologies;
// null without memory. The caller gives it its handle.
Topology* CopyTopology(Session* session, const Topology& source);
// A new node of the source's kind with the data of its kind, not yet in the
// tree; null for a kind that is not copied (a sound node) or without memory.
// A mesh's geometry and the common node part are the caller's.
SceneNode* NewNodeCopy(const SceneNode& source);
// The source's tree of collision volumes into `copy`; false without memory
// (what was copied stays with the copy).
bool CopyCollisionTree(CollisionNode* copy, const CollisionNode& source);
