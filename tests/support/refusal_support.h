// Tables of refusals. A row is a native with its arguments; an argument is
// a value written in the row, or a place: a place is filled with a usable
// value of its kind, and in turn with each unusable one while the other
// places stay usable. A table names its places in an enum of its own and
// its test gives each place's values; a value written in the row may carry
// the unusable values of its own place.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "support/module_support.h"

// Named, not anonymous: the unity build joins the files that use it.
namespace refusal_rows {

using tark::Val;

// An unusable value, and what it is.
struct Bad {
    std::string what;
    Val value;
};
using Bads = std::vector<Bad>;

// Unusable values that say what they are by themselves.
inline Bads valuesOf(const std::vector<Val>& values) {
    Bads out;
    for (const Val& v : values) out.push_back({"value " + v.str(), v});
    return out;
}

inline Bads without(Bads list, const Val& value) {
    std::erase_if(list, [&](const Bad& b) { return b.value == value; });
    return list;
}

inline Bads plus(Bads list, const Bads& more) {
    list.insert(list.end(), more.begin(), more.end());
    return list;
}

// A value written in a row with the unusable values of its place.
struct Refused {
    Val usable;
    Bads unusable;
};

// An argument of a row: a value written in the row, or a place.
template <class Place>
struct Arg {
    Arg(Place p) : place(p), isPlace(true) {}
    Arg(Val v) : value(std::move(v)) {}
    Arg(int v) : value(v) {}
    Arg(float v) : value(v) {}
    Arg(const char* v) : value(v) {}
    Arg(Refused r) : value(std::move(r.usable)), unusable(std::move(r.unusable)) {}
    Place place{};
    bool isPlace = false;
    Val value;
    Bads unusable;  // of a value written in the row
};

template <class Place>
using Args = std::vector<Arg<Place>>;

// A native with its arguments.
template <class Place>
struct Row {
    const char* name;
    Args<Place> args;
};

// The place of tables whose rows write every value.
enum class NoPlace {};

template <class Place>
bool hasPlace(const Args<Place>& args, Place p) {
    return std::any_of(args.begin(), args.end(),
                       [p](const Arg<Place>& a) { return a.isPlace && a.place == p; });
}

// The row's arguments with every place filled by `good`.
template <class Place, class Good>
std::vector<Val> usableArgs(const Args<Place>& args, Good good) {
    std::vector<Val> out;
    for (const Arg<Place>& a : args) out.push_back(a.isPlace ? good(a.place) : a.value);
    return out;
}

// Every refusal of one row: for each place, in argument order, each value
// `bad` gives for it (or the row gives, for a value written in it), the
// other places usable. `check` gets the place, the arguments and a text
// naming the native, the argument and the value.
template <class Place, class Good, class BadFor, class Check>
void eachRefusal(const char* name, const Args<Place>& args, Good good, BadFor bad, Check check) {
    const std::vector<Val> usable = usableArgs(args, good);
    for (std::size_t i = 0; i < args.size(); i++) {
        const Bads unusable = args[i].isPlace ? Bads(bad(args[i].place)) : args[i].unusable;
        for (const Bad& b : unusable) {
            std::vector<Val> call = usable;
            call[i] = b.value;
            check(args[i].place, call,
                  std::string(name) + ", argument " + std::to_string(i + 1) + ": " + b.what);
        }
    }
}

// The same for rows that write every value.
template <class Check>
void eachRefusal(const char* name, const Args<NoPlace>& args, Check check) {
    eachRefusal(
        name, args, [](NoPlace) { return Val(); }, [](NoPlace) { return Bads(); },
        [&](NoPlace, const std::vector<Val>& call, const std::string& what) { check(call, what); });
}

}  // namespace refusal_rows
