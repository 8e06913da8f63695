#include "win32/handles.h"

#include <mutex>
#include <vector>

namespace win {
namespace {

// Handles are 0x10000 + 4 * slot; a slot is never reused while the process
// runs, so a stale handle can never name a newer object.
constexpr Handle kBase = 0x10000;

struct Slot {
    HandleKind kind;
    void* object;
};

std::mutex& registryLock() {
    static std::mutex m;
    return m;
}
// The layer's tables are never destroyed: objects still registered at exit
// stay reachable, and late callers (other libraries' exit code) find them.
std::vector<Slot>& slots() {
    static auto& s = *new std::vector<Slot>;
    return s;
}

bool slotOf(Handle h, std::size_t* index) {
    if (h < kBase || (h & 3u) != 0) return false;
    std::size_t i = (h - kBase) / 4;
    if (i >= slots().size()) return false;
    *index = i;
    return true;
}

}  // namespace

Handle newHandle(HandleKind kind, void* object) {
    std::lock_guard<std::mutex> lock(registryLock());
    slots().push_back({kind, object});
    return kBase + static_cast<Handle>(slots().size() - 1) * 4;
}

void* lookupHandle(Handle h, HandleKind kind) {
    std::lock_guard<std::mutex> lock(registryLock());
    std::size_t i;
    if (!slotOf(h, &i) || slots()[i].kind != kind) return nullptr;
    return slots()[i].object;
}

HandleKind handleKind(Handle h) {
    std::lock_guard<std::mutex> lock(registryLock());
    std::size_t i;
    return slotOf(h, &i) ? slots()[i].kind : HandleKind::None;
}

void releaseHandle(Handle h) {
    std::lock_guard<std::mutex> lock(registryLock());
    std::size_t i;
    if (slotOf(h, &i)) slots()[i] = {HandleKind::None, nullptr};
}

}  // namespace win
