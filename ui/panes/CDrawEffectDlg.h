#pragma once
// The drawing pane: the tool, brush size and colour of the "Drawing over video" effect, Clear,
// and saving the drawing as a picture or as the picture of a new effect. Every control mirrors
// the effect, looked up in every handler. Construct, use and destroy on the GUI thread.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <QImage>

#include "ui/panes/Pane.h"
#include "ui/toolkit/IColorPickerList_Callback.h"

class CColorPickerList;
class CCustomButton;
class CDrawEffect;
class QButtonGroup;

class CDrawEffectDlg : public Pane, public IColorPickerList_Callback {
public:
    static constexpr int kPictureWidth = 640, kPictureHeight = 480;
    static constexpr const char* kPictureName = "Drawing_Over_Video.png";

    CDrawEffectDlg();
    ~CDrawEffectDlg() override;

    void UpdateControls() override;
    void OnEffectSelected(CBaseVideoEffect*) override { UpdateControls(); }
    void OnColorChosen(CColorPickerList& list, int cell) override;

    // The catalogue's drawing effect; null without one.
    CDrawEffect* GetDrawEffect() const;
    // The canvas (packed B,G,R rows, bottom row first) as an upright picture with the key
    // colour transparent, scaled to 640 x 480 by nearest pixel: alpha stays 0 or 255.
    static QImage CanvasToPicture(const std::vector<uint8_t>& bits, int width, int height);
    // Saves the drawing: as an effect into the user's data folder, then the add-effect dialog
    // on it; else where a save dialog says. A failed write gets a message and nothing else.
    void SaveDrawing(bool asEffect);
    // Where "Save As Effect..." writes.
    static std::string EffectPicturePath();

    QButtonGroup& Tools() const { return *tools_; }
    CCustomButton& SizeButton(int size) const { return *sizes_[size]; }
    CCustomButton& SaveAsEffectButton() const { return *saveEffect_; }
    CCustomButton& SaveAsImageButton() const { return *saveImage_; }
    CColorPickerList& Colors() const { return *colours_; }

protected:
    void OnInitPane() override;

private:
    bool WritePicture(const QImage& picture, const std::string& path);

    QButtonGroup* tools_ = nullptr;
    std::array<CCustomButton*, 3> sizes_{};
    CCustomButton* clear_ = nullptr;
    CCustomButton* saveEffect_ = nullptr;
    CCustomButton* saveImage_ = nullptr;
    CColorPickerList* colours_ = nullptr;
};
