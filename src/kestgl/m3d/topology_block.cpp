// "topo" blocks and the topology body shared with inline mesh topologies.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/units.h"
#include "m3d/m3d_blocks.h"
#include "scene/face.h"
#include "scene/material.h"
#include "scene/name_lookup.h"
#include "scene/session.h"
#include "scene/topology.h"

namespace {

// The values of the 256 byte values as a colour channel (times
// 0.003921569f), and the whole coordinates 0 to 255 as the reader reads
// them, computed once.
struct ByteValues {
    float of[256];
    float coordinate[256];
    ByteValues() {
        for (int i = 0; i < 256; i++) {
            of[i] = static_cast<float>(i) * units::kByteToUnit;
            char text[12];
            std::snprintf(text, sizeof text, "%d", i);
            coordinate[i] = M3DtokenAs(text, M3dReading::TexCoord);
        }
    }
};
const ByteValues kBytes;

void setColour(KVector3* c, const char* token) {
    unsigned v = M3DtokenColour(token);
    c->x = kBytes.of[(v >> 16) & 0xFF];
    c->y = kBytes.of[(v >> 8) & 0xFF];
    c->z = kBytes.of[v & 0xFF];
}

bool isFaceLine(const M3dLineReader& r) {
    switch (r.count) {
        case 3: return !r.Is(3, "{");
        case 4:
        case 9:
        case 12:
        case 15:
        case 20: return true;
        default: return false;
    }
}

// Plain floats: the reading makes no call per corner to build one.
struct ReadCorner {
    int index;
    float u1, v1, u2, v2;
};

float coordinate(M3dLoad& load, const char* token) {
    // Most coordinates are whole numbers of 0 to 255.
    const auto digit = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
    if (digit(token[0])) {
        int v = token[0] - '0';
        int n = 1;
        while (n < 3 && digit(token[n])) v = v * 10 + (token[n++] - '0');
        if (token[n] == '\0' && v < 256) return kBytes.coordinate[v];
    }
    return load.Read(token, M3dReading::TexCoord);
}

// The corners a face line gives, with their coordinates; the line's token
// count says its layout. Answers the number of corners; *plain tells a line
// without coordinates.
int readCorners(M3dLoad& load, const M3dLineReader& r, ReadCorner out[4], bool* plain) {
    int perCorner, corners;
    switch (r.count) {
        case 3:
            perCorner = 1;
            corners = 3;
            break;
        case 4:
            perCorner = 1;
            corners = 4;
            break;
        case 9:
            perCorner = 3;
            corners = 3;
            break;
        case 12:
            perCorner = 3;
            corners = 4;
            break;
        case 15:
            perCorner = 5;
            corners = 3;
            break;
        default:
            perCorner = 5;
            corners = 4;
            break;
    }
    *plain = perCorner == 1;
    for (int c = 0; c < corners; c++) {
        int t = 1 + c * perCorner;
        out[c].index = M3DtokenInt(r.Token(t));
        if (perCorner == 1) continue;
        out[c].u1 = coordinate(load, r.Token(t + 1));
        out[c].v1 = coordinate(load, r.Token(t + 2));
        if (perCorner == 5) {
            out[c].u2 = coordinate(load, r.Token(t + 3));
            out[c].v2 = coordinate(load, r.Token(t + 4));
        } else {
            out[c].u2 = out[c].u1;
            out[c].v2 = out[c].v1;
        }
    }
    return corners;
}

// What a new vertex and a new face hold, copied for each one read.
Vertex newVertex() {
    Vertex v;
    v.normal.SetNull();
    v.colour1.x = v.colour1.y = v.colour1.z = 1.0f;
    v.colour2 = v.colour1;
    return v;
}
const Vertex kNewVertex = newVertex();
const Face kNewFace;

const char* const kPol2End = "unexpected end of file - M3Dloadpol2 in Mesh : %s\n";

// The scratch vector of a body's vertices or faces for as long as it is
// read; whatever way the reading ends, what was read goes on to the end of
// the topology's vector, which gets the room of exactly that (the faces
// carry their counted materials with them).
template <class T>
class BodyScratch {
public:
    BodyScratch(std::vector<T>& scratch, std::vector<T>& into) : scratch_(scratch), into_(into) {
        scratch_.clear();
    }
    ~BodyScratch() {
        if (into_.empty())
            into_.assign(scratch_.begin(), scratch_.end());
        else
            into_.insert(into_.end(), scratch_.begin(), scratch_.end());
        scratch_.clear();
    }
    BodyScratch(const BodyScratch&) = delete;
    BodyScratch& operator=(const BodyScratch&) = delete;

