/*
 * Keeps a process-wide table of class factories and creates objects through it. Registering,
 * unregistering and lookup share one mutex, while the start count that coCreateInstance demands
 * belongs to each thread and needs no lock.
 */
#include "kernel/com.h"

#include <map>
#include <mutex>

#include "kernel/faults.h"

namespace kern {
namespace {

std::mutex& classLock() {
    // Allocated once and never freed, so the lock outlives static objects that may still
    // unregister classes at exit.
    static auto& m = *new std::mutex;
    return m;
}
std::map<ClassId, ClassFactory>& classes() {
    static auto& c = *new std::map<ClassId, ClassFactory>;
    return c;
}
thread_local int comStarts = 0;

}  // namespace

void registerClass(ClassId cls, ClassFactory factory) {
    std::lock_guard<std::mutex> lock(classLock());
    classes()[cls] = factory;
}

void unregisterClass(ClassId cls) {
    std::lock_guard<std::mutex> lock(classLock());
    classes().erase(cls);
}

Result coInitialize(void*) { return comStarts++ == 0 ? OK : OK_FALSE; }

void coUninitialize() {
    if (comStarts > 0) comStarts--;
}

Result coCreateInstance(ClassId cls, Unknown* outer, std::uint32_t context, InterfaceId iid,
                        void** out) {
    if (!out) return ERR_POINTER;
    *out = nullptr;
    if (comStarts == 0) return ERR_NOT_INITIALIZED;
    if (outer) return ERR_NO_AGGREGATION;
    Result code = ERR_CLASS_NOT_REGISTERED;
    // Calls refused above do not use up an injected fault.
    if (takeFault("coCreateInstance", &code)) return code;
    if ((context & CONTEXT_INPROC_SERVER) == 0) return ERR_CLASS_NOT_REGISTERED;
    ClassFactory factory = nullptr;
    {
        // The factory is called only after this lock is released, so it may itself register or
        // create classes without deadlocking.
        std::lock_guard<std::mutex> lock(classLock());
        auto it = classes().find(cls);
        if (it != classes().end()) factory = it->second;
    }
    if (!factory) return ERR_CLASS_NOT_REGISTERED;
    return factory(iid, out);
}

}  // namespace kern
