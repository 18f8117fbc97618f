#pragma once
// An XML settings profile: root "Profile" with attribute "version", sections as nested
// elements (section paths split at backslashes), each key an element whose attribute "val"
// holds the value (decimal, UTF-8 text or Base64). Getters return the caller's default when
// anything is missing, and create the missing elements so the next save writes them.
// No lock: each profile is used by one thread at a time (the GUI thread); every operation
// must be called from that thread.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class TiXmlDocument;
class TiXmlElement;

class CXmlProfile {
public:
    CXmlProfile();
    // Saves once more when bound to a file (safely: a failed save leaves the old file intact).
    ~CXmlProfile();
    CXmlProfile(const CXmlProfile&) = delete;
    CXmlProfile& operator=(const CXmlProfile&) = delete;

    // Binds to the file and loads it. A missing file gives an empty profile; a file of another
    // version is replaced by an empty profile, written at the next save. Text saved as UTF-16
    // or UTF-32 with its byte-order mark is read. A damaged one (cut short, also in the middle
    // of a character) keeps what could be read, with a log line, and is set aside as
    // "<path>.damaged-<date>" (with "-2", "-3", ... after a file of that name), which
    // GetSetAside names; the profile is then saved as usual. One that cannot be set aside is
    // kept as it was and never saved over. A
    // file that cannot be read or is refused (no regular file, larger than 64 MiB, holding a
    // document type) gives an empty profile with a log line, and is never saved over.
    void Open(const std::string& path, int version);
    // Writes the whole document: a temporary file renamed over the old one. False, with the
    // reason in *error when given, when the profile is not bound to a file, when Open refused
    // its file or read it only in part without setting it aside, when the document is larger
    // than Open reads, or when
    // the write fails; the old file is then unchanged.
    bool Save(std::string* error = nullptr);
    // Unbinds from the file without saving: what was read stays readable, nothing is written
    // back, neither by Save nor at the end.
    void Close() { path_.clear(); }
    const std::string& GetPath() const { return path_; }
    // Where the last Open set the damaged file aside; "" when it did not.
    const std::string& GetSetAside() const { return setAside_; }
    // Every file an Open of this process set aside since the last call, in order: the start
    // tells the user of them. GUI thread.
    static std::vector<std::string> TakeSetAsideFiles();

    // The value by the rules of C's atoi (leading blanks, sign, leading digits; 0 for none,
    // clamped to the int range), or the default when the key or its value is missing.
    int GetInt(const std::string& section, const std::string& key, int defaultValue);
    bool SetInt(const std::string& section, const std::string& key, int value);
    std::string GetString(const std::string& section, const std::string& key, const std::string& defaultValue);
    // For callers that keep a fixed buffer of `bufferSize` bytes, prefilled with the default:
    // copies the stored text with its terminating NUL and returns `buffer`. When the key is
    // missing, or the stored text does not fit, returns `defaultValue` and leaves the buffer
    // untouched: a long text is refused rather than cut, so no half character and no
    // shortened value is ever handed on (and saved back).
    const char* GetString(const std::string& section, const std::string& key, const char* defaultValue,
                          char* buffer, size_t bufferSize);
    // The text as a caller with a fixed buffer of `bufferSize` bytes reads it: "" when the key
    // is missing or the text does not fit (with its NUL).
    std::string GetFittingString(const std::string& section, const std::string& key, size_t bufferSize);
    bool SetString(const std::string& section, const std::string& key, const std::string& value);
    // False when missing, not valid Base64, or when the decoded value is longer than `size`;
    // the buffer is then untouched. A shorter value fills only the start of the buffer.
    bool GetBinary(const std::string& section, const std::string& key, void* buffer, size_t size);
    // The same, and the length of the stored value in *storedLength whenever it decodes (also
    // when it is too long for the buffer; 0 otherwise), so that a caller can tell a value of
    // the wrong length from the one it expects.
    bool GetBinary(const std::string& section, const std::string& key, void* buffer, size_t size,
                   size_t* storedLength);
    bool SetBinary(const std::string& section, const std::string& key, const void* bytes, size_t length);

    // Deepest element nesting read from a file or made by a section path; deeper input is
    // treated as damaged from that point on.
    static constexpr int kMaxDepth = 64;

private:
    void Load();
    void NoteReadInPart();
    // Renames the file to the first free "<path>.damaged-<date>[-<n>]"; the new path, or "" with
    // the reason.
    std::string SetAside(std::string& reason) const;
    void Reset();
    TiXmlElement* FindSection(const std::string& section);
    TiXmlElement* FindKey(const std::string& section, const std::string& key);
    const char* FindValue(const std::string& section, const std::string& key);

    std::string path_;
    int version_ = 0;
    std::string refusal_;  // why Open did not read the file; "" when it did or found none
    std::string readInPart_;  // where Open's reading of the file it kept stopped; "" when none
    std::string setAside_;    // where Open set the file read in part aside; "" when it did not
    std::unique_ptr<TiXmlDocument> document_;
};

// UTF-16 <-> UTF-8. Invalid sequences (unpaired surrogates, broken UTF-8) become U+FFFD.
// Any thread may call these.
std::string Utf16ToUtf8(const std::u16string& text);
std::u16string Utf8ToUtf16(const std::string& text);
