#pragma once
// The desktop's notification area through QSystemTrayIcon: an XEmbed tray (a tray window
// such as a panel's) or, when the session bus has a StatusNotifierItem watcher, an SNI item
// with the desktop's notifications as balloons. Without either the icon is not seen, and
// IsAvailable says so.
//
// Every operation: the GUI thread.
#include <memory>

#include "ui/ITrayArea.h"

class QSystemTrayIcon;

class SystemTrayArea : public ITrayArea {
public:
    SystemTrayArea();
    ~SystemTrayArea() override;

    void Show(const QIcon& icon, const QString& tip) override;
    void Hide() override;
    bool IsAvailable() const override;
    bool ShowMessage(const QString& title, const QString& text, int milliseconds) override;

private:
    std::unique_ptr<QSystemTrayIcon> icon_;
};
