#include "ui/toolkit/CCustomTrackBarCtrl.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include "platform/paint/Dc.h"
#include "platform/paint/MemoryDc.h"
#include "ui/toolkit/SkinImages.h"

CCustomTrackBarCtrl::CCustomTrackBarCtrl(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CCustomTrackBarCtrl::~CCustomTrackBarCtrl() = default;

void CCustomTrackBarCtrl::LoadSkin(const std::string& skinFolder) {
    images_[kThumb] = SkinImages::LoadFromSkin(skinFolder, "thumb");
    images_[kChannel] = SkinImages::LoadFromSkin(skinFolder, "channel");
    images_[kBack] = SkinImages::LoadFromSkin(skinFolder, "back");
    update();
}

Rect CCustomTrackBarCtrl::GetChannelRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return FromQRect(style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this));
}

Rect CCustomTrackBarCtrl::GetThumbRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return FromQRect(style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this));
}

Rect CCustomTrackBarCtrl::SkinChannelRect() const {
    Rect channel = GetChannelRect();
    channel.left += 2;
    channel.right -= 2;
    channel.top = (height() - images_[kChannel].height()) / 2;
    channel.bottom = channel.top + images_[kChannel].height();
    return channel;
}

Rect CCustomTrackBarCtrl::SkinThumbRect() const {
    Rect thumb = GetThumbRect();
    thumb.top = (height() - images_[kThumb].height()) / 2;
    thumb.bottom = thumb.top + images_[kThumb].height();
    return thumb;
}

void CCustomTrackBarCtrl::paintEvent(QPaintEvent*) {
    Dc target(this);
    const Rect client(0, 0, width(), height());
    MemoryDc dc(width(), height());
    dc.FillSolidRect(client, 0x000000);
    dc.DrawImage(images_[kBack], client);
    dc.DrawImage(images_[kChannel], SkinChannelRect());
    dc.DrawImage(images_[kThumb], SkinThumbRect());
    target.Painter().drawImage(QPoint(0, 0), dc.GetImage());
    if (hasFocus()) target.DrawFocusRect(client);
}
