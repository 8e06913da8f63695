#include "host_builtins.h"

namespace tarktool {
namespace {

bool twoSizes(const std::vector<Value>& args, int* w, int* h, std::string* e) {
    if (args.size() != 2 || args[0].shown.kind() != tark::Val::Kind::Int ||
        args[1].shown.kind() != tark::Val::Kind::Int) {
        *e = "takes a width and a height";
        return false;
    }
    *w = args[0].shown.asInt();
    *h = args[1].shown.asInt();
    return true;
}

// Objects live as long as the machine's objects do; the root keeps the
// value for the script as well.
void objectValue(tark::Machine& m, tark::Word w, Value* r) {
    r->roots.emplace_back(m, w);
    r->pushed = tark::Val::word(w);
    r->shown = tark::Val::word(w);
}

}  // namespace

void addHostBuiltins(CallScript& script) {
    script.addBuiltin("bitmap", [](tark::Machine& m, const std::vector<Value>& args, Value* r, std::string* e) {
        int w = 0, h = 0;
        if (!twoSizes(args, &w, &h, e)) return false;
        tark::Word b = m.newBitmap(w, h);
        if (b == tark::NIL_VALUE) {
            *e = "cannot make a bitmap of that size";
            return false;
        }
        objectValue(m, b, r);
        return true;
    });
    script.addBuiltin("window", [](tark::Machine& m, const std::vector<Value>& args, Value* r, std::string* e) {
        int w = 0, h = 0;
        if (!twoSizes(args, &w, &h, e)) return false;
        tark::Word win = m.newWindow(w, h);
        if (win == tark::NIL_VALUE) {
            *e = "cannot make a window of that size";
            return false;
        }
        objectValue(m, win, r);
        return true;
    });
    script.addBuiltin("font", [](tark::Machine& m, const std::vector<Value>& args, Value* r, std::string* e) {
        if (args.size() != 1 || args[0].shown.kind() != tark::Val::Kind::Int) {
            *e = "takes a height in pixels";
            return false;
        }
        tark::Word f = m.newFontOfHeight(args[0].shown.asInt());
        if (f == tark::NIL_VALUE) {
            *e = "cannot make a font of that height";
            return false;
        }
        objectValue(m, f, r);
        return true;
    });
    script.addBuiltin("save", [](tark::Machine& m, const std::vector<Value>& args, Value* r, std::string* e) {
        if (args.size() != 2 || args[1].shown.kind() != tark::Val::Kind::Str) {
            *e = "takes an object and a file name";
            return false;
        }
        if (!m.savePng(args[0].pushed.ref(), args[1].shown.asStr(), e)) return false;
        r->pushed = r->shown = tark::Val::nil();
        return true;
    });
}

}  // namespace tarktool
