/*
 * Runs a text line by line: each line is split into tokens, then parsed and evaluated in one
 * recursive descent, with no tree in between. A value travels in two forms, one pushed to natives
 * and one shown for printing and comparing, together with the roots that hold its machine blocks.
 * Bound names last from line to line, and from one run to the next, because they belong to the
 * object and not to the run. Trouble during evaluation is thrown as a ScriptError and caught in
 * run, which reports it with file name and line number and stops there.
 */
#include "call_script.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <vector>

#include "argument_check.h"
#include "tark/type_text.h"
#include "tark/values.h"

namespace tarktool {

// The lexer's tokens (CallScript::Impl holds them).
enum class Tok { Word, Int, Float, Str, Open, Close, LBracket, RBracket, Assign, Equal, End };

struct Token {
    Tok kind;
    std::string text;
};

namespace {

// Splits one line; answers false with a message on a bad character or an
// unterminated string.
bool lex(const std::string& line, std::vector<Token>* out, std::string* error) {
    // On success End is pushed last, also for a blank line or one holding only a comment. The
    // parser relies on it: peek and take index toks without a bounds check.
    std::size_t i = 0;
    while (i < line.size()) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if (std::isspace(c)) {
            i++;
            continue;
        }
        if (c == '#') break;
        if (c == '(') {
            out->push_back({Tok::Open, "("});
            i++;
            continue;
        }
        if (c == ')') {
            out->push_back({Tok::Close, ")"});
            i++;
            continue;
        }
        if (c == '[') {
            out->push_back({Tok::LBracket, "["});
            i++;
            continue;
        }
        if (c == ']') {
            out->push_back({Tok::RBracket, "]"});
            i++;
            continue;
        }
        if (c == '=') {
            if (i + 1 < line.size() && line[i + 1] == '=') {
                out->push_back({Tok::Equal, "=="});
                i += 2;
            } else {
                out->push_back({Tok::Assign, "="});
                i++;
            }
            continue;
        }
        if (c == '"') {
            std::string s;
            i++;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                // Both characters are taken here, so an escaped quote does not close the string. A
                // backslash that is the line's last character is kept as itself, and the string
                // then counts as unterminated.
                if (d == '\\' && i < line.size()) {
                    char e = line[i++];
                    s += e == 'n' ? '\n' : e;  // \" and \\ stand for themselves
                } else {
                    s += d;
                }
            }
            if (!closed) {
                *error = "unterminated string";
                return false;
            }
            out->push_back({Tok::Str, s});
            continue;
        }
        // A sign belongs to a number only when a digit or a point follows directly. There is no
        // arithmetic, so 1 -2 and 1-2 both give the two integers 1 and -2, and a lone minus is an
        // unexpected character.
        bool sign = (c == '-' || c == '+') && i + 1 < line.size() &&
                    (std::isdigit(static_cast<unsigned char>(line[i + 1])) || line[i + 1] == '.');
        if (std::isdigit(c) || sign ||
            (c == '.' && i + 1 < line.size() &&
             std::isdigit(static_cast<unsigned char>(line[i + 1])))) {
            std::size_t start = i++;
            bool isFloat = (c == '.');
            while (i < line.size()) {
                char d = line[i];
                if (std::isdigit(static_cast<unsigned char>(d))) {
                    i++;
                    continue;
                }
                // A point or an exponent makes the token a Float. The sign after e or E is taken
                // along, or the minus in 2e-3 would start a second number.
                if (d == '.' || d == 'e' || d == 'E') {
                    isFloat = true;
                    i++;
                    if ((d == 'e' || d == 'E') && i < line.size() &&
                        (line[i] == '-' || line[i] == '+'))
                        i++;
                    continue;
                }
                break;
            }
            out->push_back({isFloat ? Tok::Float : Tok::Int, line.substr(start, i - start)});
            continue;
        }
        if (std::isalpha(c) || c == '_' || c == '@') {
            std::size_t start = i++;
            while (i < line.size() &&
                   (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '_'))
                i++;
            out->push_back({Tok::Word, line.substr(start, i - start)});
            continue;
        }
        *error = std::string("unexpected character '") + line[i] + "'";
        return false;
    }
    out->push_back({Tok::End, ""});
    return true;
}

struct ScriptError {
    int status;
    std::string message;
};

const char* kindName(tark::Val::Kind k) {
    switch (k) {
        case tark::Val::Kind::Nil: return "nil";
        case tark::Val::Kind::Int: return "integer";
        case tark::Val::Kind::Float: return "float";
        case tark::Val::Kind::Str: return "string";
        case tark::Val::Kind::Tuple: return "tuple";
        case tark::Val::Kind::Ref: return "reference";
    }
    return "value";
}

