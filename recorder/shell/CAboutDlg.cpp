#include "recorder/shell/CAboutDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

#include "recorder/RecorderVersion.h"
#include "recorder/shell/ResourceLibrary.h"

std::string CAboutDlg::VersionLine(const std::string& format, int major, int minor, int fix, int beta) {
    char line[256];
    std::snprintf(line, sizeof line, format.c_str(), major, minor, fix);
    std::string text = line;
    if (beta > 0) text += " Beta " + std::to_string(beta);
    return text + " (64-bit)";
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("100");
    setWindowTitle(QString::fromStdString("About " + ResourceLibrary::String(148)));
    auto layout = std::make_unique<QVBoxLayout>();
    auto version = std::make_unique<QLabel>(
        QString::fromStdString(VersionLine(ResourceLibrary::String(148) + " version %d.%d.%d", recorder::kVersionMajor,
                                           recorder::kVersionMinor, recorder::kVersionFix, recorder::kVersionBeta)));
    version->setObjectName("1066");
    layout->addWidget(version.release());
    auto notice = std::make_unique<QLabel>("Records the screen, with sound and the pointer's clicks, into AVI files.");
    layout->addWidget(notice.release());
    auto buttons = std::make_unique<QDialogButtonBox>(QDialogButtonBox::Ok);
    connect(buttons.get(), &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons.release());
    setLayout(layout.release());
}
