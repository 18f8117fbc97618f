// A minimal log for the tests while the program's own is not in the tree: it writes nothing.
#include "app/LogFile.h"

CLogFile g_LogFile;

CLogFile::~CLogFile() = default;
void CLogFile::Print(const char*, ...) {}
void CLogFile::PrintLevel(int, const char*, ...) {}
std::string CLogFile::GetErrorText(int) { return {}; }

CTraceScope::CTraceScope(int level, const char*, ...) : level_(level), active_(false) {}
CTraceScope::CTraceScope(int level, const std::string& name) : level_(level), active_(false), name_(name) {}
CTraceScope::~CTraceScope() = default;