// The texts of an expect that failed although both values print alike (an
// integer and a float of the same number, nested or not): each value that
// differs is named with its kind, "[integer 100 2]" against "[float 100 2]".
void describeAlike(const tark::Val& a, const tark::Val& b, std::string* ta, std::string* tb) {
    // Goes item by item only when both are tuples of one length; other pairs are compared whole
    // below. The texts are appended to, so the caller hands in empty strings.
    if (a.kind() == tark::Val::Kind::Tuple && b.kind() == tark::Val::Kind::Tuple &&
        a.items().size() == b.items().size()) {
        *ta += '[';
        *tb += '[';
        for (std::size_t i = 0; i < a.items().size(); i++) {
            if (i) {
                *ta += ' ';
                *tb += ' ';
            }
            describeAlike(a.items()[i], b.items()[i], ta, tb);
        }
        *ta += ']';
        *tb += ']';
        return;
    }
    if (a == b) {
        *ta += a.str();
        *tb += b.str();
        return;
    }
    *ta += std::string(kindName(a.kind())) + " " + a.str();
    *tb += std::string(kindName(b.kind())) + " " + b.str();
}

// "expected WANTED, got GOT" for two values that differ.
std::string expectFailure(const tark::Val& got, const tark::Val& wanted) {
    // The left side of an expect is got and the right side wanted: expect 3 == 4 gives "expected
    // 4, got 3".
    std::string g = got.str(), w = wanted.str();
    if (g == w) {
        g.clear();
        w.clear();
        describeAlike(got, wanted, &g, &w);
    }
    return "expected " + w + ", got " + g;
}

}  // namespace

Value referenceValue(tark::Machine& m, tark::Word w) {
    Value r;
    r.roots.emplace_back(m, w);
    r.pushed = tark::Val::word(w);
    r.shown = tark::Val::word(w);
    return r;
}

// The machine and both streams are held by reference and must outlive this object. vars and
// builtins stay for its whole life, while toks and pos belong to the line being run. Copies of a
// CallScript share one Impl, and so its variables.
struct CallScript::Impl {
    tark::Machine& m;
    std::ostream& out;
    std::ostream& err;
    std::map<std::string, Value> vars;
    std::map<std::string, Builtin> builtins;
    std::vector<Token> toks;
    std::size_t pos = 0;
    std::size_t faultsSeen = 0;  // machine faults already reported or older

    Impl(tark::Machine& machine, std::ostream& o, std::ostream& e) : m(machine), out(o), err(e) {}

    [[noreturn]] void fail(const std::string& msg, int status = 2) {
        throw ScriptError{status, msg};
    }

    // A fault the machine recorded since the last check (a pop from the empty
    // stack, a bad handle or field, ...) stops the script as an error.
    void checkFaults(const std::string& who) {
        const std::vector<std::string>& faults = m.faults();
        // Faults are followed by position in the list. With 2 seen and 5 recorded, the one at
        // index 2 is reported and the count moves to 5, so a later check does not report the same
        // batch again.
        if (faultsSeen > faults.size()) faultsSeen = 0;  // the list was cleared
        if (faultsSeen == faults.size()) return;
        const std::string first = faults[faultsSeen];
        faultsSeen = faults.size();
        fail(who + ": machine fault: " + first);
    }

    const Token& peek() const { return toks[pos]; }
    Token take() { return toks[pos++]; }
    void expectTok(Tok k, const char* what) {
        if (peek().kind != k) fail(std::string("expected ") + what);
        pos++;
    }

    static Value literal(tark::Val v) {
        Value r;
        r.pushed = v;
        r.shown = std::move(v);
        return r;
    }

    Value fromWord(tark::Word w, const std::string& type) {
        Value r;
        // The root keeps the block alive as long as the Value or a copy of it. pushed holds the
        // word itself and not the decoded form, so another native is handed what this one
        // answered.
        r.roots.emplace_back(m, w);
        r.pushed = tark::Val::word(w);
        r.shown = m.decode(w, type);
        r.opaque = opaqueBlocks(r.shown, tark::parseType(type));
        return r;
    }

    std::vector<Value> arguments(Tok close) {
        std::vector<Value> args;
        // Arguments are separated by blanks, as the lexer knows no comma: f(1 "a" [2 3]) has
        // three. expr takes a nested bracket pair whole, so a closer met here belongs to this
        // list.
        while (peek().kind != close) {
            if (peek().kind == Tok::End) fail("missing closing bracket");
            args.push_back(expr());
        }
        pos++;
        return args;
    }

