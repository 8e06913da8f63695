#include "win32/handles.h"

#include <deque>
#include <mutex>
#include <vector>

namespace win {
namespace {

// Handles are 0x10000 + 4 * (slot | generation << 21). A released slot is
// reused, oldest first and only once many are free, with its generation
// counted up: a stale handle fails unless its slot went through 128 reuses
// since, and a long run that opens and closes objects keeps a bounded table.
constexpr Handle kBase = 0x10000;
constexpr std::uint32_t kSlotBits = 21;
constexpr std::uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr std::uint32_t kGenerations = 128;
constexpr std::size_t kFreeBeforeReuse = 256;

struct Slot {
    HandleKind kind;
    void* object;
    std::uint32_t generation;
};

struct Registry {
    std::mutex lock;
    std::vector<Slot> slots;
    std::deque<std::uint32_t> released;
};

// The layer's tables are never destroyed: objects still registered at exit
// stay reachable, and late callers (other libraries' exit code) find them.
Registry& registry() {
    static auto& r = *new Registry;
    return r;
}

Handle handleOf(std::uint32_t slot, std::uint32_t generation) {
    return kBase + ((generation << kSlotBits) | slot) * 4;
}

// The live slot `h` names, or nullptr.
Slot* slotOf(Registry& r, Handle h) {
    if (h < kBase || (h & 3u) != 0) return nullptr;
    const std::uint32_t code = (h - kBase) / 4;
    const std::uint32_t i = code & kSlotMask;
    if (i >= r.slots.size() || (code >> kSlotBits) != r.slots[i].generation) return nullptr;
    Slot* s = &r.slots[i];
    return s->kind == HandleKind::None ? nullptr : s;
}

}  // namespace

Handle newHandle(HandleKind kind, void* object) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.lock);
    if (r.released.size() >= kFreeBeforeReuse) {
        const std::uint32_t i = r.released.front();
        r.released.pop_front();
        Slot& s = r.slots[i];
        s = {kind, object, (s.generation + 1) % kGenerations};
        return handleOf(i, s.generation);
    }
    // Every slot live: no handle can be given.
    if (r.slots.size() > kSlotMask) return 0;
    r.slots.push_back({kind, object, 0});
    return handleOf(static_cast<std::uint32_t>(r.slots.size() - 1), 0);
}

void* lookupHandle(Handle h, HandleKind kind) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.lock);
    const Slot* s = slotOf(r, h);
    return s && s->kind == kind ? s->object : nullptr;
}

HandleKind handleKind(Handle h) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.lock);
    const Slot* s = slotOf(r, h);
    return s ? s->kind : HandleKind::None;
}

void releaseHandle(Handle h) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.lock);
    Slot* s = slotOf(r, h);
    if (!s) return;
    s->kind = HandleKind::None;
    s->object = nullptr;
    r.released.push_back(static_cast<std::uint32_t>(s - r.slots.data()));
}

}  // namespace win
