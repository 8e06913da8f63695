// Registering natives and calling them under the protocol check.
#include <algorithm>
#include <cstdint>

#include "machine_impl.h"

namespace tark {
namespace {

// The largest count a module uses is 10; anything far beyond is a broken table.
constexpr int kMaxArgs = 64;

}  // namespace

int Machine::Impl::registerNatives(const char* group, int n, const char* const* names,
                                   const Word* words, const int* counts,
                                   const char* const* typeTexts) {
    // The type texts are optional, as is each text among them; the other three arrays are required
    // once n is above 0.
    if (!group || n < 0 || (n > 0 && (!names || !words || !counts))) return -1;
    // The whole table is checked before anything is stored, so a refused table leaves no partial
    // registration.
    for (int i = 0; i < n; i++) {
        int c = counts[i];
        if (!names[i] || c > kMaxArgs || (c < 0 && c != ENTRY_CONSTANT && c != ENTRY_TYPE_NAME))
            return -1;
    }
    GroupInfo* g = nullptr;
    for (auto& gi : groupList)
        if (gi.name == group) g = &gi;
    if (!g) {
        groupList.push_back({group, 0, 0, 0});
        // The pointer is taken after push_back, which may move the elements of groupList. Nothing
        // is added to that list while g is in use below.
        g = &groupList.back();
    }
    // Groups registered before a module starts loading are not recorded here, which keeps the
    // machine's own groups apart from the module's.
    if (loaded || loading) moduleGroups.insert(group);
    for (int i = 0; i < n; i++) {
        auto info = std::make_unique<NativeInfo>();
        info->group = group;
        info->name = names[i];
        info->word = words[i];
        info->argc = counts[i];
        if (typeTexts && typeTexts[i]) info->type = typeTexts[i];
        if (info->argc >= 0)
            g->natives++;
        else if (info->argc == ENTRY_CONSTANT)
            g->constants++;
        else
            g->typeNames++;
        // A repeated name makes the index point to the newer entry, while the older one stays in
        // natives. The raw pointer remains good when natives grows, because each entry has its own
        // allocation.
        nativeByName[info->name] = info.get();
        natives.push_back(std::move(info));
    }
    return 0;
}

// The index holds raw pointers into natives, so it must be rebuilt whenever entries are removed
// there. Going in registration order lets the last entry of a name win, as in registerNatives.
void Machine::Impl::rebuildNativeIndex() {
    nativeByName.clear();
    for (auto& n : natives) nativeByName[n->name] = n.get();
}

// Expects the arguments to lie from base upwards. On every way out the stack is back at base, with
// the answer, if there is one, moved into the result.
CallResult Machine::Impl::runNative(const NativeInfo& info, int base) {
    CallResult r;
    auto fn = reinterpret_cast<NativeFn>(static_cast<std::uintptr_t>(info.word));
    if (!fn) {
        restore(base);
        r.error = info.name + " has no function";
        return r;
    }
    // Natives nest (through script functions): each frame watches its own
    // base, and what an inner one took below it counts for the outer one.
    const int outerLowWater = lowWater;
    // Pops below base lower this mark, and later pushes do not raise it again.
    lowWater = base;
    r.status = fn(&self);
    const int lowest = lowWater;
    lowWater = std::min(outerLowWater, lowest);
    // A nonzero status is passed on without an error text; error is kept for breaches of the
    // protocol.
    if (r.status != 0) {
        // As a machine raising a script error: the frame is dropped.
        restore(base);
        return r;
    }
    // Tested before the count, which alone can be fooled. With base 5 and two arguments top is 7;
    // popping three and pushing two ends at 6, exactly one word above base, but the mark reached
    // 4.
    if (lowest < base) {
        r.error = info.name + " took " + std::to_string(base - lowest) + " words from below its " +
                  std::to_string(info.argc) + " arguments";
        restore(base);
        return r;
    }
    int left = top - base;
    if (left != 1) {
        r.error = info.name + " left " + std::to_string(left) + " words where its " +
                  std::to_string(info.argc) + " arguments were (one expected)";
        restore(base);
        return r;
    }
    Word w = stack[--top];
    r.value = Root(self, w);
    return r;
}

// The native a harness call names, or null with the error set.
const NativeInfo* Machine::Impl::callable(std::string_view name, CallResult* r) const {
    // Constants and type names share this index and are told apart by their negative argc, so they
    // are refused here although findNative answers them.
    auto it = nativeByName.find(name);
    if (it == nativeByName.end() || it->second->argc < 0) {
        r->error = "no native " + std::string(name);
        return nullptr;
    }
    return it->second;
}

// ---- harness

const NativeInfo* Machine::findNative(std::string_view name) const {
    auto it = impl_->nativeByName.find(name);
    return it == impl_->nativeByName.end() ? nullptr : it->second;
}

std::vector<GroupInfo> Machine::groups() const { return impl_->groupList; }

std::vector<const NativeInfo*> Machine::entries(std::string_view group) const {
    std::vector<const NativeInfo*> out;
    for (auto& n : impl_->natives)
        if (n->group == group) out.push_back(n.get());
    return out;
}

CallResult Machine::call(std::string_view name, const std::vector<Val>& args) {
    Impl& m = *impl_;
    CallResult r;
    const NativeInfo* info = m.callable(name, &r);
    if (!info) return r;
    if (static_cast<int>(args.size()) != info->argc) {
        r.error = info->name + " takes " + std::to_string(info->argc) + " arguments, " +
                  std::to_string(args.size()) + " given";
        return r;
    }
    // Taken before the first push, so that a failure halfway drops the arguments already pushed.
    int base = m.top;
    for (const Val& a : args) {
        if (int s = pushVal(a); s != 0) {
            m.restore(base);
            r.error = "cannot push the arguments of " + info->name;
            return r;
        }
    }
    return m.runNative(*info, base);
}

CallResult Machine::callPushed(std::string_view name) {
    Impl& m = *impl_;
    CallResult r;
    const NativeInfo* info = m.callable(name, &r);
    if (!info) return r;
    if (m.top < info->argc) {
        r.error = info->name + " needs " + std::to_string(info->argc) +
                  " arguments, the stack holds " + std::to_string(m.top);
        return r;
    }
    // The arguments are the topmost argc words: with top 7 and argc 2 the base is 5, and the five
    // words beneath are left to the caller.
    return m.runNative(*info, m.top - info->argc);
}

Word Machine::constant(std::string_view name) const {
    const NativeInfo* info = findNative(name);
    return info && info->argc == ENTRY_CONSTANT ? info->word : NIL_VALUE;
}

}  // namespace tark
