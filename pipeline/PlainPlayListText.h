#pragma once
// A playlist file's text in the plain form the writer gives it, read in one pass without a
// document: an optional declaration, the PlayList root, its PlayListItems and their
// self-closing PlayListItem elements, each with attributes of the names a playlist uses, in
// double quotes, holding no entity, markup or control character. A long list read so takes a
// fraction of the document parser's time and memory. A text in any other form (comments,
// other elements, entities, other quoting or spacing, attributes unknown or given twice) is
// declined whole, for the document parser to read or refuse as it does: what this reader takes
// it reads as the parser would.
//
// Threads: a value; any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class PlainPlayListText {
public:
    // One element's attributes: what TiXmlElement::Attribute gives for a name, valid while the
    // text it came from lives.
    class Element {
    public:
        const char* Attribute(const char* name) const;

    private:
        friend class PlainPlayListText;
        const PlainPlayListText* text_ = nullptr;
        uint32_t first_ = 0;
        uint32_t end_ = 0;
    };

    PlainPlayListText() = default;
    PlainPlayListText(const PlainPlayListText&) = delete;
    PlainPlayListText& operator=(const PlainPlayListText&) = delete;

    // Reads the text, taking it over (it is left empty): false, giving it back as it was and
    // holding nothing, when it is not in the plain form (a NUL in it is none).
    bool Read(std::string& text);

    const Element& Root() const { return root_; }
    const std::vector<Element>& Items() const { return items_; }

private:
    struct Attribute {
        uint8_t name;  // index into the known names
        uint32_t value;  // offset of the NUL-ended value in buffer_
    };
    class Scanner;

    std::string buffer_;
    std::vector<Attribute> attributes_;
    Element root_;
    std::vector<Element> items_;
};
