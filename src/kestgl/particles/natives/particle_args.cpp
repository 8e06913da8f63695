#include "particles/natives/particle_args.h"

#include "handles/handle_table.h"
#include "particles/emitter_node.h"
#include "particles/particle_effect.h"
#include "particles/particle_type.h"
#include "scene/object_type.h"

namespace {

NamedObject* ofKind(Machine* m, const SessionArg& s, Word handle, int kind) {
    const HandleArg a = handlesOf(s, &SessionArg::nodes).Of(m, handle);
    return a && a.object->type == kind ? a.object : nullptr;
}

}  // namespace

EmitterNode* EmitterHandleKind::Of(Machine* m, Word handle) const {
    SceneNode* node = treeNodesOf(s).Of(m, handle);
    return node && node->type == kObjEmitter ? static_cast<EmitterNode*>(node) : nullptr;
}

ParticleType* ParticleTypeHandleKind::Of(Machine* m, Word handle) const {
    return static_cast<ParticleType*>(ofKind(m, s, handle, kObjParticleType));
}

ParticleEffect* EffectHandleKind::Of(Machine* m, Word handle) const {
    return static_cast<ParticleEffect*>(ofKind(m, s, handle, kObjEffect));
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
    const HandleArg h = a.object(1, handlesOf(s, &SessionArg::nodes));
    if (!h || h.object->type != kind) return a.refuse();
    del(*s.session, h.object);
    unbindHandle(a.machine(), s.nodes, h.handle);
    return a.answerInt(0);
}
