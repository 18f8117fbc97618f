#include "recorder/notes/ScreenNotesFile.h"

#include "platform/SafeFile.h"
#include "recorder/notes/ScnLineReader.h"

std::string ScreenNotesFile::Write(const NoteSetData& set) {
    std::string lines = "BeginScreenNotes\n";
    set.templ.WriteText(lines);
    for (const auto& note : set.notes) note.WriteText(lines);
    lines += "EndScreenNotes\n\n";
    std::string bytes;
    bytes.reserve(lines.size() + lines.size() / 16);
    for (const char c : lines) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    return bytes;
}

ScreenNotesFile::ReadOutcome ScreenNotesFile::Read(std::string_view fileBytes) {
    ReadOutcome outcome;
    // Editors that save UTF-8 may put a byte-order mark first.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (fileBytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) fileBytes.remove_prefix(kByteOrderMark.size());
    ScnLineReader reader(fileBytes);
    for (;;) {
        const auto line = reader.ReadLine();
        if (!line) {
            outcome.problem = "it holds no \"BeginScreenNotes\" line";
            return outcome;
        }
        if (line->text == "BeginScreenNotes") break;
    }
    bool complete = false;
    const auto templ = outcome.set.templ.ReadText(reader, &outcome.problem, &complete);
    if (templ == CNoteAtt::ReadResult::Damaged) return outcome;
    if (templ == CNoteAtt::ReadResult::SetEnded || !complete) {
        outcome.problem = "its template block is missing or cut short";
        return outcome;
    }
    while (outcome.set.notes.size() < NoteSetData::kMaxNotes) {
        CNoteAtt note = outcome.set.templ;
        note.Visible = 0;
        const auto result = note.ReadText(reader, &outcome.problem);
        if (result == CNoteAtt::ReadResult::Damaged) return outcome;
        if (result == CNoteAtt::ReadResult::SetEnded) break;
        outcome.set.notes.push_back(std::move(note));
    }
    outcome.ok = true;
    return outcome;
}

ScreenNotesFile::ReadOutcome ScreenNotesFile::ReadFile(const std::string& path) {
    std::string bytes;
    ReadOutcome outcome;
    if (!platform::ReadWholeFile(path, bytes, kMaxFileBytes, &outcome.problem)) return outcome;
    return Read(bytes);
}

bool ScreenNotesFile::WriteFile(const std::string& path, const NoteSetData& set, std::string* error) {
    return platform::WriteFileSafely(path, Write(set), error);
}
