#include "ui/panes/MediaFiles.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace mediafiles {

const std::set<std::string>& MovieExtensions() {
    static const std::set<std::string> extensions = {"avi", "mpeg", "wmv", "mpg", "mp4",
                                                     "m4v", "mov",  "mkv", "webm", "ogv"};
    return extensions;
}

const std::set<std::string>& PictureExtensions() {
    static const std::set<std::string> extensions = {"png", "jpg", "bmp", "gif"};
    return extensions;
}

QStringList MovieFilters() {
    return {"Video files (*.avi; *.mpeg; *.wmv; *.mpg; *.mp4; *.m4v; *.mov; *.mkv; *.webm; *.ogv) "
            "(*.avi *.mpeg *.wmv *.mpg *.mp4 *.m4v *.mov *.mkv *.webm *.ogv)",
            "All Files (*.*) (*)"};
}

QStringList PictureFilters() {
    return {"Image files (*.png; *.jpg; *.bmp; *.gif) (*.png *.jpg *.bmp *.gif)", "All Files (*.*) (*)"};
}

std::string LowerExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

std::vector<std::string> FilesInFolder(const std::string& folder, const std::set<std::string>& extensions) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code kindError;
        if (name.empty() || name[0] == '.' || it->is_directory(kindError)) continue;
        if (extensions.count(LowerExtension(name))) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (std::string& name : names) name = (fs::path(folder) / name).string();
    return names;
}

}  // namespace mediafiles
