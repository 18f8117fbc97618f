#include "recorder/pages/CMyPropertyPage3.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QWindow>

#include "recorder/capture/VideoCompressor.h"
#include "recorder/pages/CSoundPage.h"
#include "recorder/pages/CompressorConfigDialog.h"
#include "recorder/pages/PageHost.h"
#include "recorder/pages/PageWidgets.h"
#include "recorder/pages/SettingLimits.h"
#include "recorder/pages/TopLevelWindowFinder.h"

using namespace pagewidgets;

CMyPropertyPage3::CMyPropertyPage3(RecorderSettings& settings, PageHost& host, QWidget* parent)
    : QWidget(parent), settings_(settings), host_(host) {
    fileName_ = Field(this, 1020);
    fileName_->setMinimumWidth(fileName_->fontMetrics().horizontalAdvance(QString(30, QLatin1Char('x'))));
    auto* browse = Button(this, 1027, tr("Browse..."));
    auto* folder = Button(this, 1032, tr("Open folder"));
    auto* fileRow = new QHBoxLayout;
    auto* fileLabel = new QLabel(tr("File:"), this);
    fileLabel->setBuddy(fileName_);
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(fileName_, 1);
    fileRow->addWidget(browse);
    fileRow->addWidget(folder);
    increment_ = Check(this, 1022, tr("Number the files"));

    auto* frames = new QGroupBox(tr("Frames a second"), this);
    auto* framesForm = CompactForm(frames);
    fps_ = NumberField(frames, 1021, 7);
    fpsPlay_ = NumberField(frames, 1023, 7);
    framesForm->addRow(tr("Taken:"), fps_);
    framesForm->addRow(tr("Played:"), fpsPlay_);
    auto* sound = Button(frames, 1024, tr("Sound"));
    framesForm->addRow(sound);
    cursFrame_ = NumberField(frames, 1033, 3);
    framesForm->addRow(tr("Read the screen every:"), cursFrame_);

    auto* compression = new QGroupBox(tr("Compression"), this);
    auto* compressionForm = CompactForm(compression);
    compressor_ = List(compression, 1058);
    LimitListWidth(compressor_, 22);
    configure_ = Button(compression, 1092, tr("Configure..."));
    auto* compressorRow = new QHBoxLayout;
    compressorRow->addWidget(compressor_);
    compressorRow->addWidget(configure_);
    compressionForm->addRow(tr("Compressor:"), compressorRow);
    quality_ = NumberField(compression, 1025, 3);
    keyFrames_ = NumberField(compression, 1026, 5);
    compressionForm->addRow(tr("Quality (0 to 100):"), quality_);
    compressionForm->addRow(tr("A key frame every:"), keyFrames_);
    maxBpp_ = Check(compression, 1141, tr("At most 24 bits a pixel"));
    compressionForm->addRow(maxBpp_);

    auto* groups = new QHBoxLayout;
    groups->addWidget(frames, 0, Qt::AlignTop);
    groups->addWidget(compression, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->addLayout(fileRow);
    column->addWidget(increment_);
    column->addLayout(groups);
    KeepTopLeft(this, column);

    connect(fileName_, &QLineEdit::editingFinished, this, [this] {
        if (TakeFields()) settings_.AVIFileName = fileName_->text().toStdString();
    });
    connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
    connect(folder, &QPushButton::clicked, this, [this] { OpenFolder(); });
    connect(increment_, &QCheckBox::clicked, this, [this] {
        if (TakeFields()) settings_.IncFilename = increment_->isChecked();
    });
    connect(fps_, &QLineEdit::textEdited, this, [this](const QString& text) {
        fpsPlay_->setText(text);
        RatesTyped();
    });
    connect(fpsPlay_, &QLineEdit::textEdited, this, [this] { RatesTyped(); });
    connect(fps_, &QLineEdit::editingFinished, this, [this] {
        if (!TakeFields()) return;
        settings_.FPS = *ParseReal(fps_->text());
        settings_.FPSPlay = *ParseReal(fpsPlay_->text());
    });
    connect(fpsPlay_, &QLineEdit::editingFinished, this, [this] {
        if (TakeFields()) settings_.FPSPlay = *ParseReal(fpsPlay_->text());
    });
    connect(quality_, &QLineEdit::editingFinished, this, [this] {
        if (TakeFields()) settings_.Compress = *ParseInt(quality_->text());
    });
    connect(keyFrames_, &QLineEdit::editingFinished, this, [this] {
        if (TakeFields()) settings_.KeyFrames = *ParseInt(keyFrames_->text());
    });
    connect(cursFrame_, &QLineEdit::editingFinished, this, [this] {
        if (TakeFields()) settings_.CursFrame = *ParseInt(cursFrame_->text());
    });
    connect(compressor_, &QComboBox::activated, this, [this](int item) {
        settings_.Compressor = int32_t(compressor_->itemData(item).toUInt());
        ShowConfigureState();
    });
    connect(configure_, &QPushButton::clicked, this, [this] { Configure(); });
    connect(maxBpp_, &QCheckBox::clicked, this, [this](bool on) {
        settings_.MaxBpp = on ? 24 : 0;
        ClearCompressors();
        Refresh();
    });
    connect(sound, &QPushButton::clicked, this, [this] {
        if (TakeFields() && soundPage_) soundPage_->ShowRecordSoundSetting();
    });
    Refresh();
}

CMyPropertyPage3::~CMyPropertyPage3() = default;

void CMyPropertyPage3::Refresh() {
    maxBpp_->setChecked(settings_.MaxBpp == 24);
    fileName_->setText(Text(settings_.AVIFileName));
    fps_->setText(RealText(settings_.FPS));
    fpsPlay_->setText(RealText(settings_.FPSPlay));
    increment_->setChecked(settings_.IncFilename != 0);
    if (soundPage_) soundPage_->ShowRecordSound();
    quality_->setText(QString::number(settings_.Compress));
    cursFrame_->setText(QString::number(settings_.CursFrame));
    keyFrames_->setText(QString::number(settings_.KeyFrames));
    if (compressor_->count() == 0) {
        entries_ = CompressorList::Build(host_, settings_.Width, settings_.Height, settings_.MaxBpp);
        for (const CompressorEntry& entry : entries_)
            compressor_->addItem(Text(CompressorList::ListText(entry)), entry.code);
    }
    compressor_->setCurrentIndex(0);
    const int found = compressor_->findData(uint32_t(settings_.Compressor));
    if (found >= 0) compressor_->setCurrentIndex(found);
    ShowConfigureState();
}

void CMyPropertyPage3::ClearCompressors() {
    compressor_->clear();
    entries_.clear();
}

void CMyPropertyPage3::ShowConfigureState() { configure_->setEnabled(CanConfigure()); }

bool CMyPropertyPage3::CanConfigure() const {
    const int item = compressor_->currentIndex();
    return item > 0 && CompressorList::HasOptions(compressor_->itemData(item).toUInt());
}

bool CMyPropertyPage3::TakeFields() {
    struct Check {
        QLineEdit* field;
        bool ok;
        QString message;
        QString shown;
    };
    const std::optional<double> fps = ParseReal(fps_->text()), play = ParseReal(fpsPlay_->text());
    const std::optional<int> quality = ParseInt(quality_->text()), keys = ParseInt(keyFrames_->text()),
                             screen = ParseInt(cursFrame_->text());
    auto within = [](const char* setting, const auto& value) { return value && SettingLimits::Accepts(setting, *value); };
    auto message = [](const char* setting) { return QString::fromStdString(SettingLimits::Message(setting)); };
    const Check checks[] = {
        {quality_, within("Compress", quality), message("Compress"), QString::number(settings_.Compress)},
        {fps_, within("FPS", fps), message("FPS"), RealText(settings_.FPS)},
        {fpsPlay_, within("FPSPlay", play), message("FPSPlay"), RealText(settings_.FPSPlay)},
        {keyFrames_, within("KeyFrames", keys), message("KeyFrames"), QString::number(settings_.KeyFrames)},
        {cursFrame_, within("CursFrame", screen), message("CursFrame"), QString::number(settings_.CursFrame)},
    };
    for (const Check& check : checks) {
        if (check.ok) continue;
        check.field->setText(check.shown);
        if (check.field == fps_) fpsPlay_->setText(RealText(settings_.FPSPlay));
        host_.ShowMessage(check.message.toStdString());
        return false;
    }
    return true;
}

void CMyPropertyPage3::RatesTyped() {
    if (!soundPage_) return;
    const std::optional<double> fps = ParseReal(fps_->text()), play = ParseReal(fpsPlay_->text());
    soundPage_->RatesTyped(fps && play && *fps == *play);
}

std::string CMyPropertyPage3::ListCompressor(int index) const {
    if (index < 0 || size_t(index) >= entries_.size()) return {};
    return CompressorList::AutomationText(entries_[size_t(index)]);
}

bool CMyPropertyPage3::Configure(unsigned long ownerWindow) {
    if (!CanConfigure()) return false;
    if (configureDialog_) {
        configureDialog_->raise();
        return true;
    }
    const uint32_t code = compressor_->currentData().toUInt();
    const std::string state = code == configuredCode_ ? configuredState_ : std::string();
    QWidget* owner = ownerWindow ? nullptr : host_.MainDialog();
    auto* dialog = new CompressorConfigDialog(VideoCompressor::EncoderName(code), state, owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    configureDialog_ = dialog;
    if (ownerWindow && TopLevelWindowFinder().Exists(ownerWindow)) {
        dialog->winId();
        if (QWindow* parent = QWindow::fromWinId(WId(ownerWindow))) {
            parent->QObject::setParent(dialog);
            dialog->windowHandle()->setTransientParent(parent);
        }
    }
    connect(dialog, &QDialog::accepted, this, [this, dialog, code] {
        configuredCode_ = code;
        configuredState_ = dialog->state();
    });
    dialog->open();
    return true;
}

void CMyPropertyPage3::Browse() {
    const QString start = Text(settings_.InDocuments(fileName_->text().toStdString()));
    const QString chosen = QFileDialog::getSaveFileName(this, QString(), start, tr("AVI Files (*.avi)"), nullptr,
                                                        QFileDialog::DontUseNativeDialog);
    if (chosen.isEmpty()) return;
    fileName_->setText(chosen);
    settings_.AVIFileName = chosen.toStdString();
}

void CMyPropertyPage3::OpenFolder() {
    const std::string name = settings_.TakePath();
    const size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "./" : name.substr(0, slash + 1);
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
}
