#pragma once
// Trimming of the recorder's texts in place: bytes 1 to 32 count as blanks, bytes of 128 and
// above never do. Any thread.
#include <string>

class TextTrim {
public:
    static void TrimLeft(std::string& text);
    static void TrimRight(std::string& text);
    static void Trim(std::string& text);  // right, then left
};
