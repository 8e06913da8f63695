#include "m3d/m3d_context.h"

#include "host/log.h"
#include "session/handle_table.h"

using tark::BlockRef;
using tark::HandleOf;

M3dReaderState& m3dState() {
    static M3dReaderState state;
    return state;
}

void m3dReport(const char* longForm, const char* name, const char* shortForm) {
    Host().HostLog(kLogError, longForm, name ? name : "");
    m3dState().errorText += shortForm;
}

void m3dReportEnd(const M3dLineReader& reader, const char* longForm, const char* name,
                  const char* shortForm) {
    if (reader.overlong) {
        m3dReport("line of 1023 bytes or more - M3DreadLine in BaseNode : %s\n", name,
                  "line of 1023 bytes or more - M3DreadLine");
    }
    m3dReport(longForm, name, shortForm);
}

namespace {

enum class HandleKind { Node, Material, Texture };

bool registerHandle(const void* object, HandleKind kind) {
    M3dReaderState& st = m3dState();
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

bool m3dRegisterNode(const void* object) { return registerHandle(object, HandleKind::Node); }
bool m3dRegisterMaterial(const void* material) {
    return registerHandle(material, HandleKind::Material);
}
bool m3dRegisterTexture(const void* texture) {
    return registerHandle(texture, HandleKind::Texture);
}

bool m3dEnterBlock(const char* name) {
    if (m3dState().blockDepth >= kM3dMaxBlockDepth) {
        m3dReport("blocks nested too deep - M3DrecursObj in Node : %s\n", name,
                  "blocks nested too deep - M3DrecursObj");
        return false;
    }
    m3dState().blockDepth++;
    return true;
}

void m3dLeaveBlock() { m3dState().blockDepth--; }
