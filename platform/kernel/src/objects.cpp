/*
 * Maps handle numbers to shared kernel objects and owns the mutex that guards the map. The map
 * functions take no lock themselves, so their callers hold kernelLock around them. Removing an
 * entry drops only the table's reference; a pointer from findObject keeps the object alive.
 */
#include "objects.h"

namespace kern::detail {
namespace {

std::unordered_map<Handle, std::shared_ptr<Object>>& table() {
    // Never destroyed: threads still running at exit may close handles.
    static auto& t = *new std::unordered_map<Handle, std::shared_ptr<Object>>;
    return t;
}

}  // namespace

std::mutex& kernelLock() {
    static auto& m = *new std::mutex;
    return m;
}

Handle addObject(std::shared_ptr<Object> object) {
    Handle h = win::newHandle(win::HandleKind::Other, nullptr);
    table()[h] = std::move(object);
    return h;
}

std::shared_ptr<Object> findObject(Handle h) {
    auto it = table().find(h);
    return it == table().end() ? nullptr : it->second;
}

bool removeObject(Handle h) {
    auto it = table().find(h);
    if (it == table().end()) return false;
    table().erase(it);
    win::releaseHandle(h);
    return true;
}

int objectCount() { return static_cast<int>(table().size()); }

}  // namespace kern::detail
