// Call scripts: a line-oriented way to drive the module without writing C++.
//
//   s = M3create(@channel())     # bind a variable
//   M3getObjType(h)              # print a value
//   expect M3reset(s) == s       # stop with status 1 when they differ
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "tark/machine.h"

namespace tarktool {

// Machine-side built-ins beyond the core ones (@channel, @env, @pump, @log)
// are added by the commands that provide them.
struct Value {
    tark::Val pushed;               // how the value is pushed as an argument
    tark::Val shown;                // how it prints and compares
    std::vector<tark::Root> roots;  // keep machine-made parts alive
    // Blocks of a native's answer that do not fit the type text of their
    // place (a pair answered as a tuple of three fields), shown as
    // references: the script can hand them back where a tuple goes.
    std::vector<tark::Word> opaque;
};

// A machine value kept alive for the script, shown as a reference.
Value referenceValue(tark::Machine& m, tark::Word w);

using Builtin = std::function<bool(tark::Machine&, const std::vector<Value>& args, Value* out,
                                   std::string* error)>;

class CallScript {
public:
    CallScript(tark::Machine& m, std::ostream& out, std::ostream& err);
    void addBuiltin(const std::string& name, Builtin fn);
    // Runs the text; answers the exit status: 0 ran through, 1 an expect
    // failed, 2 an error (syntax, unknown name, broken native protocol, a
    // fault the machine recorded during a native or built-in call).
    int run(const std::string& text, const std::string& fileName);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace tarktool
