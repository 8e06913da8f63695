// Described values, roots, and decoding words by their type texts.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "machine_impl.h"
#include "tark/type_text.h"

namespace tark {

// ---- Val

Val Val::tuple(std::vector<Val> items) {
    Val v;
    v.kind_ = Kind::Tuple;
    v.items_ = std::move(items);
    return v;
}

// {1, 2} becomes [1 [2 nil]], the same cell shape that Decoder::list walks.
Val Val::list(std::vector<Val> items) {
    // Built from the end, moving each tail into its cell: an initializer
    // list would copy the whole tail every time.
    Val rest;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        std::vector<Val> cell;
        cell.reserve(2);
        cell.push_back(std::move(*it));
        cell.push_back(std::move(rest));
        rest = tuple(std::move(cell));
    }
    return rest;
}

Val Val::word(Word w) {
    Val v;
    // Nil keeps the default kind instead of becoming a Ref, so comparisons and str() treat it as
    // nil.
    if (w == NIL_VALUE) return v;
    v.kind_ = Kind::Ref;
    v.word_ = w;
    return v;
}

std::string Val::str() const {
    char buf[32];
    switch (kind_) {
        case Kind::Nil: return "nil";
        case Kind::Int: std::snprintf(buf, sizeof buf, "%d", int_); return buf;
        case Kind::Float:
            // Nine significant digits are enough to tell any two different floats apart.
            std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(float_));
            return buf;
        case Kind::Str: {
            std::string out = "\"";
            for (char c : str_) {
                if (c == '"')
                    out += "\\\"";
                else if (c == '\\')
                    out += "\\\\";
                else if (c == '\n')
                    out += "\\n";
                else
                    out += c;
            }
            return out + "\"";
        }
        case Kind::Tuple: {
            std::string out = "[";
            for (std::size_t i = 0; i < items_.size(); i++) {
                if (i) out += ' ';
                out += items_[i].str();
            }
            return out + "]";
        }
        case Kind::Ref:
            std::snprintf(buf, sizeof buf, "<ref %u>", static_cast<unsigned>(word_));
            return buf;
    }
    return "?";
}

bool Val::operator==(const Val& o) const {
    // Nothing is converted: Int 1 and Float 1 differ. Refs compare by word, so two blocks with
    // equal contents are still unequal.
    if (kind_ != o.kind_) return false;
    switch (kind_) {
        case Kind::Nil: return true;
        case Kind::Int: return int_ == o.int_;
        case Kind::Float: return float_ == o.float_;
        case Kind::Str: return str_ == o.str_;
        case Kind::Tuple: return items_ == o.items_;
        case Kind::Ref: return word_ == o.word_;
    }
    return false;
}

// ---- Root

Root::Root(Machine& m, Word w) : word_(w) {
    // A word that is no reference takes no pin, and release() then has nothing to give back.
    if (IsRef(w)) {
        m_ = &m;
        pin_ = m.pin(w);
    }
}

Root::Root(const Root& o) : word_(o.word_) {
    // Each copy takes a pin of its own, so copies can go in any order. Once the machine is gone, a
    // copy keeps just the word.
    if (o.m_ && machineAlive(o.m_)) {
        m_ = o.m_;
        pin_ = m_->pin(word_);
    }
}

Root::Root(Root&& o) noexcept : m_(o.m_), pin_(o.pin_), word_(o.word_) {
    // The source gives up its pin, or its destructor would unpin what this root now owns.
    o.m_ = nullptr;
    o.pin_ = -1;
}

Root& Root::operator=(const Root& o) {
    if (this == &o) return *this;
    // The copy pins the new word before the move releases the old one, so a block named by both
    // stays pinned throughout.
    Root copy(o);
    return *this = std::move(copy);
}

Root& Root::operator=(Root&& o) noexcept {
    if (this == &o) return *this;
    // The old pin has to go before pin_ is overwritten, since no other record of it is kept here.
    release();
    m_ = o.m_;
    pin_ = o.pin_;
    word_ = o.word_;
    o.m_ = nullptr;
    o.pin_ = -1;
    return *this;
}

Root::~Root() { release(); }

void Root::release() {
    // A root may outlive its machine (a CallResult kept by a test).
    if (m_ && pin_ >= 0 && machineAlive(m_)) m_->unpin(pin_);
    // Cleared so that a second release, such as the destructor's after an assignment, does
    // nothing.
    m_ = nullptr;
    pin_ = -1;
}

// ---- decoding by type texts

namespace {

// Lists longer than this, cyclic ones, or values nested deeper are shown as
// references: a broken structure must not hang the harness.
constexpr std::size_t kMaxList = 1u << 20;
constexpr int kMaxDepth = 200;

// Reads a word under the guidance of its type. Where block and type disagree, that part becomes a
// Ref of the raw word and the rest is still decoded; a list is the exception, given up as a whole.
class Decoder {
public:
    explicit Decoder(const Machine::Impl& m) : m_(m) {}

