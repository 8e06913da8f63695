/*
 * Keeps named byte blocks in memory and serves them in three steps: findResource gives an info
 * handle, loadResource turns that into a data handle, and lockResource turns that into an address.
 * One mutex guards both the entries and the retired blocks. Replacing or removing an entry
 * releases its handles but keeps its bytes, so an address handed out earlier can still be read.
 */
#include "kernel/resources.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "win32/window.h"

namespace kern {
namespace {

struct Entry {
    std::string name, type;  // upper case
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    Handle info = 0, data = 0;
};

std::mutex& resourceLock() {
    static auto& m = *new std::mutex;
    return m;
}
std::vector<Entry>& entries() {
    static auto& e = *new std::vector<Entry>;
    return e;
}
// Blocks of replaced or removed entries: their addresses stay valid.
std::vector<std::shared_ptr<const std::vector<std::uint8_t>>>& retired() {
    static auto& r = *new std::vector<std::shared_ptr<const std::vector<std::uint8_t>>>;
    return r;
}

// Changes only a to z, so "Icon" and "ICON" name the same resource while other bytes must match
// exactly.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool hostModule(Handle module) { return module == 0 || module == win::moduleInstance(); }

// The caller holds the lock and must drop the entry right afterwards, or lookups would still
// answer its released handles. Pushing the shared pointer keeps the block in place without copying
// it.
void retire(Entry& e) {
    retired().push_back(e.bytes);
    win::releaseHandle(e.info);
    win::releaseHandle(e.data);
}

// Caller holds the lock.
Entry* byHandle(Handle h, bool info) {
    // Handle 0 matches no entry, so a failed findResource or loadResource can be passed straight
    // on and fails again.
    for (Entry& e : entries())
        if (h != 0 && (info ? e.info : e.data) == h) return &e;
    return nullptr;
}

// Caller holds the lock.
bool removeLocked(const std::string& name, const std::string& type) {
    auto& all = entries();
    const std::string n = upper(name), t = upper(type);
    auto it = std::find_if(all.begin(), all.end(),
                           [&](const Entry& e) { return e.name == n && e.type == t; });
    if (it == all.end()) return false;
    retire(*it);
    all.erase(it);
    return true;
}

}  // namespace

void addResource(const std::string& name, const std::string& type,
                 const std::vector<std::uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(resourceLock());
    // Dropping the old entry first keeps each name and type pair unique, so a search can stop at
    // its first match. The new entry gets new handles; those of the old one no longer resolve.
    removeLocked(name, type);
    Entry e;
    e.name = upper(name);
    e.type = upper(type);
    e.bytes = std::make_shared<const std::vector<std::uint8_t>>(bytes);
    e.info = win::newHandle(win::HandleKind::Other, nullptr);
    e.data = win::newHandle(win::HandleKind::Other, nullptr);
    entries().push_back(std::move(e));
}

bool removeResource(const std::string& name, const std::string& type) {
    std::lock_guard<std::mutex> lock(resourceLock());
    return removeLocked(name, type);
}

void clearResources() {
    std::lock_guard<std::mutex> lock(resourceLock());
    for (Entry& e : entries()) retire(e);
    entries().clear();
}

Handle findResource(Handle module, const char* name, const char* type) {
    if (!hostModule(module) || !name || !type) return 0;
    const std::string n = upper(name), t = upper(type);
    std::lock_guard<std::mutex> lock(resourceLock());
    for (const Entry& e : entries())
        if (e.name == n && e.type == t) return e.info;
    return 0;
}

Handle loadResource(Handle module, Handle info) {
    if (!hostModule(module)) return 0;
    std::lock_guard<std::mutex> lock(resourceLock());
    Entry* e = byHandle(info, true);
    return e ? e->data : 0;
}

std::uint32_t sizeofResource(Handle module, Handle info) {
    if (!hostModule(module)) return 0;
    std::lock_guard<std::mutex> lock(resourceLock());
    Entry* e = byHandle(info, true);
    return e ? static_cast<std::uint32_t>(e->bytes->size()) : 0;
}

const void* lockResource(Handle data) {
    std::lock_guard<std::mutex> lock(resourceLock());
    Entry* e = byHandle(data, false);
    if (!e) return nullptr;
    // An empty block still answers a valid address.
    static const std::uint8_t none = 0;
    return e->bytes->empty() ? &none : e->bytes->data();
}

}  // namespace kern
