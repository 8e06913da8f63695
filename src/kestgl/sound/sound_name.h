// What a file source opens: a file at a path (a file of the package, as the
// natives resolve a script's name: sound/natives/sound_args.h), or a "WAVE"
// or "WAV" resource of the host program by its name, and nothing else; with
// the name as the script gave it, which the log lines about it show.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

struct SoundName {
    enum class Kind : std::uint8_t { File, Resource };

    SoundName() = default;
    // A file at that path, named by it (a null path names nothing).
    SoundName(const char* path) : path(path ? path : ""), given(this->path) {}
    SoundName(const std::string& path) : path(path), given(path) {}
    // A file at `path` that the script named `given`.
    static SoundName File(std::string path, std::string given) {
        SoundName n;
        n.path = std::move(path);
        n.given = std::move(given);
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

    Kind kind = Kind::File;
    std::string path;   // the file's path, or the resource's name
    std::string given;  // as the script gave it
};
