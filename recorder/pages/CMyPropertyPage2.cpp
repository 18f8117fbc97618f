#include "recorder/pages/CMyPropertyPage2.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "recorder/capture/NotesFollower.h"
#include "recorder/pages/HotKeysAway.h"
#include "recorder/pages/PageHost.h"
#include "recorder/pages/PageWidgets.h"
#include "recorder/pages/SettingLimits.h"
#include "recorder/pages/ScreenSelection.h"

using namespace pagewidgets;

namespace {

constexpr int kMinimiseWaitMs = 500;
const int kWndHideIds[] = {1047, 1048, 1049, 1050};

// Notes that a window was closed (not only hidden).
class CloseWatch : public QObject {
public:
    bool closed = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) closed = true;
        return QObject::eventFilter(watched, event);
    }
};

// The main dialog leaves the screen for a selection (minimised; hidden where minimising
// does nothing, as without a window manager) and comes back however it ends, unless it was
// closed meanwhile.
class DialogAway {
public:
    explicit DialogAway(QWidget* dialog) : dialog_(dialog) {
        if (!dialog_ || !dialog_->isVisible()) return;
        away_ = true;
        dialog_->installEventFilter(&closeWatch_);
        dialog_->showMinimized();
        QEventLoop wait;
        QTimer::singleShot(kMinimiseWaitMs, &wait, &QEventLoop::quit);
        wait.exec();
        if (dialog_ && dialog_->windowHandle() && dialog_->windowHandle()->isExposed()) {
            dialog_->hide();
            hidden_ = true;
        }
    }
    ~DialogAway() {
        if (!away_ || !dialog_) return;
        dialog_->removeEventFilter(&closeWatch_);
        if (closeWatch_.closed) return;
        if (hidden_) dialog_->show();
        dialog_->showNormal();
    }
    DialogAway(const DialogAway&) = delete;
    DialogAway& operator=(const DialogAway&) = delete;

private:
    QPointer<QWidget> dialog_;
    CloseWatch closeWatch_;
    bool away_ = false;
    bool hidden_ = false;
};

}  // namespace

int CMyPropertyPage2::RoundToMultipleOf4(int value) {
    if (value <= 0 || value % 4 == 0) return value;
    // Never 0, and never past the largest size a setting holds (32767 becomes 32764).
    return std::min(std::max(4, (value + 1) / 4 * 4), 32764);
}

CMyPropertyPage2::CMyPropertyPage2(RecorderSettings& settings, PageHost& host, QWidget* parent)
    : QWidget(parent), settings_(settings), host_(host) {
    auto* area = new QGroupBox(tr("Recording area"), this);
    auto* fields = new QGridLayout;
    startX_ = NumberField(area, 1023, 6);
    startY_ = NumberField(area, 1024, 6);
    width_ = NumberField(area, 1025, 5);
    height_ = NumberField(area, 1026, 5);
    const std::pair<QString, QLineEdit*> cells[] = {
        {tr("Left:"), startX_}, {tr("Top:"), startY_}, {tr("Width:"), width_}, {tr("Height:"), height_}};
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(cells[i].first, area);
        label->setBuddy(cells[i].second);
        fields->addWidget(label, i / 2, (i % 2) * 2);
        fields->addWidget(cells[i].second, i / 2, (i % 2) * 2 + 1);
    }
    auto* region = Button(area, 1019, tr("Select region"));
    auto* window = Button(area, 1020, tr("Select window"));
    auto* selections = new QHBoxLayout;
    selections->addWidget(region);
    selections->addWidget(window);
    auto* areaLayout = new QVBoxLayout(area);
    areaLayout->addLayout(fields);
    areaLayout->addLayout(selections);

    auto* frame = new QGroupBox(tr("Frame"), this);
    auto* frameLayout = new QVBoxLayout(frame);
    showRect_ = Check(frame, 1076, tr("Show a frame around the area"));
    blinkRect_ = Check(frame, 1077, tr("Blink the frame"));
    layered_ = Check(frame, 1111, tr("Capture layered windows"));
    auto* directDraw = Check(this, 1110, QString());
    directDraw->setChecked(false);
    directDraw->hide();
    for (QCheckBox* box : {showRect_, blinkRect_, layered_}) frameLayout->addWidget(box);

    auto* hiding = new QGroupBox(tr("During a recording the window"), this);
    auto* hidingLayout = new QVBoxLayout(hiding);
    wndHide_ = new QButtonGroup(this);
    const QString texts[] = {tr("stays as it is"), tr("is minimized"), tr("is minimized and hidden"),
                             tr("is hidden, and shown while paused")};
    for (int i = 0; i < 4; ++i) {
        auto* radio = Named(new QRadioButton(texts[i], hiding), kWndHideIds[i]);
        wndHide_->addButton(radio, kWndHideIds[i]);
        hidingLayout->addWidget(radio);
    }
    hidingLayout->addStretch();

    auto* columns = new QGridLayout;
    columns->addWidget(area, 0, 0);
    columns->addWidget(hiding, 0, 1, 2, 1);
    columns->addWidget(frame, 1, 0);
    KeepTopLeft(this, columns);

    for (QLineEdit* field : {startX_, startY_, width_, height_})
        connect(field, &QLineEdit::editingFinished, this, [this, field] { FieldLeft(field->objectName().toInt()); });
    connect(region, &QPushButton::clicked, this, [this] { SelectRegionCommand(); });
    connect(window, &QPushButton::clicked, this, [this] { SelectWindowCommand(); });
    connect(wndHide_, &QButtonGroup::idClicked, this, [this](int id) { settings_.WndHide = id; });
    connect(showRect_, &QCheckBox::clicked, this, [this](bool on) { settings_.ShowRect = on; });
    connect(blinkRect_, &QCheckBox::clicked, this, [this](bool on) { settings_.BlinkRect = on; });
    connect(layered_, &QCheckBox::clicked, this, [this](bool on) { settings_.UseLayeredCapture = on; });
    Refresh();
}

