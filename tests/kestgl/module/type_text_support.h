// The argument types of a native, read from its registered type text
// ("fun [S3d H3d [F F F]] I"), so that a sweep can make values of each.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sweep {

struct Type {
    enum class K { Name, Tuple, Array, Function, Rec };
    K k = K::Name;
    std::string name;         // Name: I, F, S, S3d, H3d, ...
    std::vector<Type> items;  // Tuple: its fields; Array: the element; Function: the arguments
    int rec = 0;              // Rec: rN names the N-th enclosing tuple

    // [T r1]: a list of T.
    bool isList() const {
        return k == K::Tuple && items.size() == 2 && items[1].k == K::Rec && items[1].rec == 1;
    }
};

struct Signature {
    bool ok = false;  // the text was a whole "fun [...] R"
    std::vector<Type> args;
};

Signature ParseSignature(std::string_view text);
std::string ToText(const Type& t);

}  // namespace sweep
