#pragma once
// Start with the system: the desktop's autostart entry for the program,
// "$XDG_CONFIG_HOME/autostart/pelzora.desktop", which runs the program with --silent at the
// next log-in. Any thread (plain files only).
#include <string>

class AutostartEntry {
public:
    // The entry's path.
    static std::string Path();
    // Whether the entry is there. Only a missing file or folder counts as absent: when the
    // folder cannot be read the answer is true, as the entry may well be there.
    static bool Exists();
    // Writes (safely) the entry running `program --silent`, creating the folder when needed.
    // False with a reason in *error when it could not be written.
    static bool Write(const std::string& program, std::string* error);
    // Removes the entry; true when it is gone afterwards, else false with a reason.
    static bool Remove(std::string* error);
    // The entry's text for `program`; empty when the path cannot be written in an Exec line.
    static std::string Contents(const std::string& program);
};
