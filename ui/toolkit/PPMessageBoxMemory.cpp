#include "ui/toolkit/PPMessageBoxMemory.h"

#include <filesystem>

#include <QStringList>

#include "platform/DiagnosticLog.h"
#include "platform/SafeFile.h"
#include "platform/SpecialFolders.h"

namespace {

constexpr size_t kMaxFileBytes = 1 << 20;
const QString kSection = QStringLiteral("DoNotAsk");

QString EntryName(const QString& key, int number) { return key + QString::number(number); }

// The file's lines; none when there is no file. False when the file is there but cannot be
// read or is over its size limit.
bool ReadLines(QStringList& lines) {
    lines.clear();
    const std::string path = PPMessageBoxMemory::Path();
    std::string contents;
    if (!platform::ReadWholeFile(path, contents, kMaxFileBytes)) {
        std::error_code error;
        return !std::filesystem::exists(path, error) && !error;
    }
    QString text = QString::fromUtf8(contents);
    text.remove(QLatin1Char('\r'));
    lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return true;
}

bool IsSectionLine(const QString& line, QString* name) {
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1Char('[')) || !trimmed.endsWith(QLatin1Char(']'))) return false;
    if (name) *name = trimmed.mid(1, trimmed.size() - 2).trimmed();
    return true;
}

// The line's key when it is a "key=value" line.
bool SplitEntry(const QString& line, QString& key, QString& value) {
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0) return false;
    key = line.left(equals).trimmed();
    value = line.mid(equals + 1).trimmed();
    return true;
}

// Index range [begin, end) of the section's entries; begin = -1 when the section is missing.
std::pair<qsizetype, qsizetype> SectionRange(const QStringList& lines) {
    qsizetype begin = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString name;
        if (!IsSectionLine(lines[i], &name)) continue;
        if (begin >= 0) return {begin, i};
        if (name.compare(kSection, Qt::CaseInsensitive) == 0) begin = i + 1;
    }
    return {begin, lines.size()};
}

unsigned ParseAnswer(QString value) {
    value = value.left(16).trimmed();
    if (value.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) value = value.mid(2);
    if (value.isEmpty()) return 0;
    bool ok = false;
    const unsigned answer = value.toUInt(&ok, 16);
    return ok ? answer : 0;
}

}  // namespace

std::string PPMessageBoxMemory::Path() { return platform::ConfigFolder() + "/Pelzora/PPMessageBox.ini"; }

unsigned PPMessageBoxMemory::Read(const QString& key, int number) {
    QStringList lines;
    ReadLines(lines);
    const auto [begin, end] = SectionRange(lines);
    if (begin < 0) return 0;
    const QString wanted = EntryName(key, number);
    for (qsizetype i = begin; i < end; ++i) {
        QString name, value;
        if (SplitEntry(lines[i], name, value) && name.compare(wanted, Qt::CaseInsensitive) == 0)
            return ParseAnswer(value);
    }
    return 0;
}

void PPMessageBoxMemory::Write(const QString& key, int number, unsigned answer) {
    const QString name = EntryName(key, number);
    QStringList lines;
    // A file that cannot be read is left alone: writing it anew would lose every other answer.
    if (!ReadLines(lines)) {
        platform::LogLine(0, "Message box: the answer %s was not remembered: %s cannot be read or is too large\n",
                          name.toUtf8().constData(), Path().c_str());
        return;
    }
    const QString entry = name + QLatin1Char('=') + QStringLiteral("0x") +
                          QString::number(answer, 16).toUpper().rightJustified(8, QLatin1Char('0'));
    auto [begin, end] = SectionRange(lines);
    if (begin < 0) {
        lines << QLatin1Char('[') + kSection + QLatin1Char(']') << entry;
    } else {
        qsizetype found = -1;
        for (qsizetype i = begin; i < end && found < 0; ++i) {
            QString existing, value;
            if (SplitEntry(lines[i], existing, value) && existing.compare(name, Qt::CaseInsensitive) == 0) found = i;
        }
        if (found >= 0) lines[found] = entry;
        else lines.insert(end, entry);
    }
    std::error_code ignored;
    std::filesystem::create_directories(platform::ConfigFolder() + "/Pelzora", ignored);
    std::string error;
    if (!platform::WriteFileSafely(Path(), (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toStdString(), &error))
        platform::LogLine(0, "Message box: the answer %s could not be remembered in %s: %s\n",
                          name.toUtf8().constData(), Path().c_str(), error.c_str());
}
