// Levels of the machine's log (the first argument of HostLog).
#pragma once

enum LogLevel : int {
    kLogInfo = 0,        // load banners, configuration lines, notices
    kLogError = 1,       // warnings, failures, reader errors, shut-down lines
    kLogDiagnostic = 8,  // diagnostics of the bitmap copy
    kLogModule = 0x10,   // module load and mode lines
};
