#pragma once
// The recorder's about box: its version line (control 1066) filled with the recorder's own
// version, the one the version check compares. Modal, owned by the main dialog. The user-interface thread.
#include <QDialog>

#include <string>

class CAboutDlg : public QDialog {
public:
    explicit CAboutDlg(QWidget* parent);
    // "Zorvex2 version 2.23.2 (64-bit)": the format with major, minor, fix, a beta number
    // when the build has one, and the word size.
    static std::string VersionLine(const std::string& format, int major, int minor, int fix, int beta);
};