    Value call(const std::string& name) {
        // The arguments are evaluated before the name is looked up, so calls nested in them have
        // run even when the outer name turns out unknown. args also holds their roots until this
        // method returns, which covers the native's call.
        std::vector<Value> args = arguments(Tok::Close);
        if (name[0] == '@') {
            auto it = builtins.find(name.substr(1));
            if (it == builtins.end()) fail("unknown built-in " + name);
            Value result;
            std::string error;
            const bool ok = it->second(m, args, &result, &error);
            // Checked before ok, so a built-in that failed and also caused a machine fault is
            // reported by the fault.
            checkFaults(name);
            if (!ok) fail(name + ": " + error);
            return result;
        }
        const tark::NativeInfo* info = m.findNative(name);
        if (!info || info->argc < 0) fail("unknown native " + name);
        if (static_cast<int>(args.size()) != info->argc) {
            fail(name + " takes " + std::to_string(info->argc) + " arguments, given " +
                 std::to_string(args.size()));
        }
        // Each argument is held against the type of its place first: the
        // native would read a wrong kind's word as its own kind's bits.
        const std::vector<tark::TypeNode> types = tark::argumentTypes(info->type);
        std::vector<tark::Val> pushed;
        for (std::size_t i = 0; i < args.size(); i++) {
            if (i >= types.size()) {
                pushed.push_back(args[i].pushed);
                continue;
            }
            ArgumentFit fit = fitArgument(args[i].shown, types[i], args[i].opaque);
            if (!fit.error.empty()) {
                fail(name + ": argument " + std::to_string(i) + " (" + types[i].text + ")" +
                     (fit.where.empty() ? "" : ", " + fit.where) + ": " + fit.error);
            }
            // An integer given for a float place goes in its converted form. Otherwise the
            // argument's own pushed form goes, which for a native's answer is the original word,
            // although the check was made on the decoded one.
            pushed.push_back(fit.converted ? std::move(fit.pushed) : args[i].pushed);
        }
        tark::CallResult r = m.call(name, pushed);
        if (!r.error.empty()) fail(r.error);
        checkFaults(name);
        if (r.status != 0) fail(name + " failed with status " + std::to_string(r.status));
        return fromWord(r.word(), tark::Machine::resultType(info->type));
    }

    Value expr() {
        Token t = take();
        switch (t.kind) {
            case Tok::Int: {
                // strtoll clamps a number too large for it to the limits of long long, so such a
                // number fails the range test as well. The range is -1073741824 to 1073741823, and
                // base 10 reads 010 as ten.
                long long v = std::strtoll(t.text.c_str(), nullptr, 10);
                if (v < -(1LL << 30) || v >= (1LL << 30))
                    fail("integer out of the 31-bit range: " + t.text);
                return literal(tark::Val(static_cast<int>(v)));
            }
            case Tok::Float: {
                // The float as the machine holds it: its lowest bit is the
                // value's tag, so 0.05 is 0.049999997.
                const float f = std::strtof(t.text.c_str(), nullptr);
                return literal(tark::Val(tark::FloatOf(tark::FloatValue(f))));
            }
            case Tok::Str: return literal(tark::Val(t.text));
            case Tok::LBracket: {
                // The items' roots and opaque words are gathered into the tuple's own. Without the
                // roots, blocks inside it could lose their hold once items is gone; without the
                // opaque words, fitArgument could not tell which references may stand for a tuple.
                std::vector<Value> items = arguments(Tok::RBracket);
                Value r;
                std::vector<tark::Val> pushed, shown;
                for (Value& v : items) {
                    pushed.push_back(v.pushed);
                    shown.push_back(v.shown);
                    r.roots.insert(r.roots.end(), v.roots.begin(), v.roots.end());
                    r.opaque.insert(r.opaque.end(), v.opaque.begin(), v.opaque.end());
                }
                r.pushed = tark::Val::tuple(std::move(pushed));
                r.shown = tark::Val::tuple(std::move(shown));
                return r;
            }
            case Tok::Word: {
                // An open bracket makes it a call even when a variable has that name. Otherwise
                // nil is tried first, then the variables, then the machine's constants, so a
                // variable hides a constant of the same name.
                if (peek().kind == Tok::Open) {
                    pos++;
                    return call(t.text);
                }
                if (t.text == "nil") return literal(tark::Val::nil());
                auto v = vars.find(t.text);
                if (v != vars.end()) return v->second;
                const tark::NativeInfo* info = m.findNative(t.text);
                if (info && info->argc == tark::ENTRY_CONSTANT)
                    return fromWord(info->word, info->type);
                fail("unknown name " + t.text);
            }
            default: fail("unexpected '" + t.text + "'");
        }
    }

