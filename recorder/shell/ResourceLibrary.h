#pragma once
// The recorder's binding to its resource library, libOrvalis2.so, loaded from the program's
// own folder. The library calls the program's exported VM6Callback while it loads; from then
// on every string, icon, cursor and menu comes from it. `Load` and `Bind` run once on the
// user-interface thread at start-up; the lookups may be called from any thread afterwards.
#include <cstdint>
#include <string>

#include <vector>

#include "recorder/Orvalis2/OrvalisResources.h"
#include "recorder/notes/NoteMenuItem.h"

class ResourceLibrary {
public:
    static constexpr const char* kFileName = "libOrvalis2.so";

    // dlopens the library from `folder`; true when it bound itself through VM6Callback.
    static bool Load(const std::string& folder);
    // The body of VM6Callback: keeps the instance and the window-handle variable; 1223 when
    // `module` is the program's own, 0 otherwise. A null instance ends the process (exit 1).
    static int Bind(const void* module, const OrvalisResources* instance, uint64_t* windowHandle);
    static bool IsBound();
    static const OrvalisResources* Instance();

    // The string with that number; empty when it is missing (LoadResourceString).
    static std::string String(int id);
    // The items of menu `id`; none when it is missing.
    static std::vector<NoteMenuItem> Menu(int id);
    // Stores the main dialog's window id into the library's variable, when it gave one.
    static void StoreWindowHandle(uint64_t handle);
};
