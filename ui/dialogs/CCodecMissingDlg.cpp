#include "ui/dialogs/CCodecMissingDlg.h"

#include <QPainter>
#include <QPushButton>

#include "platform/paint/LogFont.h"
#include "ui/MakerSite.h"
#include "ui/ProgramIcons.h"
#include "ui/toolkit/CHyperLink.h"

namespace {

const char* const kLines[] = {
    "This feature requires a special video codec to function properly. Unfortunately",
    "this codec doesn\u2019t appear to be found on your computer. To solve this problem",
    "visit the Pelzora website help page ",
};
constexpr int kLineTops[] = {17, 34, 52};
constexpr int kTextLeft = 57;

LogFont TextFont() {
    LogFont font;
    font.SetFaceName("Verdana");
    font.height = -11;
    font.weight = 400;
    font.charSet = 204;
    font.outPrecision = 10;  // stroke output
    font.clipPrecision = 2;  // stroke clipping
    font.quality = NONANTIALIASED_QUALITY;
    return font;
}

}  // namespace

CCodecMissingDlg::CCodecMissingDlg(QWidget* parent) : Dialog(parent) {
    setWindowTitle("Pelzora Virtual Webcam");
    QFont font("Verdana");
    font.setPointSize(8);
    setFont(font);
    setFixedSize(kWidth, kClientHeight);
    const std::string address = makersite::Page(kHelpPath);
    link_ = new CHyperLink(this);
    link_->SetHyperLink(address);
    link_->setGeometry(275, 52, 198, 23);
    ok_ = new QPushButton("OK", this);
    ok_->setGeometry(231, 95, 72, 23);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, [this] { EndDialog(IDOK); });
}

void CCodecMissingDlg::showEvent(QShowEvent* event) {
    Dialog::showEvent(event);
    CenterWindow();
}

void CCodecMissingDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    const QIcon icon = LoadProgramIcon(kIconId);
    if (!icon.isNull()) icon.paint(&painter, QRect(10, 10, 32, 32));
    painter.setPen(Qt::black);
    painter.setFont(LogFontToQFont(TextFont()));
    for (int i = 0; i < 3; ++i) {
        const QRect box(kTextLeft, kLineTops[i], width() - kTextLeft, height() - kLineTops[i]);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QString::fromUtf8(kLines[i]));
    }
}
