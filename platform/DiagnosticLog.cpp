#include "platform/DiagnosticLog.h"

#include <atomic>
#include <cstdio>

namespace platform {
namespace {
std::atomic<LogSink> g_sink{nullptr};
}

void SetLogSink(LogSink sink) { g_sink.store(sink, std::memory_order_release); }

void LogLine(int level, const char* format, ...) {
    LogSink sink = g_sink.load(std::memory_order_acquire);
    if (!sink) return;
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    sink(level, line);
}

}  // namespace platform
