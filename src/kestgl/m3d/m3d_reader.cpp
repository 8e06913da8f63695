#include "m3d/m3d_reader.h"

#include <cstring>

#include "host/log.h"
#include "host/package_file.h"
#include "host/package_path.h"
#include "m3d/m3d_blocks.h"
#include "scene/named_object.h"
#include "scene/tree_node.h"
#include "session/session_args.h"

using tark::HandleOf;

int M3DloadUnknown(M3dLineReader* reader) {
    int depth = 1;
    while (depth > 0) {
        if (!reader->ReadLine()) {
            M3DreportEnd(*reader, "unexpected end of file - M3DloadUnknown \n", "",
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
int readTopLevel(Session* session, M3dLineReader* reader, TreeNode* father, float scale) {
    while (reader->ReadNonEmpty()) {
        if (M3DloadA(session, reader, father, scale) != 0) return -1;
    }
    if (reader->overlong) {
        M3Dreport("line of 1023 bytes or more - M3DreadLine in BaseNode : %s\n",
                  father ? static_cast<NamedObject*>(father)->name.c_str() : "",
                  "line of 1023 bytes or more - M3DreadLine");
    }
    return 0;
}

const char* fatherName(TreeNode* father) { return father ? father->name.c_str() : ""; }

}  // namespace

int M3DloadInclude(Session* session, M3dLineReader* reader, TreeNode* father, float scale) {
    M3dReaderState& st = M3Dstate();
    const char* name = reader->Token(2);
    auto tooDeep = [name] {
        M3Dreport("include nested too deep - M3DloadA in BaseNode : %s\n", name,
                  "include nested too deep - M3DloadA");
        return -1;
    };
    if (st.includeDepth >= kM3dMaxIncludeDepth || st.includedFiles >= kM3dMaxIncludedFiles) {
        return tooDeep();
    }
    // Included names resolve in the package directory like every file the
    // reader opens.
    char path[kPackagePathBytes];
    std::FILE* file = nullptr;
    std::int64_t size = 0;
    if (ResolvePackagePath(name, path)) {
        file = OpenPackageFile(path, &size);
    }
    if (!file) {
        M3Dreport("cannot open include file - M3DloadA in BaseNode : %s\n", name,
                  "cannot open include file - M3DloadA");
        return -1;
    }
    if (size > kM3dMaxIncludedBytes - st.includedBytes) {
        std::fclose(file);
        return tooDeep();
    }
    st.includedFiles++;
    st.includedBytes += size;
    M3dLineReader inner;
    inner.file = file;
    st.includeDepth++;
    int result = readTopLevel(session, &inner, father, scale);
    st.includeDepth--;
    std::fclose(file);
    return result;
}

int M3DloadA(Session* session, M3dLineReader* reader, TreeNode* father, float scale) {
    if (M3DopensUnnamed(reader, true)) reader->NameEmpty();
    if (reader->count == 3 && reader->Is(3, "{")) {
        const char* keyword = reader->Token(1);
        if (M3dNodeRoutine node = M3DnodeRoutine(keyword)) {
            return M3DloadNodeBlock(session, reader, father, scale, node);
        }
        if (M3dBlockRoutine resource = M3DresourceRoutine(keyword)) {
            return resource(session, reader, father, scale);
        }
        return M3DloadUnknown(reader);
    }
    if (reader->count == 2 && reader->Is(1, "include")) {
        return M3DloadInclude(session, reader, father, scale);
    }
    M3Dreport("include, material, mesh or camera expected - M3DloadA in BaseNode : %s\n",
              fatherName(father), "include, material, mesh or camera expected ");
    return -1;
}

namespace {

// Takes the session and its tables from the S3d block into the globals.
Session* bindSession(Machine* m, BlockHandle s3d) {
    M3dReaderState& st = M3Dstate();
    auto& h = Host();
    st.machine = m;
    st.errorText.assign(1, ' ');
    st.nodeTable = HandleOf(h.HostFetchField(m, s3d, kS3DNodes));
    st.materialTable = HandleOf(h.HostFetchField(m, s3d, kS3DMaterials));
    st.textureTable = HandleOf(h.HostFetchField(m, s3d, kS3DTextures));
    st.includeDepth = 0;
    st.openNodes.clear();
    st.includedFiles = 0;
    st.includedBytes = 0;
    return reinterpret_cast<Session*>(h.HostFetchField(m, s3d, kS3DSession));
}

}  // namespace

namespace {

// Gives back the room of the bodies' scratch vectors and of the open
// blocks when a load ends.
struct ScratchRelease {
    ~ScratchRelease() {
        M3dReaderState& st = M3Dstate();
        std::vector<Vertex>().swap(st.vertexScratch);
        std::vector<Face>().swap(st.faceScratch);
        std::vector<M3dOpenNode>().swap(st.openNodes);
    }
};

}  // namespace

int M3DloadFile(Machine* m, BlockHandle s3d, std::FILE* file, TreeNode* father, float scale) {
    M3dReaderState& st = M3Dstate();
    const ScratchRelease release;
    Session* session = bindSession(m, s3d);
    if (father) {
        M3dLineReader reader;
        reader.file = file;
        readTopLevel(session, &reader, father, scale);
    }
    if (st.errorText == " ") {
        st.errorText = "File Loaded";
        return 0;
    }
    return 1;
}

int M3DloadText(Machine* m, BlockHandle s3d, const char* text, TreeNode* father, float scale) {
    const ScratchRelease release;
    Session* session = bindSession(m, s3d);
    M3dLineReader reader;
    reader.cursor = reinterpret_cast<const unsigned char*>(text);
    while (reader.ReadNonEmpty()) {
        if (M3DloadA(session, &reader, father, scale) != 0) return -1;
    }
    if (reader.overlong) {
        M3Dreport("line of 1023 bytes or more - M3DreadLine in BaseNode : %s\n", fatherName(father),
                  "line of 1023 bytes or more - M3DreadLine");
        return -1;
    }
    return 0;
}
