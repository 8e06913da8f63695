/*
 * Holds one pending fault per call name in a mutex-guarded table that tests fill and the layers
 * consume. A matching call first uses up the skips and then the failures.
 */
#include "kernel/faults.h"

#include <map>
#include <mutex>

namespace kern {
namespace {

struct Fault {
    int skip = 0;
    int count = 0;  // < 0: without end
    Result code = ERR_FAIL;
};

std::mutex& faultLock() {
    static auto& m = *new std::mutex;
    return m;
}
std::map<std::string, Fault, std::less<>>& faults() {
    static auto& f = *new std::map<std::string, Fault, std::less<>>;
    return f;
}

}  // namespace

namespace test {

void injectFault(const std::string& call, int count, int skip, Result code) {
    std::lock_guard<std::mutex> lock(faultLock());
    // Replaces a fault already pending for the same name; counts do not add up.
    faults()[call] = {skip, count, code};
}

void clearFaults() {
    std::lock_guard<std::mutex> lock(faultLock());
    faults().clear();
}

}  // namespace test

bool takeFault(const char* call, Result* code) {
    std::lock_guard<std::mutex> lock(faultLock());
    auto& all = faults();
    if (all.empty()) return false;
    auto it = all.find(std::string_view(call));
    if (it == all.end()) return false;
    Fault& f = it->second;
    if (f.skip > 0) {
        f.skip--;
        return false;
    }
    if (code) *code = f.code;
    // With skip 1 and count 2, the first call passes, the next two fail, and the last of them
    // erases the entry. A negative count is not decremented and stays until cleared or replaced.
    if (f.count > 0 && --f.count == 0) all.erase(it);
    return true;
}

}  // namespace kern
