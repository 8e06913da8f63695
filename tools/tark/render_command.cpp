/*
 * Draws one camera's view of a scene file into a PNG by calling the module's natives by name
 * through the machine. The command reads its words, then runs a fixed chain of timed steps: make a
 * session and a target, load the scene, find the camera and fit its lens, draw, show the result in
 * a window unless drawing in software, and save. Each step needs what the earlier ones left in the
 * shared roots, so the first step that fails ends the command with 1. A helper class makes the
 * calls, decodes answers by the native's type text and prints the step lines.
 */
#include "render_command.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>

namespace tarktool {
namespace {

using tark::Root;
using tark::Val;
using tark::Word;

struct Options {
    std::string scene;
    std::string out;
    std::string camera;
    int width = 640;
    int height = 480;
    bool sized = false;
    unsigned background = 0x6C8CB4;  // 0xRRGGBB: a hazy sky
};

// Writes the two results only after every test has passed, so refused text leaves the defaults in
// place.
bool parseSize(const std::string& text, int* w, int* h) {
    char* end = nullptr;
    long a = std::strtol(text.c_str(), &end, 10);
    // "640x480" stops the first number at the x. Text such as "x480" gets past this test with a as
    // 0 and is refused by the range test below.
    if (!end || (*end != 'x' && *end != 'X')) return false;
    char* end2 = nullptr;
    long b = std::strtol(end + 1, &end2, 10);
    // The range is tested while the values are still long, so a huge number is refused before the
    // narrowing to int. "640x" leaves b at 0 and is refused too.
    if (!end2 || *end2 != '\0' || a < 1 || b < 1 || a > 4096 || b > 4096) return false;
    *w = static_cast<int>(a);
    *h = static_cast<int>(b);
    return true;
}

bool parse(const std::vector<std::string>& args, Options* o, std::string* error) {
    for (std::size_t i = 0; i < args.size(); i++) {
        const std::string& a = args[i];
        // An option that is the last word has no value, so it matches none of the named branches
        // and is reported as an unexpected argument.
        const bool hasValue = i + 1 < args.size();
        if (a == "--out" && hasValue) {
            o->out = args[++i];
        } else if (a == "--camera" && hasValue) {
            o->camera = args[++i];
        } else if (a == "--size" && hasValue) {
            if (!parseSize(args[++i], &o->width, &o->height)) {
                *error = "--size takes WIDTHxHEIGHT, each 1 to 4096";
                return false;
            }
            o->sized = true;
        } else if (a == "--background" && hasValue) {
            char* end = nullptr;
            const std::string& v = args[++i];
            unsigned long c = std::strtoul(v.c_str(), &end, 16);
            // An empty word would read as 0 with nothing left over, so it is tested on its own.
            // Fewer digits fill from the blue end: "FF" is 0x0000FF.
            if (v.empty() || !end || *end != '\0' || c > 0xFFFFFF) {
                *error = "--background takes a colour RRGGBB in hexadecimal";
                return false;
            }
            o->background = static_cast<unsigned>(c);
        } else if (a.rfind("--", 0) == 0 || !o->scene.empty()) {
            *error = "unexpected argument " + a;
            // A second plain word lands here too, as only one scene is taken.
            return false;
        } else {
            o->scene = a;
        }
    }
    if (o->scene.empty() || o->out.empty()) {
        *error = "a scene file and --out FILE.png are needed";
        return false;
    }
    return true;
}

class Steps {
public:
    Steps(tark::Machine& m, std::ostream& out, std::ostream& err) : m_(m), out_(out), err_(err) {}

