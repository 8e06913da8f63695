/*
 * Reads M3D text by lines and hands each top-level statement to M3DloadA, which picks a routine by
 * the block's kind: a node block, a resource block, an include, or an unknown block to be skipped.
 * Node blocks nest on a stack rather than by recursion. Includes do recurse, with a line reader of
 * their own. One M3dLoad goes through all of it and carries that stack, the include totals and the
 * error text. M3DloadFile judges success by that error text, while M3DloadText goes by the
 * routines' results.
 */
#include "m3d/m3d_reader.h"

#include <cstring>
#include <new>
#include <vector>

#include "host/package_file.h"
#include "m3d/m3d_blocks.h"
#include "scene/named_object.h"
#include "scene/scene_node.h"
#include "scene/tree_node.h"

// Skips a block whose header is the current line, so depth starts at 1. On success the current
// line is the block's own closing brace, and the caller reads on from there. With an inner block
// the depth runs 1, 2, 1, 0.
int M3DloadUnknown(M3dLoad& load, M3dLineReader* reader) {
    int depth = 1;
    while (depth > 0) {
        if (!reader->ReadLine()) {
            load.ReportEnd(*reader, "unexpected end of file - M3DloadUnknown \n", "",
                           "unexpected end of file - M3DloadUnknown");
            return -1;
        }
        if (reader->count == 3 && reader->Is(3, "{"))
            depth++;
        else if (reader->count == 1 && reader->Is(1, "}"))
            depth--;
    }
    return 0;
}

namespace {

// Reads lines of one reader and hands each to M3DloadA until the input ends;
// a too long line is reported and ends it too.
int readTopLevel(M3dLoad& load, M3dLineReader* reader, TreeNode* father, float scale) {
    // The loop ends alike at the end of input and at a too long line; only the overlong flag tells
    // them apart. The latter still answers 0, so an including file reads on after it.
    while (reader->ReadNonEmpty()) {
        if (M3DloadA(load, reader, father, scale) != 0) return -1;
    }
    if (reader->overlong) {
        load.Report("line of 1023 bytes or more - M3DreadLine in BaseNode : %s\n",
                    father ? static_cast<NamedObject*>(father)->name.c_str() : "",
                    "line of 1023 bytes or more - M3DreadLine");
    }
    return 0;
}

const char* fatherName(TreeNode* father) { return father ? father->name.c_str() : ""; }

// The routines of the blocks, by kind.
M3dNodeRoutine nodeRoutine(M3dBlock b) {
    switch (b) {
        case M3dBlock::Mesh: return M3DloadMesh;
        case M3dBlock::Camera: return M3DloadCam;
        case M3dBlock::Shell: return M3DloadShell;
        case M3dBlock::Coll: return M3DloadColl;
        case M3dBlock::Anim: return M3DloadAnim;
        case M3dBlock::Light: return M3DloadLight;
        case M3dBlock::ColorLight: return M3DloadColorLight;
        case M3dBlock::Emitter: return M3DloadEmitter;
        default: return nullptr;
    }
}

// These routines get no M3dOpenNode to fill, so a resource block never becomes a father on the
// stack.
M3dBlockRoutine resourceRoutine(M3dBlock b) {
    switch (b) {
        case M3dBlock::Material: return M3DloadMat;
        case M3dBlock::Topo: return M3DloadTopo;
        case M3dBlock::Particle: return M3DloadParticle;
        case M3dBlock::Effect: return M3DloadEffect;
        default: return nullptr;
    }
}

}  // namespace

int M3DloadInclude(M3dLoad& load, M3dLineReader* reader, TreeNode* father, float scale) {
    const char* name = reader->Token(2);
    auto tooDeep = [&load, name] {
        load.Report("include nested too deep - M3DloadA in BaseNode : %s\n", name,
                    "include nested too deep - M3DloadA");
        return -1;
    };
    // Depth falls again after each include, but the file and byte totals only grow. The depth
    // limit stops a file that includes itself; the totals stop shallow includes that multiply.
    if (load.includeDepth >= kM3dMaxIncludeDepth || load.includedFiles >= kM3dMaxIncludedFiles) {
        return tooDeep();
    }
    // Included names are opened in the package directory like every file
    // the reader reads.
    const PackageFile file = OpenPackageFile(name);
    if (!file.IsOpen()) {
        load.Report("cannot open include file - M3DloadA in BaseNode : %s\n", name,
                    "cannot open include file - M3DloadA");
        return -1;
    }
    const std::int64_t size = file.Size();
    // Comparing with the room left avoids a sum that could overflow.
    if (size > kM3dMaxIncludedBytes - load.includedBytes) return tooDeep();
    load.includedFiles++;
    load.includedBytes += size;
    M3dLineReader inner;
    // The stream belongs to `file`, which must stay in scope until the nested read is over.
    inner.file = file.Stream();
    load.includeDepth++;
    int result = readTopLevel(load, &inner, father, scale);
    load.includeDepth--;
    return result;
}

