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

namespace {

constexpr size_t kLogFontWNumbers = 5;
constexpr size_t kLogFontWFaceOffset = 28;
constexpr size_t kLogFontWFaceUnits = 32;

void PutLittleEndian(uint8_t* out, int32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(uint32_t(value) >> (8 * i));
}

int32_t GetLittleEndian(const uint8_t* in) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t(in[i]) << (8 * i);
    return int32_t(value);
}

}  // namespace

std::array<uint8_t, kLogFontWSize> LogFontToLogFontW(const LogFont& font) {
    std::array<uint8_t, kLogFontWSize> bytes{};
    const int32_t numbers[kLogFontWNumbers] = {font.height, font.width, font.escapement, font.orientation, font.weight};
    for (size_t i = 0; i < kLogFontWNumbers; ++i) PutLittleEndian(&bytes[4 * i], numbers[i]);
    const uint8_t flags[8] = {uint8_t(font.italic), uint8_t(font.underline), uint8_t(font.strikeOut), font.charSet,
                              font.outPrecision, font.clipPrecision, font.quality, font.pitchAndFamily};
    for (size_t i = 0; i < 8; ++i) bytes[20 + i] = flags[i];
    const QString face = QString::fromStdString(font.faceName).left(int(kLogFontWFaceUnits - 1));
    for (qsizetype i = 0; i < face.size(); ++i) {
        bytes[kLogFontWFaceOffset + 2 * size_t(i)] = uint8_t(face[i].unicode() & 0xFF);
        bytes[kLogFontWFaceOffset + 2 * size_t(i) + 1] = uint8_t(face[i].unicode() >> 8);
    }
    return bytes;
}

LogFont LogFontFromLogFontW(const uint8_t* bytes) {
    LogFont font;
    font.height = GetLittleEndian(bytes);
    font.width = GetLittleEndian(bytes + 4);
    font.escapement = GetLittleEndian(bytes + 8);
    font.orientation = GetLittleEndian(bytes + 12);
    font.weight = GetLittleEndian(bytes + 16);
    font.italic = bytes[20] != 0;
    font.underline = bytes[21] != 0;
    font.strikeOut = bytes[22] != 0;
    font.charSet = bytes[23];
    font.outPrecision = bytes[24];
    font.clipPrecision = bytes[25];
    font.quality = bytes[26];
    font.pitchAndFamily = bytes[27];
    std::u16string face;
    for (size_t i = 0; i < kLogFontWFaceUnits; ++i) {
        const char16_t unit = char16_t(bytes[kLogFontWFaceOffset + 2 * i] | (bytes[kLogFontWFaceOffset + 2 * i + 1] << 8));
        if (unit == 0) break;
        face.push_back(unit);
    }
    font.SetFaceName(QString::fromStdU16String(face).toStdString());
    return font;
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
