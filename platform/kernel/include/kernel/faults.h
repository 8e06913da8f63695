// Fault injection shared by the platform layers: tests make named calls fail
// on demand. Names are the layers' own: "createThread", "createEvent",
// "createFile", "coCreateInstance" here; "Device.initialize", "Buffer.lock"
// and the like in the sound layer (its header lists them).
#pragma once

#include <string>

#include "kernel/com.h"

namespace kern {
namespace test {

// After `skip` calls of `call` pass, the next `count` fail with `code`
// (count < 0: every one from then on).
void injectFault(const std::string& call, int count = 1, int skip = 0, Result code = ERR_FAIL);
void clearFaults();

}  // namespace test

// For the layers: true (and the code) when this call is to fail. Thread-safe.
bool takeFault(const char* call, Result* code = nullptr);

}  // namespace kern
