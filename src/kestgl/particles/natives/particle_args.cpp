/*
 * Resolves handle arguments to typed objects, reads script lists into vectors and deletes handled
 * objects for the particle natives. The three casts are plugged into SessionHandleKind by the
 * header and answer null when the kind does not match. List elements are handed over as raw words,
 * so the caller checks their shape.
 */
#include "particles/natives/particle_args.h"

#include "handles/handle_table.h"
#include "particles/emitter_node.h"
#include "particles/particle_effect.h"
#include "particles/particle_type.h"
#include "scene/object_type.h"

EmitterNode* asEmitter(const SessionArg& s, const HandleArg& a) {
    SceneNode* node = asTreeNode(s, a);
    return node && node->type == kObjEmitter ? static_cast<EmitterNode*>(node) : nullptr;
}

ParticleType* asParticleType(const SessionArg&, const HandleArg& a) {
    return a.object->type == kObjParticleType ? static_cast<ParticleType*>(a.object) : nullptr;
}

ParticleEffect* asEffect(const SessionArg&, const HandleArg& a) {
    return a.object->type == kObjEffect ? static_cast<ParticleEffect*>(a.object) : nullptr;
}

bool listElements(Machine* m, Word list, std::vector<Word>* elements) {
    elements->clear();
    // Brent's cycle test: a marker cell jumps ahead at doubling distances;
    // meeting it again means a circle.
    Word marker = list;
    std::size_t steps = 0, distance = 1;
    for (Word cell = list; cell != NIL_VALUE;) {
        Word pair[2];
        if (!checkTupleAtLeast(m, cell, 2, pair)) return false;
        elements->push_back(pair[0]);
        cell = pair[1];
        if (cell == marker) return false;
        // For a circle of cells a, b the marker moves to b after one step; the walk passes a,
        // meets b again and answers false, with three elements already stored.
        if (++steps == distance) {
            marker = cell;
            distance *= 2;
            steps = 0;
        }
    }
    return true;
}

int deleteHandled(NativeArgs& a, int kind, void (*del)(Session&, NamedObject*)) {
    const SessionArg s = a.object(0, kSessions);
    const HandleArg h = a.object(1, nodeHandlesOf(s));
    if (!h || h.object->type != kind) return a.refuse();
    del(*s.session, h.object);
    // The handle goes last: unbinding needs only h.handle and no longer touches the deleted
    // object.
    unbindHandle(a.machine(), s.nodes, h.handle);
    return a.answerInt(0);
}
