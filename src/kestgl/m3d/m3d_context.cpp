/*
 * Carries the state of one load: the handle tables it keeps alive, the error text it gathers and
 * the first number refused on a line. Objects get handles only while all three tables are held.
 */
#include "m3d/m3d_context.h"

#include "handles/handle_table.h"
#include "handles/session_args.h"
#include "host/log.h"
#include "scene/named_object.h"
#include "scene/scene_node.h"

using tark::BlockRef;

M3dLoad::M3dLoad(Machine* m, const SessionArg& s)
    : session(s.session),
      firstSerial(NamedObject::NextSerialId()),
      m_(m),
      nodes_(s.nodes),
      materials_(s.materials),
      textures_(s.textures),
      keep_(m) {
    // All or nothing: the first hold that fails ends the chain, and the release below lets go of
    // those already made.
    tablesHeld_ = keep_.hold(BlockRef(nodes_)) == 0 && keep_.hold(BlockRef(materials_)) == 0 &&
                  keep_.hold(BlockRef(textures_)) == 0;
    if (!tablesHeld_) keep_.release();
}

void M3dLoad::Report(const char* longForm, const char* name, const char* shortForm) {
    hostLog(kLogError, longForm, name ? name : "");
    errorText += shortForm;
}

void M3dLoad::ReportEnd(const M3dLineReader& reader, const char* longForm, const char* name,
                        const char* shortForm) {
    // A too long line reads as the end of input, so its own report goes ahead of the block's.
    if (reader.overlong) {
        Report("line of 1023 bytes or more - M3DreadLine in BaseNode : %s\n", name,
               "line of 1023 bytes or more - M3DreadLine");
    }
    Report(longForm, name, shortForm);
}

void M3dLoad::Refuse(const char* token) {
    // Only the first refusal counts until it is reported: of 1e39 and 1e40 on one line, 1e39 is
    // named.
    if (refused_) return;
    refused_ = true;
    refusedToken_ = token;
}

bool M3dLoad::ReportRefused() {
    // Cleared so that the next line starts with no refusal pending.
    refused_ = false;
    Report("number beyond the float range - M3DreadNumber : %s\n", refusedToken_.c_str(),
           "number beyond the float range - M3DreadNumber");
    return true;
}

bool M3dLoad::RegisterNode(const void* object) {
    return tablesHeld_ && newNodeHandle(m_, object, nodes_) != -1;
}

bool M3dLoad::RegisterMaterial(const void* material) {
    return tablesHeld_ && newResourceHandle(m_, material, materials_) != -1;
}

void M3dLoad::DropNode(SceneNode* node) {
    // Looked up before the deletion, as the node's address is the search key.
    const BlockHandle handle = tablesHeld_ ? findHandle(m_, nodes_, node) : -1;
    deleteNodeSubtree(m_, nodes_, node);
    if (handle != -1) unbindHandle(m_, nodes_, handle);
}

bool M3dLoad::RegisterTexture(const void* texture) {
    return tablesHeld_ && newResourceHandle(m_, texture, textures_) != -1;
}
