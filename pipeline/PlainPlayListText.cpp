#include "pipeline/PlainPlayListText.h"

#include <cstring>
#include <iterator>

namespace {

// Every attribute name a playlist file's root or items have.
constexpr std::string_view kNames[] = {
    "ActiveItemIndex", "PlaybackMode", "LoopEnabled", "ShuffleEnabled", "MuteVolume", "VolumeLevel", "Type",
    "Name",            "Duration",     "CurPos",      "Thumbnail",      "CaptureMode", "UpdateInterval", "Left",
    "Top",             "Right",        "Bottom",      "Red",            "Green",       "Blue"};
static_assert(std::size(kNames) <= 32, "an element's names seen are one bit each");

// The declaration the writer gives.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>";

// The white space the writer puts between tags and attributes; the parser takes more kinds,
// which a text in the plain form never holds.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsNameLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

int NameIndex(std::string_view name) {
    for (size_t i = 0; i < std::size(kNames); ++i)
        if (kNames[i] == name) return static_cast<int>(i);
    return -1;
}

}  // namespace

const char* PlainPlayListText::Element::Attribute(const char* name) const {
    for (uint32_t i = first_; i < end_; ++i) {
        const PlainPlayListText::Attribute& attribute = text_->attributes_[i];
        if (kNames[attribute.name] == name) return text_->buffer_.c_str() + attribute.value;
    }
    return nullptr;
}

// One pass over the buffer, ending each value with a NUL in place of its closing quote.
class PlainPlayListText::Scanner {
public:
    explicit Scanner(PlainPlayListText& text) : text_(text), buffer_(text.buffer_) {}

    bool Document() {
        SkipSpace();
        if (buffer_.compare(at_, 2, "<?") == 0) {
            if (!Take(kDeclaration)) return false;
            SkipSpace();
        }
        bool closed = false;
        if (!Take("<PlayList") || !Attributes(text_.root_, closed) || closed) return false;
        SkipSpace();
        if (!Take("<PlayListItems")) return false;
        SkipSpace();
        if (!Take("/>")) {
            if (!Take(">") || !Items()) return false;
        }
        SkipSpace();
        if (!Take("</PlayList>")) return false;
        SkipSpace();
        return at_ == buffer_.size();
    }

private:
    bool Items() {
        while (true) {
            SkipSpace();
            if (Take("</PlayListItems>")) return true;
            Element item;
            bool closed = false;
            if (!Take("<PlayListItem") || !Attributes(item, closed) || !closed) return false;
            text_.items_.push_back(item);
        }
    }

    // The attributes up to the tag's end, which is "/>" (`closed`) or ">".
    bool Attributes(Element& element, bool& closed) {
        element.text_ = &text_;
        element.first_ = static_cast<uint32_t>(text_.attributes_.size());
        uint32_t seen = 0;
        while (true) {
            const size_t before = at_;
            SkipSpace();
            if (Take("/>")) {
                closed = true;
                break;
            }
            if (Take(">")) {
                closed = false;
                break;
            }
            // Each attribute comes after a space.
            if (at_ == before) return false;
            const size_t nameStart = at_;
            while (at_ < buffer_.size() && IsNameLetter(buffer_[at_])) ++at_;
            const int name = NameIndex(std::string_view(buffer_).substr(nameStart, at_ - nameStart));
            if (name < 0 || (seen & (1u << name)) || !Take("=\"")) return false;
            seen |= 1u << name;
            const size_t value = at_;
            const void* quote = std::memchr(buffer_.data() + at_, '"', buffer_.size() - at_);
            if (!quote) return false;
            at_ = static_cast<size_t>(static_cast<const char*>(quote) - buffer_.data());
            // Checked whole, without a branch a byte.
            bool other = false;
            for (size_t i = value; i < at_; ++i) {
                const unsigned char c = static_cast<unsigned char>(buffer_[i]);
                other |= c < 0x20 || c == '&' || c == '<';
            }
            if (other) return false;
            buffer_[at_++] = '\0';
            text_.attributes_.push_back({static_cast<uint8_t>(name), static_cast<uint32_t>(value)});
        }
        element.end_ = static_cast<uint32_t>(text_.attributes_.size());
        return true;
    }

    void SkipSpace() {
        while (at_ < buffer_.size() && IsSpace(buffer_[at_])) ++at_;
    }
    bool Take(std::string_view word) {
        if (buffer_.compare(at_, word.size(), word) != 0) return false;
        at_ += word.size();
        return true;
    }

    PlainPlayListText& text_;
    std::string& buffer_;
    size_t at_ = 0;
};

bool PlainPlayListText::Read(std::string& text) {
    buffer_.clear();
    buffer_.swap(text);
    attributes_.clear();
    items_.clear();
    root_ = Element();
    if (Scanner(*this).Document()) return true;
    // Each value read so far ends in a NUL where its quote was.
    for (const Attribute& attribute : attributes_)
        buffer_[attribute.value + std::strlen(&buffer_[attribute.value])] = '"';
    text.swap(buffer_);
    buffer_.clear();
    attributes_.clear();
    items_.clear();
    root_ = Element();
    return false;
}
