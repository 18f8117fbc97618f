#pragma once
// The markup drawer's style sheet: CSS-like rules (selector { declarations }) looked up by
// tag name, "." + class or link state, each of which sets several fields of a style at once.
// A selector ends at its first space or "{"; selectors are kept in lower case, declarations
// as written and lower-cased when applied. GUI thread (the owning drawer's).
#include <QHash>
#include <QString>

#include "ui/toolkit/MarkupLanguage.h"

struct MarkupStyle;

class MarkupStyleSheet {
public:
    // Holds the default sheet.
    MarkupStyleSheet();

    // The 17 rules the drawer starts with.
    static QString DefaultText();
    // Replaces every rule by those of the text; a null text loads the default sheet.
    void Load(const QString& text);
    const QString& Text() const { return text_; }
    // Applies the declarations of the selector (looked up in lower case) to the style; a
    // missing rule changes nothing.
    void Apply(const QString& selector, MarkupStyle& style, const MarkupLanguage& language,
               const MarkupLanguage::Context& context) const;
    // Applies a declaration text ("color: red; font-size: 10pt") to the style.
    static void ApplyDeclarations(const QString& declarations, MarkupStyle& style, const MarkupLanguage& language,
                                  const MarkupLanguage::Context& context);

private:
    void Parse(const QString& text);

    QString text_;
    QHash<QString, QString> rules_;
};
