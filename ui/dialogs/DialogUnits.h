#pragma once
// Dialog templates are laid out in dialog units of their font: a horizontal unit is a quarter
// of the font's average character width, a vertical unit an eighth of its height. GUI thread.
#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QString>

class DialogUnits {
public:
    DialogUnits(const QString& family, int pointSize) {
        QFont font(family);
        font.setPointSize(pointSize);
        const QFontMetrics metrics(font);
        charWidth_ = metrics.averageCharWidth();
        charHeight_ = metrics.height();
    }

    int X(int units) const { return units * charWidth_ / 4; }
    int Y(int units) const { return units * charHeight_ / 8; }
    QRect Rect(int x, int y, int width, int height) const { return QRect(X(x), Y(y), X(width), Y(height)); }

private:
    int charWidth_ = 0;
    int charHeight_ = 0;
};
