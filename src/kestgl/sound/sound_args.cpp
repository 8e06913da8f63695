#include "sound/sound_args.h"

#include <cstdint>

#include "host/module_state.h"

SoundObject* soundObjectOf(Machine* m, Word value) {
    if (!tark::IsRef(value)) return nullptr;
    auto& h = Host();
    const BlockHandle block = tark::HandleOf(value);
    if (h.HostBlockSize(m, block) < 1) return nullptr;
    const Word address = h.HostFetchField(m, block, 0);
    if (address == 0 || address == tark::NIL_VALUE) return nullptr;
    // The address is trusted only when a live object of a sound type has it
    // as its handle and this very block as its value.
    for (const int type : {asSndType, dsBufferObjType}) {
        if (type <= 0) continue;
        const BlockHandle record = h.HostFindObject(m, type, address);
        if (record != -1 && h.HostFetchField(m, record, 0) == value)
            return reinterpret_cast<SoundObject*>(static_cast<std::uintptr_t>(address));
    }
    return nullptr;
}
