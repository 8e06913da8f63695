/*
 * Decides whether a script value can stand where a native's parameter type asks for something, and
 * yields either the converted value to push or the place and reason of the first misfit.
 * fitArgument starts Fitter::fit, which walks value and type together and hands tuples and arrays
 * to fields and lists to list, both of which call fit again. Along the way outer holds the
 * enclosing tuple types, which give rN its meaning, and path_ holds the names of the places
 * entered, which at() joins for the message. opaqueBlocks makes a similar walk to collect
 * references standing where a type has structure; fit accepts such words when they are given as
 * opaque.
 */
#include "argument_check.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "tark/values.h"

namespace tarktool {
namespace {

using tark::TypeNode;
using tark::Val;
using Kind = tark::Val::Kind;

// Deeper values are let through unchecked, as the machine's decoder stops
// there too.
constexpr int kMaxDepth = 200;

std::string given(const Val& v) {
    switch (v.kind()) {
        case Kind::Nil: return "nil";
        case Kind::Int: return "the integer " + v.str();
        case Kind::Float: return "the float " + v.str();
        case Kind::Str: {
            // The limit counts the string's own bytes, before any quoting: 24 are still shown in
            // full, 25 are reported by their number.
            if (v.asStr().size() <= 24) return "the string " + v.str();
            return "a string of " + std::to_string(v.asStr().size()) + " bytes";
        }
        case Kind::Tuple: {
            const std::size_t n = v.items().size();
            return "a tuple of " + std::to_string(n) + (n == 1 ? " item" : " items");
        }
        case Kind::Ref: return "a reference";
    }
    return "a value";
}

std::string asked(const TypeNode& t) {
    switch (t.k) {
        case TypeNode::K::Int: return "an integer";
        case TypeNode::K::Float: return "a float";
        case TypeNode::K::Str: return "a string";
        case TypeNode::K::Tuple:
            if (t.isList()) return "a list (nil or [element rest])";
            return "a tuple of " + std::to_string(t.items.size()) + " items";
        case TypeNode::K::Array: return "a tuple";
        case TypeNode::K::Rec:
        case TypeNode::K::Other: break;
    }
    if (t.text == "P") return "a file name (a string)";
    if (t.text.rfind("fun", 0) == 0) return "a function";
    return "a reference (" + t.text + ")";
}

// The integer's float as the machine holds it, when that is the integer.
std::optional<float> exactFloat(int v) {
    // The value goes through the machine's float word and back, so whatever that word drops is
    // seen here. The comparison is made in double, which holds every int and every float exactly:
    // 16777217 becomes 16777216 as a float, the two differ, and there is no answer.
    const float f = tark::FloatOf(tark::FloatValue(static_cast<float>(v)));
    if (static_cast<double>(f) != static_cast<double>(v)) return std::nullopt;
    return f;
}

// A type word that takes any value: u0, u1, ...
bool anyType(const std::string& word) {
    if (word.size() < 2 || word[0] != 'u') return false;
    for (std::size_t i = 1; i < word.size(); i++)
        if (word[i] < '0' || word[i] > '9') return false;
    return true;
}

// Whether a reference in a place of type t was a block that did not fit.
bool structured(const TypeNode& t) { return t.k != TypeNode::K::Other && t.k != TypeNode::K::Rec; }

// Serves one argument: a misfit returns at once and leaves path_ as it stood, so a second walk
// would start with stale places. The list of opaque words is held by reference and must outlive
// the object.
class Fitter {
public:
    explicit Fitter(const std::vector<tark::Word>& opaque) : opaque_(opaque) {}

    // where stays empty when the argument as a whole does not fit; deeper misfits give a path such
    // as "element 1, item 2".
    std::string where, error;

