#pragma once
// Watches for modal windows while a test runs the event loop: records each one's title (and
// a message box's text) and ends it, unless it is the window the test keeps open itself.
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "ui/toolkit/CModalController.h"

namespace panetest {

class ModalWatch {
public:
    explicit ModalWatch(QWidget* kept = nullptr) : kept_(kept) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start();
    }

    struct Seen {
        std::string title;
        std::string text;
    };
    std::vector<Seen> seen;

private:
    void Look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == kept_) return;
        const auto* box = qobject_cast<QMessageBox*>(modal);
        seen.push_back({modal->windowTitle().toStdString(), box ? box->text().toStdString() : std::string()});
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(0);
        else modal->close();
    }

    QWidget* kept_;
    QTimer timer_;
};

}  // namespace panetest
