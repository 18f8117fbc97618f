#include "app/XmlParsingText.h"

#include <tinyxml.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string_view>

namespace {

// The parser recurses once per element level and has no limit of its own, so a file
// nested deeply enough would overflow the stack; and it compares each attribute with every
// earlier one of its element. This scanner follows the parser's own reading of elements,
// comments, declarations, CDATA and attribute values (one byte per character, or whole UTF-8
// sequences) in one linear pass and finds the first element that opens deeper than the depth
// limit or holds more attributes than the attribute limit. Where the parser would stop with
// an error, the scanner may stop too: the parser reads nothing beyond that point anyway.
class XmlScanner {
public:
    XmlScanner(std::string_view text, bool utf8, XmlChildStarts* children = nullptr)
        : text_(text), utf8_(utf8), children_(children) {}

    XmlTextCheck Scan(int maxDepth, int maxAttributes) {
        int depth = 0;
        while (at_ < text_.size()) {
            if (text_[at_] != '<') {
                at_ = std::min(text_.find('<', at_), text_.size());
            } else if (StartsWith("</")) {
                if (children_) NoteEnd(depth);
                if (depth > 0) --depth;
                SkipPast(2, ">");
            } else if (StartsWithNoCase("<?xml")) {
                if (!SkipDeclaration()) return {};
            } else if (StartsWith("<!--")) {
                SkipPast(4, "-->");
            } else if (StartsWith("<![CDATA[")) {
                SkipPast(9, "]]>");
            } else if (StartsWith("<!")) {
                SkipPast(1, ">");
            } else if (at_ + 1 < text_.size() && IsNameStart(text_[at_ + 1])) {
                const size_t start = at_;
                if (++depth > maxDepth) return {XmlTextCheck::Result::TooDeep, start};
                bool selfClosed = false;
                int attributes = 0;
                const bool read = SkipStartTag(selfClosed, attributes, maxAttributes);
                if (attributes > maxAttributes) return {XmlTextCheck::Result::TooManyAttributes, start};
                if (!read) return {};
                if (children_) NoteStart(start, depth, selfClosed);
                if (selfClosed) --depth;
            } else {
                SkipPast(1, ">");
            }
        }
        if (children_) children_->found = phase_ == Phase::Done && children_->contentEnd > 0;
        return {};
    }

private:
    // The classes of the bytes, as the parser tells them apart: bytes above 126 count as
    // letters, as it reads text of unknown encoding. Looked up in a table, as the scanner
    // asks for every byte of a name.
    enum : uint8_t { kSpace = 1, kNameStart = 2, kNameChar = 4 };
    static constexpr std::array<uint8_t, 256> kClasses = [] {
        std::array<uint8_t, 256> classes{};
        for (int byte = 0; byte < 256; ++byte) {
            const bool letter = byte >= 127 || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
            const bool digit = byte >= '0' && byte <= '9';
            const bool space = byte == ' ' || (byte >= '\t' && byte <= '\r');
            classes[size_t(byte)] = uint8_t((space ? kSpace : 0) | (letter || byte == '_' ? kNameStart : 0) |
                                            (letter || digit || byte == '_' || byte == '-' || byte == '.' || byte == ':'
                                                 ? kNameChar
                                                 : 0));
        }
        return classes;
    }();
    static bool Is(char c, uint8_t classes) { return kClasses[static_cast<unsigned char>(c)] & classes; }
    static bool IsSpace(char c) { return Is(c, kSpace); }
    static bool IsNameStart(char c) { return Is(c, kNameStart); }
    static bool IsNameChar(char c) { return Is(c, kNameChar); }

