#pragma once
// Opens a page of the version check in the browser; nothing for an empty address. The
// user-interface thread.
#include <string>

class VersionPage {
public:
    static void Open(const std::string& address);
};