    // Calls a native and keeps its answer; false (reported) when the call
    // broke the protocol or failed.
    bool Call(const char* name, const std::vector<Val>& args, Root* answer) {
        // True means only that the call ran. The answer may still be nil, so callers for whom nil
        // is a failure test for it themselves.
        tark::CallResult r = m_.call(name, args);
        if (!r.ok()) {
            err_ << "tark render: " << name << " failed"
                 << (r.error.empty() ? " with status " + std::to_string(r.status) : ": " + r.error)
                 << "\n";
            return false;
        }
        // A caller with no use for the answer passes null.
        if (answer) *answer = r.value;
        return true;
    }
    Val Decode(const char* name, const Root& answer) {
        // A bare word does not tell its type, so the answer part of the native's registered type
        // text says how to read it. The name must therefore be that of the native that gave the
        // answer.
        const tark::NativeInfo* info = m_.findNative(name);
        return m_.decode(answer.word(), info ? tark::Machine::resultType(info->type) : "");
    }

    // Runs one step and prints its line with the time it took.
    bool Timed(const std::string& what, const std::function<bool(std::string* detail)>& step) {
        const auto start = std::chrono::steady_clock::now();
        std::string detail;
        // The step may fill in the detail before it fails, so the failure line can give the
        // reason. A good line goes to the output stream and a failed one to the error stream.
        const bool ok = step(&detail);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        char time[32];
        std::snprintf(time, sizeof time, "%.1f ms", ms);
        (ok ? out_ : err_) << "tark render: " << what << (detail.empty() ? "" : " " + detail)
                           << (ok ? "" : " failed") << " (" << time << ")\n";
        return ok;
    }

