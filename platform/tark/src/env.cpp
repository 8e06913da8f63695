// Environment values, the device callback, path resolution and the log.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "machine_impl.h"

namespace tark {

// The callback form carries no machine pointer, so the call is recorded on the current machine and
// dropped when there is none. Null arguments become empty strings, since a std::string cannot be
// built from null.
void deviceCallback(const char* a, const char* b) {
    if (Machine::Impl* m = currentImpl()) m->deviceCalls.emplace_back(a ? a : "", b ? b : "");
}

// Lexical: the name may not be absolute nor climb out of the directory;
// '\\' separates like '/'.
int resolvePath(const char* dir, const char* name, int, char* out) {
    constexpr std::size_t kOut = 1024;
    // Refusals leave an empty string in out, so a caller that ignores the status does not read an
    // old path.
    auto fail = [&] {
        if (out) out[0] = '\0';
        return -1;
    };
    if (!out) return -1;
    if (!dir || !name || !*name) return fail();
    if (name[0] == '/' || name[0] == '\\') return fail();
    if (std::strchr(name, ':')) return fail();  // drive letters and other roots
    std::vector<std::string> parts;
    std::string part;
    // The loop also handles the terminator, so the last part goes through the same branch as the
    // others. "a/./b\..//c" keeps a, pushes and pops b, then adds c, giving a/c.
    for (const char* p = name;; p++) {
        if (*p == '/' || *p == '\\' || *p == '\0') {
            if (part == "..") {
                // Depth is checked at each step, so "a/../../b" is refused at its second ".."
                // although a name follows.
                if (parts.empty()) return fail();
                parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            part.clear();
            if (*p == '\0') break;
        } else {
            part += *p;
        }
    }
    if (parts.empty()) return fail();  // names the directory itself
    std::string path = dir;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // An empty dir gets no slash, otherwise the relative result "x" would turn into "/x".
    if (!path.empty() && path.back() != '/') path += '/';
    for (std::size_t i = 0; i < parts.size(); i++) {
        if (i) path += '/';
        path += parts[i];
    }
    // The terminator counts: 1023 characters fit, 1024 are refused rather than cut short.
    if (path.size() + 1 > kOut) return fail();
    std::memcpy(out, path.c_str(), path.size() + 1);
    return 0;
}

int hostLogV(int level, const char* format, va_list args) {
    if (!format) return 0;
    va_list copy;
    // Formatting consumes a va_list, and args is needed again if the text outgrows the small
    // buffer.
    va_copy(copy, args);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return n;
    std::string text;
    // n leaves out the terminator, so 511 characters fit here and 512 take the second pass.
    if (static_cast<std::size_t>(n) < sizeof small) {
        text.assign(small, n);
    } else {
        text.resize(n + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(n);
    }
    // Taken after formatting, so the lock covers only finding the machine, the echo and the
    // append.
    std::lock_guard<std::mutex> lock(logLock());
    Machine::Impl* m = currentImpl();
    if (!m) return n;
    if (level >= m->echoLevel) std::fputs(text.c_str(), stderr);
    // The echo has to come first, because the move gives the text away.
    m->logLines.push_back({level, std::move(text)});
    return n;
}

// ---- harness

void Machine::setEnvText(const std::string& name, const std::string& text) {
    impl_->env[name] = {true, text, nullptr};
}

void Machine::setEnvPointer(const std::string& name, void* value) {
    impl_->env[name] = {false, {}, value};
}

void Machine::clearEnv(const std::string& name) { impl_->env.erase(name); }

void Machine::offerDeviceCallback(bool offered) {
    if (offered)
        setEnvPointer("MX3registerDevice", reinterpret_cast<void*>(&deviceCallback));
    else
        clearEnv("MX3registerDevice");
}

const std::vector<std::pair<std::string, std::string>>& Machine::deviceCalls() const {
    return impl_->deviceCalls;
}

const std::vector<LogLine>& Machine::log() const { return impl_->logLines; }

void Machine::clearLog() {
    std::lock_guard<std::mutex> lock(logLock());
    impl_->logLines.clear();
}

void Machine::setEchoLevel(int level) {
    std::lock_guard<std::mutex> lock(logLock());
    impl_->echoLevel = level;
}

std::string Machine::logText() const {
    std::lock_guard<std::mutex> lock(logLock());
    std::string out;
    // No separator is added, so line breaks appear only where the logged formats contain them.
    for (const LogLine& l : impl_->logLines) out += l.text;
    return out;
}

}  // namespace tark
