#include "tests/ui/main/CodecDialogCloser.h"

#include <QApplication>
#include <QPushButton>

#include "ui/dialogs/CCodecMissingDlg.h"

namespace shelltest {

CodecDialogCloser::CodecDialogCloser() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        auto* dialog = dynamic_cast<CCodecMissingDlg*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        ++opened;
        dialog->OkButton()->click();
    });
    timer_.start(10);
}

}  // namespace shelltest