int M3DloadA(M3dLoad& load, M3dLineReader* reader, TreeNode* father, float scale) {
    // Must come before the tests below, which know a block header only by its three tokens.
    if (M3DopensUnnamed(reader, true)) reader->NameEmpty();
    if (reader->count == 3 && reader->Is(3, "{")) {
        const M3dBlock block = M3DblockOf(reader->Token(1));
        if (M3dNodeRoutine node = nodeRoutine(block)) {
            return M3DloadNodeBlock(load, reader, father, scale, node);
        }
        if (M3dBlockRoutine resource = resourceRoutine(block)) {
            return resource(load, reader, father, scale);
        }
        return M3DloadUnknown(load, reader);
    }
    if (reader->count == 2 && reader->Is(1, "include")) {
        return M3DloadInclude(load, reader, father, scale);
    }
    load.Report("include, material, mesh or camera expected - M3DloadA in BaseNode : %s\n",
                fatherName(father), "include, material, mesh or camera expected ");
    return -1;
}

// Loads a node block and all its descendants. The routine must leave the reader on the first line
// it did not take, because the loop looks at the current line before reading another. For A
// holding B, above a base of 0, the stack grows to 1 and 2, then B's brace brings it to 1 and A's
// to 0, which ends the call.
int M3DloadNodeBlock(M3dLoad& load, M3dLineReader* r, TreeNode* father, float scale,
                     M3dNodeRoutine routine) {
    // Blocks opened by an include below this one sit above `base`.
    std::vector<M3dOpenNode>& open = load.openNodes;
    const std::size_t base = open.size();
    auto fail = [&open, base] {
        open.resize(base);
        return -1;
    };
    // Like a node that cannot be made, an entry that cannot be held fails
    // the block.
    auto push = [&open](const M3dOpenNode& n) {
        try {
            open.push_back(n);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    };
    M3dOpenNode opened;
    if (routine(load, r, father, scale, &opened) != 0) return -1;
    if (!push(opened)) return fail();
    // The children of the innermost open block, from the current line (the
    // steps of M3DrecursObj): a child block opens on top of it, any other
    // line that is no child closes it.
    for (;;) {
        // Fetched anew on each pass, since opening or closing a block changes the innermost node.
        SceneNode* node = open.back().node;
        if (M3DopensUnnamed(r, false)) r->NameEmpty();
        if (r->count == 3 && r->Is(3, "{")) {
            if (M3dNodeRoutine child = nodeRoutine(M3DblockOf(r->Token(1)))) {
                if (child(load, r, node, scale, &opened) != 0 || !push(opened)) return fail();
                // No line is read here: the child's routine has already left its first untaken
                // line as the current one.
                continue;
            }
            // Resource kinds land here too and are skipped as children. Inside an included file
            // they are loaded, because its lines go through M3DloadA.
            if (M3DloadUnknown(load, r) != 0) return fail();
        } else if (r->count == 2 && r->Is(1, "include")) {
            if (M3DloadInclude(load, r, node, scale) != 0) return fail();
        } else {
            // Copied before the pop, because the error report still needs the entry's name and
            // messages.
            const M3dOpenNode done = open.back();
            open.pop_back();
            if (!r->Is(1, "}")) {
                load.Report(done.closeLong, done.named ? done.named->name.c_str() : "",
                            done.closeShort);
                return fail();
            }
            // Stopping at `base` instead of at empty leaves the blocks of an including file open
            // for their own call.
            if (open.size() == base) return 0;
        }
        if (!r->ReadNonEmpty()) {
            load.ReportEnd(*r, "unexpected end of file - M3DrecursObj in BaseNode : %s\n",
                           open.back().node->name.c_str(), "unexpected end of file - M3DrecursObj");
            return fail();
        }
    }
}

// Expects errorText to be a single space on entry, the mark for no error; any other text answers
// 1. Without a father nothing is read, and the answer depends on that mark alone.
int M3DloadFile(M3dLoad& load, std::FILE* file, TreeNode* father, float scale) {
    if (father) {
        M3dLineReader reader;
        reader.file = file;
        readTopLevel(load, &reader, father, scale);
    }
    if (load.errorText == " ") {
        load.errorText = "File Loaded";
        return 0;
    }
    return 1;
}

// Reads straight from `text`, which must stay valid during the call. A null father is passed on to
// the routines, and errorText is not consulted.
int M3DloadText(M3dLoad& load, const char* text, TreeNode* father, float scale) {
    M3dLineReader reader;
    reader.cursor = reinterpret_cast<const unsigned char*>(text);
    while (reader.ReadNonEmpty()) {
        if (M3DloadA(load, &reader, father, scale) != 0) return -1;
    }
    if (reader.overlong) {
        load.Report("line of 1023 bytes or more - M3DreadLine in BaseNode : %s\n",
                    fatherName(father), "line of 1023 bytes or more - M3DreadLine");
        return -1;
    }
    return 0;
}
