/*
 * Gives a call script built-ins for making bitmaps, windows and fonts, letting real time pass and
 * writing files. They share one protocol: check the arguments, do the work, then answer true with
 * a result or false with a message, which the script reports under the built-in's name. Made
 * objects come back as rooted references, a sleep as a number, and what only has an effect as nil.
 * addHostBuiltins has to be called before a script that uses these names is run, as they are
 * looked up during evaluation.
 */
#include "host_builtins.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

namespace tarktool {
namespace {

// Only the count and the kinds are checked. Zero and negative sizes pass, and refusing a size is
// left to the machine, which answers NIL_VALUE. On failure w and h keep their values.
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

// A built-in making an object of a width and a height.
Builtin sizedObject(const char* what, tark::Word (tark::Machine::*make)(int, int)) {
    // The closure outlives this call, so both captures are copies. Of what only the pointer is
    // copied: its text must last as long as the built-in, as a string literal does.
    return
        [what, make](tark::Machine& m, const std::vector<Value>& args, Value* r, std::string* e) {
            int w = 0, h = 0;
            if (!twoSizes(args, &w, &h, e)) return false;
            const tark::Word object = (m.*make)(w, h);
            if (object == tark::NIL_VALUE) {
                *e = std::string("cannot make a ") + what + " of that size";
                return false;
            }
            *r = referenceValue(m, object);
            return true;
        };
}

}  // namespace

void addHostBuiltins(CallScript& script) {
    // Objects live as long as the machine's objects do; the value's root
    // keeps them for the script as well.
    script.addBuiltin("bitmap", sizedObject("bitmap", &tark::Machine::newBitmap));
    script.addBuiltin("window", sizedObject("window", &tark::Machine::newWindow));
    script.addBuiltin(
        "font", [](tark::Machine& m, const std::vector<Value>& args, Value* r, std::string* e) {
            if (args.size() != 1 || args[0].shown.kind() != tark::Val::Kind::Int) {
                *e = "takes a height in pixels";
                return false;
            }
            tark::Word f = m.newFontOfHeight(args[0].shown.asInt());
            if (f == tark::NIL_VALUE) {
                *e = "cannot make a font of that height";
                return false;
            }
            *r = referenceValue(m, f);
            return true;
        });
    // Real time passes (for the sound device's clock) while the machine's
    // messages are delivered, as its main loop would.
    script.addBuiltin(
        "sleep", [](tark::Machine& m, const std::vector<Value>& args, Value* r, std::string* e) {
            if (args.size() != 1 || args[0].shown.kind() != tark::Val::Kind::Int ||
                args[0].shown.asInt() < 0) {
                *e = "takes a number of milliseconds";
                return false;
            }
            const auto end =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(args[0].shown.asInt());
            // The body runs before the time is tested, so @sleep(0) also delivers messages, once
            // here and once after the loop, and takes at least 5 ms. @sleep(12) makes up to three
            // passes, at about 0, 5 and 10 ms, and ends near 15.
            int delivered = 0;
            do {
                delivered += m.pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            } while (std::chrono::steady_clock::now() < end);
            // Messages that came due during the last pause would otherwise wait for the script's
            // next pump.
            delivered += m.pump();
            r->pushed = r->shown = tark::Val(delivered);
            return true;
        });
    script.addBuiltin(
        "save", [](tark::Machine& m, const std::vector<Value>& args, Value* r, std::string* e) {
            if (args.size() != 2 || args[1].shown.kind() != tark::Val::Kind::Str) {
                *e = "takes an object and a file name";
                return false;
            }
            if (!m.savePng(args[0].pushed.ref(), args[1].shown.asStr(), e)) return false;
            r->pushed = r->shown = tark::Val::nil();
            return true;
        });
    // The bytes of a string, M3save's text say, into a file of the working
    // folder (not of the package), made or replaced.
    script.addBuiltin("write",
                      [](tark::Machine&, const std::vector<Value>& args, Value* r, std::string* e) {
                          if (args.size() != 2) {
                              *e = "takes a text and a file name";
                              return false;
                          }
                          if (args[0].shown.kind() != tark::Val::Kind::Str) {
                              *e = "the text to write is not a string";
                              return false;
                          }
                          if (args[1].shown.kind() != tark::Val::Kind::Str) {
                              *e = "the file name is not a string";
                              return false;
                          }
                          if (args[1].shown.asStr().empty()) {
                              *e = "the file name is empty";
                              return false;
                          }
                          const std::string& name = args[1].shown.asStr();
                          const std::string& text = args[0].shown.asStr();
                          // Binary mode keeps newlines as they are, and writing by size() includes
                          // zero bytes inside the text. The stream is tested again after close
                          // because buffered bytes may be written only then, so a full disk can
                          // show itself there and not at the write.
                          std::ofstream out(name, std::ios::binary | std::ios::trunc);
                          if (out)
                              out.write(text.data(), static_cast<std::streamsize>(text.size()));
                          if (out) out.close();
                          if (!out) {
                              *e = "cannot write " + name + ": " + std::strerror(errno);
                              return false;
                          }
                          r->pushed = r->shown = tark::Val::nil();
                          return true;
                      });
}

}  // namespace tarktool
