#include "ui/toolkit/MarkupStyleSheet.h"

#include "ui/toolkit/MarkupStyle.h"

namespace {

using ML = MarkupLanguage;

qsizetype SkipToNameStart(const QString& text, qsizetype pos) {
    while (pos < text.size() && !ML::IsNameStart(text[pos])) ++pos;
    return pos;
}

void ApplyProperty(const QString& property, const QString& value, MarkupStyle& style, const MarkupLanguage& language,
                   const ML::Context& context) {
    if (property == u"font-size") {
        style.fontSize = ML::ClampFontSize(ML::ReadLength(value, style.fontSize, true, context));
    } else if (property == u"font-family") {
        if (!value.isEmpty()) style.fontFamily = value;
    } else if (property == u"font-style") {
        style.italic = ML::ReadFontStyle(value, style.italic);
    } else if (property == u"font-weight") {
        style.weight = ML::ReadWeight(value);
    } else if (property == u"text-align") {
        style.horizontalAlignment = ML::ReadHorizontalAlignment(value, style.horizontalAlignment);
    } else if (property == u"text-transform") {
        style.textTransform = ML::ReadTextTransform(value, style.textTransform);
    } else if (property == u"color") {
        style.textColour = language.ReadEnabledColour(value, style.textColour, context);
    } else if (property == u"background-color") {
        if (value.isEmpty() || value == u"transparent" || !context.enabled) {
            style.backgroundMode = 1;
        } else {
            style.backgroundMode = 2;
            style.backgroundColour = language.ReadColour(value, style.backgroundColour, context);
        }
    } else if (property == u"text-decoration") {
        ML::ReadTextDecoration(value, style.underline, style.strikeOut, style.overline);
    } else if (property == u"vertical-align") {
        style.verticalAlignment = ML::ReadVerticalAlignment(value, style.verticalAlignment);
    } else if (property == u"border-color") {
        style.borderLightColour = language.ReadEnabledColour(value, style.borderLightColour, context);
        style.borderDarkColour = style.borderLightColour;
    } else if (property == u"border-width" || property == u"size") {
        style.SetBorderWidth(ML::ClampPixels(ML::ReadBorderWidth(value, style.borderWidth, context)));
    } else if (property == u"border-style") {
        style.SetBorderStyle(ML::ReadBorderStyle(value, style.borderStyle));
    } else if (property == u"margin") {
        style.cellPadding = ML::ClampPixels(ML::ReadLength(value, style.cellPadding, false, context));
    } else if (property == u"padding") {
        style.cellSpacing = ML::ClampPixels(ML::ReadLength(value, style.cellSpacing, false, context));
    }
}

}  // namespace

MarkupStyleSheet::MarkupStyleSheet() { Load(QString()); }

QString MarkupStyleSheet::DefaultText() {
    static const char* const kRules[] = {
        "body {font-size: 10pt; color:black; font-family:Verdana}",
        "p {font-size: 10pt; color:black; font-family:Verdana; font-weight:bold}",
        "h1 {font-size: 14pt; color:black; font-family:Verdana; font-weight:bold}",
        "h2 {font-size: 13pt; color:#ff9900; font-family:Verdana; font-weight:bold}",
        "h3 {font-size: 12pt; color:#ff9900; font-family:Arial; font-weight:bold}",
        "h4 {font-size: 10pt; color:black; font-family:Verdana; font-weight:bold}",
        "h5 {font-size: 9pt; color:#ff9900; font-family:Verdana; font-weight:bold}",
        "h6 {font-size: 65%; color:#626262; font-family:Verdana; font-weight:normal}",
        "pre {font-size: 9pt; font-family:\"Courier\"; background-color:#fbedbb}",
        "code {color:#990000; font-family:Arial}",
        "a:link {text-decoration:none; color:blue}",
        "a:hover {text-decoration:underline; color:blue}",
        "sub {font-size:65%; vertical-align:bottom}",
        "sup {font-size:65%; vertical-align:top}",
        "big {font-size:125%}",
        "small {font-size:75%}",
        ".cpp-comment {color:green; font-style:italic}",
    };
    QString text;
    for (const char* rule : kRules) text += QString::fromLatin1(rule) + QStringLiteral("\r\n");
    return text;
}

void MarkupStyleSheet::Load(const QString& text) {
    rules_.clear();
    text_ = text.isNull() ? DefaultText() : text;
    Parse(text_);
}

void MarkupStyleSheet::Parse(const QString& text) {
    qsizetype pos = 0;
    while (pos < text.size()) {
        pos = SkipToNameStart(text, pos);
        if (pos >= text.size()) return;
        qsizetype end = pos;
        while (end < text.size() && text[end] != u' ' && text[end] != u'{') ++end;
        if (end >= text.size()) return;
        const QString selector = text.mid(pos, end - pos).toLower();
        const qsizetype open = text.indexOf(u'{', end);
        if (open < 0) return;
        const qsizetype close = text.indexOf(u'}', open + 1);
        if (close < 0) return;
        if (close > open + 1 && !selector.isEmpty()) rules_.insert(selector, text.mid(open + 1, close - open - 1));
        pos = close;
    }
}

void MarkupStyleSheet::Apply(const QString& selector, MarkupStyle& style, const MarkupLanguage& language,
                             const MarkupLanguage::Context& context) const {
    const auto rule = rules_.constFind(selector.toLower());
    if (rule != rules_.constEnd()) ApplyDeclarations(rule.value(), style, language, context);
}

void MarkupStyleSheet::ApplyDeclarations(const QString& declarations, MarkupStyle& style,
                                         const MarkupLanguage& language, const MarkupLanguage::Context& context) {
    const QString text = declarations.toLower();
    qsizetype pos = 0;
    while (pos < text.size()) {
        pos = SkipToNameStart(text, pos);
        if (pos >= text.size()) return;
        const qsizetype nameStart = pos;
        while (pos < text.size() && text[pos] != u' ' && text[pos] != u':') ++pos;
        if (pos >= text.size()) return;
        const QString property = text.mid(nameStart, pos - nameStart);
        while (pos < text.size() && text[pos] == u' ') ++pos;
        QString value;
        if (pos < text.size() && text[pos] == u':') {
            ++pos;
            while (pos < text.size() && (text[pos] == u' ' || text[pos] == u';')) ++pos;
            if (pos < text.size() && text[pos] == u'"') {
                qsizetype end = text.indexOf(u'"', pos + 1);
                if (end < 0) end = text.size();
                value = text.mid(pos + 1, end - pos - 1);
                pos = std::min(end + 1, text.size());
            } else {
                qsizetype end = text.indexOf(u';', pos);
                if (end < 0) end = text.size();
                value = text.mid(pos, end - pos);
                pos = end;
            }
        }
        ApplyProperty(property, value, style, language, context);
    }
}
