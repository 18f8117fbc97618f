#include "app/Version.h"

std::string GetPelzoraVersion() { return PELZORA_VERSION_TEXT; }
