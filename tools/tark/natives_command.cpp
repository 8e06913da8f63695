/*
 * Answers the words after "natives" by walking the machine's registered groups and their entries,
 * in one of three forms: counts per group, a plain list with wrapped summaries, or a Markdown
 * page. The last function picks the form, and the others return the exit status. Summaries are not
 * stored here but asked of the loaded module through a function found by its symbol name, so the
 * module has to be loaded first. Listings go to standard output and complaints to standard error,
 * so redirected output holds only the page.
 */
#include "natives_command.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "tark/values.h"

namespace tarktool {
namespace {

using Describe = const char* (*)(const char* group, const char* name);

// What the module says of an entry; empty when it says nothing.
class Summaries {
public:
    // The symbol is looked up once, here, so an object made before the module is loaded would keep
    // a null pointer and answer empty summaries.
    explicit Summaries(tark::Machine& m)
        : describe_(reinterpret_cast<Describe>(m.moduleSymbol("TARKdescribeKestGL"))) {}
    std::string of(const tark::NativeInfo& e) const {
        // A module without the symbol and an entry without words both come out as the empty
        // string, so callers have one case to test.
        const char* text = describe_ ? describe_(e.group.c_str(), e.name.c_str()) : nullptr;
        return text ? text : "";
    }

private:
    Describe describe_;
};

const char* kindOf(const tark::NativeInfo& e) {
    // argc serves two purposes: zero or more is a native's argument count, and a negative value
    // marks the kind of an entry that cannot be called.
    if (e.argc >= 0) return "native";
    return e.argc == tark::ENTRY_CONSTANT ? "constant" : "type";
}

// Text padded with spaces to `width` columns, on the left when width < 0.
std::string padded(const std::string& text, int width) {
    // The sign only picks the side, so padded("3", -2) gives " 3" and padded("3", 2) gives "3 ".
    const std::size_t w = static_cast<std::size_t>(width < 0 ? -width : width);
    // Longer text is returned whole, which pushes the later columns right instead of losing
    // letters. It also keeps the unsigned subtraction below from wrapping round.
    if (text.size() >= w) return text;
    const std::string fill(w - text.size(), ' ');
    return width < 0 ? fill + text : text + fill;
}

// The words of `text` in lines of at most `width` columns after `indent`.
std::vector<std::string> wrapped(const std::string& text, std::size_t indent, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') i++;
        std::size_t end = text.find(' ', i);
        if (end == std::string::npos) end = text.size();
        // After trailing spaces i stands at the end of the text and no word is left. Stopping here
        // avoids adding an empty word.
        if (end == i) break;
        const std::string word = text.substr(i, end - i);
        // The 1 is the space before the word. With indent 4 and width 100, a line of 90 still
        // takes a word of 5 (4 + 90 + 1 + 5 = 100), while a word of 6 starts a new line. A word
        // wider than the whole line is not split but stands alone.
        if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
            lines.push_back(std::string(indent, ' ') + line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        i = end;
    }
    // The loop stores a line only when the next word does not fit, so the last one is still
    // waiting here. Empty text gives no lines at all.
    if (!line.empty()) lines.push_back(std::string(indent, ' ') + line);
    return lines;
}

int listGroups(tark::Machine& m) {
    int natives = 0, constants = 0, types = 0, groups = 0;
    for (const tark::GroupInfo& g : m.groups()) {
        std::printf("%-22s %4d natives %4d constants %4d type names\n", g.name.c_str(), g.natives,
                    g.constants, g.typeNames);
        natives += g.natives;
        constants += g.constants;
        types += g.typeNames;
        groups++;
    }
    std::printf("%-22s %4d natives %4d constants %4d type names in %d groups\n", "total", natives,
                constants, types, groups);
    return 0;
}

// Every entry of the group, or of each group in turn, its summary under it;
// 2 for an unknown group.
int listEntries(tark::Machine& m, const std::string* group) {
    const Summaries summaries(m);
    bool found = false;
    for (const tark::GroupInfo& g : m.groups()) {
        // A null group stands for all groups, so nothing is skipped then.
        if (group && g.name != *group) continue;
        // Set before the entries are walked, so a known group without entries still counts as
        // found.
        found = true;
        if (!group) std::printf("%s\n", g.name.c_str());
        // Entries stand two columns in under a group's heading. For a single named group no
        // heading is printed and they start at the edge.
        const std::size_t margin = group ? 0 : 2;
        for (const tark::NativeInfo* e : m.entries(g.name)) {
            const std::string count = e->argc >= 0 ? std::to_string(e->argc) : "-";
            std::string text = std::string(margin, ' ') + padded(kindOf(*e), 8) + " " +
                               padded(e->name, 36) + " " + padded(count, -2) + "  " + e->type;
            // An entry with an empty type text would end in the two spaces of the column gap. The
            // kind is never blank, so the search finds a character to stop at.
            text.erase(text.find_last_not_of(' ') + 1);
            std::printf("%s\n", text.c_str());
            for (const std::string& line : wrapped(summaries.of(*e), margin + 4, 100))
                std::printf("%s\n", line.c_str());
        }
    }
    if (!found) {
        std::fprintf(stderr, "tark: no native group %s\n", group->c_str());
        return 2;
    }
    return 0;
}

// ---- the Markdown reference

// A heading's anchor as the usual Markdown renderers make it.
std::string anchorOf(const std::string& heading) {
    // Letters and digits are lowered, spaces become hyphens and other punctuation is dropped: "Big
    // Group (2)" gives "big-group-2". The links of the group list work only if this agrees with
    // what the renderer makes of the "## " headings.
    std::string anchor;
    for (char c : heading) {
        // The character functions are undefined for negative values, which a plain char may hold
        // for bytes above 127.
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '_' || c == '-') {
            anchor += static_cast<char>(std::tolower(u));
        } else if (c == ' ') {
            anchor += '-';
        }
    }
    return anchor;
}

// A table cell: a bar would end it.
std::string cell(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '|' ? std::string("\\|") : std::string(1, c);
    return out;
}

// A constant's value as a script sees it.
std::string valueOf(const tark::NativeInfo& e) {
    char text[32];
    if (e.type == "I") {
        std::snprintf(text, sizeof text, "%d", tark::IntOf(e.word));
    } else if (e.type == "F") {
        // Nine significant digits tell any two single-precision values apart, so the table shows
        // 0.049999997 where 0.05 was given.
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(tark::FloatOf(e.word)));
    } else {
        return "-";
    }
    return text;
}

