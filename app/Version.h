#pragma once
#include <string>

// The program's version as "major.minor.patch.build", as the update check and the crash
// report's subject give it: the installed version (the string "AppVersion", at most 63
// characters, of the machine's "SOFTWARE\Pelzora" key, written at installation), else the
// version this build was made as. Reads the registry at each call; any thread.
std::string GetPelzoraVersion();
