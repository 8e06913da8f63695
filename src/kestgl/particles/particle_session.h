// The particle system's place in a session: the arrays of particle types
// and effects, lookups by name and deletion.
#pragma once

class EmitterNode;
class ParticleEffect;
class ParticleType;
class Session;

// What a session asks of the particle system (scene/scene_hooks.h): its
// types and effects go when it resets, an emitter's father that goes is
// forgotten, and the OpenGL frame has its emitters take their step. The
// module installs the table when it loads; installing it again changes
// nothing.
void InstallParticleHooks();

// Appends to the session's owning array; false (the caller still owns the
// object) when the array cannot grow.
bool AddParticleType(Session& session, ParticleType* type);
bool AddEffect(Session& session, ParticleEffect* effect);

// Exact, case-sensitive names, through the session's name indexes. The
// reader takes the first of a name in array order, the lookup natives the
// newest (largest serial id).
ParticleType* FirstParticleTypeNamed(Session& session, const char* name);
ParticleEffect* FirstEffectNamed(Session& session, const char* name);
ParticleType* NewestParticleTypeNamed(Session& session, const char* name);
ParticleEffect* NewestEffectNamed(Session& session, const char* name);

// Unlinks the object from every emitter of the session (the particles of
// the dropped links go too), takes it out of its array (the last entry
// moves into its place) and deletes it.
void DeleteParticleType(Session& session, ParticleType* type);
void DeleteEffect(Session& session, ParticleEffect* effect);
