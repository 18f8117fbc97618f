#pragma once
// The resource library's face to the recorder (a C interface: the library is loaded with
// dlopen). Every string, icon, cursor and menu of the recorder is taken from it by number.
// The library, once loaded, hands a pointer to its `OrvalisResources` to the program's
// exported `VM6Callback`. Every call may be made from any thread; the data is constant.
#include <stdint.h>

extern "C" {

// One menu item; `depth` 0 is the menu's top level, a popup's items follow it with depth + 1.
struct OrvalisMenuItem {
    int depth;
    int command;  // 0 for a separator or a popup
    int popup;    // 1 when the item opens the items that follow with a greater depth
    const char* text;
};

struct OrvalisResources {
    uint32_t abiVersion;  // 1
    // The string with that number; null when there is none.
    const char* (*String)(int id);
    // An icon or cursor drawn into `argb` (size × size, 0xAARRGGBB, top-down); 0 when there
    // is none. Cursors give their hot spot.
    int (*Icon)(int id, int size, uint32_t* argb);
    int (*Cursor)(int id, int size, uint32_t* argb, int* hotX, int* hotY);
    // The items of a menu and their count; null when there is none.
    const OrvalisMenuItem* (*Menu)(int id, int* count);
};

// Exported by the program: the library calls it when it is loaded. `module` is the calling
// module's base address, `instance` the resources (null ends the program), `windowHandle`
// where the main dialog's window id is stored when it is created (may be null).
typedef int (*VM6CallbackFunction)(const void* module, const OrvalisResources* instance, uint64_t* windowHandle);
}
