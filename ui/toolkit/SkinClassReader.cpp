#include "ui/toolkit/SkinClassReader.h"

#include <tinyxml.h>

#include <algorithm>

#include "app/XmlParsingText.h"
#include "platform/SafeFile.h"

namespace {

// Class files are a few hundred bytes; anything far larger is not one.
constexpr size_t kMaxClassFileBytes = size_t(1) << 20;
constexpr int kMaxNesting = 64;

}  // namespace

int SkinClassReader::Load(const std::string& classPath, const std::string& imagesFolder) {
    return Load(classPath, imagesFolder, 0);
}

int SkinClassReader::Load(const std::string& classPath, const std::string& imagesFolder, int depth) {
    std::string contents;
    if (!platform::ReadWholeFile(classPath, contents, kMaxClassFileBytes)) return 1;
    TiXmlDocument document;
    if (!ParseXmlText(document, contents, kMaxNesting)) return 1;
    path_ = classPath;
    imagesFolder_ = imagesFolder;
    const TiXmlElement* root = document.FirstChildElement("class");
    if (!root) return 2;
    if (const char* base = root->Attribute("base_class")) {
        if (depth >= kMaxBaseDepth) return 1;
        SkinClassReader baseReader;
        if (baseReader.Load(ResolvePath(base), imagesFolder, depth + 1) != 0) return 1;
        properties_ = std::move(baseReader.properties_);
    }
    for (const TiXmlElement* prop = root->FirstChildElement("prop"); prop; prop = prop->NextSiblingElement()) {
        const char* name = prop->Attribute("name");
        const char* value = prop->Attribute("val");
        if (name && value) properties_.emplace(name, ResolvePath(value));
    }
    return 0;
}

std::string SkinClassReader::GetProperty(const std::string& name, const std::string& defaultValue) const {
    auto found = properties_.find(name);
    return found == properties_.end() ? defaultValue : found->second;
}

std::string SkinClassReader::ResolvePath(const std::string& value) const {
    std::string resolved;
    if (value.starts_with("./")) {
        const size_t slash = path_.find_last_of("/\\");
        resolved = (slash == std::string::npos ? std::string() : path_.substr(0, slash + 1)) + value.substr(2);
    } else if (value.starts_with("/")) {
        resolved = imagesFolder_ + value.substr(1);
    } else {
        resolved = value;
    }
    std::replace(resolved.begin(), resolved.end(), '\\', '/');
    return resolved;
}
