#include "sound/natives/sound_args.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "handles/handle_table.h"
#include "handles/session_state.h"
#include "host/byte_strings.h"
#include "host/package_file.h"
#include "sound/wave_source.h"

SoundObject* SoundObjectKind::Of(Machine* m, Word value) const {
    if (SoundObject* o = kAsSndObjects.Of(m, value)) return o;
    return kDsBufferObjects.Of(m, value);
}

BlockHandle asSndNodeTable(Machine* m, Word asSnd) {
    const Word table = Host().HostFetchField(m, tark::HandleOf(asSnd), kAsSndNodeTable);
    if (!tark::IsRef(table)) return -1;
    // Only a live session's own node table: a table a script put in the
    // field would name nodes the sound never had.
    for (const auto& [session, blocks] : gScriptSessions) {
        if (blocks.nodes == tark::HandleOf(table)) return blocks.nodes;
    }
    return -1;
}

void setAsSndNodeTable(Machine* m, Word asSnd, BlockHandle table) {
    Host().HostStoreField(m, tark::HandleOf(asSnd), kAsSndNodeTable, tark::BlockRef(table));
}

bool soundFileName(const char* name, SoundName* out) {
    if (!name) return false;
    auto file = std::make_shared<PackageFile>(OpenPackageFile(name));
    const bool resolved = file->Resolved();
    if (file->IsOpen()) {
        *out = SoundName::File(std::move(file), name);
        return true;
    }
    // No file of the package: the host's resource of that name, which the
    // sources open as a resource only.
    if (IsWaveResource(name)) {
        *out = SoundName::Resource(name);
        return true;
    }
    // A name of the package that names nothing: its open fails as any such.
    *out = SoundName::File(std::move(file), name);
    return resolved;
}

std::int32_t msAnswer(std::int64_t ms) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(ms, 0, 0x3FFFFFFF));
}

int answerByteString(NativeArgs& a, const std::uint8_t* bytes, std::uint32_t n) {
    const BlockHandle s = newByteString(a.machine(), bytes, n);
    if (s == -1) {
        a.answerNil();
        return -1;
    }
    return a.answer(tark::BlockRef(s));
}
