// The machine's log: its levels, and the one call the engine and the
// natives write a line with.
#pragma once

#include "host/host.h"

enum LogLevel : int {
    kLogInfo = 0,        // load banners, configuration lines, notices
    kLogError = 1,       // warnings, failures, reader errors, shut-down lines
    kLogDiagnostic = 8,  // diagnostics of the bitmap copy
    kLogModule = 0x10,   // module load and mode lines
};

// Writes one line to the machine's log at one of the levels above, the
// format and values as printf takes them (C locale); the compiler checks
// every call's values against its format.
void hostLog(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
