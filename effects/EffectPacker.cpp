#include "effects/EffectPacker.h"

#include <sys/stat.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <cstdlib>
#include <map>
#include <set>

#include "platform/Rand.h"
#include "app/LogFile.h"
#include "app/Utilities.h"
#include "effects/FolderListing.h"
#include "effects/PZFPackageFile.h"
#include "platform/SafeFile.h"

namespace {

constexpr int kMaxFolderDepth = 64;
constexpr size_t kLinePartBytes = 1022;
constexpr size_t kMaxPropertiesBytes = 1 << 20;
constexpr int kPreviewWidth = 248;
constexpr int kPreviewHeight = 186;

std::string Trim(const std::string& text) {
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// Leading decimal number as the C runtime reads it: optional sign, digits, anything after
// ignored; no digits give 0; values beyond int are held at its limits.
int ParseDecimal(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), 1LL + INT_MAX);
    if (negative) value = -value;
    return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Lines as the reader sees them: cut at '\n', and a line longer than 1022 bytes in parts.
std::vector<std::string> SplitLines(const std::string& contents) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : contents) {
        line.push_back(c);
        if (c == '\n' || line.size() == kLinePartBytes) {
            lines.push_back(std::move(line));
            line.clear();
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

bool EndsWith(const std::string& name, const char* suffix) {
    size_t length = std::strlen(suffix);
    return name.size() >= length && name.compare(name.size() - length, length, suffix) == 0;
}

void FillBehindTerminator(char16_t* field, size_t units, Rand& random) {
    size_t length = 0;
    while (length < units && field[length] != 0) ++length;
    for (size_t i = length + 1; i < units; ++i) field[i] = char16_t(random() % 256);
}

Rand& FillerRandom() {
    static Rand random(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    return random;
}

// Sets the reason (when wanted) and gives the failed result 0.
int Failed(std::string* reason, const std::string& what) {
    if (reason) *reason = what;
    return 0;
}

// Whether `folder` holds the settings file: 1 yes, 0 no, -1 when it cannot be told (the
// folder cannot be searched); then `error` says why.
int HoldsProperties(const std::string& folder, std::string& error) {
    struct stat info;
    if (::stat((folder + "/" + CEffectPacker::kPropertiesFileName).c_str(), &info) == 0) return 1;
    if (errno == ENOENT || errno == ENOTDIR) return 0;
    error = std::string("cannot be searched (") + std::strerror(errno) + ")";
    return -1;
}

std::string StripTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The path with every link resolved; empty when it leads nowhere.
std::string ResolvedPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return {};
    std::string text = resolved;
    std::free(resolved);
    return text;
}

// Whether the resolved `path` is `folder` or lies below it.
bool IsInside(const std::string& path, const std::string& folder) {
    if (folder.empty()) return false;
    if (folder == "/" || path == folder) return true;
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

std::string TooLarge(uint64_t bytes) {
    return "the package would take " + std::to_string(bytes) + " bytes, more than the " +
           std::to_string(kPZFMaxPackageBytes) + " (2 GiB) the program reads";
}

}  // namespace

struct CEffectPacker::PackState {
    std::string root;  // the effect folder, links resolved
    std::string buffer;
    int64_t previewEntry = -1;
    std::string previewName;
    VisitedFolders visited;
    std::string failure;  // the folder or file that stopped the packing, and why
    std::set<std::string> leftOut;  // items told as left out
};

bool CEffectPacker::ReadProperties(const std::string& path, EffectFolderProperties& properties) {
    std::string contents;
    if (!platform::ReadWholeFile(path, contents, kMaxPropertiesBytes)) return false;
    std::map<std::string, std::string> values;
    for (const std::string& line : SplitLines(contents)) {
        size_t equals = line.find('=');
        if (equals == std::string::npos) break;  // a line without "=" ends the file
        values[Trim(line.substr(0, equals))] = Trim(line.substr(equals + 1));
    }
    auto value = [&](const char* key) -> std::string {
        auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    };
    properties = EffectFolderProperties{};
    properties.typeId = ParseDecimal(value("type_id"));
    properties.categoryId = std::max(ParseDecimal(value("category_id")), -1);
    properties.categoryName = value("category_name");
    properties.preview = value("preview");
    if (!value("version").empty()) properties.version = ParseDecimal(value("version"));
    properties.creatorInfo = value("creator_info");
    properties.blocked = ParseDecimal(value("blocked")) != 0 ? 1 : 0;
    return true;
}

CEffectPacker::PackedSize CEffectPacker::CountPackedSize(const std::string& folder) {
    PackState state;
    state.root = ResolvedPath(folder);
    VisitedFolders visited;
    PackedSize size;
    CountPackedSize(folder, state, visited, size, 0);
    return size;
}

void CEffectPacker::CountPackedSize(const std::string& folder, PackState& state, VisitedFolders& visited,
                                    PackedSize& size, int depth) {
    if (depth > kMaxFolderDepth || !visited.Enter(folder)) return;
    std::error_code error;
    for (const FolderItem& item : ListFolderItems(folder)) {
        const std::string path = folder + "/" + item.name;
        if (item.name == kPropertiesFileName || !IsPacked(path, state)) continue;
        // The record, then the name in UTF-16 with its terminator.
        size.bytes += kPZFEntrySize + 2 * (Utf8ToPZFText(item.name).size() + 1);
        ++size.entries;
        if (item.isFolder) CountPackedSize(path, state, visited, size, depth + 1);
        else if (uintmax_t bytes = std::filesystem::file_size(path, error); !error) size.bytes += bytes;
    }
}

bool CEffectPacker::IsPacked(const std::string& path, PackState& state) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return true;  // reading it says what is wrong
    std::string why;
    if (S_ISLNK(info.st_mode)) {
        const std::string target = ResolvedPath(path);
        if (!target.empty() && !IsInside(target, state.root))
            why = path + ": a link to " + target + ", outside the effect folder; left out of its package";
    }
    if (why.empty() && ::stat(path.c_str(), &info) == 0 && outputs_.count({info.st_dev, info.st_ino}))
        why = path + ": a package this compile writes; left out of the package of the folder it lies in";
    if (why.empty()) return true;
    if (state.leftOut.insert(path).second) Notice(why);
    return false;
}

void CEffectPacker::Notice(const std::string& notice) {
    g_LogFile.PrintLevel(0, "Packing: %s\n", notice.c_str());
    if (notices_) notices_->push_back(notice);
}

bool CEffectPacker::PackFolder(const std::string& folder, PackState& state, int depth) {
    if (depth > kMaxFolderDepth || !state.visited.Enter(folder)) return true;  // a link loop: not again
    std::string& buffer = state.buffer;
    std::vector<std::pair<size_t, std::string>> subFolders;  // record position, path
    size_t lastRecord = std::string::npos;
    std::vector<FolderItem> items;
    std::string error;
    if (!ListFolderItems(folder, items, error)) return Failed(&state.failure, folder + ": " + error);
    for (const FolderItem& item : items) {
        const std::string path = folder + "/" + item.name;
        if (item.name == kPropertiesFileName || !IsPacked(path, state)) continue;
        // The reader would take the whole package as damaged.
        if (!IsPZFEntryName(Utf8ToPZFText(item.name)))
            return Failed(&state.failure, path + ": a name a package cannot hold (a backslash, a drive prefix or over 259 characters)");
        std::string contents;
        if (!item.isFolder && !platform::ReadWholeFile(path, contents))
            return Failed(&state.failure, path + ": cannot be read");
        const size_t recordAt = buffer.size();
        PZFEntry record{};
        record.kind = item.isFolder ? kPZFEntryFolder : kPZFEntryFile;
        record.name_offset = uint32_t(recordAt + kPZFEntrySize);
        buffer.append(kPZFEntrySize, '\0');
        std::u16string name = Utf8ToPZFText(item.name);
        name.push_back(u'\0');
        buffer.append(reinterpret_cast<const char*>(name.data()), name.size() * 2);
        if (!item.isFolder) {
            record.data_offset = uint32_t(buffer.size());
            record.data_size = uint32_t(contents.size());
            buffer += contents;
            const bool chosen = state.previewName.empty() ? EndsWith(item.name, "png") : item.name == state.previewName;
            if (state.previewEntry < 0 && (chosen || EndsWith(item.name, "PNG"))) state.previewEntry = int64_t(recordAt);
        } else {
            subFolders.emplace_back(recordAt, path);
        }
        if (buffer.size() > kPZFMaxPackageBytes) return Failed(&state.failure, folder + ": " + TooLarge(buffer.size()));
        record.next = uint32_t(buffer.size());
        std::memcpy(buffer.data() + recordAt, &record, sizeof record);
        lastRecord = recordAt;
    }
    if (lastRecord != std::string::npos) std::memset(buffer.data() + lastRecord + offsetof(PZFEntry, next), 0, 4);
    for (const auto& [recordAt, path] : subFolders) {
        const uint32_t chainStart = uint32_t(buffer.size());
        if (!PackFolder(path, state, depth + 1)) return false;
        const uint32_t firstChild = buffer.size() > chainStart ? chainStart : 0;
        std::memcpy(buffer.data() + recordAt + offsetof(PZFEntry, first_child), &firstChild, 4);
    }
    return buffer.size() <= kPZFMaxPackageBytes;
}

int CEffectPacker::WritePackage(const std::string& folderPath, uint8_t userMade, std::string* reason) {
    const std::string folder = StripTrailingSlashes(folderPath);
    return WritePackageFile(folder, userMade, folder + ".pzf", reason);
}

int CEffectPacker::WritePackageFile(const std::string& folder, uint8_t userMade, const std::string& packagePath,
                                    std::string* reason) {
    EffectFolderProperties properties;
    const std::string propertiesPath = folder + "/" + kPropertiesFileName;
    if (!ReadProperties(propertiesPath, properties)) return Failed(reason, propertiesPath + ": cannot be read");
    // What the program would not list, said now rather than found missing there.
    if (properties.typeId < 1)
        return Failed(reason, propertiesPath + ": type_id " + std::to_string(properties.typeId) +
                                  " is no kind of effect the program takes (it would ignore the package)");
    if (properties.version < kPZFOldestVersion)
        return Failed(reason, propertiesPath + ": version " + std::to_string(properties.version) +
                                  " is older than any the program reads (" + std::to_string(kPZFOldestVersion) +
                                  " and later)");

    PackState state;
    state.root = ResolvedPath(folder);
    state.previewName = properties.preview;
    PackedSize size;
    VisitedFolders counted;
    CountPackedSize(folder, state, counted, size, 0);
    if (kPZFHeaderSize + size.bytes > kPZFMaxPackageBytes)
        return Failed(reason, folder + ": " + TooLarge(kPZFHeaderSize + size.bytes));
    if (size.entries > kPZFMaxEntries)
        return Failed(reason, folder + ": the package would hold " + std::to_string(size.entries) +
                                  " files and folders, more than the " + std::to_string(kPZFMaxEntries) +
                                  " the program reads");
    state.buffer.reserve(size_t(size.bytes) + kPZFHeaderSize + 1);
    state.buffer.assign(kPZFHeaderSize, '\0');
    if (!PackFolder(folder, state, 0)) return Failed(reason, state.failure);
    // A package needs at least one entry behind its header.
    if (state.buffer.size() <= kPZFHeaderSize) return Failed(reason, folder + ": nothing to pack");

    PZFHeader header{};
    std::memcpy(header.magic, "PZF-", 4);
    header.format_tag = 'P' | ('Z' << 8);
    header.version = properties.version;
    const size_t slash = folder.rfind('/');
    SetPZFField(header.name, kPZFNameUnits, slash == std::string::npos ? folder : folder.substr(slash + 1));
    header.blocked = uint8_t(properties.blocked);
    header.length_minus_one = uint32_t(state.buffer.size() - 1);
    header.type_id = properties.typeId;
    header.category_id = properties.categoryId;
    SetPZFField(header.category_name, kPZFNameUnits, properties.categoryName);
    header.user_made = userMade;
    SetPZFField(header.creator_info, kPZFCreatorUnits, properties.creatorInfo);
    if (state.previewEntry >= 0) {
        PZFEntry preview;
        std::memcpy(&preview, state.buffer.data() + state.previewEntry, sizeof preview);
        header.preview_offset = preview.data_offset;
        header.preview_size = preview.data_size;
    }
    header.creation_time = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch()).count();
    FillBehindTerminator(header.name, kPZFNameUnits, FillerRandom());
    FillBehindTerminator(header.category_name, kPZFNameUnits, FillerRandom());
    state.buffer.replace(0, kPZFHeaderSize, EncodePZFHeader(header));
    std::string error;
    if (!platform::WriteFileSafely(packagePath, state.buffer, &error)) return Failed(reason, packagePath + ": " + error);
    return 1;
}

