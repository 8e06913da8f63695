// Levels of the machine's log (the first argument of HostLog).
#pragma once

enum LogLevel : int {
    LOG_INFO = 0,        // load banners, configuration lines, notices
    LOG_ERROR = 1,       // warnings, failures, reader errors, shut-down lines
    LOG_DIAGNOSTIC = 8,  // diagnostics of the bitmap copy
    LOG_MODULE = 0x10,   // module load and mode lines
};
