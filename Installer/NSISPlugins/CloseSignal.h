#pragma once
// Asking running parts of the product to close before their files are replaced: the
// system-wide event "Global\close_pelzora_asdzxcqwe" is set, then the exit mutex
// "Global\asdzxcqqwewersdfxcv" is waited for. The processes that watch the event and hold
// the mutex lie outside the plug-in. The wait is bounded (PELZORA_CLOSE_TIMEOUT_MS, else
// 60 s) so a stuck listener cannot hang the installation; a wait that runs out is written
// to standard error and the install log. After the wait the event is cleared and its name
// removed. PELZORA_CLOSE_SIGNAL_SUFFIX, when set, is appended to both names (tests).
// The installer engine's thread.
namespace closesignal {

constexpr const char* kCloseEventName = "Global\\close_pelzora_asdzxcqwe";
constexpr const char* kExitMutexName = "Global\\asdzxcqqwewersdfxcv";

// False when the event or the mutex could not be created (the reason is printed) or the
// mutex did not come free in time.
bool SignalCloseAndWait();

}  // namespace closesignal
