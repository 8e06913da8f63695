// Resources of the host program: a registry the host fills with named byte
// blocks of a type (the module looks up "WAVE" and "WAV" sounds by name).
// Names and types compare without regard to ASCII case. Only the host
// program (module handle 0, or win::moduleInstance()) has resources.
//
// Every call is thread-safe. A block stays valid, at a fixed address, for
// the life of the process even when its entry is replaced or removed, so a
// pointer from lockResource never dangles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/sync.h"

namespace kern {

// The host's side. Adding a name and type already present replaces it.
void addResource(const std::string& name, const std::string& type,
                 const std::vector<std::uint8_t>& bytes);
bool removeResource(const std::string& name, const std::string& type);
void clearResources();

// The module's side. findResource answers 0 when absent; loadResource 0 for
// a bad handle; sizeofResource 0 for a bad one (0 also for an empty block,
// which callers treat as a failure); lockResource null for a bad handle.
Handle findResource(Handle module, const char* name, const char* type);
Handle loadResource(Handle module, Handle info);
std::uint32_t sizeofResource(Handle module, Handle info);
const void* lockResource(Handle data);

}  // namespace kern
