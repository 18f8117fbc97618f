#pragma once
// What a message box's record means: its texts (record table, string table, built-in text),
// its buttons in row order, which button is the default, whether Escape ends it, and the
// countdown texts. Pure functions of the record; GUI thread (the string table).
#include <vector>

#include <QString>

#include "ui/toolkit/PPMessageBoxParams.h"

class PPMessageBoxRules {
public:
    struct Button {
        int id = 0;
        QString text;  // the looked-up text; "More >>" for the More button
    };

    // Lookup numbers of the texts that are not buttons.
    static constexpr int kCheckBoxText = 0x01000000;  // "Do not show again"
    static constexpr int kCountdownFormat = static_cast<int>(0x80000000u);  // caption countdown

    // A text field: its text, or the string table's text of its number (empty with
    // PPMB_NORESOURCE).
    static QString Resolve(const PPMessageBoxText& field, unsigned style);
    // The text of a button (or of the lookup numbers above): the record's table, else the
    // string table (unless PPMB_NORESOURCE), else the built-in text.
    static QString Text(const PPMessageBoxParams& params, int id);
    // The built-in text and the string-table number of an identifier (0 when none).
    static QString BuiltInText(int id);
    static int StringNumber(int id);
    // The buttons in row order: the set (or the custom lines), then Help, Report, More.
    static std::vector<Button> Buttons(const PPMessageBoxParams& params);
    // The index of the default button; -1 for a box without buttons.
    static int DefaultIndex(unsigned style, int buttonCount);
    // Escape and the close command end the box with IDCANCEL only with a Cancel button or
    // as a plain OK box without custom lines.
    static bool EscapeAllowed(const PPMessageBoxParams& params, const std::vector<Button>& buttons);
    // The format with its first "%s" and first "%d" filled ("%%" is "%"); other "%"
    // sequences stay as they are, and the inserted text is not read as format.
    static QString Format(const QString& format, const QString& text, int number);
    // True when the custom-buttons field holds text: it replaces the standard set, even when
    // all its lines are empty.
    static bool HasCustomButtons(const PPMessageBoxParams& params);
    // The record's custom lines: carriage returns dropped, empty lines skipped, at most four.
    static std::vector<QString> CustomLines(const PPMessageBoxParams& params);
};
