// Finding engine resources by name: whole, case-sensitive byte strings.
// Names need not be unique; each lookup says which of several equal names
// wins.
#pragma once

class Session;
class Topology;

// The topology of that name created last (largest serial id), or null.
Topology* FindTopologyByName(const Session& session, const char* name);
