#include "m3d/m3d_context.h"

#include "host/log.h"
#include "session/handle_table.h"

using tark::BlockRef;
using tark::HandleOf;

M3dReaderState& M3Dstate() {
    static M3dReaderState state;
    return state;
}

void M3Dreport(const char* longForm, const char* name, const char* shortForm) {
    Host().HostLog(kLogError, longForm, name ? name : "");
    M3Dstate().errorText += shortForm;
}

void M3DreportEnd(const M3dLineReader& reader, const char* longForm, const char* name,
                  const char* shortForm) {
    if (reader.overlong) {
        M3Dreport("line of 1023 bytes or more - M3DreadLine in BaseNode : %s\n", name,
                  "line of 1023 bytes or more - M3DreadLine");
    }
    M3Dreport(longForm, name, shortForm);
}

namespace {

enum class HandleKind { Node, Material, Texture };

bool registerHandle(const void* object, HandleKind kind) {
    M3dReaderState& st = M3Dstate();
    auto& h = Host();
    Machine* m = st.machine;
    // The tables ride on the stack while the handle blocks are allocated.
    int pushed = 0;
    for (BlockHandle t : {st.nodeTable, st.materialTable, st.textureTable}) {
        if (h.HostPush(m, BlockRef(t)) != 0) break;
        pushed++;
    }
    BlockHandle handle = -1;
    if (pushed == 3) {
        switch (kind) {
            case HandleKind::Node: handle = newNodeHandle(m, object, st.nodeTable); break;
            case HandleKind::Material:
                handle = newResourceHandle(m, object, st.materialTable);
                break;
            case HandleKind::Texture: handle = newResourceHandle(m, object, st.textureTable); break;
        }
    }
    if (pushed == 3) {
        st.textureTable = HandleOf(h.HostPop(m));
        st.materialTable = HandleOf(h.HostPop(m));
        st.nodeTable = HandleOf(h.HostPop(m));
    } else {
        for (int i = 0; i < pushed; i++) h.HostPop(m);
    }
    return handle != -1;
}

}  // namespace

bool M3DregisterNode(const void* object) { return registerHandle(object, HandleKind::Node); }
bool M3DregisterMaterial(const void* material) {
    return registerHandle(material, HandleKind::Material);
}
bool M3DregisterTexture(const void* texture) {
    return registerHandle(texture, HandleKind::Texture);
}
