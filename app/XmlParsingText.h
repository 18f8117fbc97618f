#pragma once
// XML file contents handed to TinyXML the one safe way every reader of the program's XML
// files uses: line ends made "\n", a leading byte-order mark dropped, the text cut at the
// first NUL and where elements nest deeper than the limit (the parser recurses once per
// level and has no limit of its own), terminators appended (the parser may read a few bytes
// past a truncated construct), and the bytes taken as they are (which keeps UTF-8).
// Any thread (one document per thread).
#include <string>

class TiXmlDocument;

// Parses into the document; false when the parser reports an error.
bool ParseXmlText(TiXmlDocument& document, const std::string& contents, int maxDepth);