    // `outer` holds the enclosing tuple types, innermost last.
    Val decode(Word w, const TypeNode& t, std::vector<const TypeNode*>& outer, int depth) {
        // Nil fits each type, so it is settled before the kinds are looked at.
        if (w == NIL_VALUE) return Val::nil();
        if (depth > kMaxDepth) return Val::word(w);
        switch (t.k) {
            // Numbers are even words: an odd one is a reference in their place.
            case TypeNode::K::Int: return IsRef(w) ? Val::word(w) : Val(IntOf(w));
            case TypeNode::K::Float: return IsRef(w) ? Val::word(w) : Val(FloatOf(w));
            case TypeNode::K::Str: {
                const Block* b = m_.stringBlock(w);
                if (!b) return Val::word(w);
                // The first word is the length in bytes and the text starts at the second, so zero
                // bytes inside it are kept.
                const char* bytes = reinterpret_cast<const char*>(&b->words[1]);
                return Val(std::string(bytes, static_cast<std::size_t>(b->words[0])));
            }
            case TypeNode::K::Tuple: return tuple(w, t, outer, depth);
            case TypeNode::K::Array: {
                const Block* b = tupleBlock(w);
                if (!b) return Val::word(w);
                std::vector<Val> items;
                // An array may have any size, with one type for all elements. items[0] exists
                // because the parser gives each Array node one item.
                for (int i = 0; i < b->size; i++)
                    items.push_back(decode(b->words[i], t.items[0], outer, depth + 1));
                return Val::tuple(std::move(items));
            }
            case TypeNode::K::Rec: {
                // r1 means the innermost enclosing tuple. With A and B in outer, r1 decodes as B
                // with A in scope, and r2 as A with an empty scope; tuple() then pushes the chosen
                // type again.
                if (t.rec < 1 || static_cast<std::size_t>(t.rec) > outer.size())
                    return Val::word(w);
                std::vector<const TypeNode*> scope(outer.begin(), outer.end() - t.rec);
                // Depth grows here too, so a cycle running through tuple fields ends at kMaxDepth.
                return decode(w, *outer[outer.size() - t.rec], scope, depth + 1);
            }
            case TypeNode::K::Other: break;
        }
        return Val::word(w);
    }

private:
    const Block* tupleBlock(Word x) const {
        if (!IsRef(x)) return nullptr;
        const Block* b = m_.peekBlock(HandleOf(x));
        return b && b->kind == BLOCK_TUPLE ? b : nullptr;
    }

    Val tuple(Word w, const TypeNode& t, std::vector<const TypeNode*>& outer, int depth) {
        const bool isList = t.isList();
        // The type is in scope just while its own parts are decoded; the pop gives the caller's
        // siblings the scope they had.
        outer.push_back(&t);
        Val v = isList ? list(w, t, outer, depth) : fields(w, t, outer, depth);
        outer.pop_back();
        return v;
    }

    Val fields(Word w, const TypeNode& t, std::vector<const TypeNode*>& outer, int depth) {
        const Block* b = tupleBlock(w);
        // The field count must match exactly, or the whole block is shown as a reference.
        if (!b || static_cast<std::size_t>(b->size) != t.items.size()) return Val::word(w);
        std::vector<Val> items;
        for (int i = 0; i < b->size; i++)
            items.push_back(decode(b->words[i], t.items[i], outer, depth + 1));
        return Val::tuple(std::move(items));
    }

    // [T r1] cells walked in a loop rather than by recursion, since lists
    // of thousands of elements are common.
    Val list(Word w, const TypeNode& t, std::vector<const TypeNode*>& outer, int depth) {
        std::vector<Val> items;
        std::unordered_set<Word> seen;
        for (Word cur = w; cur != NIL_VALUE;) {
            const Block* b = tupleBlock(cur);
            // One bad cell drops the elements gathered so far and shows the list as its first
            // word. Cells a, b, a stop at the third step, when a is already in seen.
            if (!b || b->size != 2 || items.size() >= kMaxList || !seen.insert(cur).second)
                return Val::word(w);
            // Elements share one depth however long the list is, so length does not use up
            // kMaxDepth.
            items.push_back(decode(b->words[0], t.items[0], outer, depth + 1));
            cur = b->words[1];
        }
        return Val::list(std::move(items));
    }

    const Machine::Impl& m_;
};

}  // namespace

Val Machine::decode(Word w, std::string_view type) const {
    // Must live until the decoding ends: outer holds pointers into this tree.
    const TypeNode t = parseType(type);
    std::vector<const TypeNode*> outer;
    return Decoder(*impl_).decode(w, t, outer, 0);
}

// "fun [I S] F" gives "F" and "fun I" gives "I". A text that is no function type comes back
// unchanged, blanks included.
std::string Machine::resultType(std::string_view s) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    auto trim = [&](std::string_view v) {
        while (!v.empty() && isSpace(v.front())) v.remove_prefix(1);
        while (!v.empty() && isSpace(v.back())) v.remove_suffix(1);
        return v;
    };
    std::string_view t = trim(s);
    // A blank or bracket must follow "fun", so a longer word that merely starts with it is not
    // taken for a function type.
    if (t.size() < 4 || t.substr(0, 3) != "fun" || !(isSpace(t[3]) || t[3] == '['))
        return std::string(s);
    t = trim(t.substr(3));
    if (!t.empty() && t[0] == '[') {
        int level = 0;
        std::size_t i = 0;
        for (; i < t.size(); i++) {
            if (t[i] == '[')
                level++;
            else if (t[i] == ']' && --level == 0)
                break;
        }
        // An argument list that is not closed leaves an empty result type.
        t = i < t.size() ? t.substr(i + 1) : std::string_view();
    }
    return std::string(trim(t));
}

}  // namespace tark
