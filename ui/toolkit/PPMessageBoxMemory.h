#pragma once
// The message boxes' remembered answers: section "DoNotAsk" of "PPMessageBox.ini" in the
// program's configuration folder ($XDG_CONFIG_HOME/Pelzora/), one "key+number=0x%08X" line
// per question. GUI thread (no lock of its own; writes are safe replacements of the file).
#include <string>

#include <QString>

class PPMessageBoxMemory {
public:
    // The file's path.
    static std::string Path();
    // The remembered answer of key + number; 0 when none, or when the value (its first 16
    // characters) is not a non-zero hexadecimal number ("0x" allowed).
    static unsigned Read(const QString& key, int number);
    // Remembers the answer, keeping the file's other lines. A file that cannot be read or is
    // over its size limit (1 MiB) is not written; that, like a failed write, is a log line.
    static void Write(const QString& key, int number, unsigned answer);
};
