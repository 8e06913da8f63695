#include "host/log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

void hostLog(LogLevel level, const char* format, ...) {
    // Formatted here, where the compiler has checked the values, and handed
    // to the machine whole.
    char line[512];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof line) {
        Host().HostLog(level, "%s", line);
    } else if (n >= 0) {
        std::vector<char> longer(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(longer.data(), longer.size(), format, again);
        Host().HostLog(level, "%s", longer.data());
    }
    va_end(again);
}
