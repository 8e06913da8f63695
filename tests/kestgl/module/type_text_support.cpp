/*
 * Reads a native's type text by recursive descent and turns parsed types back into text.
 * ParseSignature checks the leading "fun [" itself, then one Parser walks the rest: items and type
 * call each other for nested brackets, and both draw tokens from one shared position. A false
 * return ends the parse at once and leaves whatever was filled in so far.
 */
#include "type_text_support.h"

#include <cctype>

namespace sweep {
namespace {

class Parser {
public:
    explicit Parser(std::string_view t) : t_(t) {}

    std::string_view peek() {
        std::size_t p = pos_;
        return token(p);
    }
    std::string_view next() { return token(pos_); }
    bool done() { return peek().empty(); }

    // One type; false when the text is not one.
    bool type(Type* out, int depth) {
        // Each nesting level adds one, so a text of endless brackets fails here instead of
        // exhausting the stack.
        if (depth > 32) return false;
        std::string_view tok = next();
        if (tok.empty() || tok == "]") return false;
        if (tok == "[") {
            out->k = Type::K::Tuple;
            return items(&out->items, depth);
        }
        if (tok == "tab") {
            out->k = Type::K::Array;
            out->items.emplace_back();
            return type(&out->items.back(), depth + 1);
        }
        if (tok == "fun") {
            out->k = Type::K::Function;
            if (next() != "[") return false;
            if (!items(&out->items, depth)) return false;
            // The result type must parse but is dropped, so ToText prints "fun [I] S" as "fun
            // [I]".
            Type result;
            return type(&result, depth + 1);
        }
        if (tok.size() >= 2 && tok[0] == 'r' && std::isdigit(static_cast<unsigned char>(tok[1]))) {
            out->k = Type::K::Rec;
            out->rec = std::stoi(std::string(tok.substr(1)));
            return true;
        }
        out->k = Type::K::Name;
        out->name = std::string(tok);
        return true;
    }

    // The types up to the closing bracket, which it takes.
    bool items(std::vector<Type>* out, int depth) {
        while (peek() != "]") {
            if (peek().empty()) return false;
            // The recursion grows only the new element's own items, so the reference to it stays
            // valid.
            out->emplace_back();
            if (!type(&out->back(), depth + 1)) return false;
        }
        next();
        return true;
    }

private:
    // Moves the position it is given: next passes pos_ itself, peek a copy. An empty view means
    // the end of the text.
    std::string_view token(std::size_t& p) const {
        while (p < t_.size() && std::isspace(static_cast<unsigned char>(t_[p]))) p++;
        if (p >= t_.size()) return {};
        // A bracket is a token even without spaces, so "[F" gives "[" and "F".
        if (t_[p] == '[' || t_[p] == ']') return t_.substr(p++, 1);
        std::size_t s = p;
        while (p < t_.size() && !std::isspace(static_cast<unsigned char>(t_[p])) && t_[p] != '[' &&
               t_[p] != ']') {
            p++;
        }
        return t_.substr(s, p - s);
    }

    std::string_view t_;
    std::size_t pos_ = 0;
};

}  // namespace

Signature ParseSignature(std::string_view text) {
    Signature s;
    Parser p(text);
    if (p.next() != "fun" || p.next() != "[") return s;
    if (!p.items(&s.args, 0)) return s;
    Type result;
    s.ok = p.type(&result, 0);
    return s;
}

std::string ToText(const Type& t) {
    switch (t.k) {
        case Type::K::Name: return t.name;
        case Type::K::Rec: return "r" + std::to_string(t.rec);
        case Type::K::Array: return "tab " + ToText(t.items[0]);
        case Type::K::Tuple:
        case Type::K::Function: {
            std::string s = t.k == Type::K::Function ? "fun [" : "[";
            for (std::size_t i = 0; i < t.items.size(); i++) {
                s += (i ? " " : "") + ToText(t.items[i]);
            }
            return s + "]";
        }
    }
    return "?";
}

}  // namespace sweep
