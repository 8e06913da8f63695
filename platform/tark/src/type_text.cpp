// The parser of type texts.
#include "tark/type_text.h"

namespace tark {
namespace {

// Recursive descent over one view. The position is the sole state: next() moves it, peek() works
// on a copy. Nodes copy their text and so may outlive the input, but the parser may not.
class TypeParser {
public:
    explicit TypeParser(std::string_view t) : t_(t) {}

    TypeNode top() {
        TypeNode n = primary(0);
        if (recLevel(peek()) == 1) {
            next();
            TypeNode l;
            l.k = TypeNode::K::Tuple;
            l.text = std::string(trimmed(t_));
            l.items.push_back(std::move(n));
            TypeNode r;
            r.k = TypeNode::K::Rec;
            r.rec = 1;
            r.text = "r1";
            l.items.push_back(r);
            n = std::move(l);
        }
        return n;
    }

    std::vector<TypeNode> arguments() {
        // next() takes "fun" before peek() looks for the bracket. "fun [I S] F" gives Int and Str;
        // without the bracket there are no arguments.
        if (next() != "fun" || peek() != "[") return {};
        next();
        return items(0);
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    static std::string_view trimmed(std::string_view v) {
        while (!v.empty() && isSpace(v.front())) v.remove_prefix(1);
        while (!v.empty() && isSpace(v.back())) v.remove_suffix(1);
        return v;
    }

    // N for a token rN, else 0.
    static int recLevel(std::string_view tok) {
        // At most three digits, so n stays within 999. "r0" gives 0 too and is not taken for a
        // level.
        if (tok.size() < 2 || tok.size() > 4 || tok[0] != 'r') return 0;
        int n = 0;
        for (char c : tok.substr(1)) {
            if (c < '0' || c > '9') return 0;
            n = n * 10 + (c - '0');
        }
        return n;
    }

    std::string_view peek() {
        std::size_t p = pos_;
        return token(p);
    }
    std::string_view next() { return token(pos_); }

    std::string_view token(std::size_t& p) const {
        while (p < t_.size() && isSpace(t_[p])) p++;
        if (p >= t_.size()) return {};
        if (t_[p] == '[' || t_[p] == ']') return t_.substr(p++, 1);
        std::size_t s = p;
        while (p < t_.size() && !isSpace(t_[p]) && t_[p] != '[' && t_[p] != ']') p++;
        return t_.substr(s, p - s);
    }

    std::vector<TypeNode> items(int depth) {
        std::vector<TypeNode> out;
        while (!peek().empty() && peek() != "]") {
            if (int n = recLevel(peek())) {
                TypeNode r;
                r.k = TypeNode::K::Rec;
                r.rec = n;
                r.text = std::string(next());
                out.push_back(r);
            } else {
                out.push_back(primary(depth + 1));
            }
        }
        // A list cut off by the end of the text is accepted as it stands.
        if (peek() == "]") next();
        return out;
    }

    TypeNode primary(int depth) {
        TypeNode n;
        if (depth > 64) return n;
        while (pos_ < t_.size() && isSpace(t_[pos_])) pos_++;
        const std::size_t start = pos_;
        std::string_view tok = next();
        if (tok == "[") {
            n.k = TypeNode::K::Tuple;
            n.items = items(depth);
        } else if (tok == "fun") {
            // A function value is a reference; its signature is skipped.
            if (peek() == "[") {
                next();
                items(depth);
            }
            // The result type is parsed just to move past it, so "[fun [I] S F]" has two items,
            // the function and F.
            primary(depth + 1);
        } else if (tok == "tab") {
            n.k = TypeNode::K::Array;
            n.items.push_back(primary(depth + 1));
        } else if (tok == "I") {
            n.k = TypeNode::K::Int;
        } else if (tok == "F") {
            n.k = TypeNode::K::Float;
        } else if (tok == "S") {
            n.k = TypeNode::K::Str;
        }
        // The position now stands behind the whole type, nested parts included. A word that
        // matched no branch keeps the node's default kind.
        n.text = std::string(t_.substr(start, pos_ - start));
        return n;
    }

    std::string_view t_;
    std::size_t pos_ = 0;
};

}  // namespace

TypeNode parseType(std::string_view text) { return TypeParser(text).top(); }

std::vector<TypeNode> argumentTypes(std::string_view signature) {
    return TypeParser(signature).arguments();
}

}  // namespace tark
