#include "app/XmlProfile.h"

#include <fcntl.h>
#include <stdio.h>
#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>
#include <utility>
#include <vector>

#include "app/LogFile.h"
#include "app/XmlParsingText.h"
#include "platform/OutsideFile.h"
#include "platform/SafeFile.h"
#include "platform/Utf16.h"

namespace {

constexpr const char* kRootName = "Profile";
constexpr const char* kVersionAttribute = "version";
constexpr const char* kValueAttribute = "val";
// Profiles are a few kilobytes; anything far larger is not one of ours.
constexpr size_t kMaxProfileBytes = size_t(64) << 20;
constexpr size_t kBase64LineLength = 76;

// The files set aside since the start last asked (GUI thread).
std::vector<std::string>& SetAsideFiles() {
    static std::vector<std::string> files;
    return files;
}

// ---- Base64 -------------------------------------------------------------------------------

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string EncodeBase64(const uint8_t* bytes, size_t length) {
    std::string plain;
    plain.reserve((length + 2) / 3 * 4);
    for (size_t i = 0; i < length; i += 3) {
        uint32_t group = uint32_t(bytes[i]) << 16;
        if (i + 1 < length) group |= uint32_t(bytes[i + 1]) << 8;
        if (i + 2 < length) group |= bytes[i + 2];
        plain += kBase64Alphabet[(group >> 18) & 63];
        plain += kBase64Alphabet[(group >> 12) & 63];
        plain += i + 1 < length ? kBase64Alphabet[(group >> 6) & 63] : '=';
        plain += i + 2 < length ? kBase64Alphabet[group & 63] : '=';
    }
    std::string lines;
    lines.reserve(plain.size() + plain.size() / kBase64LineLength * 2);
    for (size_t start = 0; start < plain.size(); start += kBase64LineLength) {
        if (start > 0) lines += "\r\n";
        lines.append(plain, start, kBase64LineLength);
    }
    return lines;
}

int Base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Line breaks and blanks are skipped; padding ends the data. False for anything else.
bool DecodeBase64(std::string_view text, std::string& bytes) {
    uint32_t group = 0;
    int digits = 0;
    bool padded = false;
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
        if (c == '=') {
            padded = true;
            continue;
        }
        int digit = Base64Digit(c);
        if (digit < 0 || padded) return false;
        group = (group << 6) | uint32_t(digit);
        if (++digits == 4) {
            bytes += char(group >> 16);
            bytes += char(group >> 8);
            bytes += char(group);
            group = 0;
            digits = 0;
        }
    }
    if (digits == 1) return false;
    if (digits >= 2) bytes += char(group >> (digits == 2 ? 4 : 10));
    if (digits == 3) bytes += char(group >> 2);
    return true;
}

// ---- Decimal values -----------------------------------------------------------------------

// atoi's reading: leading white space, an optional sign, the leading digits; 0 without
// digits. Out-of-range values are clamped rather than left undefined.
int ParseDecimal(const char* text) {
    return static_cast<int>(std::clamp<long long>(std::strtoll(text, nullptr, 10), INT_MIN, INT_MAX));
}

// ---- Names --------------------------------------------------------------------------------