// Neighbouring literals join into one string, so a table row spread over several source lines
// carries its newline only after the closing bar. The text ends in a single newline, as the
// joining of blocks in writeMarkdown expects.
const char kPreamble[] =
    "# The natives\n"
    "\n"
    "Every native, constant and type name the module registers, group by group\n"
    "in registration order, with what it takes and answers. This page is the\n"
    "output of `tark natives --markdown`; the words are the summaries in the\n"
    "natives' rows, so change them there and write the page again\n"
    "(`build/bin/tark natives --markdown > docs/natives.md`): a test fails when\n"
    "the two differ.\n"
    "\n"
    "A native's line gives its type text: `fun [ARGUMENTS] ANSWER`, with `I` an\n"
    "integer, `F` a float, `S` a string, `[...]` a tuple, `r1` a list and other\n"
    "words the type names below. Script units, unless a summary says otherwise:\n"
    "lengths, positions and ranges in hundredths of an engine unit, with the z\n"
    "axis reversed; a native ending in F takes and answers floats where its twin\n"
    "takes integers, in the same units but for angles: integer angles in 65536ths\n"
    "of a turn, float angles in radians; times in milliseconds. A bad, nil or\n"
    "released argument answers nil unless the summary says another answer.\n"
    "Floats are single precision with their lowest bit cleared (it marks the word\n"
    "as a number): 0.05 is given, held and answered as 0.049999997.\n"
    "\n"
    "Colours come in three forms, native by native:\n"
    "\n"
    "| form | red | natives |\n"
    "|---|---|---|\n"
    "| 0x00BBGGRR | in the low byte: 0x0000FF | the backgrounds of MX3render, MX3renderm, "
    "MX3renderEx, MX3renderExF, MX3wire, MX3wirem, MX3wireOrtho, M3scanline and M3scanlinem; "
    "_FILLsurface; the colour keys of _Bitmap2Surface, _Surface2Bitmap and, in software mode, "
    "_Surface2Surface; a material's flat colour and face colours 1 and 2 (M3setMaterialFlat, "
    "M3getMaterialFlat, M3setMaterialColor, M3getMaterialColor); M3getTransparencyColor; the "
    "2D drawing natives _SDRAWrectangle, _SDRAWline, _SDRAWcircle, _SDRAWpoly and _SDRAWtext |\n"
    "| 0xRRGGBB | in bits 16 to 23: 0xFF0000 | a material's ambient, diffuse and specular "
    "colours (M3setMaterialAmbient, M3setMaterialDiffuse, M3setMaterialSpecular and their "
    "getters); M3setTransparencyColor; vertex colours (M3topoSetColorVertex, "
    "M3topoGetColorVertex, M3setColorVertices, M3listOfColorVertices, and the vertices a render "
    "callback of M3setRenderCallback answers); colour lights (M3createColorLight, "
    "M3setColorLight, M3getColorLight); sprite corners (M3setSpriteVrtColors, "
    "M3getSpriteVrtColors); the colour key of _Surface2Surface in hardware mode; the "
    "material, vertex and light colours of M3D text |\n"
    "| make_rgba's colour integer | in the top 8 of its 31 bits, alpha in the low 7 | particle "
    "colour keys: M3setParticleColors, M3getParticleColors, get_rgba (M3D text writes them "
    "0xRRGGBBAA) |\n";

