#include "ui/panes/CDrawEffectDlg.h"

#include <filesystem>

#include <QBuffer>
#include <QButtonGroup>
#include <QRadioButton>

#include "app/Utilities.h"
#include "effects/DrawEffect.h"
#include "effects/EffectCategory.h"
#include "effects/EffectLibrary.h"
#include "effects/EffectSubCategory.h"
#include "pipeline/VideoProcessor.h"
#include "platform/SafeFile.h"
#include "ui/CMainDlg.h"
#include "ui/toolkit/CColorPickerList.h"
#include "ui/toolkit/CCustomButton.h"
#include "ui/toolkit/CCustomGroupBox.h"
#include "ui/toolkit/CFileDialog.h"
#include "ui/toolkit/CModalController.h"
#include "ui/toolkit/PPMessageBox.h"

namespace {

constexpr const char* kCategory = "Drawing over video";
constexpr const char* kCaption = "Pelzora Virtual Webcam";
constexpr uint8_t kKey = 100;  // the canvas's transparent colour, RGB(100, 100, 100)

LogFont GroupCaptionFont() { return Pane::BoldTahoma(-11); }

CCustomButton* AddButton(QWidget* parent, const char* skin, const QString& caption, const QRect& where) {
    auto* button = new CCustomButton(parent);
    button->LoadSkin(std::string("drawEffectDlg/") + skin);
    button->SetToolTipText("");
    button->SetWindowText(caption);
    button->setGeometry(where);
    return button;
}

}  // namespace

CDrawEffectDlg::CDrawEffectDlg() { UseOneBand("effects_pane"); }

CDrawEffectDlg::~CDrawEffectDlg() = default;

CDrawEffect* CDrawEffectDlg::GetDrawEffect() const {
    CVideoProcessor* processor = VideoProcessor();
    CEffectCategory* category = processor ? processor->GetEffectLibrary()->FindCategory(kCategory) : nullptr;
    CEffectSubCategory* sub = category ? category->FindSubCategory(kCategory) : nullptr;
    return sub && sub->GetEffectCount() > 0 ? dynamic_cast<CDrawEffect*>(sub->GetEffect(0)) : nullptr;
}

void CDrawEffectDlg::OnInitPane() {
    QFont paneFont("Verdana");
    paneFont.setPixelSize(11);
    setFont(paneFont);
    const struct {
        const char* caption;
        QRect where;
    } groups[] = {{"Tools", QRect(8, 8, 204, 62)}, {"Weight", QRect(8, 81, 206, 73)}, {"Color", QRect(221, 8, 273, 63)}};
    for (const auto& g : groups) {
        auto* group = new CCustomGroupBox(this);
        group->SetWindowText(g.caption);
        group->SetColorsAndFont(0xE1D5C3, 0x6B4F2F, 0xFFFFFF, GroupCaptionFont());
        group->setGeometry(g.where);
    }
    const char* sizeSkins[] = {"btn_small", "btn_middle", "btn_large"};
    const QRect sizeRects[] = {QRect(36, 99, 45, 47), QRect(86, 99, 45, 47), QRect(137, 98, 45, 47)};
    for (int size = 0; size < 3; ++size) {
        sizes_[size] = AddButton(this, sizeSkins[size], "", sizeRects[size]);
        sizes_[size]->SetButtonStyle(0x2);  // a push-like check box showing the effect's size
        connect(sizes_[size], &CCustomButton::clicked, this, [this, size] {
            if (CDrawEffect* effect = GetDrawEffect()) effect->SetBrushSize(size);
            UpdateControls();
        });
    }
    clear_ = AddButton(this, "btn_clear", "Clear", QRect(219, 102, 48, 18));
    connect(clear_, &CCustomButton::clicked, this, [this] {
        if (CDrawEffect* effect = GetDrawEffect(); effect && VideoProcessor()) VideoProcessor()->SelectEffect(effect, 0);
    });
    saveEffect_ = AddButton(this, "btn_save", "Save As Effect...", QRect(221, 133, 107, 18));
    connect(saveEffect_, &CCustomButton::clicked, this, [this] { SaveDrawing(true); });
    saveImage_ = AddButton(this, "btn_save", "Save As Image...", QRect(335, 133, 111, 18));
    connect(saveImage_, &CCustomButton::clicked, this, [this] { SaveDrawing(false); });
    colours_ = new CColorPickerList(this);
    colours_->Initialize(this, 27, 19);
    colours_->setGeometry(239, 24, 237, 41);
    tools_ = new QButtonGroup(this);
    const struct {
        const char* text;
        int tool;
        QRect where;
    } tools[] = {{"Pen", 0, QRect(18, 36, 42, 16)}, {"Brush", 1, QRect(61, 36, 52, 16)},
                 {"Fill", 3, QRect(115, 36, 36, 16)}, {"Eraser", 2, QRect(153, 36, 60, 16)}};
    for (const auto& t : tools) {
        auto* radio = new QRadioButton(t.text, this);
        radio->setGeometry(t.where);
        tools_->addButton(radio, t.tool);
    }
    connect(tools_, &QButtonGroup::idClicked, this, [this](int tool) {
        if (CDrawEffect* effect = GetDrawEffect()) effect->SetToolType(tool);
        UpdateControls();
    });
    UpdateControls();
}

