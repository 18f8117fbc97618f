#pragma once
#include <string>

// The program's version as "major.minor.patch.build", as the update check and the crash
// report's subject give it. Any thread.
std::string GetPelzoraVersion();
