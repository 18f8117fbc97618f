#include "platform/paint/LogFont.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QString>

#include <cmath>

namespace {

constexpr uint8_t kCleartypeQuality = 5;
constexpr uint8_t kFamilyMask = 0xF0;
constexpr uint8_t kFamilyRoman = 0x10;
constexpr uint8_t kFamilySwiss = 0x20;
constexpr uint8_t kFamilyModern = 0x30;
constexpr uint8_t kFamilyScript = 0x40;
constexpr uint8_t kFamilyDecorative = 0x50;

QFont::StyleHint StyleHintOf(uint8_t pitchAndFamily) {
    switch (pitchAndFamily & kFamilyMask) {
        case kFamilyRoman: return QFont::Serif;
        case kFamilySwiss: return QFont::SansSerif;
        case kFamilyModern: return QFont::TypeWriter;
        case kFamilyScript: return QFont::Cursive;
        case kFamilyDecorative: return QFont::Decorative;
        default: return QFont::AnyStyle;
    }
}

// The pixel size whose cell (ascent + descent) is closest to cellHeight.
int PixelSizeForCell(QFont font, int cellHeight) {
    font.setPixelSize(cellHeight);
    const int measured = QFontMetrics(font).height();
    if (measured <= 0) return cellHeight;
    return std::max(1, static_cast<int>(std::lround(double(cellHeight) * cellHeight / measured)));
}

double LogicalDpi() {
    if (auto* screen = QGuiApplication::primaryScreen()) return screen->logicalDotsPerInchY();
    return 96.0;
}

}  // namespace

void LogFont::SetFaceName(const std::string& name) {
    const QString text = QString::fromStdString(name);
    faceName = text.size() > kFaceNameMax ? text.left(kFaceNameMax).toStdString() : name;
}

QFont LogFontToQFont(const LogFont& logFont) {
    QFont font(QString::fromStdString(logFont.faceName));
    font.setStyleHint(StyleHintOf(logFont.pitchAndFamily));
    if (logFont.pitchAndFamily & FIXED_PITCH) font.setFixedPitch(true);
    if (logFont.height < 0) font.setPixelSize(-logFont.height);
    else if (logFont.height > 0) font.setPixelSize(PixelSizeForCell(font, logFont.height));
    font.setWeight(static_cast<QFont::Weight>(logFont.weight > 0 ? std::min(logFont.weight, 1000) : FW_NORMAL));
    font.setItalic(logFont.italic);
    font.setUnderline(logFont.underline);
    font.setStrikeOut(logFont.strikeOut);
    if (logFont.quality == NONANTIALIASED_QUALITY) font.setStyleStrategy(QFont::NoAntialias);
    else if (logFont.quality == ANTIALIASED_QUALITY || logFont.quality == kCleartypeQuality)
        font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

LogFont QFontToLogFont(const QFont& font) {
    LogFont logFont;
    logFont.SetFaceName(font.family().toStdString());
    if (font.pixelSize() > 0) logFont.height = -font.pixelSize();
    else if (font.pointSizeF() > 0) logFont.height = -static_cast<int>(std::lround(font.pointSizeF() * LogicalDpi() / 72.0));
    logFont.weight = font.weight();
    logFont.italic = font.italic();
    logFont.underline = font.underline();
    logFont.strikeOut = font.strikeOut();
    if (font.styleStrategy() & QFont::NoAntialias) logFont.quality = NONANTIALIASED_QUALITY;
    else if (font.styleStrategy() & QFont::PreferAntialias) logFont.quality = ANTIALIASED_QUALITY;
    if (font.fixedPitch()) logFont.pitchAndFamily |= FIXED_PITCH;
    switch (font.styleHint()) {
        case QFont::Serif: logFont.pitchAndFamily |= kFamilyRoman; break;
        case QFont::SansSerif: logFont.pitchAndFamily |= kFamilySwiss; break;
        case QFont::TypeWriter: logFont.pitchAndFamily |= kFamilyModern; break;
        case QFont::Cursive: logFont.pitchAndFamily |= kFamilyScript; break;
        case QFont::Decorative: logFont.pitchAndFamily |= kFamilyDecorative; break;
        default: break;
    }
    return logFont;
}

void InstallFontSubstitutions() {
    struct Substitution {
        const char* face;
        const char* installed;
    };
    static const Substitution kSubstitutions[] = {
        {"Tahoma", "DejaVu Sans"},          {"Verdana", "DejaVu Sans"},
        {"MS Sans Serif", "DejaVu Sans"},   {"MS Shell Dlg", "DejaVu Sans"},
        {"MS Shell Dlg 2", "DejaVu Sans"},  {"Segoe UI", "DejaVu Sans"},
        {"Arial", "Liberation Sans"},       {"Helvetica", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier", "Liberation Mono"},     {"Courier New", "Liberation Mono"},
    };
    for (const Substitution& substitution : kSubstitutions)
        QFont::insertSubstitution(QString::fromLatin1(substitution.face), QString::fromLatin1(substitution.installed));
}