    bool StartsWith(std::string_view prefix) const { return text_.substr(at_, prefix.size()) == prefix; }
    bool StartsWithNoCase(std::string_view prefix) const {
        if (text_.size() - at_ < prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(text_[at_ + i])) != prefix[i]) return false;
        return true;
    }
    // The construct's end is looked for after its opening, as the parser does ("<!-->" does
    // not end the comment it opens).
    void SkipPast(size_t opening, std::string_view end) {
        size_t found = text_.find(end, at_ + opening);
        at_ = found == std::string_view::npos ? text_.size() : found + end.size();
    }
    // Blanks; reading UTF-8 the parser skips byte-order marks (EF BB BF, EF BF BE, EF BF BF)
    // there too.
    void SkipSpace() {
        while (at_ < text_.size()) {
            if (IsSpace(text_[at_])) {
                ++at_;
            } else if (utf8_ && text_[at_] == '\xEF' && (StartsWith("\xEF\xBB\xBF") || StartsWith("\xEF\xBF\xBE") || StartsWith("\xEF\xBF\xBF"))) {
                at_ += 3;
            } else {
                return;
            }
        }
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
    // From '<' of a start tag to just past its '>' (or "/>"), counting its attributes up to
    // one more than `maxAttributes`. False where the parser fails or the count is over.
    bool SkipStartTag(bool& selfClosed, int& attributes, int maxAttributes) {
        ++at_;
        SkipName();
        for (;;) {
            if (attributes > maxAttributes) return false;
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
            ++attributes;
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

    // Where the children's search stands: the root not met yet, inside it, inside the
    // parent, or past it (or past the root without one).
    enum class Phase { BeforeRoot, InRoot, InParent, Done };

    // The element whose tag starts at `start` is just read and opened at `depth`.
    void NoteStart(size_t start, int depth, bool selfClosed) {
        if (phase_ == Phase::BeforeRoot && depth == 1 && NamedAt(start, children_->root)) {
            phase_ = selfClosed ? Phase::Done : Phase::InRoot;
        } else if (phase_ == Phase::InRoot && depth == 2 && NamedAt(start, children_->parent)) {
            phase_ = selfClosed ? Phase::Done : Phase::InParent;
            children_->contentBegin = at_;
        } else if (phase_ == Phase::InParent && depth == 3) {
            if (children_->firstNamed == std::string_view::npos && !children_->child.empty() &&
                NamedAt(start, children_->child))
                children_->firstNamed = children_->starts.size();
            children_->starts.push_back(start);
        }
    }
    // An end tag starts at at_, closing the element open at `depth`.
    void NoteEnd(int depth) {
        if (phase_ == Phase::InParent && depth == 2) {
            children_->contentEnd = at_;
            phase_ = Phase::Done;
        } else if (phase_ == Phase::InRoot && depth == 1) {
            phase_ = Phase::Done;
        }
    }
    // The start tag at `start` names `name` whole.
    bool NamedAt(size_t start, std::string_view name) const {
        const size_t end = start + 1 + name.size();
        return text_.substr(start + 1, name.size()) == name && (end >= text_.size() || !IsNameChar(text_[end]));
    }

    std::string_view text_;
    bool utf8_;
    XmlChildStarts* children_;
    Phase phase_ = Phase::BeforeRoot;
    size_t at_ = 0;
};

// More attributes on one element than any of the program's files has: the parser compares
// each with every earlier one, so a stranger's element with hundreds of thousands would keep
// it busy for minutes.
constexpr int kMaxAttributes = 256;

// What the parser is given: line ends made "\n" as the parser's own file loader does, a
// leading byte-order mark dropped, cut at the first NUL and at the first element that nests
// too deep or holds too many attributes.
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
    const XmlTextCheck check = XmlScanner(text, false).Scan(maxDepth, kMaxAttributes);
    if (check.result != XmlTextCheck::Result::Fits) text.resize(check.offset);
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

XmlTextCheck CheckXmlText(std::string_view text, int maxDepth, int maxAttributes, bool utf8,
                          XmlChildStarts* children) {
    if (children) {
        children->found = false;
        children->contentBegin = children->contentEnd = 0;
        children->starts.clear();
        children->firstNamed = std::string_view::npos;
    }
    return XmlScanner(text, utf8, children).Scan(maxDepth, maxAttributes);
}