// Consecutive entries of one kind (constants or type names) as a table.
std::string tableOf(const std::vector<const tark::NativeInfo*>& run, const Summaries& summaries) {
    std::string table;
    // The first entry decides the columns for the whole run, so a run must hold at least one entry
    // and be of one kind. The caller's endRun and its argc test see to both.
    if (run.front()->argc == tark::ENTRY_CONSTANT) {
        table = "| constant | type | value | meaning |\n|---|---|---|---|\n";
        for (const tark::NativeInfo* e : run)
            table += "| `" + e->name + "` | `" + e->type + "` | " + valueOf(*e) + " | " +
                     cell(summaries.of(*e)) + " |\n";
    } else {
        table = "| type name | what it is |\n|---|---|\n";
        for (const tark::NativeInfo* e : run)
            table += "| `" + e->name + "` | " + cell(summaries.of(*e)) + " |\n";
    }
    return table;
}

int writeMarkdown(tark::Machine& m) {
    const Summaries summaries(m);
    int missing = 0;
    // The page's blocks, a blank line between each two.
    std::vector<std::string> blocks{kPreamble, "## Groups\n"};
    // The bullets are gathered into one block, since separate blocks would get blank lines between
    // them.
    std::string groups;
    for (const tark::GroupInfo& g : m.groups()) {
        groups += "- [" + g.name + "](#" + anchorOf(g.name) + "): " + std::to_string(g.natives) +
                  " natives, " + std::to_string(g.constants) + " constants, " +
                  std::to_string(g.typeNames) + " type names\n";
    }
    blocks.push_back(groups);
    for (const tark::GroupInfo& g : m.groups()) {
        blocks.push_back("## " + g.name + "\n");
        std::vector<const tark::NativeInfo*> run;
        // Writes the table gathered so far and empties the run, so no entry appears twice. With
        // nothing gathered it does nothing and may be called freely.
        auto endRun = [&] {
            if (!run.empty()) blocks.push_back(tableOf(run, summaries));
            run.clear();
        };
        for (const tark::NativeInfo* e : m.entries(g.name)) {
            const std::string summary = summaries.of(*e);
            if (summary.empty()) {
                // The entry is still written to the page; the count only turns the exit status to
                // 1 at the end.
                std::fprintf(stderr, "tark: %s %s has no summary\n", g.name.c_str(),
                             e->name.c_str());
                missing++;
            }
            if (e->argc < 0) {
                // Constants followed by type names need a new table, as the columns differ.
                // Constants A and B, type T and native N give a table of two rows, a table of one
                // row and then N's own heading.
                if (!run.empty() && run.front()->argc != e->argc) endRun();
                run.push_back(e);
                continue;
            }
            // The waiting table has to come out before this heading, or the page would leave
            // registration order.
            endRun();
            blocks.push_back("### " + e->name + "\n");
            blocks.push_back("`" + e->type + "`\n");
            std::string text;
            for (const std::string& line : wrapped(summary, 0, 78)) text += line + "\n";
            // An empty block would still get its separator and leave an extra blank line.
            if (!text.empty()) blocks.push_back(text);
        }
        // A group that ends in constants or type names has its last table still waiting here.
        endRun();
    }
    // Each block ends in its own newline, so one more before every block but the first makes
    // exactly one blank line.
    for (std::size_t i = 0; i < blocks.size(); i++)
        std::printf("%s%s", i ? "\n" : "", blocks[i].c_str());
    return missing ? 1 : 0;
}

}  // namespace

int nativesCommand(tark::Machine& m, const std::vector<std::string>& args) {
    if (args.empty()) return listGroups(m);
    // The pointer is null when no group is named. More than one word after --list falls through to
    // the -1 below, which main turns into the usage text.
    if (args[0] == "--list" && args.size() <= 2)
        return listEntries(m, args.size() == 2 ? &args[1] : nullptr);
    if (args[0] == "--markdown" && args.size() == 1) return writeMarkdown(m);
    return -1;
}

}  // namespace tarktool
