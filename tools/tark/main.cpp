// tark: the machine as a command, with the module loaded.
//
//   tark [OPTIONS] natives          list the registered groups and their counts
//   tark [OPTIONS] natives --list [GROUP]
//                                   list every entry of a group (or of all)
//   tark [OPTIONS] run FILE         run a call script
//   tark [OPTIONS] render SCENE.m3d --out FILE.png [--size WxH] [--camera NAME]
//                                   draw a scene into a PNG picture
//
// Options: --env NAME=VALUE (repeatable), --software, --no-device,
//          --module PATH, --log LEVEL (echo log lines at or above LEVEL),
//          --sound-out FILE.wav (write what the sound device mixes there, from the first sound),
//          --stress (collect on every allocation, poisoning what is freed).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "call_script.h"
#include "dsound/host.h"
#include "host_builtins.h"
#include "render_command.h"
#include "tark/machine.h"

namespace {

struct Options {
    std::vector<std::pair<std::string, std::string>> env;
    bool device = true;
    std::string module;
    int logLevel = -1;
    std::string soundOut;
    bool stress = false;
    std::vector<std::string> command;
};

int usage() {
    std::cerr << "usage: tark [--env NAME=VALUE] [--software] [--no-device] [--module PATH]\n"
                 "            [--log LEVEL] [--sound-out FILE.wav] [--stress] COMMAND ...\n"
                 "commands:\n"
                 "  natives      list the native groups with their numbers of entries\n"
                 "  natives --list [GROUP]\n"
                 "               list every entry of the group (of every group) in\n"
                 "               registration order: kind, name, arguments, type\n"
                 "  run FILE     run a call script\n"
                 "  render SCENE.m3d --out FILE.png [--size WxH] [--camera NAME]\n"
                 "               [--background RRGGBB]\n"
                 "               draw a scene from a camera into a PNG picture\n";
    return 2;
}

std::string defaultModulePath() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "libkestgl.so";
    std::string path(self, static_cast<std::size_t>(n));
    path = path.substr(0, path.rfind('/'));
    return path + "/../lib/libkestgl.so";
}

bool parse(int argc, char** argv, Options* o) {
    int i = 1;
    for (; i < argc; i++) {
        std::string a = argv[i];
        if (a.rfind("--", 0) != 0) break;
        if (a == "--software") {
            o->env.emplace_back("3dhardware", "Tark Software 3D Engine");
        } else if (a == "--no-device") {
            o->device = false;
        } else if (a == "--stress") {
            o->stress = true;
        } else if ((a == "--env" || a == "--module" || a == "--log" || a == "--sound-out") &&
                   i + 1 < argc) {
            std::string v = argv[++i];
            if (a == "--sound-out") {
                o->soundOut = v;
            } else if (a == "--module") {
                o->module = v;
            } else if (a == "--log") {
                o->logLevel = std::atoi(v.c_str());
            } else {
                std::size_t eq = v.find('=');
                if (eq == std::string::npos || eq == 0) return false;
                o->env.emplace_back(v.substr(0, eq), v.substr(eq + 1));
            }
        } else {
            return false;
        }
    }
    for (; i < argc; i++) o->command.push_back(argv[i]);
    return !o->command.empty();
}

int listNatives(tark::Machine& m) {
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

// Text padded with spaces to `width` columns, on the left when width < 0.
std::string padded(const std::string& text, int width) {
    const std::size_t w = static_cast<std::size_t>(width < 0 ? -width : width);
    if (text.size() >= w) return text;
    const std::string fill(w - text.size(), ' ');
    return width < 0 ? fill + text : text + fill;
}

const char* kindOf(const tark::NativeInfo& e) {
    if (e.argc >= 0) return "native";
    return e.argc == tark::ENTRY_CONSTANT ? "constant" : "type";
}

// Every entry of the group, or of each group in turn; 2 for an unknown group.
int listEntries(tark::Machine& m, const std::string* group) {
    bool found = false;
    for (const tark::GroupInfo& g : m.groups()) {
        if (group && g.name != *group) continue;
        found = true;
        if (!group) std::printf("%s\n", g.name.c_str());
        for (const tark::NativeInfo* e : m.entries(g.name)) {
            const std::string count = e->argc >= 0 ? std::to_string(e->argc) : "-";
            std::string text = std::string(group ? "" : "  ") + padded(kindOf(*e), 8) + " " +
                               padded(e->name, 36) + " " + padded(count, -2) + "  " + e->type;
            text.erase(text.find_last_not_of(' ') + 1);
            std::printf("%s\n", text.c_str());
        }
    }
    if (!found) {
        std::fprintf(stderr, "tark: no native group %s\n", group->c_str());
        return 2;
    }
    return 0;
}

int runScript(tark::Machine& m, const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::cerr << "tark: cannot open " << file << "\n";
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    tarktool::CallScript script(m, std::cout, std::cerr);
    tarktool::addHostBuiltins(script);
    return script.run(text.str(), file);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, &o)) return usage();

    if (!o.soundOut.empty() && !ds::setOutputWav(o.soundOut)) {
        std::cerr << "tark: cannot write " << o.soundOut << "\n";
        return 2;
    }
    tark::Machine m;
    if (o.logLevel >= 0) m.setEchoLevel(o.logLevel);
    for (const auto& [name, value] : o.env) m.setEnvText(name, value);
    m.offerDeviceCallback(o.device);

    std::string error;
    std::string module = o.module.empty() ? defaultModulePath() : o.module;
    const auto loadStart = std::chrono::steady_clock::now();
    if (!m.loadFile(module, "KestGL", &error)) {
        std::cerr << "tark: " << error << "\n";
        return 2;
    }
    const double loadMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loadStart)
            .count();
    // As the tests run the module: loaded first, then collected on every
    // allocation.
    if (o.stress) m.setStress(true);

    int status;
    const std::string& cmd = o.command[0];
    if (cmd == "natives" && o.command.size() == 1) {
        status = listNatives(m);
    } else if (cmd == "natives" && o.command.size() <= 3 && o.command.size() >= 2 &&
               o.command[1] == "--list") {
        status = listEntries(m, o.command.size() == 3 ? &o.command[2] : nullptr);
    } else if (cmd == "run" && o.command.size() == 2) {
        status = runScript(m, o.command[1]);
    } else if (cmd == "render") {
        std::printf("tark render: loaded the module (%.1f ms)\n", loadMs);
        status = tarktool::renderCommand(
            m, std::vector<std::string>(o.command.begin() + 1, o.command.end()), std::cout,
            std::cerr);
    } else {
        status = usage();
    }
    std::cout.flush();
    m.setStress(false);
    m.unload();
    ds::closeOutput();
    return status;
}
