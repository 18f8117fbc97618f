#pragma once
// Asking running parts of the product to close before their files are replaced: the
// system-wide event "Global\close_pelzora_asdzxcqwe" is set, then the exit mutex
// "Global\asdzxcqqwewersdfxcv" is waited for. The processes that watch the event and hold
// the mutex lie outside the plug-in. The wait is bounded (PELZORA_CLOSE_TIMEOUT_MS, else
// 60 s) so a stuck listener cannot hang the installation.
namespace closesignal {

constexpr const char* kCloseEventName = "Global\\close_pelzora_asdzxcqwe";
constexpr const char* kExitMutexName = "Global\\asdzxcqqwewersdfxcv";

// False when the event or the mutex could not be created (the reason is printed) or the
// mutex did not come free in time.
bool SignalCloseAndWait();

}  // namespace closesignal