    // Whether v fits t; *conv is set when the value to push differs from v.
    bool fit(const Val& v, const TypeNode& t, std::vector<const TypeNode*>& outer, int depth,
             std::optional<Val>* conv) {
        if (v.kind() == Kind::Nil || depth > kMaxDepth) return true;
        switch (t.k) {
            case TypeNode::K::Rec: {
                if (t.rec < 1 || static_cast<std::size_t>(t.rec) > outer.size()) return true;
                // rN counts enclosing tuples from the innermost, which is r1. The scope is cut
                // just before the tuple meant, because fit pushes that tuple again on entering it:
                // with outer holding A and B, r1 continues in B with only A in scope, and B is
                // then added back.
                std::vector<const TypeNode*> scope(outer.begin(), outer.end() - t.rec);
                return fit(v, *outer[outer.size() - t.rec], scope, depth + 1, conv);
            }
            case TypeNode::K::Other:
                if (anyType(t.text)) return true;
                // Any reference passes for a handle; which kind of object it refers to is not
                // compared with the type's name.
                if (v.kind() == Kind::Ref || (t.text == "P" && v.kind() == Kind::Str)) return true;
                return misfit(v, t);
            case TypeNode::K::Int: return v.kind() == Kind::Int || misfit(v, t);
            case TypeNode::K::Float: {
                if (v.kind() == Kind::Float) return true;
                if (v.kind() != Kind::Int) return misfit(v, t);
                const std::optional<float> f = exactFloat(v.asInt());
                if (!f) {
                    where = at();
                    error = "a float goes there, given the integer " + v.str() +
                            ", which no script float holds exactly";
                    return false;
                }
                *conv = Val(*f);
                return true;
            }
            case TypeNode::K::Str: return v.kind() == Kind::Str || misfit(v, t);
            case TypeNode::K::Array: {
                // Comes before the test for a tuple, since a block known only by its reference is
                // not of that kind and would be refused.
                if (isOpaque(v)) return true;
                if (v.kind() != Kind::Tuple) return misfit(v, t);
                // Every item is held against the one element type. An array is not pushed onto
                // outer, so rN does not count it.
                return fields(v, std::vector<const TypeNode*>(v.items().size(), &t.items[0]), outer,
                              depth, conv);
            }
            case TypeNode::K::Tuple: {
                if (isOpaque(v)) return true;
                if (t.isList()) return list(v, t, outer, depth, conv);
                // The sizes must agree before fields runs, because it takes one item of the value
                // for each type.
                if (v.kind() != Kind::Tuple || v.items().size() != t.items.size())
                    return misfit(v, t);
                std::vector<const TypeNode*> types;
                for (const TypeNode& item : t.items) types.push_back(&item);
                outer.push_back(&t);
                const bool ok = fields(v, types, outer, depth, conv);
                outer.pop_back();
                return ok;
            }
        }
        return true;
    }

private:
    bool isOpaque(const Val& v) const {
        return v.kind() == Kind::Ref &&
               std::find(opaque_.begin(), opaque_.end(), v.ref()) != opaque_.end();
    }

    std::string at() const {
        std::string text;
        for (const std::string& p : path_) text += (text.empty() ? "" : ", ") + p;
        return text;
    }

    bool misfit(const Val& v, const TypeNode& t) {
        where = at();
        error = asked(t) + " goes there, given " + given(v);
        return false;
    }

    bool fields(const Val& v, const std::vector<const TypeNode*>& types,
                std::vector<const TypeNode*>& outer, int depth, std::optional<Val>* conv) {
        std::vector<std::optional<Val>> items(types.size());
        bool changed = false;
        for (std::size_t i = 0; i < types.size(); i++) {
            path_.push_back("item " + std::to_string(i));
            if (!fit(v.items()[i], *types[i], outer, depth + 1, &items[i])) return false;
            path_.pop_back();
            changed = changed || items[i].has_value();
        }
        // The tuple is rebuilt only when an item was converted, and the other items are copied: [1
        // 250 -3] for three floats becomes [1.0 250.0 -3.0], while a tuple that fits as it is
        // leaves conv empty.
        if (changed) {
            std::vector<Val> out;
            for (std::size_t i = 0; i < types.size(); i++)
                out.push_back(items[i] ? std::move(*items[i]) : v.items()[i]);
            *conv = Val::tuple(std::move(out));
        }
        return true;
    }