void CMyPropertyPage2::Refresh() {
    if (settings_.SizeMult4) {
        settings_.Width = RoundToMultipleOf4(settings_.Width);
        settings_.Height = RoundToMultipleOf4(settings_.Height);
    }
    if (!wndHide_->button(settings_.WndHide)) settings_.WndHide = 1048;
    wndHide_->button(settings_.WndHide)->setChecked(true);
    showRect_->setChecked(settings_.ShowRect != 0);
    blinkRect_->setChecked(settings_.BlinkRect != 0);
    layered_->setChecked(settings_.UseLayeredCapture != 0);
    ShowArea();
}

void CMyPropertyPage2::ShowArea() {
    startX_->setText(QString::number(settings_.StartX));
    startY_->setText(QString::number(settings_.StartY));
    width_->setText(QString::number(settings_.Width));
    height_->setText(QString::number(settings_.Height));
}

void CMyPropertyPage2::TellNotes() {
    if (NotesFollower* notes = host_.Notes()) {
        const int left = settings_.StartX, top = settings_.StartY;
        notes->FollowArea({left, top, left + settings_.Width, top + settings_.Height}, false);
    }
}

void CMyPropertyPage2::FieldLeft(int id) {
    QLineEdit* field = id == 1023 ? startX_ : id == 1024 ? startY_ : id == 1025 ? width_ : height_;
    std::atomic<int32_t>& setting = id == 1023   ? settings_.StartX
                                    : id == 1024 ? settings_.StartY
                                    : id == 1025 ? settings_.Width
                                                 : settings_.Height;
    const std::optional<int> value = ParseInt(field->text());
    const bool size = id == 1025 || id == 1026;
    const char* name = id == 1025 ? "Width" : "Height";
    if (!value || (size && !SettingLimits::Accepts(name, *value))) {
        field->setText(QString::number(setting));
        host_.ShowMessage(!value ? tr("Enter a whole number.").toStdString() : SettingLimits::Message(name));
        return;
    }
    setting = size && settings_.SizeMult4 ? RoundToMultipleOf4(*value) : *value;
    field->setText(QString::number(setting));
    TellNotes();
}

bool CMyPropertyPage2::SelectRegionCommand() { return Select(true); }
bool CMyPropertyPage2::SelectWindowCommand() { return Select(false); }

bool CMyPropertyPage2::Select(bool region) {
    if (selection::SelectionRunning()) return false;
    QPointer<CMyPropertyPage2> self(this);
    RectLTRB area;
    bool taken = false;
    {
        HotKeysAway hotKeys(host_);
        DialogAway dialog(host_.MainDialog());
        // The label reads the size this page takes of the region.
        CTxCoverWin::SizeRule rounded;
        if (settings_.SizeMult4) rounded = RoundToMultipleOf4;
        taken = region ? selection::SelectRegion(area, true, rounded) != 0 : selection::SelectWindow(area) != 0;
    }
    if (!taken || !self) return false;
    settings_.StartX = area.left;
    settings_.StartY = area.top;
    settings_.Width = settings_.SizeMult4 ? RoundToMultipleOf4(area.width()) : area.width();
    settings_.Height = settings_.SizeMult4 ? RoundToMultipleOf4(area.height()) : area.height();
    ShowArea();
    TellNotes();
    return true;
}
