#include "tools/datagen/SkinWriter.h"

#include <QColor>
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

}  // namespace datagen
