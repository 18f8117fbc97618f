#include "Installer/NSISPlugins/WhoUsesDll.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/ProcWalker.h"
#include "platform/SafeFile.h"

namespace whousesdll {
namespace {

// Processes found so far; kept for as long as the plug-in is loaded, as the installer
// calls this repeatedly while the user closes programs.
std::set<int>& ProcessTable() {
    static std::set<int> table;
    return table;
}

// Each library as the script names it and, when different, as the maps show it (with
// symbolic links resolved), so a path through a link still finds its users.
std::vector<std::string> LibraryNames(const std::vector<std::string>& given) {
    std::vector<std::string> names;
    for (const std::string& library : given) {
        names.push_back(library);
        std::error_code error;
        std::filesystem::path resolved = std::filesystem::canonical(library, error);
        if (!error && resolved.string() != library) names.push_back(resolved.string());
    }
    return names;
}

bool UsesOneOf(const platform::ProcWalker& walker, pid_t pid, const std::vector<std::string>& libraries) {
    std::optional<std::vector<std::string>> mappedFiles = walker.mappedFiles(pid);
    if (!mappedFiles) return false;  // a process whose map cannot be read is skipped
    for (const std::string& mapped : *mappedFiles)
        for (const std::string& library : libraries)
            if (strcasecmp(mapped.c_str(), library.c_str()) == 0) return true;
    return false;
}

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// Windows may go away while they are looked at; Xlib's default answer to the error that
// follows is to end the process, which must not happen to the installer.
class IgnoredXErrors {
public:
    IgnoredXErrors() : previous_(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; })) {}
    ~IgnoredXErrors() { XSetErrorHandler(previous_); }
    IgnoredXErrors(const IgnoredXErrors&) = delete;
    IgnoredXErrors& operator=(const IgnoredXErrors&) = delete;

private:
    XErrorHandler previous_;
};

// A window property of 32-bit items (CARDINAL or WINDOW), as longs; empty when absent.
std::vector<long> LongProperty(Display* display, Window window, const char* name, Atom type) {
    std::vector<long> values;
    Atom property = XInternAtom(display, name, True);
    if (property == None) return values;
    Atom actualType;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1 << 16, False, type, &actualType, &format, &count,
                           &remaining, &data) != Success || !data)
        return values;
    if (format == 32) values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    XFree(data);
    return values;
}

// The first `count` characters of a UTF-8 text, never cutting one in two.
std::string FirstCharacters(const std::string& text, size_t count) {
    auto continues = [&](size_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
    size_t at = 0;
    for (size_t seen = 0; at < text.size() && seen < count; ++seen) {
        ++at;
        while (at < text.size() && continues(at)) ++at;
    }
    return text.substr(0, at);
}

// The window's title: the UTF-8 name the toolkits set, else the old Latin-1 one.
std::string WindowTitle(Display* display, Window window) {
    std::string title;
    Atom utf8 = XInternAtom(display, "UTF8_STRING", True), netName = XInternAtom(display, "_NET_WM_NAME", True);
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    if (utf8 != None && netName != None &&
        XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &remaining,
                           &data) == Success && data) {
        if (type == utf8 && format == 8) title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    char* name = nullptr;
    if (title.empty() && XFetchName(display, window, &name) && name) {
        title = name;
        XFree(name);
    }
    return FirstCharacters(title, 255);
}

// The top-level windows of applications: the window manager's client list when one runs
// (its frames hide the clients from the root's children), else the root's children.
std::vector<Window> TopLevelWindows(Display* display) {
    Window rootWindow = DefaultRootWindow(display);
    std::vector<Window> windows;
    for (long client : LongProperty(display, rootWindow, "_NET_CLIENT_LIST", XA_WINDOW))
        windows.push_back(static_cast<Window>(client));
    if (!windows.empty()) return windows;
    Window root, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, rootWindow, &root, &parent, &children, &count) && children) {
        windows.assign(children, children + count);
        XFree(children);
    }
    return windows;
}

// A window of the user's: not a menu, tooltip or other override-redirect helper.
bool IsUserWindow(Display* display, Window window) {
    XWindowAttributes attributes {};
    return XGetWindowAttributes(display, window, &attributes) && !attributes.override_redirect;
}

// Titles of the top-level windows of the processes in the table, each followed by "|" (a
// window without a title gives the "|" alone).
std::string WindowTitles() {
    const char* displayName = std::getenv("DISPLAY");
    if (!displayName || !*displayName || ProcessTable().empty()) return {};
    IgnoredXErrors ignored;  // until the display is closed, which flushes the last requests
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) return {};
    std::string titles;
    for (Window window : TopLevelWindows(display.get())) {
        std::vector<long> pid = LongProperty(display.get(), window, "_NET_WM_PID", XA_CARDINAL);
        if (pid.size() != 1 || !ProcessTable().count(static_cast<int>(pid[0]))) continue;
        if (!IsUserWindow(display.get(), window)) continue;
        titles += WindowTitle(display.get(), window) + "|";  // an untitled window too: "|" alone
    }
    return titles;
}

}  // namespace

std::string PageHeader() {
    static const char* lines[] = {
        "[Settings]", "NextButtonText=Next >", "NumFields=2", "[Field 1]", "Type=Label", "Left=0", "Top=0",
        "Right=-1", "Bottom=30",
        "Text=You should close the following applications before continue installation.", "[Field 2]",
        "Type=ListBox", "Left=0", "Top=35", "Right=-1", "Bottom=-5"};
    const std::string usual = "\t\t\t\t\t\t\t  ";
    const std::string wide(30, ' ');
    std::string header;
    for (size_t i = 0; i < std::size(lines); ++i) {
        bool widePadding = i == 11 || i == 12;  // "Type=ListBox" and "Left=0" of the list field
        header += std::string(lines[i]) + (widePadding ? wide : usual) + "\r\n";
    }
    return header + "ListItems=";
}

void Run(StackEntry** stackTop, int stringSize) {
    if (!stackTop || !*stackTop || !(*stackTop)->next || stringSize < 2) return;
    StackEntry* top = *stackTop;
    SetEntryText(*top, stringSize, "NO_ONE_USES");
    std::string folder = EntryText(*top->next, stringSize);
    std::string page = folder + "/custom.ini";
    if (::access(folder.c_str(), W_OK) != 0) {
        SetEntryText(*top, stringSize, "ERR_FILE_CREATE");
        return;
    }

    std::vector<std::string> given;
    for (StackEntry* entry = top->next->next; entry; entry = entry->next)
        given.push_back(EntryText(*entry, stringSize));
    std::vector<std::string> libraries = LibraryNames(given);

    platform::ProcWalker walker;
    for (pid_t pid : walker.processIds()) {
        if (!UsesOneOf(walker, pid, libraries)) continue;
        SetEntryText(*top, stringSize, "MODULE_IN_USE");
        ProcessTable().insert(pid);
    }
    if (!platform::WriteFileSafely(page, PageHeader() + WindowTitles()))
        SetEntryText(*top, stringSize, "ERR_FILE_CREATE");
}

}  // namespace whousesdll