bool CEffectPacker::CompileTree(const std::string& sourcePath, const std::string& targetPath,
                                std::vector<std::string>* failures, std::vector<std::string>* notices) {
    auto fail = [&](const std::string& what) {
        if (failures) failures->push_back(what);
        return false;
    };
    notices_ = notices;
    outputs_.clear();
    const std::string root = StripTrailingSlashes(sourcePath);
    struct stat info;
    if (::stat(root.c_str(), &info) != 0) return fail(root + ": " + std::strerror(errno));
    if (!S_ISDIR(info.st_mode)) return fail(root + ": not a folder");
    // First the effect folders and their packages' places, depth-first, sub-folders before their
    // parent: a package of an earlier compile that lies inside an effect folder (a target inside
    // the source) is known as this compile's before anything is packed.
    VisitedFolders visited;
    std::vector<std::pair<std::string, std::string>> effects;  // folder, package
    std::function<bool(const std::string&, const std::string&, int)> find =
        [&](const std::string& source, const std::string& target, int depth) {
            if (depth > kMaxFolderDepth || !visited.Enter(source)) return true;
            std::vector<FolderItem> items;
            std::string error;
            if (!ListFolderItems(source, items, error)) return fail(source + ": " + error);
            bool complete = true;
            for (const FolderItem& item : items)
                if (item.isFolder)
                    complete = find(source + "/" + item.name, target + "/" + item.name, depth + 1) && complete;
            const int effect = HoldsProperties(source, error);
            if (effect < 0) return fail(source + ": " + error);
            if (effect > 0) effects.emplace_back(source, target + ".pzf");
            return complete;
        };
    bool complete = find(root, StripTrailingSlashes(targetPath), 0);
    if (effects.empty() && complete)
        return fail(root + ": holds no effect folder (a folder with " + kPropertiesFileName + "); nothing was packed");
    for (const auto& [source, placed] : effects)
        if (::stat(placed.c_str(), &info) == 0) outputs_.insert({info.st_dev, info.st_ino});
    // Each package is written straight to its place under the target: the source tree is only
    // read, so a file the user keeps beside an effect folder under the package's name is never
    // replaced or deleted.
    for (const auto& [source, placed] : effects) {
        const std::filesystem::path place = std::filesystem::path(placed).parent_path();
        std::error_code error;
        std::filesystem::create_directories(place, error);
        if (error) {
            complete = fail(source + ": not packed: cannot make the folder " + place.string() + ": " + error.message());
            continue;
        }
        // Written safely: a target package that exists survives a failed write.
        std::string reason;
        if (!WritePackageFile(source, 0, placed, &reason)) {
            complete = fail(source + ": not packed: " + reason);
            continue;
        }
        if (::stat(placed.c_str(), &info) == 0) outputs_.insert({info.st_dev, info.st_ino});
    }
    notices_ = nullptr;
    return complete;
}

QImage FlattenOnWhite(const QImage& image) {
    if (image.isNull()) return QImage();
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat;
}

void FitPreviewSize(int width, int height, int* fittedWidth, int* fittedHeight) {
    // A smaller picture keeps its size, a larger one is scaled into the box.
    const RectLTRB fitted = FitRectKeepAspect(width, height, kPreviewWidth, kPreviewHeight, false);
    if (fittedWidth) *fittedWidth = fitted.width();
    if (fittedHeight) *fittedHeight = fitted.height();
}
