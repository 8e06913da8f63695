// Construction, the current machine, modules and faults.
#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

#include "machine_impl.h"
#include "win32/message.h"

namespace tark {
namespace {

Machine::Impl* g_current = nullptr;
// Machines in creation order, under logLock(): when the current one goes,
// the newest left becomes current.
std::vector<Machine::Impl*>& machineOrder() {
    // A local static is built on first use, so it is ready even for a machine created while other
    // globals are still being initialised.
    static std::vector<Machine::Impl*> v;
    return v;
}

std::mutex& aliveLock() {
    static std::mutex m;
    return m;
}
std::set<const Machine*>& aliveSet() {
    static std::set<const Machine*> s;
    return s;
}

}  // namespace

std::mutex& logLock() {
    static std::mutex m;
    return m;
}

Machine::Impl* currentImpl() { return g_current; }

// Compares the address without following it, so the pointer may belong to a machine that is
// already gone.
bool machineAlive(const Machine* m) {
    std::lock_guard<std::mutex> lock(aliveLock());
    return aliveSet().count(m) != 0;
}

Machine::Impl::Impl(Machine& s) : self(s) {}

// Records the text and returns; callers carry on and answer their own failure value. Messages
// longer than 511 characters are cut.
void Machine::Impl::fault(const char* format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(faultLock);
    faultList.emplace_back(buf);
}

Machine::Machine() : impl_(std::make_unique<Impl>(*this)) {
    Impl& m = *impl_;
    m.thread = win::currentThreadId();
    m.blocks.resize(1);  // handle 0 is never given out
    m.stack.assign(m.limit + Impl::MARGIN, NIL_VALUE);
    fillServices(m.table);
    {
        std::lock_guard<std::mutex> lock(logLock());
        // From here current() answers this machine, so the channel, types and main window below
        // are set up with it as the current one.
        machineOrder().push_back(&m);
        g_current = &m;
    }
    {
        std::lock_guard<std::mutex> lock(aliveLock());
        aliveSet().insert(this);
    }
    m.currentChannel = m.makeChannel();  // the default channel, channels[0]
    registerHostTypes(m);
    createMainWindow(m);
    offerDeviceCallback(true);
}

// Objects are destroyed while the machine is still listed as alive, since their destroy callbacks
// reach back into it. The module goes first because its callbacks live in its own code.
Machine::~Machine() {
    Impl& m = *impl_;
    if (m.loaded) m.unload();
    m.destroyWhere([](const Object&) { return true; });
    destroyMainWindow(m);
    {
        std::lock_guard<std::mutex> lock(aliveLock());
        aliveSet().erase(this);
    }
    std::lock_guard<std::mutex> lock(logLock());
    std::erase(machineOrder(), &m);
    g_current = machineOrder().empty() ? nullptr : machineOrder().back();
}

Machine* Machine::current() {
    Impl* m = g_current;
    return m ? &m->self : nullptr;
}

HostServiceTable* Machine::services() { return &impl_->table; }

// ---- modules

int Machine::load(ModuleLoadFn loadFn, ModuleFreeFn freeFn) {
    Impl& m = *impl_;
    // The loading flag refuses a second load made from inside loadFn, before loaded is set.
    if (!loadFn || m.loaded || m.loading) return -1;
    m.loading = true;
    m.freeFn = freeFn;
    int r = loadFn(this, &m.table);
    m.loading = false;
    // Set whatever loadFn answered, so a module that reported failure still has to be unloaded,
    // which runs its freeFn.
    m.loaded = true;
    return r;
}

bool Machine::loadFile(const std::string& path, const std::string& name, std::string* error) {
    Impl& m = *impl_;
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (m.loaded || m.loading) return fail("a module is already loaded");
    // Kept mapped after unload: threads or atexit work of the module's
    // libraries may still point into them.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!lib) {
        const char* e = dlerror();
        return fail(e ? e : "cannot open " + path);
    }
    // A module called Demo must export TARKloadDemo and TARKfreeDemo.
    std::string loadName = "TARKload" + name, freeName = "TARKfree" + name;
    void* l = dlsym(lib, loadName.c_str());
    void* f = dlsym(lib, freeName.c_str());
    if (!l || !f) {
        dlclose(lib);
        return fail(path + " has no " + (!l ? loadName : freeName));
    }
    // Stored before load(), so moduleSymbol() already works while the module's entry runs.
    m.library = lib;
    load(reinterpret_cast<ModuleLoadFn>(l), reinterpret_cast<ModuleFreeFn>(f));
    return true;
}

void Machine::Impl::unload() {
    if (!loaded) return;
    // Objects of the module's types go first, as their destroy callbacks must run before the
    // module's free entry.
    destroyWhere([this](const Object& o) {
        const ObjectType* t = typeOf(o.type);
        return t && t->module;
    });
    if (freeFn) freeFn();
    // Nothing of the module may run after its free entry.
    for (auto& t : types)
        if (t.module) {
            // The entry stays in the list and is just disarmed, so the positions of the other
            // types do not shift.
            t.destroy = nullptr;
            t.module = false;
        }
    for (Word msg : moduleMessages) handlers.erase(msg);
    moduleMessages.clear();
    // Natives and groups are both picked out by moduleGroups, so that set is cleared after the two
    // erasures.
    std::erase_if(natives, [this](const std::unique_ptr<NativeInfo>& n) {
        return moduleGroups.count(n->group) != 0;
    });
    std::erase_if(groupList,
                  [this](const GroupInfo& g) { return moduleGroups.count(g.name) != 0; });
    moduleGroups.clear();
    // The erasure above freed NativeInfo records, so the index is rebuilt after it.
    rebuildNativeIndex();
    table.TextureUpdateService = nullptr;
    prepared = {};
    // Comes after the callbacks, handlers and natives of the module are dropped. The library is
    // null when load() was given plain functions.
    if (library) dlclose(library);
    library = nullptr;
    freeFn = nullptr;
    loaded = false;
}

void Machine::unload() { impl_->unload(); }

bool Machine::moduleLoaded() const { return impl_->loaded; }

void* Machine::moduleSymbol(const std::string& name) const {
    return impl_->library ? dlsym(impl_->library, name.c_str()) : nullptr;
}

// ---- faults

const std::vector<std::string>& Machine::faults() const { return impl_->faultList; }

void Machine::clearFaults() {
    // The same lock that fault() takes, so clearing cannot collide with a fault being added on
    // another thread.
    std::lock_guard<std::mutex> lock(impl_->faultLock);
    impl_->faultList.clear();
}

}  // namespace tark
