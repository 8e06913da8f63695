// What a file source opens: a file of the package, as the natives opened it
// from a script's name (sound/natives/sound_args.h), or a "WAVE" or "WAV"
// resource of the host program by its name, and nothing else; with the name
// as the script gave it, which the log lines about it show.
//
// The file is opened once, when the name is given, and every copy of the
// name shares it: each source that reads it (the checks of its kind, the
// playing source, a follow-on file and its replays) reads it at positions
// of its own and holds it open meanwhile, so what plays is the file the
// package check was made on, and no name is opened again on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "host/package_file.h"

struct SoundName {
    enum class Kind : std::uint8_t { File, Resource };

    SoundName() = default;
    // A name alone, with no file open (a null path names nothing): what a
    // source of the tests' own looks up; a file source reads nothing by it.
    explicit SoundName(const char* path) : path(path ? path : ""), given(this->path) {}
    explicit SoundName(const std::string& path) : path(path), given(path) {}
    // The package's file that the script named `given`: open, or the path
    // of a name that opened nothing.
    static SoundName File(std::shared_ptr<const PackageFile> file, std::string given) {
        SoundName n;
        if (file) n.path = file->Path();
        n.given = std::move(given);
        n.file = std::move(file);
        return n;
    }
    // The host program's resource of that name.
    static SoundName Resource(const std::string& name) {
        SoundName n(name);
        n.kind = Kind::Resource;
        return n;
    }

    bool IsResource() const { return kind == Kind::Resource; }
    bool Empty() const { return path.empty(); }
    // The open file, or null for a resource or a name that opened nothing.
    const PackageFile* OpenFile() const {
        return !IsResource() && file && file->IsOpen() ? file.get() : nullptr;
    }

    Kind kind = Kind::File;
    std::string path;   // the file's path, or the resource's name
    std::string given;  // as the script gave it
    std::shared_ptr<const PackageFile> file;
};
