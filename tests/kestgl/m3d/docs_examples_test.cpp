// The fenced examples of docs/m3d.md, loaded as the page says they load, so
// the page stays true: a plain `m3d` block loads without a report, one
// followed by a `log` block writes exactly those lines, and an `m3d saved
// NAME` (`m3d saved-material NAME`) block is what M3save (M3saveMat) writes
// of that object of the example before it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/module_support.h"
#include "support/paths_support.h"

namespace {

using tark::Val;

struct Fence {
    std::string info;  // the words after the opening backticks
    std::string text;  // its lines, each ending in a newline
    int line = 0;      // the page's line of the opening, for failures
};

std::vector<Fence> fencesOf(const std::string& path) {
    std::ifstream in(path);
    std::vector<Fence> fences;
    std::string line;
    bool inside = false;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.rfind("```", 0) == 0) {
            if (!inside) fences.push_back({line.substr(3), "", number});
            inside = !inside;
        } else if (inside) {
            fences.back().text += line + "\n";
        }
    }
    return fences;
}

class DocsExamples : public testing_support::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        machine().setEnvText("FirstPack", testing_support::SourceDir() + "/examples/yard");
    }
    Val load(const tark::Root& s, const std::string& text) {
        return answer("M3loadString", {Val::word(s.word()), Val(text), Val::nil()});
    }
    std::string errorLines() {
        std::string lines;
        for (const tark::LogLine& l : machine().log()) {
            if (l.level != 1) continue;
            lines += l.text;
            if (l.text.empty() || l.text.back() != '\n') lines += "\n";
        }
        return lines;
    }
    Val object(const tark::Root& s, const std::string& name) {
        return answer("M3getObj", {Val::word(s.word()), Val(name)});
    }
    std::string save(const tark::Root& s, const Val& node) {
        return answer("M3save", {Val::word(s.word()), node, Val(0)}).asStr();
    }
    // Every material of `from` as M3saveMat writes it.
    std::string materialTexts(const tark::Root& from) {
        std::string texts;
        Val list = answer("M3listALLMaterials", {Val::word(from.word())});
        for (; !list.isNil(); list = list.items()[1]) {
            texts += answer("M3saveMat", {Val::word(from.word()), list.items()[0]}).asStr();
        }
        return texts;
    }
};

TEST_F(DocsExamples, LoadWriteTheirLinesAndSaveAsShown) {
    const std::vector<Fence> fences = fencesOf(testing_support::SourceDir() + "/docs/m3d.md");
    int loaded = 0, logs = 0, saved = 0, savedMaterials = 0;
    tark::Root scene;  // the session of the last example loaded
    for (size_t i = 0; i < fences.size(); ++i) {
        const Fence& f = fences[i];
        SCOPED_TRACE("docs/m3d.md:" + std::to_string(f.line) + " ```" + f.info);
        if (f.info == "m3d") {
            ++loaded;
            scene = newSession(false);
            machine().clearLog();
            const Val answered = load(scene, f.text);
            if (i + 1 < fences.size() && fences[i + 1].info == "log") {
                ++logs;
                EXPECT_EQ(answered, Val(-1));
                EXPECT_EQ(errorLines(), fences[i + 1].text);
            } else {
                EXPECT_EQ(answered, Val(0));
                EXPECT_EQ(errorLines(), "");
            }
        } else if (f.info.rfind("m3d saved ", 0) == 0) {
            ++saved;
            const Val node = object(scene, f.info.substr(10));
            ASSERT_FALSE(node.isNil());
            EXPECT_EQ(save(scene, node), f.text);
            // What was saved reads back, with the materials saved apart, as
            // the same text.
            tark::Root again = newSession(false);
            machine().clearLog();
            EXPECT_EQ(load(again, materialTexts(scene)), Val(0));
            EXPECT_EQ(load(again, f.text), Val(0));
            EXPECT_EQ(errorLines(), "");
            const Val back = object(again, f.info.substr(10));
            ASSERT_FALSE(back.isNil());
            EXPECT_EQ(save(again, back), f.text);
        } else if (f.info.rfind("m3d saved-material ", 0) == 0) {
            ++savedMaterials;
            const Val material =
                answer("M3getMat", {Val::word(scene.word()), Val(f.info.substr(19))});
            ASSERT_FALSE(material.isNil());
            EXPECT_EQ(answer("M3saveMat", {Val::word(scene.word()), material}), Val(f.text));
        }
    }
    // The page's examples as it has them today: a lost fence shows here.
    EXPECT_GE(loaded, 9);
    EXPECT_GE(logs, 1);
    EXPECT_GE(saved, 1);
    EXPECT_GE(savedMaterials, 1);
}

}  // namespace
