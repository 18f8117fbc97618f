#include "recorder/text/TextTrim.h"

namespace {

bool IsBlank(char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte >= 1 && byte <= 32;
}

}  // namespace

void TextTrim::TrimLeft(std::string& text) {
    size_t first = 0;
    while (first < text.size() && IsBlank(text[first])) ++first;
    text.erase(0, first);
}

void TextTrim::TrimRight(std::string& text) {
    while (!text.empty() && IsBlank(text.back())) text.pop_back();
}

void TextTrim::Trim(std::string& text) {
    TrimRight(text);
    TrimLeft(text);
}
