// Name lookups of a session's shared resources: exact, case-sensitive
// comparisons of whole names. Names need not be unique; each lookup says
// which of several equal names it answers.
#pragma once

class Session;
class Topology;

// The first topology of the name in the session's array, or null.
Topology* FirstTopologyNamed(const Session& session, const char* name);
