#pragma once
// Answers every program message box that opens while it lives with OK, keeping its text (as
// the box's markup, which holds the message text) and caption.
#include <QApplication>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include "ui/toolkit/CPPMessageBoxTemplate.h"

class BoxAnswerer {
public:
    QStringList texts;
    QStringList captions;

    BoxAnswerer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = dynamic_cast<CPPMessageBoxTemplate*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            texts << box->MessageMarkup();
            captions << box->windowTitle();
            if (QPushButton* ok = box->ButtonById(IDOK)) ok->click();
        });
        timer_.start(10);
    }

private:
    QTimer timer_;
};