    void statement() {
        if (peek().kind == Tok::End) return;
        // Tested before the assignment, so expect cannot be bound as a variable. Only the shown
        // forms are compared, and the expect prints nothing when they are equal.
        if (peek().kind == Tok::Word && peek().text == "expect") {
            pos++;
            Value a = expr();
            expectTok(Tok::Equal, "==");
            Value b = expr();
            if (peek().kind != Tok::End) fail("unexpected '" + peek().text + "'");
            if (!(a.shown == b.shown)) fail(expectFailure(a.shown, b.shown), 1);
            return;
        }
        if (peek().kind == Tok::Word && toks.size() > pos + 1 &&
            toks[pos + 1].kind == Tok::Assign) {
            std::string name = take().text;
            pos++;
            // The right side is evaluated in full before the old value is replaced, so in s = f(s)
            // the old block is still rooted during the call.
            Value v = expr();
            if (peek().kind != Tok::End) fail("unexpected '" + peek().text + "'");
            vars[name] = std::move(v);
            return;
        }
        Value v = expr();
        if (peek().kind != Tok::End) fail("unexpected '" + peek().text + "'");
        out << v.shown.str() << "\n";
    }
};

CallScript::CallScript(tark::Machine& m, std::ostream& out, std::ostream& err)
    : impl_(std::make_shared<Impl>(m, out, err)) {
    addBuiltin("channel",
               [](tark::Machine& mm, const std::vector<Value>& args, Value* r, std::string* e) {
                   if (!args.empty()) {
                       *e = "takes no arguments";
                       return false;
                   }
                   *r = referenceValue(mm, mm.newChannel());
                   return true;
               });
    addBuiltin("env",
               [](tark::Machine& mm, const std::vector<Value>& args, Value* r, std::string* e) {
                   if (args.size() != 2 || args[0].shown.kind() != tark::Val::Kind::Str ||
                       args[1].shown.kind() != tark::Val::Kind::Str) {
                       *e = "takes a name and a text";
                       return false;
                   }
                   mm.setEnvText(args[0].shown.asStr(), args[1].shown.asStr());
                   *r = Impl::literal(tark::Val::nil());
                   return true;
               });
    addBuiltin("pump",
               [](tark::Machine& mm, const std::vector<Value>& args, Value* r, std::string* e) {
                   if (!args.empty()) {
                       *e = "takes no arguments";
                       return false;
                   }
                   *r = Impl::literal(tark::Val(mm.pump()));
                   return true;
               });
    // Held by a shared pointer so that copies of the closure, which std::function may make, use
    // one count. Each call answers the text added since the previous one, run together without
    // separators; the first starts at index 0 and so includes what the log already held.
    auto seen = std::make_shared<std::size_t>(0);
    addBuiltin("log",
               [seen](tark::Machine& mm, const std::vector<Value>& args, Value* r, std::string* e) {
                   if (!args.empty()) {
                       *e = "takes no arguments";
                       return false;
                   }
                   const auto& lines = mm.log();
                   if (*seen > lines.size()) *seen = 0;  // the log was cleared
                   std::string text;
                   for (std::size_t i = *seen; i < lines.size(); i++) text += lines[i].text;
                   *seen = lines.size();
                   *r = Impl::literal(tark::Val(text));
                   return true;
               });
}

// The name comes without its @, which call strips before the lookup. Adding a name again replaces
// the earlier built-in.
void CallScript::addBuiltin(const std::string& name, Builtin fn) {
    impl_->builtins[name] = std::move(fn);
}

int CallScript::run(const std::string& text, const std::string& fileName) {
    // strtof takes its decimal point from the current locale: under one with a comma, 1.5 would be
    // read as 1. The setting is process-wide and stays after run returns.
    std::setlocale(LC_NUMERIC, "C");
    // Faults from before this run count as seen, so the script's first call does not fail for
    // them.
    impl_->faultsSeen = impl_->m.faults().size();
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        number++;
        Impl& s = *impl_;
        s.toks.clear();
        s.pos = 0;
        std::string error;
        if (!lex(line, &s.toks, &error)) {
            s.err << fileName << ":" << number << ": " << error << "\n";
            return 2;
        }
        try {
            s.statement();
        } catch (const ScriptError& e) {
            s.err << fileName << ":" << number << ": " << e.message << "\n";
            return e.status;
        }
    }
    return 0;
}

}  // namespace tarktool
