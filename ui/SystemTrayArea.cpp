#include "ui/SystemTrayArea.h"

#include <QSystemTrayIcon>

SystemTrayArea::SystemTrayArea() : icon_(std::make_unique<QSystemTrayIcon>()) {
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick) Notify(Event::DoubleClick);
        else if (reason == QSystemTrayIcon::Context) Notify(Event::MenuRequested);
    });
    QObject::connect(icon_.get(), &QSystemTrayIcon::messageClicked, [this] { Notify(Event::MessageClicked); });
}

SystemTrayArea::~SystemTrayArea() = default;

void SystemTrayArea::Show(const QIcon& icon, const QString& tip) {
    icon_->setIcon(icon);
    icon_->setToolTip(tip);
    icon_->show();
}

void SystemTrayArea::Hide() { icon_->hide(); }

bool SystemTrayArea::IsAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

bool SystemTrayArea::ShowMessage(const QString& title, const QString& text, int milliseconds) {
    if (!icon_->isVisible() || !QSystemTrayIcon::supportsMessages()) return false;
    // An XEmbed tray's balloon is Qt's own window, which empty texts close; an SNI notice
    // is the desktop's and runs out after its time.
    icon_->showMessage(title, text, QSystemTrayIcon::Information, milliseconds);
    return true;
}
