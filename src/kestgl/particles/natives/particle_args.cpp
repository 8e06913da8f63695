#include "particles/natives/particle_args.h"

#include "host/host.h"
#include "particles/emitter_node.h"
#include "particles/particle_effect.h"
#include "particles/particle_type.h"
#include "scene/object_type.h"
#include "session/handle_table.h"

using tark::HandleOf;
using tark::IsRef;

namespace {

NamedObject* ofKind(Machine* m, const SessionArg& s, Word handle, int kind) {
    HandleArg a;
    if (!handleArg(m, s.nodes, handle, &a) || a.object->type != kind) return nullptr;
    return a.object;
}

}  // namespace

EmitterNode* emitterArg(Machine* m, const SessionArg& s, Word handle) {
    SceneNode* node = treeNodeArg(m, s, handle);
    return node && node->type == kObjEmitter ? static_cast<EmitterNode*>(node) : nullptr;
}

ParticleType* particleTypeArg(Machine* m, const SessionArg& s, Word handle) {
    return static_cast<ParticleType*>(ofKind(m, s, handle, kObjParticleType));
}

ParticleEffect* effectArg(Machine* m, const SessionArg& s, Word handle) {
    return static_cast<ParticleEffect*>(ofKind(m, s, handle, kObjEffect));
}

bool tupleFields(Machine* m, Word tuple, int n, Word* fields) {
    if (tuple == NIL_VALUE || !IsRef(tuple)) return false;
    const BlockHandle b = HandleOf(tuple);
    if (Host().HostBlockSize(m, b) < n) return false;
    for (int i = 0; i < n; i++) fields[i] = Host().HostFetchField(m, b, i);
    return true;
}

bool listElements(Machine* m, Word list, std::vector<Word>* elements) {
    elements->clear();
    // Brent's cycle test: a marker cell jumps ahead at doubling distances;
    // meeting it again means a circle.
    Word marker = list;
    std::size_t steps = 0, distance = 1;
    for (Word cell = list; cell != NIL_VALUE;) {
        Word pair[2];
        if (!tupleFields(m, cell, 2, pair)) return false;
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

StackAnswer& StackAnswer::Push(Word w) {
    if (status_ == 0) status_ = Host().HostPush(m_, w);
    return *this;
}

StackAnswer& StackAnswer::Tuple(int n) {
    Push(tark::IntValue(n));
    if (status_ == 0) status_ = Host().HostMakeTuple(m_);
    return *this;
}

StackAnswer& StackAnswer::List(int n) {
    Push(NIL_VALUE);
    for (int i = 0; i < n; i++) Tuple(2);
    return *this;
}

int deleteHandled(Machine* m, int kind, void (*del)(Session&, NamedObject*)) {
    Word a[2];
    takeArgs(m, a, 2);
    SessionArg s;
    HandleArg h;
    if (!sessionArg(m, a[0], &s) || !handleArg(m, s.nodes, a[1], &h) || h.object->type != kind)
        return answerNil(m);
    del(*s.session, h.object);
    unbindHandle(m, s.nodes, h.handle);
    return answerInt(m, 0);
}