// Element names the parser reads back: a name that is not one would make the saved file
// unreadable from that element on, losing every setting after it.
bool IsElementName(std::string_view name) {
    if (name.empty()) return false;
    auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; };
    if (!letter(name[0])) return false;
    for (char c : name)
        if (!letter(c) && !std::isdigit(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
    return true;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// ---- Reading the file ---------------------------------------------------------------------

// Profiles carry no XML declaration, and the printer writes a declaration's values without
// escaping them: one read from a damaged file (a quote inside, or one nested in an element)
// would be saved as different markup and lose the settings after it at the next load.
void RemoveDeclarations(TiXmlNode& parent) {
    for (TiXmlNode* child = parent.FirstChild(); child;) {
        TiXmlNode* next = child->NextSibling();
        if (child->ToDeclaration()) parent.RemoveChild(child);
        else RemoveDeclarations(*child);  // as deep as the nesting limit at most
        child = next;
    }
}

// Text an editor saved as UTF-16 or UTF-32 with its byte-order mark, made UTF-8 like the
// files the program writes; other text is left as it is. UTF-32's little-endian mark begins
// with UTF-16's. Invalid units become U+FFFD.
void MakeUtf8(std::string& contents) {
    const auto byte = [&](size_t at) { return static_cast<uint32_t>(static_cast<unsigned char>(contents[at])); };
    const std::string_view mark(contents.data(), std::min<size_t>(contents.size(), 4));
    const bool utf32 = mark == std::string_view("\xFF\xFE\0\0", 4) || mark == std::string_view("\0\0\xFE\xFF", 4);
    const bool utf16 = !utf32 && (mark.substr(0, 2) == "\xFF\xFE" || mark.substr(0, 2) == "\xFE\xFF");
    if (!utf32 && !utf16) return;
    const bool little = mark[0] == '\xFF';
    std::u16string text;
    if (utf16) {
        for (size_t at = 2; at + 1 < contents.size(); at += 2)
            text += char16_t(little ? byte(at) | byte(at + 1) << 8 : byte(at) << 8 | byte(at + 1));
    } else {
        for (size_t at = 4; at + 3 < contents.size(); at += 4) {
            const uint32_t code = little ? byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24
                                         : byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
            if (code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) {
                text += char16_t(0xFFFD);
            } else if (code >= 0x10000) {
                text += char16_t(0xD800 + ((code - 0x10000) >> 10));
                text += char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
            } else {
                text += char16_t(code);
            }
        }
    }
    contents = platform::ToUtf8(text);
}

// Why the text is not taken as a profile, or "" when it is. A document type may declare
// entities that the parser leaves unexpanded: such a file is no profile of ours, and what it
// means would be lost by saving it back.
std::string RefusalOf(const std::string& text) {
    constexpr std::string_view kDocumentType = "<!doctype";
    const auto found = std::search(text.begin(), text.end(), kDocumentType.begin(), kDocumentType.end(),
                                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    return found == text.end() ? "" : "it declares a document type, which settings files never do";
}

// ---- Writing the file ---------------------------------------------------------------------

std::string PrintDocument(const TiXmlDocument& document) {
    TiXmlPrinter printer;
    document.Accept(&printer);
    return printer.Str();
}

}  // namespace

CXmlProfile::CXmlProfile() : document_(std::make_unique<TiXmlDocument>()) {}

CXmlProfile::~CXmlProfile() {
    if (!path_.empty()) Save();
}

void CXmlProfile::Open(const std::string& path, int version) {
    path_ = path;
    version_ = version;
    Load();
    int stored = 0;
    TiXmlElement* root = document_->RootElement();
    if (root->QueryIntAttribute(kVersionAttribute, &stored) != TIXML_SUCCESS || stored != version_) Reset();
}

void CXmlProfile::Load() {
    document_ = std::make_unique<TiXmlDocument>();
    refusal_.clear();
    readInPart_.clear();
    setAside_.clear();
    std::string contents;
    // Its refusal is logged below, naming the settings file and what becomes of it.
    platform::OutsideFile file(path_, platform::OutsideFile::Links::kFollow,
                               platform::OutsideFile::Refusals::kToldByCaller);
    if (file.ReadAll(contents, kMaxProfileBytes)) {
        MakeUtf8(contents);
        refusal_ = RefusalOf(contents);
    } else if (!file.Missing()) {
        refusal_ = file.Reason();
    }
    if (!refusal_.empty()) {
        g_LogFile.PrintLevel(0, "The settings file \"%s\" is not read: %s. It is kept as it was.\n", path_.c_str(),
                             refusal_.c_str());
    } else if (!contents.empty()) {
        if (!ParseXmlText(*document_, contents, kMaxDepth)) NoteReadInPart();
        RemoveDeclarations(*document_);
    }
    TiXmlElement* root = document_->RootElement();
    if (!root || root->ValueStr() != kRootName) Reset();
}

// A file the parser stopped in (cut short, even in the middle of a character; damaged; nested
// too deeply) is read up to that point, and set aside under a name of its own: saving what was
// read over it would lose the rest for good, and keeping it in place kept every later run's
// settings from being saved. Where it cannot be set aside it is kept as it was and not saved
// over. Blank text holds nothing to lose.
void CXmlProfile::NoteReadInPart() {
    if (document_->ErrorId() == TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY) return;
    const std::string where = "the reading stopped at line " + std::to_string(document_->ErrorRow()) + ", column " +
                              std::to_string(document_->ErrorCol()) + " (" + document_->ErrorDesc() + ")";
    std::string reason;
    setAside_ = SetAside(reason);
    if (!setAside_.empty()) {
        SetAsideFiles().push_back(setAside_);
        g_LogFile.PrintLevel(0, "The settings file \"%s\" is read only in part: %s. It is set aside as \"%s\", and "
                             "the settings are saved as usual.\n", path_.c_str(), where.c_str(), setAside_.c_str());
        return;
    }
    readInPart_ = where;
    g_LogFile.PrintLevel(0, "The settings file \"%s\" is read only in part: %s. It could not be set aside (%s); it "
                         "is kept as it was.\n", path_.c_str(), readInPart_.c_str(), reason.c_str());
}

std::vector<std::string> CXmlProfile::TakeSetAsideFiles() { return std::exchange(SetAsideFiles(), {}); }

std::string CXmlProfile::SetAside(std::string& reason) const {
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    char date[16] = "";
    if (!localtime_r(&now, &local) || std::strftime(date, sizeof date, "%Y-%m-%d", &local) == 0) {
        reason = "no date";
        return {};
    }
    const std::string base = path_ + ".damaged-" + date;
    // Never over a file set aside before, the same day too.
    for (int number = 1; number <= 100; ++number) {
        const std::string name = number == 1 ? base : base + "-" + std::to_string(number);
        if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return name;
        if (errno != EEXIST) break;
    }
    reason = std::strerror(errno);
    return {};
}

void CXmlProfile::Reset() {
    document_->Clear();
    document_->ClearError();
    TiXmlElement root(kRootName);
    root.SetAttribute(kVersionAttribute, version_);
    document_->InsertEndChild(root);
}

bool CXmlProfile::Save(std::string* error) {
    if (path_.empty()) {
        if (error) *error = "the profile is bound to no file";
        return false;
    }
    if (!refusal_.empty()) {
        if (error)
            *error = "\"" + path_ + "\" could not be read at the start (" + refusal_ +
                     "); it is kept as it was, and this run's settings are not saved over it";
        return false;
    }
    if (!readInPart_.empty()) {
        if (error)
            *error = "\"" + path_ + "\" could be read only in part at the start (" + readInPart_ +
                     "); it is kept as it was, and this run's settings are not saved over it";
        return false;
    }
    const std::string text = PrintDocument(*document_);
    if (text.size() > kMaxProfileBytes) {
        // Load would refuse it: the file as it is stays the one read at the next start.
        if (error)
            *error = "\"" + path_ + "\" would take " + std::to_string(text.size()) + " bytes, more than the " +
                     std::to_string(kMaxProfileBytes) + " a profile may hold; the stored file is kept as it was";
        return false;
    }
    return platform::WriteFileSafely(path_, text, error);
}

TiXmlElement* CXmlProfile::FindSection(const std::string& section) {
    TiXmlElement* element = document_->RootElement();
    if (!element) return nullptr;
    std::string_view rest(section);
    for (int depth = 1; !rest.empty(); ++depth) {
        size_t slash = rest.find('\\');
        std::string part(Trim(rest.substr(0, slash)));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty()) break;
        if (!IsElementName(part) || depth >= kMaxDepth) return nullptr;
        TiXmlElement* child = element->FirstChildElement(part);
        if (!child) child = element->InsertEndChild(TiXmlElement(part))->ToElement();
        element = child;
    }
    return element;
}

TiXmlElement* CXmlProfile::FindKey(const std::string& section, const std::string& key) {
    if (!IsElementName(key)) return nullptr;
    TiXmlElement* parent = FindSection(section);
    if (!parent) return nullptr;
    TiXmlElement* element = parent->FirstChildElement(key);
    if (!element) element = parent->InsertEndChild(TiXmlElement(key))->ToElement();
    return element;
}

const char* CXmlProfile::FindValue(const std::string& section, const std::string& key) {
    TiXmlElement* element = FindKey(section, key);
    return element ? element->Attribute(kValueAttribute) : nullptr;
}

int CXmlProfile::GetInt(const std::string& section, const std::string& key, int defaultValue) {
    const char* value = FindValue(section, key);
    return value ? ParseDecimal(value) : defaultValue;
}

bool CXmlProfile::SetInt(const std::string& section, const std::string& key, int value) {
    TiXmlElement* element = FindKey(section, key);
    if (!element) return false;
    element->SetAttribute(kValueAttribute, std::to_string(value));
    return true;
}

std::string CXmlProfile::GetString(const std::string& section, const std::string& key,
                                   const std::string& defaultValue) {
    const char* value = FindValue(section, key);
    return value ? std::string(value) : defaultValue;
}

const char* CXmlProfile::GetString(const std::string& section, const std::string& key, const char* defaultValue,
                                   char* buffer, size_t bufferSize) {
    const char* value = FindValue(section, key);
    if (!value || !buffer) return defaultValue;
    size_t length = std::strlen(value);
    if (length >= bufferSize) return defaultValue;
    std::memcpy(buffer, value, length + 1);
    return buffer;
}

std::string CXmlProfile::GetFittingString(const std::string& section, const std::string& key, size_t bufferSize) {
    const char* value = FindValue(section, key);
    if (!value || std::strlen(value) >= bufferSize) return "";
    return value;
}

bool CXmlProfile::SetString(const std::string& section, const std::string& key, const std::string& value) {
    TiXmlElement* element = FindKey(section, key);
    if (!element) return false;
    element->SetAttribute(kValueAttribute, value);
    return true;
}

bool CXmlProfile::GetBinary(const std::string& section, const std::string& key, void* buffer, size_t size) {
    size_t storedLength = 0;
    return GetBinary(section, key, buffer, size, &storedLength);
}

bool CXmlProfile::GetBinary(const std::string& section, const std::string& key, void* buffer, size_t size,
                            size_t* storedLength) {
    *storedLength = 0;
    const char* value = FindValue(section, key);
    std::string bytes;
    if (!value || !DecodeBase64(value, bytes)) return false;
    *storedLength = bytes.size();
    if (bytes.size() > size) return false;
    if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
    return true;
}

bool CXmlProfile::SetBinary(const std::string& section, const std::string& key, const void* bytes, size_t length) {
    TiXmlElement* element = FindKey(section, key);
    if (!element) return false;
    element->SetAttribute(kValueAttribute, EncodeBase64(static_cast<const uint8_t*>(bytes), length));
    return true;
}

std::string Utf16ToUtf8(const std::u16string& text) { return platform::ToUtf8(text); }

std::u16string Utf8ToUtf16(const std::string& text) { return platform::ToUtf16(text); }
