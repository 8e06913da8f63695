// tark: the machine as a command, with the module loaded.
//
//   tark [OPTIONS] natives          list the registered groups and their counts
//   tark [OPTIONS] natives --list [GROUP]
//                                   list every entry of a group (or of all)
//                                   with its summary
//   tark [OPTIONS] natives --markdown
//                                   write the reference of every native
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
#include "natives_command.h"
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
                 "               registration order: kind, name, arguments, type,\n"
                 "               and under it what the entry is and answers\n"
                 "  natives --markdown\n"
                 "               write the reference of every group in Markdown\n"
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
    if (cmd == "natives") {
        status = tarktool::nativesCommand(
            m, std::vector<std::string>(o.command.begin() + 1, o.command.end()));
        if (status < 0) status = usage();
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