void CDrawEffectDlg::UpdateControls() {
    CDrawEffect* effect = GetDrawEffect();
    if (!tools_ || !effect) return;
    for (int size = 0; size < 3; ++size) sizes_[size]->SetCheck(effect->GetBrushSize() == size ? 1 : 0);
    colours_->SetSelectedColor(effect->GetColor());
    if (QAbstractButton* radio = tools_->button(effect->GetToolType())) radio->setChecked(true);
    CVideoProcessor* processor = VideoProcessor();
    const bool shown = processor && processor->GetEffectIndex(effect) >= 0;
    saveEffect_->setEnabled(shown);
    saveImage_->setEnabled(shown);
}

void CDrawEffectDlg::OnColorChosen(CColorPickerList& list, int) {
    if (CDrawEffect* effect = GetDrawEffect()) effect->SetColor(list.GetSelectedColor());
}

QImage CDrawEffectDlg::CanvasToPicture(const std::vector<uint8_t>& bits, int width, int height) {
    if (width <= 0 || height <= 0 || bits.size() < static_cast<size_t>(width) * height * 3) return {};
    QImage upright(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        const uint8_t* source = bits.data() + static_cast<size_t>(height - 1 - y) * width * 3;
        auto* target = reinterpret_cast<QRgb*>(upright.scanLine(y));
        for (int x = 0; x < width; ++x, source += 3) {
            const uint8_t b = source[0], g = source[1], r = source[2];
            target[x] = b == kKey && g == kKey && r == kKey ? qRgba(0, 0, 0, 0) : qRgba(r, g, b, 255);
        }
    }
    return upright.scaled(kPictureWidth, kPictureHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

std::string CDrawEffectDlg::EffectPicturePath() { return GetSpecialFolder(false) + "/Pelzora/" + kPictureName; }

bool CDrawEffectDlg::WritePicture(const QImage& picture, const std::string& path) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    std::string error = "the picture could not be encoded";
    std::error_code folderError;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), folderError);
    if (picture.save(&buffer, "PNG") && platform::WriteFileSafely(path, std::string_view(png.constData(), png.size()), &error))
        return true;
    ShowAppMessageBox(this, "The drawing can't be saved.\n" + QString::fromStdString(error), kCaption,
                      PPMB_NOSOUND | MB_ICONEXCLAMATION);
    return false;
}

void CDrawEffectDlg::SaveDrawing(bool asEffect) {
    CDrawEffect* effect = GetDrawEffect();
    if (!effect) return;
    int width = 0, height = 0;
    effect->GetFrameSize(&width, &height);
    const QImage picture = CanvasToPicture(effect->GetCanvasBits(), width, height);
    if (picture.isNull()) return;
    if (asEffect) {
        const std::string path = EffectPicturePath();
        // Only a good write opens the add-effect dialog: it would offer the previous drawing.
        if (WritePicture(picture, path) && MainDlg()) MainDlg()->OpenEffectFile(path);
        return;
    }
    CFileDialog dialog(false, "png", kPictureName, {"Image file (*.png)"}, this);
    if (CModalController::DoModal(dialog, this) != IDOK) return;
    const std::string path = dialog.GetPathName().toStdString();
    if (!WritePicture(picture, path)) return;
    PPMessageBoxParams params;
    params.doNotAskKey = "OpenDOVImageFolder";
    params.applicationName = "Pelzora";
    params.doNotAskNumber = 282;
    const unsigned style = PPMB_NOSOUND | PPMB_CHECKBOX_BELOW | PPMB_DONOTASKAGAIN | MB_YESNO | MB_ICONQUESTION;
    const int answer = ShowAppMessageBox(this, "Do you want to open the folder where you saved the image?", kCaption,
                                         style, &params, 1);
    if ((answer & ~PPMB_DONOTASKAGAIN_CHECKED) == IDYES)
        ExploreFolder(std::filesystem::path(path).parent_path().string());
}
