#include "recorder/notes/ScnLineReader.h"

ScnLineReader::ScnLineReader(std::string_view fileBytes) {
    text_.reserve(fileBytes.size());
    for (size_t i = 0; i < fileBytes.size(); ++i) {
        if (fileBytes[i] == '\r' && i + 1 < fileBytes.size() && fileBytes[i + 1] == '\n') continue;
        text_.push_back(fileBytes[i]);
    }
}

std::optional<ScnLineReader::Line> ScnLineReader::ReadPiece() {
    if (pos_ >= text_.size()) return std::nullopt;
    const size_t newline = text_.find('\n', pos_);
    size_t end = newline == std::string::npos ? text_.size() : newline + 1;
    Line line;
    if (end - pos_ > kPieceBytes) {
        end = pos_ + kPieceBytes;
        line.cut = true;
    }
    line.text = text_.substr(pos_, end - pos_);
    pos_ = end;
    // A line ends at a zero byte; its line feed stays, so it never joins the next line.
    const size_t zero = line.text.find('\0');
    if (zero != std::string::npos) {
        const bool newline = line.text.back() == '\n';
        line.text.resize(zero);
        if (newline) line.text += '\n';
    }
    return line;
}

std::optional<ScnLineReader::Line> ScnLineReader::ReadLine() {
    auto line = ReadPiece();
    if (!line) return line;
    std::string& text = line->text;
    while (!text.empty() && static_cast<unsigned char>(text.back()) >= 1 && static_cast<unsigned char>(text.back()) <= 32)
        text.pop_back();
    return line;
}

std::optional<std::string> ScnLineReader::ReadRawLine() {
    auto line = ReadPiece();
    if (!line) return std::nullopt;
    return std::move(line->text);
}