    // Walked in a loop: a list handed back from a native may be long.
    bool list(const Val& v, const TypeNode& t, std::vector<const TypeNode*>& outer, int depth,
              std::optional<Val>* conv) {
        outer.push_back(&t);
        std::vector<Val> elements;
        bool changed = false;
        const Val* cell = &v;
        for (std::size_t k = 0; cell->kind() != Kind::Nil && !isOpaque(*cell); k++) {
            if (cell->kind() != Kind::Tuple || cell->items().size() != 2) {
                // The first cell is the argument or item itself and needs no place of its own. In
                // [[1 2 3] [4 5 6]] element 0 fits, but the next cell, [4 5 6], has three items,
                // so the place is "the rest after element 0".
                if (k > 0) path_.push_back("the rest after element " + std::to_string(k - 1));
                return misfit(*cell, t);
            }
            std::optional<Val> element;
            path_.push_back("element " + std::to_string(k));
            if (!fit(cell->items()[0], t.items[0], outer, depth + 1, &element)) return false;
            path_.pop_back();
            changed = changed || element.has_value();
            elements.push_back(element ? std::move(*element) : cell->items()[0]);
            cell = &cell->items()[1];
        }
        outer.pop_back();
        if (changed) *conv = Val::list(std::move(elements));
        return true;
    }

    const std::vector<tark::Word>& opaque_;
    std::vector<std::string> path_;
};

// The walk of fit, collecting the references that stand for blocks.
void collectOpaque(const Val& v, const TypeNode& t, std::vector<const TypeNode*>& outer, int depth,
                   std::vector<tark::Word>* out) {
    if (v.kind() == Kind::Nil || depth > kMaxDepth) return;
    // Resolved before the test for a reference, so that a reference in an rN place is judged by
    // the type rN stands for; structured() is false for rN itself.
    if (t.k == TypeNode::K::Rec) {
        if (t.rec < 1 || static_cast<std::size_t>(t.rec) > outer.size()) return;
        std::vector<const TypeNode*> scope(outer.begin(), outer.end() - t.rec);
        collectOpaque(v, *outer[outer.size() - t.rec], scope, depth + 1, out);
        return;
    }
    if (v.kind() == Kind::Ref) {
        if (structured(t)) out->push_back(v.ref());
        return;
    }
    if (v.kind() != Kind::Tuple) return;
    if (t.k == TypeNode::K::Array) {
        for (const Val& item : v.items()) collectOpaque(item, t.items[0], outer, depth + 1, out);
        return;
    }
    if (t.k != TypeNode::K::Tuple) return;
    outer.push_back(&t);
    if (t.isList()) {
        const Val* cell = &v;
        while (cell->kind() == Kind::Tuple && cell->items().size() == 2) {
            collectOpaque(cell->items()[0], t.items[0], outer, depth + 1, out);
            cell = &cell->items()[1];
        }
        // What follows the last readable cell has the list's own type, so a reference there stands
        // for the rest of the list.
        if (cell->kind() == Kind::Ref) out->push_back(cell->ref());
    } else if (v.items().size() == t.items.size()) {
        for (std::size_t i = 0; i < t.items.size(); i++)
            collectOpaque(v.items()[i], t.items[i], outer, depth + 1, out);
    }
    outer.pop_back();
}

}  // namespace

// On a misfit only where and error are filled in. On a fit pushed is filled only together with
// converted, so converted has to be read first.
ArgumentFit fitArgument(const Val& shown, const TypeNode& type,
                        const std::vector<tark::Word>& opaque) {
    Fitter fitter(opaque);
    std::vector<const TypeNode*> outer;
    std::optional<Val> conv;
    ArgumentFit r;
    if (!fitter.fit(shown, type, outer, 0, &conv)) {
        r.where = fitter.where;
        r.error = fitter.error;
        return r;
    }
    if (conv) {
        r.converted = true;
        r.pushed = std::move(*conv);
    }
    return r;
}

std::vector<tark::Word> opaqueBlocks(const Val& shown, const TypeNode& type) {
    std::vector<tark::Word> out;
    std::vector<const TypeNode*> outer;
    collectOpaque(shown, type, outer, 0, &out);
    return out;
}

}  // namespace tarktool
