#include "tools/datagen/SkinWriter.h"

#include <QColor>
#include <QLinearGradient>
#include <QSaveFile>
#include <QPainter>

namespace datagen {

namespace {

std::string ImagesFolder(const Context& context) { return context.dataDir + "/images/"; }

QString Escaped(const std::string& text) { return QString::fromStdString(text).toHtmlEscaped(); }

}  // namespace

bool WriteSkinImage(const Context& context, const std::string& skinFolder, const std::string& name,
                    const QImage& image) {
    return SaveImage(image, ImagesFolder(context) + skinFolder + "/" + name + ".png");
}

bool WriteButtonSkin(const Context& context, const std::string& skinName, const ButtonSkin& skin) {
    QString xml = "<?xml version=\"1.0\"?>\n<class>\n";
    bool ok = true;
    for (const auto& [name, image] : skin.parts) {
        ok = WriteSkinImage(context, skinName, name, image) && ok;
        xml += QString("  <prop name=\"%1\" val=\"./%1.png\"/>\n").arg(Escaped(name));
    }
    for (const auto& [name, value] : skin.properties)
        xml += QString("  <prop name=\"%1\" val=\"%2\"/>\n").arg(Escaped(name), Escaped(value));
    xml += "</class>\n";
    QSaveFile file(QString::fromStdString(ImagesFolder(context) + skinName + "/class.xml"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    file.write(xml.toUtf8());
    return file.commit() && ok;
}

ButtonSkin FramedButtonSkin(unsigned fillRgb, unsigned edgeRgb, int corner) {
    static const char* const parts[] = {"topleft", "left", "bottomleft", "top", "center",
                                        "bottom", "topright", "right", "bottomright"};
    static const char* const states[] = {"normal", "hover", "pressed", "disabled"};
    const QColor fills[] = {QColor::fromRgb(fillRgb), QColor::fromRgb(fillRgb).lighter(115),
                            QColor::fromRgb(fillRgb).darker(115), QColor(0xD8, 0xD8, 0xD8)};
    const QColor edge = QColor::fromRgb(edgeRgb);
    ButtonSkin skin;
    for (int state = 0; state < 4; ++state) {
        for (int part = 0; part < 9; ++part) {
            const int column = part / 3;
            const int row = part % 3;
            QImage image(column == 1 ? 1 : corner, row == 1 ? 1 : corner, QImage::Format_ARGB32);
            image.fill(fills[state]);
            QPainter painter(&image);
            painter.setPen(state == 3 ? QColor(0xA0, 0xA0, 0xA0) : edge);
            if (column == 0) painter.drawLine(0, 0, 0, image.height() - 1);
            if (column == 2) painter.drawLine(image.width() - 1, 0, image.width() - 1, image.height() - 1);
            if (row == 0) painter.drawLine(0, 0, image.width() - 1, 0);
            if (row == 2) painter.drawLine(0, image.height() - 1, image.width() - 1, image.height() - 1);
            painter.end();
            skin.parts[std::string(parts[part]) + "_" + states[state]] = image;
        }
    }
    skin.properties["text_normal_style"] = "font-family: Tahoma; font-size: -11; color: #2B2B2B";
    skin.properties["text_hover_style"] = "font-family: Tahoma; font-size: -11; color: #000000";
    skin.properties["text_pressed_style"] = "font-family: Tahoma; font-size: -11; color: #000000";
    skin.properties["text_disabled_style"] = "font-family: Tahoma; font-size: -11; color: #8C8C8C";
    return skin;
}

QImage Blank(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

QImage VerticalShade(int width, int height, QColor top, QColor bottom) {
    QImage image = Blank(width, height);
    QPainter painter(&image);
    QLinearGradient shade(0, 0, 0, height);
    shade.setColorAt(0, top);
    shade.setColorAt(1, bottom);
    painter.fillRect(image.rect(), shade);
    return image;
}

// One side of a frame: `width` x `height` of the fill with the edge line on the given sides.
QImage FramePart(int width, int height, QColor fill, QColor edge, bool left, bool top, bool right, bool bottom) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(fill);
    QPainter painter(&image);
    painter.setPen(edge);
    if (left) painter.drawLine(0, 0, 0, height - 1);
    if (top) painter.drawLine(0, 0, width - 1, 0);
    if (right) painter.drawLine(width - 1, 0, width - 1, height - 1);
    if (bottom) painter.drawLine(0, height - 1, width - 1, height - 1);
    return image;
}

// The eight pictures of a frame drawn round a rectangle from outside: the edge line on the
// outer side of each.
bool WriteFrame(const Context& context, const std::string& prefix, int thickness, QColor fill, QColor edge) {
    const int t = thickness;
    struct Part {
        const char* name;
        int width, height;
        bool left, top, right, bottom;
    } parts[] = {{"topleft", t, t, true, true, false, false},     {"left", t, 1, true, false, false, false},
                 {"bottomleft", t, t, true, false, false, true},  {"top", 1, t, false, true, false, false},
                 {"bottom", 1, t, false, false, false, true},     {"topright", t, t, false, true, true, false},
                 {"right", t, 1, false, false, true, false},      {"bottomright", t, t, false, false, true, true}};
    bool ok = true;
    for (const Part& p : parts)
        ok = WriteSkinImage(context, "maindlg", prefix + p.name,
                                     FramePart(p.width, p.height, fill, edge, p.left, p.top, p.right, p.bottom)) && ok;
    return ok;
}

// A strip's three pictures: shaded top to bottom, the edge on the outer sides.
bool WriteStrip(const Context& context, const std::string& strip, int height, QColor top, QColor bottom,
                QColor edge, bool topEdge, bool bottomEdge) {
    auto piece = [&](int width, bool left, bool right) {
        QImage image = VerticalShade(width, height, top, bottom);
        QPainter painter(&image);
        painter.setPen(edge);
        if (left) painter.drawLine(0, 0, 0, height - 1);
        if (right) painter.drawLine(width - 1, 0, width - 1, height - 1);
        if (topEdge) painter.drawLine(0, 0, width - 1, 0);
        if (bottomEdge) painter.drawLine(0, height - 1, width - 1, height - 1);
        return image;
    };
    bool ok = WriteSkinImage(context, "maindlg", strip + "_left", piece(6, true, false));
    ok = WriteSkinImage(context, "maindlg", strip + "_center", piece(1, false, false)) && ok;
    return WriteSkinImage(context, "maindlg", strip + "_right", piece(6, false, true)) && ok;
}

}  // namespace datagen
