// Object types, objects, channels and reflexes.
#include <cstring>

#include "machine_impl.h"

namespace tark {

const ObjectType* Machine::Impl::typeOf(int id) const {
    if (id < 1 || static_cast<std::size_t>(id) > types.size()) return nullptr;
    return &types[id - 1];
}

int Machine::Impl::registerType(int reflexes, int flag, DestroyCallback cb, const char* name) {
    if (!name || !*name || reflexes < 0 || reflexes > 64) return -1;
    bool module = loaded || loading;
    // A module loaded again gets back the ids it had.
    for (std::size_t i = 0; i < types.size(); i++) {
        if (types[i].name == name) {
            types[i] = {name, reflexes, flag, cb, module};
            return static_cast<int>(i + 1);
        }
    }
    types.push_back({name, reflexes, flag, cb, module});
    return static_cast<int>(types.size());
}

int Machine::Impl::findType(const char* name) const {
    if (!name) return 0;
    for (std::size_t i = 0; i < types.size(); i++)
        if (types[i].name == name) return static_cast<int>(i + 1);
    return 0;
}

Object* Machine::Impl::objectByHandle(int type, Word sys) {
    auto it = byHandle.find({type, sys});
    return it == byHandle.end() ? nullptr : objects.at(it->second).get();
}

Object* Machine::Impl::objectByValue(int type, Word value) {
    auto it = byValue.find({type, value});
    return it == byValue.end() ? nullptr : objects.at(it->second).get();
}

bool Machine::Impl::isChannel(Word w) const {
    for (const Channel& c : channels)
        if (c.word == w) return true;
    return false;
}

Word Machine::Impl::makeChannel() {
    int id = nextChannel++;
    BlockHandle h = allocate(1, BLOCK_TUPLE, false);
    if (h < 0) return NIL_VALUE;
    blocks[h].words[0] = IntValue(id);
    channels.push_back({id, BlockRef(h)});
    return BlockRef(h);
}

// Stack [... channel, data] -> [... data]. On failure the stack is left as it was.
int Machine::Impl::createObject(int type, Word sys, int parentType, Word parentHandle) {
    const ObjectType* t = typeOf(type);
    if (!t || top < 2) return -1;
    Word channel = stack[top - 2];
    Word data = stack[top - 1];
    if (!isChannel(channel)) return -1;
    if (byHandle.count({type, sys}) || byValue.count({type, data})) return -1;
    // Both words stay on the stack while the record is made.
    BlockHandle record = allocate(1, BLOCK_TUPLE, true);
    if (record < 0) return -1;
    blocks[record].words[0] = data;
    auto o = std::make_unique<Object>();
    o->id = nextObject++;
    o->type = type;
    o->sys = sys;
    o->value = data;
    o->record = record;
    o->channel = channel;
    o->parentType = parentType;
    o->parentHandle = parentHandle;
    o->reflexes.resize(t->reflexes);
    byHandle[{type, sys}] = o->id;
    byValue[{type, data}] = o->id;
    objects[o->id] = std::move(o);
    top -= 2;
    lowered();
    stack[top++] = data;
    return 0;
}

int Machine::Impl::destroyObject(std::uint64_t id) {
    auto it = objects.find(id);
    if (it == objects.end() || it->second->destroying) return -1;
    Object& o = *it->second;
    o.destroying = true;
    // Unregistered first: the callback may look the object up, delete it
    // again or delete others, and none of that may reach it a second time.
    byHandle.erase({o.type, o.sys});
    byValue.erase({o.type, o.value});
    if (Block* rec = const_cast<Block*>(peekBlock(o.record))) rec->words[0] = NIL_VALUE;
    if (prepared.set && prepared.object == o.value) prepared = {};
    const ObjectType* t = typeOf(o.type);
    DestroyCallback cb = t ? t->destroy : nullptr;
    Word value = o.value;
    // The object stays among the roots while its callback runs.
    if (cb) cb(&self, 0, value);
    objects.erase(id);
    return 0;
}

int Machine::Impl::setReflex(int type, int i) {
    if (top < 3) return -1;
    Object* o = objectByValue(type, stack[top - 3]);
    if (!o || i < 0 || i >= static_cast<int>(o->reflexes.size())) return -1;
    o->reflexes[i].user = stack[--top];
    o->reflexes[i].function = stack[--top];
    lowered();
    return 0;
}

int Machine::Impl::beginReflex(int type, Word sys, int i) {
    prepared = {};
    Object* o = objectByHandle(type, sys);
    if (!o || i < 0 || i >= static_cast<int>(o->reflexes.size())) return -1;
    const Reflex& r = o->reflexes[i];
    if (r.function == NIL_VALUE) return -1;
    prepared = {true, o->value, r.function, r.user};
    return 0;
}

// Frame: [marker, object, user, args..., function] built where the n
// arguments were; the call leaves its answer in the object's slot, and the
// stack drops back below the marker: depth -1 is the marker, -2 the answer.
int Machine::Impl::callReflex(int n) {
    PreparedReflex call = prepared;
    prepared = {};
    if (n < 0) return -1;
    if (n > top) {
        fault("HostCallReflex: %d arguments expected, the stack holds %d words", n, top);
        n = top;
    }
    int base = top - n;
    auto answer = [&](int status, Word w) {
        restore(base);
        stack[base] = REFLEX_MARKER;
        stack[base + 1] = w;
        return status;
    };
    if (!call.set) return answer(-1, NIL_VALUE);
    FunctionRec* f = functionOf(call.function);
    if (!f || f->arity != n + 2) return answer(-1, NIL_VALUE);
    if (base + n + 4 > limit) return answer(1, NIL_VALUE);
    // Shift the arguments up past the marker, the object and the user.
    for (int i = n - 1; i >= 0; i--) stack[base + 3 + i] = stack[base + i];
    stack[base] = REFLEX_MARKER;
    stack[base + 1] = call.object;
    stack[base + 2] = call.user;
    top = base + 3 + n;
    stack[top++] = call.function;
    int status = callFunction();
    Word result = top > base + 1 ? stack[base + 1] : NIL_VALUE;
    return answer(status, result);
}

// ---- harness

Word Machine::defaultChannel() const { return impl_->channels[0].word; }

Word Machine::newChannel() { return impl_->makeChannel(); }

void Machine::closeChannel(Word channel) {
    Impl& m = *impl_;
    if (!m.isChannel(channel)) return;
    m.destroyWhere([channel](const Object& o) { return o.channel == channel; });
    if (channel == m.channels[0].word) return;  // the default channel stays open
    std::erase_if(m.channels, [channel](const Channel& c) { return c.word == channel; });
    if (m.currentChannel == channel) m.currentChannel = m.channels[0].word;
}

void Machine::setCurrentChannel(Word channel) {
    if (impl_->isChannel(channel)) impl_->currentChannel = channel;
}

int Machine::typeId(std::string_view name) const {
    for (std::size_t i = 0; i < impl_->types.size(); i++)
        if (impl_->types[i].name == name) return static_cast<int>(i + 1);
    return 0;
}

bool Machine::objectExists(int type, Word sys) const {
    return impl_->byHandle.count({type, sys}) != 0;
}

int Machine::objectCount(int type) const {
    int n = 0;
    for (auto& [id, o] : impl_->objects)
        if (o->type == type && !o->destroying) n++;
    return n;
}

Word Machine::objectValue(int type, Word sys) const {
    Object* o = impl_->objectByHandle(type, sys);
    return o ? o->value : NIL_VALUE;
}

}  // namespace tark
