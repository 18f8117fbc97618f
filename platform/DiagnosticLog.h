#pragma once
// Diagnostic lines of the platform layer. The layer knows no log file of its own: each
// program points the sink at its log once at start; without a sink the lines are dropped.
// Any thread.
#include <cstdarg>

namespace platform {

// Receives one finished line (with its line end) and its level: below 0 for a line written
// whatever the configured level, else the log's level scheme (0 errors and control
// operations, 1 detail, ...).
using LogSink = void (*)(int level, const char* line);

// Replaces the sink; nullptr drops lines again. Call before other threads log.
void SetLogSink(LogSink sink);

// Formats one line and hands it to the sink; level as above.
void LogLine(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace platform
