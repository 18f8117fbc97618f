#pragma once
// The colour pane in the right column: brightness, contrast, saturation and the red, green
// and blue intensities of the active layer on six sliders, each with a reset button; colour
// or grayscale; horizontal and vertical flips; rotation by quarter turns; the forced output
// size; and a reset of everything. The controls read and write the active layer's colour
// effect and the model's forced size, and keep no copy. Drawn with the eight-image border
// "color_pane". GUI thread.
#include <array>

#include "ui/panes/Pane.h"
#include "ui/toolkit/MessageMap.h"

class CColorEffect;
class CCustomButton;
class QComboBox;
class QSlider;

class CColorControlDlg : public Pane {
public:
    static constexpr int kColorOrGray = 1037;
    static constexpr int kResetBrightness = 1039;
    static constexpr int kResetContrast = 1041;
    static constexpr int kResetSaturation = 1044;
    static constexpr int kResetRed = 1047;
    static constexpr int kResetGreen = 1050;
    static constexpr int kResetBlue = 1053;
    static constexpr int kFlipHorizontally = 1061;
    static constexpr int kFlipVertically = 1071;
    static constexpr int kRotateLeft = 1064;
    static constexpr int kRotateRight = 1067;
    static constexpr int kForcedSize = 1187;
    static constexpr int kResetAll = 1056;

    static constexpr int kSliderCount = 6;
    static constexpr int kSizeCount = 9;
    struct Size {
        int width, height;
    };
    static constexpr std::array<Size, kSizeCount> kSizes = {{{160, 120}, {176, 144}, {320, 240}, {352, 288},
                                                             {512, 384}, {640, 480}, {800, 600}, {1024, 768},
                                                             {1280, 960}}};

    explicit CColorControlDlg(QWidget* parent = nullptr);
    ~CColorControlDlg() override;

    // Shows the active layer's colour effect: sliders, the colour / grayscale button and
    // what grayscale disables, the flips.
    void UpdateControls() override;

    CCustomButton& Button(int id);
    QSlider& Slider(int parameter) { return *sliders_[static_cast<size_t>(parameter)]; }
    QComboBox& SizeCombo() { return *sizes_; }

protected:
    bool ProcessWindowMessage(Message& message, LResult& result) override;
    void OnInitPane() override;

private:
    static const MessageMap<CColorControlDlg>& Map();

    CColorEffect* ActiveColor() const;
    LResult OnCommand(Message& message);
    LResult OnActiveLayerChanged(Message& message);
    void OnSliderMoved(int parameter, int position);
    void SelectForcedSize();
    void OnForcedSize();
    void ResetParameter(int parameter);
    void ToggleGrayscale();
    void Invert(int parameter);
    void Rotate(int quarterTurns);
    void ResetAll();

    std::array<QSlider*, kSliderCount> sliders_{};
    std::array<CCustomButton*, 12> buttons_{};
    QComboBox* sizes_ = nullptr;
};
