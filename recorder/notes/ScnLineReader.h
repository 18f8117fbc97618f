#pragma once
// Reads a screen-notes file's lines as the notes' readers take them: the file is read as text
// (CR LF becomes LF, a lone CR stays), a line is at most 1023 bytes (a longer one comes in
// pieces, each taken as a line) and ends at a zero byte (its line feed kept). Any thread; one reader per file.
#include <optional>
#include <string>
#include <string_view>

class ScnLineReader {
public:
    static constexpr size_t kPieceBytes = 1023;

    explicit ScnLineReader(std::string_view fileBytes);

    struct Line {
        std::string text;
        bool cut = false;  // a piece of a line longer than kPieceBytes
    };
    // The next line with trailing bytes 1..32 removed; nothing at the end of the file.
    std::optional<Line> ReadLine();
    // The next line as it stands, its line feed kept.
    std::optional<std::string> ReadRawLine();

private:
    std::optional<Line> ReadPiece();
    std::string text_;
    size_t pos_ = 0;
};
