#include "Installer/NSISPlugins/WhoUsesDll.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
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

void SetResult(StackEntry* top, int stringSize, const char* word) {
    size_t length = std::min(std::strlen(word), static_cast<size_t>(stringSize - 1));
    std::memcpy(top->text, word, length);
    top->text[length] = '\0';
}

std::string EntryText(const StackEntry* entry, int stringSize) {
    return std::string(entry->text, strnlen(entry->text, static_cast<size_t>(stringSize)));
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

std::optional<long> WindowPid(Display* display, Window window) {
    Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == None) return std::nullopt;
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining,
                           &data) != Success || !data) return std::nullopt;
    std::optional<long> pid;
    if (count == 1 && format == 32) pid = *reinterpret_cast<long*>(data);
    XFree(data);
    return pid;
}

std::string WindowTitle(Display* display, Window window) {
    char* name = nullptr;
    if (!XFetchName(display, window, &name) || !name) return {};
    std::string title(name, strnlen(name, 255));
    XFree(name);
    return title;
}

// Titles of the top-level windows of the processes in the table, each followed by "|".
std::string WindowTitles() {
    const char* displayName = std::getenv("DISPLAY");
    if (!displayName || !*displayName || ProcessTable().empty()) return {};
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) return {};
    Window root, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display.get(), DefaultRootWindow(display.get()), &root, &parent, &children, &count)) return {};
    std::string titles;
    for (unsigned int i = 0; i < count; ++i) {
        std::optional<long> pid = WindowPid(display.get(), children[i]);
        if (!pid || !ProcessTable().count(static_cast<int>(*pid))) continue;
        std::string title = WindowTitle(display.get(), children[i]);
        if (!title.empty()) titles += title + "|";
    }
    if (children) XFree(children);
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
    SetResult(top, stringSize, "NO_ONE_USES");
    std::string folder = EntryText(top->next, stringSize);
    std::string page = folder + "/custom.ini";
    if (::access(folder.c_str(), W_OK) != 0) {
        SetResult(top, stringSize, "ERR_FILE_CREATE");
        return;
    }

    std::vector<std::string> libraries;
    for (StackEntry* entry = top->next->next; entry; entry = entry->next)
        libraries.push_back(EntryText(entry, stringSize));

    platform::ProcWalker walker;
    for (pid_t pid : walker.processIds()) {
        if (!UsesOneOf(walker, pid, libraries)) continue;
        SetResult(top, stringSize, "MODULE_IN_USE");
        ProcessTable().insert(pid);
    }
    if (!platform::WriteFileSafely(page, PageHeader() + WindowTitles())) SetResult(top, stringSize, "ERR_FILE_CREATE");
}

}  // namespace whousesdll
