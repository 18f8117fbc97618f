// libOrvalis2.so: the recorder's strings, icons, cursors and menus by number. When it is
// loaded it hands its table to the program's exported VM6Callback.
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "recorder/Orvalis2/OrvalisResources.h"

namespace {

struct StringEntry {
    int id;
    const char* text;
};

// Sorted by number.
constexpr StringEntry kStrings[] = {
    {100, "The automation service could not be started."},
    {101, "&About Zorvex2..."},
    {108, "Install Zorvex2 %d.%d.%d%s?"},
    {109, "Pause/Resume"},
    {110, "Start/Stop"},
    {111, "Single frame"},
    {112, "Shift+"},
    {113, "Ctrl+"},
    {114, "Alt+"},
    {115, "(none)"},
    {116, "This hot key is used by another program and is not available."},
    {117, "The recording cannot be written into the folder %s: %s."},
    {119, "Version %d.%d.%d%s is already installed. Install it again?"},
    {120, "Frames written: %s, dropped: %s"},
    {123, "Stop"},
    {124, "Start"},
    {125, "Pause"},
    {126, "Resume"},
    {127, "Pause "},
    {128, "Panning on/off"},
    {129, "Remove Zorvex2 from this computer?"},
    {134, "(choose a compressor)"},
    {135, "Uncompressed"},
    {136, "Set every option back to its default value?"},
    {141, "Area"},
    {142, "Hot keys"},
    {143, "AVI file"},
    {144, "Sound"},
    {148, "Zorvex2"},
    {149, "Zorvex2 - recording"},
    {150, "Zorvex2 - paused"},
    {158, "Zorvex2 Help"},
    {159, "Zorvex2 Read Me"},
    {160, "Zorvex2 (earlier version)"},
    {161, "Uninstall Zorvex2"},
    {163, "The folder %s cannot be created."},
    {164, "The folder %s cannot be written to."},
    {165, "An essential file could not be copied."},
    {169, "Other"},
    {171, "Writing the sound failed."},
    {172, "Delete every screen note?"},
    {173, "Screen notes (*.scn)|*.scn|All files (*.*)|*.*||"},
    {174, "Screen notes"},
    {175, "The screen notes changed. Save them first?"},
    {176, "The installation folder %s cannot be created."},
    {177, "Zorvex2 setup"},
    {184, "The sound is recorded in step with the video."},
    {185, "The playback rate differs from the capture rate: no sound."},
    {186, "Default input"},
    {191, "Sort by name"},
    {192, "https://zorvex2.example.org/"},
    {193, "Insert..."},
    {194, "Date"},
    {195, "Time"},
    {196, "User name"},
    {197, "File name"},
    {198, "File path"},
    {199, "Pressed key"},
    {200, "()"},
    {205, ""},
    {206, "%date%"},
    {207, "%time%"},
    {208, "%uname%"},
    {209, "%file%"},
    {210, "%path%"},
    {211, "%key%"},
    {218, "Get more from Marrowvinch"},
    {219, "Visit Marrowvinch"},
    {220, "8 bits"},
    {221, "16 bits"},
    {224, "8000 Hz"},
    {225, "11025 Hz"},
    {226, "22050 Hz"},
    {227, "44100 Hz"},
    {229, "Mono"},
    {230, "Stereo"},
    {231, "Zorvex2 %s is installed. Replace it with version %d.%d.%d%s?"},
    {232, "Zorvex2 %s, a newer version, is installed. Replace it with the older version %d.%d.%d%s?"},
    {27000, "EN"},
    {27016, "The version check failed."},
};

const char* String(int id) {
    auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                               [](const StringEntry& entry, int wanted) { return entry.id < wanted; });
    return it != std::end(kStrings) && it->id == id ? it->text : nullptr;
}

// Icons are drawn: a disc in the state's colour (idle green, recording red, paused amber).
uint32_t IconColour(int id) {
    switch (id) {
        case 145: return 0xFF2E9E44;
        case 129: return 0xFFD02020;
        case 128: return 0xFFE0A000;
        default: return 0;
    }
}

int Icon(int id, int size, uint32_t* argb) {
    const uint32_t colour = IconColour(id);
    if (colour == 0 || size <= 0 || !argb) return 0;
    const double centre = (size - 1) / 2.0, radius = size / 2.0 - 0.5;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double distance = std::hypot(x - centre, y - centre);
            argb[y * size + x] = distance <= radius - 1 ? colour : distance <= radius ? 0xFF202020 : 0;
        }
    return 1;
}

// Cursor 211: a hand-like pointer (a filled arrow) with its tip as the hot spot.
int Cursor(int id, int size, uint32_t* argb, int* hotX, int* hotY) {
    if (id != 211 || size < 8 || !argb) return 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool inside = x <= y / 2 + 1 && y < size * 3 / 4;
            const bool edge = inside && (x == 0 || x == y / 2 + 1 || y == size * 3 / 4 - 1);
            argb[y * size + x] = edge ? 0xFF000000 : inside ? 0xFFFFFFFF : 0;
        }
    if (hotX) *hotX = 0;
    if (hotY) *hotY = 0;
    return 1;
}

// Menu 155: its first popup opens with the four commands of one note and a separator (the
// system menu and the notes page leave those five out), then the note list popups and the
// commands for the whole set.
constexpr OrvalisMenuItem kMenu155[] = {
    {0, 0, 1, "Notes"},
    {1, 32772, 0, "Hide this note"},
    {1, 32773, 0, "Note settings..."},
    {1, 32774, 0, "Duplicate this note"},
    {1, 32775, 0, "Delete this note"},
    {1, 0, 0, nullptr},
    {1, 0, 1, "Show or hide a note"},
    {2, 32777, 0, "(no notes)"},
    {1, 0, 1, "Edit a note"},
    {2, 33034, 0, "(no notes)"},
    {1, 33295, 0, "New note"},
    {1, 33291, 0, "Hide all notes"},
    {1, 33293, 0, "Show all notes"},
    {1, 33292, 0, "Delete all notes"},
    {1, 33296, 0, "Save notes..."},
    {1, 33297, 0, "Load notes..."},
};

const OrvalisMenuItem* Menu(int id, int* count) {
    if (id != 155) return nullptr;
    if (count) *count = int(std::size(kMenu155));
    return kMenu155;
}

const OrvalisResources kResources = {1, String, Icon, Cursor, Menu};
uint64_t gWindowHandle = 0;

__attribute__((constructor)) void BindToProgram() {
    auto callback = reinterpret_cast<VM6CallbackFunction>(dlsym(RTLD_DEFAULT, "VM6Callback"));
    Dl_info info{};
    if (!callback || !dladdr(reinterpret_cast<const void*>(&BindToProgram), &info)) return;
    callback(info.dli_fbase, &kResources, &gWindowHandle);
}

}  // namespace
