#include "ui/toolkit/PPMessageBoxRules.h"

#include "ui/toolkit/DialogIds.h"
#include "ui/toolkit/StringTable.h"

namespace {

struct KnownText {
    int id;
    int number;
    const char* text;
};

constexpr KnownText kKnownTexts[] = {
    {IDOK, 9001, "OK"},
    {IDCANCEL, 9002, "Cancel"},
    {IDABORT, 9005, "Abort"},
    {IDRETRY, 9004, "Retry"},
    {IDIGNORE, 9003, "Ignore"},
    {IDYES, 9007, "Yes"},
    {IDNO, 9008, "No"},
    {IDHELP, 9006, "Help"},
    {IDTRYAGAIN, 9015, "Try again"},
    {IDCONTINUE, 9009, "Continue"},
    {IDSKIP, 9018, "Skip"},
    {IDSKIPALL, 9019, "Skip all"},
    {IDIGNOREALL, 9017, "Ignore all"},
    {IDYESTOALL, 9013, "Yes to all"},
    {IDNOTOALL, 9014, "No to all"},
    {IDREPORT, 9016, "Report"},
    {IDLESS, 9011, "<< More"},
    {IDMORE, 9010, "More >>"},
    {PPMessageBoxRules::kCheckBoxText, 9012, "Do not show again"},
    {PPMessageBoxRules::kCountdownFormat, 9020, "%s (%d seconds remaining)"},
};

const KnownText* Find(int id) {
    for (const KnownText& known : kKnownTexts)
        if (known.id == id) return &known;
    return nullptr;
}

std::vector<int> StandardSet(unsigned style) {
    const bool yesToAll = style & PPMB_YESTOALL;
    const bool noToAll = style & PPMB_NOTOALL;
    auto yesNo = [&](bool withCancel) {
        std::vector<int> ids{IDYES};
        if (yesToAll) ids.push_back(IDYESTOALL);
        ids.push_back(IDNO);
        if (noToAll) ids.push_back(IDNOTOALL);
        if (withCancel) ids.push_back(IDCANCEL);
        return ids;
    };
    switch (style & 0xF) {
        case 0: return {IDOK};
        case 1: return {IDOK, IDCANCEL};
        case 2: return {IDABORT, IDRETRY, IDIGNORE};
        case 3: return yesNo(true);
        case 4: return yesNo(false);
        case 5: return {IDRETRY, IDCANCEL};
        case 6: return {IDCANCEL, IDRETRY, IDCONTINUE};
        case 7: return {IDCONTINUE, IDABORT};
        case 8: return {IDSKIP, IDSKIPALL, IDCANCEL};
        case 9: return {IDIGNORE, IDIGNOREALL, IDCANCEL};
        default: return {};
    }
}

}  // namespace

QString PPMessageBoxRules::Resolve(const PPMessageBoxText& field, unsigned style) {
    if (!field.IsNumber()) return field.text;
    if (style & PPMB_NORESOURCE) return {};
    return StringTable::Get(field.id).left(260);
}

QString PPMessageBoxRules::BuiltInText(int id) {
    const KnownText* known = Find(id);
    return known ? QString::fromUtf8(known->text) : QString();
}

int PPMessageBoxRules::StringNumber(int id) {
    const KnownText* known = Find(id);
    return known ? known->number : 0;
}

QString PPMessageBoxRules::Text(const PPMessageBoxParams& params, int id) {
    auto entry = params.buttonTexts.find(id);
    if (entry != params.buttonTexts.end()) return Resolve(entry->second, params.style);
    if (!(params.style & PPMB_NORESOURCE)) {
        const int number = StringNumber(id);
        const QString text = number ? StringTable::Get(number) : QString();
        if (!text.isEmpty()) return text;
    }
    if (id == kCheckBoxText && !params.checkBoxText.IsEmpty()) return Resolve(params.checkBoxText, params.style);
    return BuiltInText(id);
}

bool PPMessageBoxRules::HasCustomButtons(const PPMessageBoxParams& params) {
    return !Resolve(params.customButtons, params.style).isEmpty();
}

std::vector<QString> PPMessageBoxRules::CustomLines(const PPMessageBoxParams& params) {
    QString text = Resolve(params.customButtons, params.style);
    text.remove(QLatin1Char('\r'));
    std::vector<QString> lines;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (lines.size() == 4) break;
        lines.push_back(line);
    }
    return lines;
}

std::vector<PPMessageBoxRules::Button> PPMessageBoxRules::Buttons(const PPMessageBoxParams& params) {
    std::vector<Button> buttons;
    if (HasCustomButtons(params)) {
        const std::vector<QString> lines = CustomLines(params);
        for (size_t i = 0; i < lines.size(); ++i) buttons.push_back({IDCUSTOM1 + int(i), lines[i]});
    } else {
        for (int id : StandardSet(params.style)) buttons.push_back({id, Text(params, id)});
    }
    if (params.style & MB_HELP) buttons.push_back({IDHELP, Text(params, IDHELP)});
    if (params.reportMessage && params.owner) buttons.push_back({IDREPORT, Text(params, IDREPORT)});
    if (!Resolve(params.moreText, params.style).isEmpty()) buttons.push_back({IDMORE, Text(params, IDMORE)});
    return buttons;
}

int PPMessageBoxRules::DefaultIndex(unsigned style, int buttonCount) {
    if (buttonCount <= 0) return -1;
    const int index = int((style >> 8) & 0xF);
    return index < buttonCount ? index : 0;
}

bool PPMessageBoxRules::EscapeAllowed(const PPMessageBoxParams& params, const std::vector<Button>& buttons) {
    for (const Button& button : buttons)
        if (button.id == IDCANCEL) return true;
    return (params.style & 0xF) == 0 && !HasCustomButtons(params);
}

QString PPMessageBoxRules::Format(const QString& format, const QString& text, int number) {
    QString out;
    bool textDone = false;
    bool numberDone = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        const QChar next = i + 1 < format.size() ? format[i + 1] : QChar();
        if (c != QLatin1Char('%') || next.isNull()) {
            out += c;
        } else if (next == QLatin1Char('%')) {
            out += c;
            ++i;
        } else if (next == QLatin1Char('s') && !textDone) {
            out += text;
            textDone = true;
            ++i;
        } else if (next == QLatin1Char('d') && !numberDone) {
            out += QString::number(number);
            numberDone = true;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}
