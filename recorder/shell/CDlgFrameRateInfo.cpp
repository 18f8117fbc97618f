#include "recorder/shell/CDlgFrameRateInfo.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include <memory>

#include "recorder/shell/ResourceLibrary.h"

CDlgFrameRateInfo::CDlgFrameRateInfo(QWidget* parent) : QDialog(parent) {
    setObjectName("161");
    setWindowTitle(QString::fromStdString(ResourceLibrary::String(148)));
    auto layout = std::make_unique<QVBoxLayout>();
    auto text = std::make_unique<QLabel>(
        "The recording was stopped: too many frames were dropped.\n"
        "This computer cannot capture the chosen area at the chosen frame rate.\n"
        "Choose a lower frame rate, a smaller area or a faster compressor.");
    text->setObjectName("1000");
    layout->addWidget(text.release());
    auto buttons = std::make_unique<QDialogButtonBox>(QDialogButtonBox::Ok);
    connect(buttons.get(), &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons.release());
    setLayout(layout.release());
}