    std::vector<T>& Items() { return scratch_; }

private:
    std::vector<T>& scratch_;
    std::vector<T>& into_;
};

// Adds one face to `faces`, the faces of `t` read so far; no index is
// negative. sameSets: the line gives both sets of coordinates as one.
void addFace(Topology* t, std::vector<Face>& faces, Material* mat, bool plain, bool sameSets,
             const ReadCorner& a, const ReadCorner& b, const ReadCorner& c) {
    // Faces of a line without coordinates take the three default corners.
    static const float defaults[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    // A new face is in the state Reset gives, but for what is set here: a
    // copy of a new one, which costs less than making one.
    faces.push_back(kNewFace);
    Face& f = faces.back();
    SetCountedRef(&f.material, mat);
    const ReadCorner* corners[3] = {&a, &b, &c};
    for (int i = 0; i < 3; i++) {
        const ReadCorner& k = *corners[i];
        f.indices[i] = k.index;
        f.uv1[i].u = plain ? defaults[i][0] : k.u1;
        f.uv1[i].v = plain ? defaults[i][1] : k.v1;
        f.uv2[i].u = plain ? defaults[i][0] : k.u2;
        f.uv2[i].v = plain ? defaults[i][1] : k.v2;
    }
    // The default corners are inside [0, 1]; a line of one set of
    // coordinates gives the second set the same ones.
    if (plain) {
        f.u1Inside = f.v1Inside = f.u2Inside = f.v2Inside = 1;
    } else {
        UpdateInsideBytes(f.uv1, f.u1Inside, f.v1Inside);
        if (sameSets) {
            f.u2Inside = f.u1Inside;
            f.v2Inside = f.v1Inside;
        } else {
            UpdateInsideBytes(f.uv2, f.u2Inside, f.v2Inside);
        }
    }
    for (int i = 0; i < 3; i++) {
        if (f.indices[i] >= t->vertexCount) {
            f.linked = 1;
            t->parentLinked = 1;
        }
    }
    f.index = t->faceCount++;
    t->groupingDirty = 1;
    t->geometryDirty = 1;
}

}  // namespace

int M3Dloadvrt(M3dLoad& load, M3dLineReader* r, Topology* t, float scale) {
    BodyScratch<Vertex> vertices(load.vertexScratch, t->vertices);
    while (r->count >= 3 && r->count <= 5) {
        vertices.Items().push_back(kNewVertex);
        Vertex& v = vertices.Items().back();
        v.position.x = load.Length(r->Token(1), scale);
        v.position.y = load.Length(r->Token(2), scale);
        v.position.z = -load.Length(r->Token(3), scale);
        if (load.NumberRefused()) {
            // The vertices before the line stay; this one is not kept.
            vertices.Items().pop_back();
            return -1;
        }
        if (r->count >= 4) setColour(&v.colour1, r->Token(4));
        if (r->count >= 5) setColour(&v.colour2, r->Token(5));
        t->vertexCount++;
        t->geometryDirty = 1;
        if (!r->ReadNonEmpty()) {
            load.ReportEnd(*r, "unexpected end of file - M3Dloadvrt in Mesh : %s\n",
                           t->name.c_str(), "unexpected end of file - M3Dloadvrt ");
            return -1;
        }
    }
    return 0;
}

namespace {

int loadFaces(M3dLoad& load, M3dLineReader* r, Topology* t, std::vector<Face>& faces,
              Material* mat) {
    while (isFaceLine(*r)) {
        ReadCorner corners[4];
        bool plain = false;
        const int n = readCorners(load, *r, corners, &plain);
        if (load.NumberRefused()) return -1;
        const bool sameSets = r->count == 9 || r->count == 12;
        // A face with a negative index would refer to no vertex: it is
        // refused with a report.
        const auto add = [&](const ReadCorner& a, const ReadCorner& b, const ReadCorner& c) {
            if (a.index < 0 || b.index < 0 || c.index < 0) {
                load.Report("negative vertex index - M3Dloadpol2 in Mesh : %s\n", t->name.c_str(),
                            "negative vertex index - M3Dloadpol2");
                return;
            }
            addFace(t, faces, mat, plain, sameSets, a, b, c);
        };
        add(corners[0], corners[1], corners[2]);
        if (n == 4) add(corners[0], corners[2], corners[3]);
        if (!r->ReadNonEmpty()) {
            load.ReportEnd(*r, kPol2End, t->name.c_str(), "unexpected end of file - M3Dloadpol2");
            return -1;
        }
    }
    return 0;
}

}  // namespace

int M3Dloadpol2(M3dLoad& load, M3dLineReader* r, Topology* t, Material* mat) {
    BodyScratch<Face> faces(load.faceScratch, t->faces);
    return loadFaces(load, r, t, faces.Items(), mat);
}

int M3Dloadpol(M3dLoad& load, M3dLineReader* r, Topology* t) {
    BodyScratch<Face> faces(load.faceScratch, t->faces);
    const char* const end = "unexpected end of file - M3Dloadpol in Mesh : %s\n";
    if (r->count == 2 && r->Is(1, "light")) {
        if (!r->ReadNonEmpty()) {
            load.ReportEnd(*r, end, t->name.c_str(), "unexpected end of file - M3Dloadpol");
            return -1;
        }
    }
    while (r->count == 1) {
        if (r->Is(1, "}")) return 0;
        Material* mat = NewestMaterialNamed(load.session, r->Token(1));
        if (!mat) {
            const std::string shortForm =
                std::string("unexpected name of material : ") + r->Token(1);
            load.Report("unexpected name of material - M3Dloadpol in Mesh : %s\n", t->name.c_str(),
                        shortForm.c_str());
            return -1;
        }
        if (!r->ReadNonEmpty()) {
            load.ReportEnd(*r, end, t->name.c_str(), "unexpected end of file - M3Dloadpol");
            return -1;
        }
        if (loadFaces(load, r, t, faces.Items(), mat) != 0) return -1;
    }
    return 0;
}

void M3DfinishTopology(Topology* t) {
    // Bodies are read into scratch vectors (see M3dLoad), so these
    // hold no unused room but after other editing.
    t->faces.shrink_to_fit();
    t->vertices.shrink_to_fit();
    t->geometryDirty = 1;
    t->groupingDirty = 1;
    t->BuildRenderGroups();
}

int M3DloadTopo(M3dLoad& load, M3dLineReader* r, TreeNode*, float scale) {
    Session* s = load.session;
    Topology* t = Topology::New(s, 0, 0);
    if (!t) return -1;
    if (!s->topologies.Append(t)) {
        delete t;
        return -1;
    }
    t->SetName(r->Token(2));
    if (!load.RegisterNode(t)) return -1;
    if (!r->ReadNonEmpty()) {
        load.ReportEnd(*r, "unexpected end of file - M3DloadTopo in Topo : %s\n", t->name.c_str(),
                       "unexpected end of file - M3DloadTopo");
        return -1;
    }
    if (M3Dloadvrt(load, r, t, scale) != 0 || M3Dloadpol(load, r, t) != 0) return -1;
    M3DfinishTopology(t);
    if (r->Is(1, "}")) return 0;
    load.Report("} expected - M3DloadTopo in Topo : %s\n", t->name.c_str(),
                "} expected in M3DloadTopo");
    return -1;
}
