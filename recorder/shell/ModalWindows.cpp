#include "recorder/shell/ModalWindows.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

namespace {

constexpr int kMostNested = 64;  // boxes opened from boxes: more is a loop, not a stack
constexpr int kCheckMs = 50;

}  // namespace

bool ModalWindows::AnyOpen() { return QApplication::activeModalWidget() || QApplication::activePopupWidget(); }

void ModalWindows::CancelAll() {
    for (int i = 0; i < kMostNested; ++i) {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            continue;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
            if (dialog->isVisible()) dialog->done(QDialog::Rejected);
        } else {
            modal->hide();
        }
    }
}

void ModalWindows::KeepCancelling(QTimer& timer) {
    QObject::connect(&timer, &QTimer::timeout, &timer, [] { CancelAll(); });
    timer.start(kCheckMs);
}
