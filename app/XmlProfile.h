#pragma once
// An XML settings profile: root "Profile" with attribute "version", sections as nested
// elements (section paths split at backslashes), each key an element whose attribute "val"
// holds the value (decimal, UTF-8 text or Base64). Getters return the caller's default when
// anything is missing, and create the missing elements so the next save writes them.
// No lock: each profile is used by one thread (the GUI thread).
#include <cstddef>
#include <memory>
#include <string>

class TiXmlDocument;
class TiXmlElement;

class CXmlProfile {
public:
    CXmlProfile();
    // Saves once more (safely: a failed save leaves the old file intact).
    ~CXmlProfile();
    CXmlProfile(const CXmlProfile&) = delete;
    CXmlProfile& operator=(const CXmlProfile&) = delete;

    // Binds to the file and loads it; a file of another version is replaced at the next save.
    void Open(const std::string& path, int version);
    bool Save();
    const std::string& GetPath() const { return path_; }

    int GetInt(const std::string& section, const std::string& key, int defaultValue);
    bool SetInt(const std::string& section, const std::string& key, int value);
    std::string GetString(const std::string& section, const std::string& key, const std::string& defaultValue);
    bool SetString(const std::string& section, const std::string& key, const std::string& value);
    // False when missing or when the decoded value is longer than `size` (buffer untouched).
    bool GetBinary(const std::string& section, const std::string& key, void* buffer, size_t size);
    bool SetBinary(const std::string& section, const std::string& key, const void* bytes, size_t length);

private:
    void Load();
    void Reset();
    TiXmlElement* FindSection(const std::string& section);
    TiXmlElement* FindKey(const std::string& section, const std::string& key);

    std::string path_;
    int version_ = 0;
    std::unique_ptr<TiXmlDocument> document_;
};

std::string Utf16ToUtf8(const std::u16string& text);
std::u16string Utf8ToUtf16(const std::string& text);
