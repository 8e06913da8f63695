// Type texts of natives and constants, as trees: "fun [S3d H3d [I I I]] I"
// takes a session, a handle and a triple of integers and answers an integer.
// The machine decodes answers by them; the call scripts of `tark run` check
// their arguments by them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tark {

// I, F, S, tuples [T ...], arrays tab T, rN inside a tuple (the N-th
// enclosing tuple type, so that [T r1] is a list of T), and any other word
// (a type name such as H3d, a function type fun [...] R, u0, P): Other.
struct TypeNode {
    enum class K { Int, Float, Str, Tuple, Array, Rec, Other } k = K::Other;
    std::vector<TypeNode> items;
    int rec = 0;
    std::string text;  // the node's own text, "[I I I]" or "H3d"

    // [T r1]: nil, or the 2-tuple [element rest].
    bool isList() const {
        return k == K::Tuple && items.size() == 2 && items[1].k == K::Rec && items[1].rec == 1;
    }
};

// A whole type text; "T r1" alone is taken as the list [T r1].
TypeNode parseType(std::string_view text);

// The argument types of a signature "fun [A B] R"; none for another text.
std::vector<TypeNode> argumentTypes(std::string_view signature);

}  // namespace tark
