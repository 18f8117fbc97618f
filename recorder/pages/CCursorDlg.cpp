#include "recorder/pages/CCursorDlg.h"

#include <cstdio>

#include <QCheckBox>
#include <QColorDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QCursor>
#include <QMenu>
#include <QSlider>

#include "platform/paint/ColorRef.h"
#include "recorder/notes/CNoteDlg.h"
#include "recorder/notes/NoteMenu.h"
#include "recorder/notes/NoteSet.h"
#include "recorder/pages/ColorSwatch.h"
#include "recorder/pages/NoteHotKeyEdit.h"
#include "recorder/pages/PageHost.h"
#include "recorder/notes/NotesRegistry.h"
#include "recorder/pages/PageWidgets.h"
#include "recorder/pages/SettingLimits.h"

using namespace pagewidgets;

CCursorDlg::CCursorDlg(RecorderSettings& settings, PageHost& host, QWidget* parent)
    : QWidget(parent), settings_(settings), host_(host) {
    auto* cursor = new QGroupBox(tr("Cursor and clicks"), this);
    auto* cursorForm = CompactForm(cursor);
    recordCursor_ = Check(cursor, 1091, tr("Record the cursor"));
    starburst_ = Check(cursor, 1093, tr("Mark clicks"));
    starSize_ = NumberField(cursor, 1037, 2);
    left_ = Named(new ColorSwatch(cursor), 1094);
    right_ = Named(new ColorSwatch(cursor), 1095);
    cursorForm->addRow(recordCursor_);
    cursorForm->addRow(starburst_);
    cursorForm->addRow(tr("Mark size (4 to 32):"), starSize_);
    cursorForm->addRow(tr("Left click:"), left_);
    cursorForm->addRow(tr("Right click:"), right_);

    auto* sound = new QGroupBox(tr("Click sound"), this);
    auto* soundForm = CompactForm(sound);
    volume_ = Named(new QSlider(Qt::Horizontal, sound), 1097);
    volume_->setRange(0, 100);
    volume_->setTickInterval(10);
    volume_->setTickPosition(QSlider::TicksBelow);
    volume_->setFixedWidth(volume_->fontMetrics().horizontalAdvance(QString(24, QLatin1Char('x'))));
    soundForm->addRow(tr("Volume:"), volume_);
    auto* notes = Button(this, 1109, tr("Screen notes..."));

    auto* right = new QVBoxLayout;
    right->addWidget(sound);
    right->addWidget(notes, 0, Qt::AlignLeft);
    right->addStretch();
    auto* columns = new QHBoxLayout;
    columns->addWidget(cursor, 0, Qt::AlignTop);
    columns->addLayout(right);
    KeepTopLeft(this, columns);

    connect(recordCursor_, &QCheckBox::clicked, this, [this](bool on) { settings_.RecordCursor = on; });
    connect(starburst_, &QCheckBox::clicked, this, [this](bool on) {
        settings_.AddStarburst = on;
        ApplyMouseHookRule();
    });
    connect(starSize_, &QLineEdit::editingFinished, this, [this] { MarkSizeLeft(); });
    connect(volume_, &QSlider::sliderReleased, this, [this] {
        settings_.ClickVolume = volume_->value();
        ApplyMouseHookRule();
    });
    connect(left_, &QPushButton::clicked, this, [this] { ChooseColour(left_, settings_.LClickColor); });
    connect(right_, &QPushButton::clicked, this, [this] { ChooseColour(right_, settings_.RClickColor); });
    connect(notes, &QPushButton::clicked, this, [this] { ShowNotesMenu(QCursor::pos()); });
    Refresh();
    CNoteDlg::Set().resources.makeHotKeyField = [this](QWidget* parent) {
        return std::make_unique<NoteHotKeyEdit>(host_, parent);
    };
    CNoteDlg::LoadNotesFromRegistry();
}

CCursorDlg::~CCursorDlg() {
    if (!CNoteDlg::SaveNotesToRegistry())
        std::fprintf(stderr, "zorvex2: the screen notes cannot be saved under %s\n", NotesRegistry::NotesKeyPath().c_str());
    CNoteDlg::DeleteAll(false);
    CNoteDlg::Set().resources.makeHotKeyField = nullptr;
    host_.ResetMouseHook();
}

void CCursorDlg::BuildNotesMenu(QMenu& menu) {
    const NoteResources& resources = CNoteDlg::Set().resources;
    NoteMenu::Build(menu, resources.menu ? resources.menu(155) : std::vector<NoteMenuItem>{}, 5, true);
}

void CCursorDlg::ShowNotesMenu(const QPoint& globalPos) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("notesMenu"));
    BuildNotesMenu(menu);
    const QAction* chosen = menu.exec(QPoint(globalPos.x() - menu.sizeHint().width() / 2, globalPos.y()));
    if (chosen) NoteMenu::RunSetCommand(chosen->data().toInt(), this);
}

void CCursorDlg::Refresh() {
    recordCursor_->setChecked(settings_.RecordCursor != 0);
    starburst_->setChecked(settings_.AddStarburst != 0);
    starSize_->setText(QString::number(settings_.StarSize));
    volume_->setValue(settings_.ClickVolume);
    left_->setColorRef(uint32_t(settings_.LClickColor.load()));
    right_->setColorRef(uint32_t(settings_.RClickColor.load()));
    ApplyMouseHookRule();
}

void CCursorDlg::ApplyMouseHookRule() {
    if (settings_.AddStarburst || settings_.ClickVolume != 0)
        host_.SetMouseHook();
    else
        host_.ResetMouseHook();
}

void CCursorDlg::MarkSizeLeft() {
    const std::optional<int> size = ParseInt(starSize_->text());
    if (size && SettingLimits::Accepts("StarSize", *size)) settings_.StarSize = *size;
    starSize_->setText(QString::number(settings_.StarSize));
}

void CCursorDlg::ChooseColour(ColorSwatch* swatch, std::atomic<int32_t>& setting) {
    const QColor chosen = QColorDialog::getColor(ColorRefToQColor(uint32_t(setting.load())), this, QString(),
                                                 QColorDialog::DontUseNativeDialog);
    if (!chosen.isValid()) return;
    setting = int32_t(QColorToColorRef(chosen));
    swatch->setColorRef(uint32_t(setting.load()));
}
