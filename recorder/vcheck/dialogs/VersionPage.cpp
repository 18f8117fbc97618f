#include "recorder/vcheck/dialogs/VersionPage.h"

#include <QDesktopServices>
#include <QUrl>

void VersionPage::Open(const std::string& address) {
    if (!address.empty()) QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
}
