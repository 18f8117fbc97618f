// The frames the add-effect dialog draws a new face accessory over: a plain head silhouette
// framed as the accessory needs it (the brow line, the eyes, the whole face, the head with
// room above it). The heads have no features, so nothing here looks like a face to a detector.
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include "tools/datagen/DataGenerator.h"

namespace {

constexpr int kWidth = 248, kHeight = 186;

// A head of `headWidth` pixels centred at (centreX, centreY), with neck and shoulders below.
QImage DrawHead(double centreX, double centreY, double headWidth) {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0, QColor(214, 226, 238));
    sky.setColorAt(1, QColor(172, 188, 204));
    painter.fillRect(image.rect(), sky);

    const double headHeight = headWidth * 1.3;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(92, 104, 122));
    const double shoulders = headWidth * 2.6;
    painter.drawEllipse(QRectF(centreX - shoulders / 2, centreY + headHeight * 0.55, shoulders, headHeight * 1.4));
    painter.drawRect(QRectF(centreX - headWidth * 0.2, centreY + headHeight * 0.3, headWidth * 0.4, headHeight * 0.4));
    QRadialGradient skin(QPointF(centreX - headWidth * 0.15, centreY - headHeight * 0.15), headWidth * 0.8);
    skin.setColorAt(0, QColor(236, 204, 178));
    skin.setColorAt(1, QColor(196, 156, 128));
    painter.setBrush(skin);
    painter.drawEllipse(QRectF(centreX - headWidth / 2, centreY - headHeight / 2, headWidth, headHeight));
    painter.end();
    return image;
}

bool Save(const datagen::Context& context, const char* name, const QImage& image) {
    return datagen::SaveImage(image, context.dataDir + "/images/addEffectDlg/" + name);
}

// Eyebrows and glasses: close on the upper half of the face.
bool DrawEyebrowFrame(const datagen::Context& context) {
    return Save(context, "preview_eyebrow.png", DrawHead(kWidth / 2.0, kHeight * 0.8, 200));
}
bool DrawEyesFrame(const datagen::Context& context) {
    return Save(context, "preview_eyes.png", DrawHead(kWidth / 2.0, kHeight * 0.7, 190));
}
// Faces and hair: the whole head.
bool DrawFaceFrame(const datagen::Context& context) {
    return Save(context, "preview_face.png", DrawHead(kWidth / 2.0, kHeight * 0.5, 100));
}
// Hats: the head low, with room above it.
bool DrawHatsFrame(const datagen::Context& context) {
    return Save(context, "preview_hats.png", DrawHead(kWidth / 2.0, kHeight * 0.66, 84));
}

}  // namespace

PZ_DATA_GENERATOR(preview_eyebrow, DrawEyebrowFrame);
PZ_DATA_GENERATOR(preview_eyes, DrawEyesFrame);
PZ_DATA_GENERATOR(preview_face, DrawFaceFrame);
PZ_DATA_GENERATOR(preview_hats, DrawHatsFrame);
