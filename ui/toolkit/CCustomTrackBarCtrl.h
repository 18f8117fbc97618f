#pragma once
// A horizontal slider painted from a skin: "back" stretched over the whole control, then
// "channel" and "thumb" over the slider's own groove and handle rectangles, each centred
// vertically at its picture's height, and a focus rectangle while it has the focus. Input
// stays the slider's. Construct, use and destroy on the GUI thread.
#include <QImage>
#include <QSlider>

#include <array>
#include <string>

#include "platform/paint/Rect.h"

class CCustomTrackBarCtrl : public QSlider {
public:
    static constexpr int kThumbLength = 23;

    explicit CCustomTrackBarCtrl(QWidget* parent = nullptr);
    ~CCustomTrackBarCtrl() override;

    // "thumb", "channel" and "back" of "<images folder><skinFolder>/".
    void LoadSkin(const std::string& skinFolder);
    // The slider's groove and handle as it lays them out (TBM_GETCHANNELRECT, TBM_GETTHUMBRECT).
    Rect GetChannelRect() const;
    Rect GetThumbRect() const;
    // Where the skin draws them.
    Rect SkinChannelRect() const;
    Rect SkinThumbRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    enum Image { kThumb, kChannel, kBack };
    std::array<QImage, 3> images_;
};
