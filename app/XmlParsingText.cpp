#include "app/XmlParsingText.h"

#include <tinyxml.h>

#include <cctype>
#include <string_view>

namespace {

// The parser recurses once per element level and has no limit of its own, so a file
// nested deeply enough would overflow the stack. This scanner follows the parser's own
// reading of elements, comments, declarations, CDATA and attribute values (one byte per
// character) and returns the offset of the first element that opens deeper than `limit`,
// or npos. Where the parser would stop with an error, the scanner may go on: the parser
// reads nothing beyond that point anyway.
class NestingScanner {
public:
    explicit NestingScanner(std::string_view text) : text_(text) {}

    size_t FindTooDeep(int limit) {
        int depth = 0;
        while (at_ < text_.size()) {
            if (text_[at_] != '<') {
                ++at_;
            } else if (StartsWith("</")) {
                if (depth > 0) --depth;
                SkipPast(">");
            } else if (StartsWithNoCase("<?xml")) {
                if (!SkipDeclaration()) return std::string_view::npos;
            } else if (StartsWith("<!--")) {
                SkipPast("-->");
            } else if (StartsWith("<![CDATA[")) {
                SkipPast("]]>");
            } else if (StartsWith("<!")) {
                SkipPast(">");
            } else if (at_ + 1 < text_.size() && IsNameStart(text_[at_ + 1])) {
                if (++depth > limit) return at_;
                bool selfClosed = false;
                if (!SkipStartTag(selfClosed)) return std::string_view::npos;
                if (selfClosed) --depth;
            } else {
                SkipPast(">");
            }
        }
        return std::string_view::npos;
    }

private:
    static bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)); }
    // Bytes above 126 count as letters, as the parser reads text of unknown encoding.
    static bool IsLetter(char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte >= 127 || std::isalpha(byte);
    }
    static bool IsNameStart(char c) { return IsLetter(c) || c == '_'; }
    static bool IsNameChar(char c) {
        return IsLetter(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
               c == ':';
    }

    bool StartsWith(std::string_view prefix) const { return text_.substr(at_, prefix.size()) == prefix; }
    bool StartsWithNoCase(std::string_view prefix) const {
        if (text_.size() - at_ < prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(text_[at_ + i])) != prefix[i]) return false;
        return true;
    }
    void SkipPast(std::string_view end) {
        size_t found = text_.find(end, at_ + 1);
        at_ = found == std::string_view::npos ? text_.size() : found + end.size();
    }
    void SkipSpace() {
        while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
    }
    bool SkipName() {
        if (at_ >= text_.size() || !IsNameStart(text_[at_])) return false;
        while (at_ < text_.size() && IsNameChar(text_[at_])) ++at_;
        return true;
    }
    // name = value, the value quoted or bare (up to a blank, '/' or '>').
    bool SkipAttribute() {
        if (!SkipName()) return false;
        SkipSpace();
        if (at_ >= text_.size() || text_[at_] != '=') return false;
        ++at_;
        SkipSpace();
        if (at_ >= text_.size()) return false;
        char quote = text_[at_];
        if (quote == '"' || quote == '\'') {
            size_t end = text_.find(quote, at_ + 1);
            if (end == std::string_view::npos) return false;
            at_ = end + 1;
            return true;
        }
        for (; at_ < text_.size(); ++at_) {
            char c = text_[at_];
            if (IsSpace(c) || c == '/' || c == '>') return true;
            if (c == '"' || c == '\'') return false;
        }
        return false;
    }
    // From '<' of a start tag to just past its '>' (or "/>"). False where the parser fails.
    bool SkipStartTag(bool& selfClosed) {
        ++at_;
        SkipName();
        for (;;) {
            SkipSpace();
            if (at_ >= text_.size()) return false;
            if (text_[at_] == '/') {
                if (at_ + 1 >= text_.size() || text_[at_ + 1] != '>') return false;
                at_ += 2;
                selfClosed = true;
                return true;
            }
            if (text_[at_] == '>') {
                ++at_;
                return true;
            }
            if (!SkipAttribute()) return false;
        }
    }
    // "<?xml" with its version, encoding and standalone attributes, which may hold '>'.
    bool SkipDeclaration() {
        at_ += 5;
        while (at_ < text_.size()) {
            if (text_[at_] == '>') {
                ++at_;
                return true;
            }
            SkipSpace();
            if (StartsWithNoCase("version") || StartsWithNoCase("encoding") || StartsWithNoCase("standalone")) {
                if (!SkipAttribute()) return false;
            } else {
                while (at_ < text_.size() && text_[at_] != '>' && !IsSpace(text_[at_])) ++at_;
            }
        }
        return false;
    }

    std::string_view text_;
    size_t at_ = 0;
};

// What the parser is given: line ends made "\n" as the parser's own file loader does, a
// leading byte-order mark dropped, cut at the first NUL and where the nesting grows too deep.
std::string PrepareForParsing(const std::string& contents, int maxDepth) {
    std::string_view raw(contents);
    if (raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
    raw = raw.substr(0, raw.find('\0'));
    std::string text;
    text.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\r') {
            text += raw[i];
        } else {
            text += '\n';
            if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        }
    }
    size_t tooDeep = NestingScanner(text).FindTooDeep(maxDepth);
    if (tooDeep != std::string::npos) text.resize(tooDeep);
    return text;
}

}  // namespace

bool ParseXmlText(TiXmlDocument& document, const std::string& contents, int maxDepth) {
    std::string text = PrepareForParsing(contents, maxDepth);
    // The parser may read a few bytes past a truncated construct at the very end; the extra
    // terminators keep those reads inside the buffer.
    text.append(4, '\0');
    // Text of unknown encoding is taken byte for byte, which keeps UTF-8 as it is.
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    return !document.Error();
}
