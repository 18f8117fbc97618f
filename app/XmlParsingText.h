#pragma once
// XML file contents handed to TinyXML the one safe way every reader of the program's XML
// files uses: line ends made "\n", a leading byte-order mark dropped, the text cut at the
// first NUL and where elements nest deeper than the limit (the parser recurses once per
// level and has no limit of its own) or an element holds more than 256 attributes,
// terminators appended (the parser may read a few bytes past a truncated construct), and the
// bytes taken as they are (which keeps UTF-8).
// Any thread (one document per thread).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class TiXmlDocument;

// Parses into the document; false when the parser reports an error.
bool ParseXmlText(TiXmlDocument& document, const std::string& contents, int maxDepth);

// What the parser would meet in a text that a reader refusing a file whole (rather than
// reading the part before a fault) checks before parsing it. The parser checks each attribute
// against every earlier one of its element, so the attributes per element bound its time as
// the nesting bounds its stack.
struct XmlTextCheck {
    enum class Result { Fits, TooDeep, TooManyAttributes };
    Result result = Result::Fits;
    size_t offset = 0;  // where the element that breaks a limit starts
};
// Where the children of one element start, as the check's pass finds them: the first element
// named `parent` inside the first top-level element named `root`, as TinyXML's
// FirstChildElement calls find them. A long list's items can then be parsed in pieces, each
// piece starting at a child.
struct XmlChildStarts {
    std::string_view root;
    std::string_view parent;
    // With a name, firstNamed is the index in starts of the first child so named.
    std::string_view child;
    // Set only when the pass read the whole text as the parser would (no limit broken, no
    // construct the parser fails on before the end) and the parent's end tag was met.
    bool found = false;
    size_t contentBegin = 0;     // just past the parent's start tag
    size_t contentEnd = 0;       // at the '<' of its end tag
    std::vector<size_t> starts;  // at the '<' of each child element, in order
    size_t firstNamed = std::string_view::npos;
};
// One pass over `text`, read as the parser reads it (`utf8`: as TIXML_ENCODING_UTF8, which also
// takes byte-order marks for blanks between attributes); with `children`, also noting where
// its parent's children start. Any thread.
XmlTextCheck CheckXmlText(std::string_view text, int maxDepth, int maxAttributes, bool utf8,
                          XmlChildStarts* children = nullptr);