    tark::Machine& m() { return m_; }
    std::ostream& err() { return err_; }

private:
    tark::Machine& m_;
    std::ostream& out_;
    std::ostream& err_;
};

// Passes on the word the root holds at this moment, undecoded, so an object or nil reaches the
// native as it is.
Val S(const Root& r) { return Val::word(r.word()); }

// The first camera of the tree, depth first from the top-level nodes.
Root findFirstCamera(Steps& steps, const Root& session) {
    Root list;
    if (!steps.Call("M3listOfBigFathers", {S(session)}, &list)) return Root();
    std::vector<Root> pending;  // nodes still to visit, next one last
    std::vector<Root> tops;
    // In a list cell field 0 is the item and field 1 the next cell, and nil ends the list.
    for (Word cell = list.word(); cell != tark::NIL_VALUE;
         cell = steps.m().fetch(tark::HandleOf(cell), 1)) {
        tops.emplace_back(steps.m(), steps.m().fetch(tark::HandleOf(cell), 0));
    }
    // Pushed in reverse so that the first node is on top. With top nodes A and B, and A's sons A1
    // and A2, the visits run A, A1, A2, B.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) pending.push_back(*it);
    while (!pending.empty()) {
        Root node = pending.back();
        pending.pop_back();
        if (node.word() == tark::NIL_VALUE) continue;
        Root type;
        // A failed call has already been reported by Call. The empty root returned here makes the
        // caller's camera step fail as well.
        if (!steps.Call("M3getObjType", {S(session), S(node)}, &type)) return Root();
        // Type 1 is what counts as a camera, here and for a camera given by name. The node is
        // tested before its sons are gathered, so a camera wins over those below it.
        if (steps.Decode("M3getObjType", type) == Val(1)) return node;
        // Sons in sibling order, each before the brothers that follow it.
        std::vector<Root> sons;
        Root son;
        if (!steps.Call("M3getFirstSon", {S(session), S(node)}, &son)) return Root();
        while (son.word() != tark::NIL_VALUE) {
            sons.push_back(son);
            Root next;
            if (!steps.Call("M3getBrother", {S(session), S(son)}, &next)) return Root();
            son = next;
        }
        // The last son goes in first, which leaves the eldest on top and ahead of everything
        // already waiting.
        for (auto it = sons.rbegin(); it != sons.rend(); ++it) pending.push_back(*it);
    }
    return Root();
}

// Fits the camera's lens to the picture when the lens natives are there:
// the viewport becomes the picture, the focal lengths keep the vertical
// field of view. Without them the camera's own viewport is drawn.
void fitLens(Steps& steps, const Root& session, const Root& camera, const Options& o,
             std::string* detail) {
    // Nothing in here fails the camera step: on an early return the lens stays as it is and the
    // picture is still drawn.
    if (!steps.m().findNative("M3getCamera") || !steps.m().findNative("M3setCamera")) {
        *detail = "(lens as in the scene)";
        return;
    }
    Root lens;
    if (!steps.Call("M3getCamera", {S(session), S(camera)}, &lens)) return;
    Val l = steps.Decode("M3getCamera", lens);
    // The answer is read as focal lengths, half the viewport's size, and a third item that is
    // handed back unchanged.
    if (l.items().size() != 3 || l.items()[1].items().size() != 2) return;
    const int fx = l.items()[0].items()[0].asInt(), fy = l.items()[0].items()[1].asInt();
    const int hh = l.items()[1].items()[1].asInt();
    // Half the viewport's height is the divisor below, so zero must not get through.
    if (hh <= 0) return;
    // Scales by picture height over viewport height. With a focal length of 300, a half height of
    // 100 and a picture 480 high, 300 * 480 / 200 = 720, and 240 / 720 is the same slope as 100 /
    // 300. The product is taken in long long so that it cannot overflow an int before the
    // division.
    const int nfx = static_cast<int>(static_cast<long long>(fx) * o.height / (2 * hh));
    // The same vertical factor as for x keeps the ratio of the two focal lengths, so a wider
    // picture shows more at the sides instead of stretching.
    const int nfy = static_cast<int>(static_cast<long long>(fy) * o.height / (2 * hh));
    Val fitted =
        Val::tuple({Val::tuple({nfx, nfy}), Val::tuple({o.width / 2, o.height / 2}), l.items()[2]});
    if (steps.Call("M3setCamera", {S(session), S(camera), fitted}, nullptr)) {
        *detail = "(lens fitted to the picture)";
    }
}

}  // namespace

int renderCommand(tark::Machine& m, const std::vector<std::string>& args, std::ostream& out,
                  std::ostream& err) {
    Options o;
    std::string error;
    if (!parse(args, &o, &error)) {
        err << "tark render: " << error << "\n"
            << "usage: tark render SCENE.m3d --out FILE.png [--size WxH] [--camera NAME]\n"
               "                   [--background RRGGBB]\n";
        return 2;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    // Made absolute first, so that a scene given as a bare file name still has a parent folder to
    // hand over below.
    const fs::path scene = fs::absolute(o.scene, ec);
    if (ec || !fs::is_regular_file(scene, ec)) {
        err << "tark render: no scene file " << o.scene << "\n";
        return 1;
    }
    // The load step passes only the file name, so the scene's folder has to be set before it.
    m.setEnvText("FirstPack", scene.parent_path().string());

    Steps steps(m, out, err);
    // Declared outside the steps because each lambda fills them by reference for the steps that
    // follow.
    Root session, surface, camera;
    const Val channel = Val::word(m.defaultChannel());
    // In software mode (tark --software) the frame is drawn by M3scanline
    // into a host bitmap, which is saved as it is.
    Root hardware;
    // Only an answer of 0 selects software. If the call itself fails, the failure is printed and
    // the hardware path is taken.
    const bool software =
        steps.Call("MX3hardware", {}, &hardware) && steps.Decode("MX3hardware", hardware) == Val(0);
    if (!steps.Timed(
            software ? "session and bitmap" : "session and surface", [&](std::string* detail) {
                if (software) {
                    if (!steps.Call("M3create", {channel, 0, 0, 0, 0, 0}, &session)) return false;
                    surface = Root(m, m.newBitmap(o.width, o.height));
                } else if (!steps.Call("MX3createSession", {channel}, &session) ||
                           !steps.Call("_CRsurface", {channel, o.width, o.height}, &surface)) {
                    return false;
                }
                *detail = std::to_string(o.width) + "x" + std::to_string(o.height);
                // Calls that ran may still have answered nil, and later steps need both objects.
                return session.word() != tark::NIL_VALUE && surface.word() != tark::NIL_VALUE;
            }))
        return 1;

    if (!steps.Timed("loaded " + scene.filename().string(), [&](std::string* detail) {
            Root status;
            // Remembers the log's length so that only lines added by this load are echoed, not
            // those from loading the module.
            const std::size_t logStart = m.log().size();
            if (!steps.Call("M3load", {S(session), scene.filename().string(), Val()}, &status))
                return false;
            const Val v = steps.Decode("M3load", status);
            // Nil fails the step, while a non-zero status only marks it "with errors" and the
            // drawing goes on with what was loaded.
            if (v.isNil()) return false;
            if (v.asInt() != 0) {
                // The reader's reports, so the scene can be mended.
                for (std::size_t i = logStart; i < m.log().size(); i++) {
                    if (m.log()[i].level == 1) steps.err() << "  " << m.log()[i].text;
                }
                *detail = "with errors";
            }
            return true;
        }))
        return 1;

    if (!steps.Timed("camera", [&](std::string* detail) {
            if (!o.camera.empty()) {
                if (!steps.Call("M3getObj", {S(session), o.camera}, &camera)) return false;
                Root type;
                // The order matters: nil is ruled out before the type is asked for, and the type
                // is decoded only once that call has run.
                if (camera.word() == tark::NIL_VALUE ||
                    !steps.Call("M3getObjType", {S(session), S(camera)}, &type) ||
                    steps.Decode("M3getObjType", type) != Val(1)) {
                    *detail = "\"" + o.camera + "\" (no camera of that name)";
                    return false;
                }
            } else {
                camera = findFirstCamera(steps, session);
                if (camera.word() == tark::NIL_VALUE) {
                    *detail = "(the scene has none)";
                    return false;
                }
            }
            Root name;
            // The name is only for the printed line, so a failure here does not stop the drawing.
            if (steps.Call("M3objName", {S(session), S(camera)}, &name)) {
                *detail = "\"" + steps.Decode("M3objName", name).asStr() + "\"";
            }
            std::string lens;
            fitLens(steps, session, camera, o, &lens);
            if (!lens.empty()) *detail += " " + lens;
            return true;
        }))
        return 1;

    // The option is 0xRRGGBB but the drawing natives take 0x00BBGGRR, so red and blue change
    // places and green stays: the default 0x6C8CB4 becomes 0xB48C6C.
    const unsigned packed =
        ((o.background & 0xFF) << 16) | (o.background & 0xFF00) | ((o.background >> 16) & 0xFF);
    if (!steps.Timed("drew the frame", [&](std::string* detail) {
            *detail = software ? "in software" : "with OpenGL";
            // Both natives take the same arguments in the same order, so only the name depends on
            // the mode.
            return steps.Call(
                software ? "M3scanline" : "MX3render",
                {S(session), S(surface), S(camera), Val(), Val(), static_cast<int>(packed)},
                nullptr);
        }))
        return 1;

    // In software mode this stays the bitmap, so the one save step at the end serves both modes.
    Root window = surface;
    if (!software && !steps.Timed("shown in a window", [&](std::string*) {
            // The window has the picture's own size, so the copy below covers it from corner to
            // corner without scaling.
            window = Root(m, m.newWindow(o.width, o.height));
            if (window.word() == tark::NIL_VALUE) return false;
            Root shown;
            return steps.Call("_BLTsurface", {S(window), 0, 0, S(surface), 0, 0, o.width, o.height},
                              &shown) &&
                   shown.word() != tark::NIL_VALUE;
        }))
        return 1;

    if (!steps.Timed("wrote " + o.out, [&](std::string* detail) {
            const fs::path parent = fs::path(o.out).parent_path();
            // A bare file name has no parent and needs no folder. The error code is not looked at
            // here; the save that follows decides whether the step worked.
            if (!parent.empty()) fs::create_directories(parent, ec);
            std::string why;
            if (!m.savePng(window.word(), o.out, &why)) {
                *detail = "(" + why + ")";
                return false;
            }
            return true;
        }))
        return 1;
    return 0;
}

}  // namespace tarktool
