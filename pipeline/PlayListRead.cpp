#include "pipeline/PlayListRead.h"

#include <malloc.h>
#include <tinyxml.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "app/XmlParsingText.h"
#include "pipeline/PlayListFile.h"
#include "platform/SafeFile.h"
#include "platform/Utf16.h"

namespace fs = std::filesystem;

namespace {

template <typename... Args>
std::string Formatted(const char* format, Args... args) {
    char line[1024];
    std::snprintf(line, sizeof line, format, args...);
    return line;
}

// Empty when the parser can take the text safely and promptly; else the line telling why not.
std::string CheckForTheParser(const std::string& path, const std::string& text) {
    // The parser reads up to the first NUL.
    const std::string_view parsed(text.c_str());
    const XmlTextCheck check =
        CheckXmlText(parsed, PlayListFile::kMaxNesting, PlayListFile::kMaxAttributes, /*utf8=*/true);
    switch (check.result) {
    case XmlTextCheck::Result::Fits:
        return "";
    case XmlTextCheck::Result::TooDeep:
        return Formatted("The playlist \"%s\" is refused: its elements nest deeper than %d levels (at byte %zu).\n",
                         path.c_str(), PlayListFile::kMaxNesting, check.offset);
    case XmlTextCheck::Result::TooManyAttributes:
        return Formatted("The playlist \"%s\" is refused: an element has more than %d attributes (at byte %zu).\n",
                         path.c_str(), PlayListFile::kMaxAttributes, check.offset);
    }
    return "The playlist \"" + path + "\" is refused.\n";
}

}  // namespace

PlayListRead::PlayListRead(std::string path)
    : path_(std::move(path)), thread_([this] {
          Read();
          read_.set_value();
          releasedFuture_.wait();
          if (!document_) return;
          items_ = {};
          document_.reset();
          // The document's nodes are small, and the allocator keeps such freed pieces for
          // reuse rather than giving their pages back: a long list's would stay resident.
          malloc_trim(0);
      }) {}

PlayListRead::PlayListRead(std::string path, std::string text) : path_(std::move(path)) {
    Parse(text);
    read_.set_value();
}

PlayListRead::~PlayListRead() { Release(); }

void PlayListRead::Read() {
    std::error_code error;
    const fs::file_status status = fs::status(path_, error);
    if (!fs::exists(status)) {
        missing_ = true;  // nothing stored yet
        return;
    }
    if (!fs::is_regular_file(status)) {
        refusal_ = "it is not a regular file";
        return;
    }
    const uintmax_t size = fs::file_size(path_, error);
    if (!error && size > PlayListFile::kMaxFileBytes) {
        refusal_ = "it holds " + std::to_string(size) + " bytes, more than the " +
                   std::to_string(PlayListFile::kMaxFileBytes) + " a playlist file may hold";
        return;
    }
    std::string text;
    errno = 0;
    if (!platform::ReadWholeFile(path_, text, PlayListFile::kMaxFileBytes)) {
        refusal_ = std::string("it could not be read (") + (errno ? std::strerror(errno) : "it changed while read") + ")";
        return;
    }
    Parse(text);
}

void PlayListRead::Parse(std::string& text) {
    const char* why = "it is not UTF-8 XML with a PlayList root within the reader's limits";
    // The parser trusts the lengths that UTF-8 lead bytes announce and reads past the end of a
    // text whose last character is cut short; a text that is not UTF-8 is refused whole.
    if (!platform::IsValidUtf8(text)) {
        refusal_ = why;
        return;
    }
    checkLine_ = CheckForTheParser(path_, text);
    if (!checkLine_.empty()) {
        refusal_ = why;
        return;
    }
    document_ = std::make_unique<TiXmlDocument>();
    // No line and column for each node: keeping them took an eighth of a long list's read.
    document_->SetTabSize(0);
    document_->Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    // The text is not needed once parsed.
    std::string().swap(text);
    root_ = document_->Error() ? nullptr : document_->FirstChildElement("PlayList");
    if (!root_) {
        refusal_ = why;
        document_.reset();
        return;
    }
    const TiXmlElement* items = root_->FirstChildElement("PlayListItems");
    for (const TiXmlElement* element = items ? items->FirstChildElement("PlayListItem") : nullptr; element;
         element = element->NextSiblingElement())
        items_.push_back(element);
}

void PlayListRead::Wait() { readFuture_.wait(); }

const TiXmlElement* PlayListRead::Root() {
    Wait();
    return root_;
}

bool PlayListRead::Missing() {
    Wait();
    return missing_;
}

const std::string& PlayListRead::Refusal() {
    Wait();
    return refusal_;
}

const std::vector<const TiXmlElement*>& PlayListRead::Items() {
    static const std::vector<const TiXmlElement*> kNone;
    Wait();
    return releasedOnce_ ? kNone : items_;
}

const std::string& PlayListRead::CheckLine() {
    Wait();
    return checkLine_;
}

void PlayListRead::Release() {
    if (releasedOnce_) return;
    releasedOnce_ = true;
    Wait();
    root_ = nullptr;
    if (thread_.joinable()) {
        released_.set_value();
        return;
    }
    items_ = {};
    document_.reset();
}
