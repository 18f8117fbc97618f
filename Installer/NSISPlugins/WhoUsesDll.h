#pragma once
// Which running programs have given libraries mapped, written as the installer page
// "custom.ini" that lists their windows. The stack is read and changed in place: the top
// entry receives the result word, the second names the page's folder, every further entry
// is a library path. The processes found are remembered while the plug-in stays loaded.
#include <string>

#include "Installer/NSISPlugins/PluginStack.h"

namespace whousesdll {

// The page header, each line with its trailing white space and CR LF, ending "ListItems=".
std::string PageHeader();

void Run(StackEntry** stackTop, int stringSize);

}  // namespace whousesdll
