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
#include "effects/FolderWalker.h"
#include "effects/PackageFileWriter.h"
#include "effects/PZFPackageFile.h"
#include "platform/SafeFile.h"

namespace {

// How deep the search for effect folders goes below the source (a package's own folders are
// held to the reader's kPZFMaxDepth).
constexpr int kMaxSearchDepth = 256;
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
// ignored; no digits give 0; values beyond int are held at its limits, and *fits (when given)
// is then false.
int ParseDecimal(const std::string& text, bool* fits = nullptr) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), 2LL + INT_MAX);
    if (negative) value = -value;
    if (fits) *fits = value >= INT_MIN && value <= INT_MAX;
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

std::string StripTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// What the item at `path`, which is neither a file nor a folder, is.
std::string DescribeOther(const std::string& path, const std::string& root, const char* rootName) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return std::string("gone (") + std::strerror(errno) + ")";
    if (S_ISLNK(info.st_mode)) {
        const std::string target = FolderWalker::ResolvedPath(path);
        if (target.empty()) return "a link that leads nowhere or into a loop";
        if (!FolderWalker::IsInside(target, root)) return "a link to " + target + ", outside the " + rootName;
        return "a link to " + target + ", which is neither a file nor a folder";
    }
    const char* kind = S_ISFIFO(info.st_mode)   ? "a named pipe"
                       : S_ISSOCK(info.st_mode) ? "a socket"
                       : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? "a device"
                                                                         : "something";
    return std::string(kind) + ", neither a file nor a folder";
}

std::string TooLarge(uint64_t bytes) {
    return "the package would take " + std::to_string(bytes) + " bytes, more than the " +
           std::to_string(kPZFMaxPackageBytes) + " (2 GiB) the program reads";
}

}  // namespace

struct CEffectPacker::PackState {
    std::string root;  // the effect folder, links resolved
    // The folder being packed or counted, and those holding it: where each is (links resolved).
    struct Opened {
        FolderIdentity identity;
        std::string real;
    };
    std::vector<Opened> openFolders;
    std::string buffer;
    int64_t previewEntry = -1;
    std::string previewName;
    std::string failure;  // the folder or file that stopped the packing, and why
};

// Keeps a folder among the open ones while its items are packed or counted: a folder item that
// is one of them (a link to a folder holding it) would hold itself. `real` is where the folder
// lies, links resolved: its items are looked at there, so that no call walks the links of the
// path that led to it again.
class CEffectPacker::OpenFolder {
public:
    OpenFolder(PackState& state, const std::string& real) : open_(state.openFolders) {
        open_.push_back({GetFolderIdentity(real).value_or(FolderIdentity{}), real});
    }
    ~OpenFolder() { open_.pop_back(); }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

private:
    std::vector<PackState::Opened>& open_;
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
    // A number held at int's limits would be stored as another than the one written.
    auto number = [&](const char* key) {
        bool fits = true;
        const int parsed = ParseDecimal(value(key), &fits);
        if (!fits && properties.outOfRange.empty()) properties.outOfRange = std::string(key) + " " + value(key);
        return parsed;
    };
    properties.typeId = number("type_id");
    // Below 0 a place is stored as -1, however far below.
    properties.categoryId = ParseDecimal(value("category_id")) < 0 ? -1 : number("category_id");
    properties.categoryName = value("category_name");
    properties.preview = value("preview");
    if (!value("version").empty()) properties.version = number("version");
    properties.creatorInfo = value("creator_info");
    properties.blocked = ParseDecimal(value("blocked")) != 0 ? 1 : 0;
    return true;
}

CEffectPacker::PackedSize CEffectPacker::CountPackedSize(const std::string& folder) {
    PackState state;
    state.root = FolderWalker::ResolvedPath(folder);
    PackedSize size;
    CountPackedSize(folder, state.root, state, size, 0);
    return size;
}

void CEffectPacker::CountPackedSize(const std::string& folder, const std::string& real, PackState& state,
                                    PackedSize& size, int depth) {
    // Deeper than the reader goes, the packing itself says so. Links inside the folder may pack
    // a tree many times over: the count ends once it is past what a package may hold.
    if (depth > kPZFMaxDepth) return;
    const OpenFolder open(state, real);
    std::error_code error;
    for (const FolderItem& item : ListFolderItems(real)) {
        if (size.entries > kPZFMaxEntries || size.bytes > kPZFMaxPackageBytes) return;
        const std::string path = folder + "/" + item.name;
        std::string itemReal;
        if (item.name == kPropertiesFileName || !IsPacked(path, item, state, itemReal)) continue;
        // The record, then the name in UTF-16 with its terminator.
        size.bytes += kPZFEntrySize + 2 * (Utf8ToPZFText(item.name).size() + 1);
        ++size.entries;
        if (item.isFolder) CountPackedSize(path, itemReal, state, size, depth + 1);
        else if (uintmax_t bytes = std::filesystem::file_size(itemReal, error); !error) size.bytes += bytes;
    }
}

bool CEffectPacker::IsPacked(const std::string& path, const FolderItem& item, const PackState& state,
                             std::string& real) {
    real = state.openFolders.back().real + "/" + item.name;
    struct stat info;
    if (::lstat(real.c_str(), &info) != 0) return true;  // reading it says what is wrong
    const bool link = S_ISLNK(info.st_mode);
    if (link) {
        const std::string target = FolderWalker::ResolvedPath(real);
        if (target.empty()) return true;
        if (!FolderWalker::IsInside(target, state.root))
            return LeftOut(path, "a link to " + target + ", outside the effect folder; left out of its package");
        real = target;
    }
    if (::stat(real.c_str(), &info) != 0) return true;
    const FolderIdentity identity(info.st_dev, info.st_ino);
    const auto& open = state.openFolders;
    const bool holdsIt = std::any_of(open.begin(), open.end(), [&](const PackState::Opened& o) { return o.identity == identity; });
    if (item.isFolder && holdsIt)
        return LeftOut(path, (link ? "a link to " + real : std::string("a folder")) +
                                 " that holds it; left out of its package, which would hold itself");
    if (outputs_.count(identity))
        return LeftOut(path, "a package this compile writes; left out of the package of the folder it lies in");
    return true;
}

bool CEffectPacker::LeftOut(const std::string& path, const std::string& why) {
    if (told_.insert(path).second) Notice(path + ": " + why);
    return false;
}

void CEffectPacker::Notice(const std::string& notice) {
    g_LogFile.PrintLevel(0, "Packing: %s\n", notice.c_str());
    if (notices_) notices_->push_back(notice);
}

bool CEffectPacker::PackFolder(const std::string& folder, const std::string& real, PackState& state, int depth) {
    const OpenFolder open(state, real);
    std::string& buffer = state.buffer;
    struct SubFolder {
        size_t recordAt;
        std::string path, real;
    };
    std::vector<SubFolder> subFolders;
    size_t lastRecord = std::string::npos;
    std::vector<FolderItem> items;
    std::vector<std::string> others;
    std::string error;
    if (!ListFolderItems(real, items, error, &others)) return Failed(&state.failure, folder + ": " + error);
    for (const std::string& name : others)
        LeftOut(folder + "/" + name, DescribeOther(real + "/" + name, state.root, "effect folder") +
                                         "; left out of its package");
    for (const FolderItem& item : items) {
        const std::string path = folder + "/" + item.name;
        std::string itemReal;
        if (item.name == kPropertiesFileName || !IsPacked(path, item, state, itemReal)) continue;
        // The reader would take the whole package as damaged.
        if (depth > kPZFMaxDepth)
            return Failed(&state.failure, folder + ": folders nested more than " + std::to_string(kPZFMaxDepth) +
                                              " deep, deeper than the program reads");
        const std::u16string name16 = Utf8ToPZFText(item.name);
        if (!IsPZFEntryName(name16))
            return Failed(&state.failure, path + ": a name a package cannot hold (a backslash, a drive prefix or over 259 characters)");
        // The program would read it as another name, and two such names as one.
        if (PZFTextToUtf8(name16) != item.name)
            return Failed(&state.failure, path + ": a name that is not UTF-8 text, which a package cannot hold");
        std::string contents;
        if (!item.isFolder && !platform::ReadWholeFile(itemReal, contents))
            return Failed(&state.failure, path + ": cannot be read");
        const size_t recordAt = buffer.size();
        PZFEntry record{};
        record.kind = item.isFolder ? kPZFEntryFolder : kPZFEntryFile;
        record.name_offset = uint32_t(recordAt + kPZFEntrySize);
        buffer.append(kPZFEntrySize, '\0');
        std::u16string name = name16;
        name.push_back(u'\0');
        buffer.append(reinterpret_cast<const char*>(name.data()), name.size() * 2);
        if (!item.isFolder) {
            record.data_offset = uint32_t(buffer.size());
            record.data_size = uint32_t(contents.size());
            buffer += contents;
            const bool chosen = state.previewName.empty() ? EndsWith(item.name, "png") : item.name == state.previewName;
            if (state.previewEntry < 0 && (chosen || EndsWith(item.name, "PNG"))) state.previewEntry = int64_t(recordAt);
        } else {
            subFolders.push_back({recordAt, path, itemReal});
        }
        if (buffer.size() > kPZFMaxPackageBytes) return Failed(&state.failure, folder + ": " + TooLarge(buffer.size()));
        record.next = uint32_t(buffer.size());
        std::memcpy(buffer.data() + recordAt, &record, sizeof record);
        lastRecord = recordAt;
    }
    if (lastRecord != std::string::npos) std::memset(buffer.data() + lastRecord + offsetof(PZFEntry, next), 0, 4);
    for (const SubFolder& sub : subFolders) {
        const uint32_t chainStart = uint32_t(buffer.size());
        if (!PackFolder(sub.path, sub.real, state, depth + 1)) return false;
        const uint32_t firstChild = buffer.size() > chainStart ? chainStart : 0;
        std::memcpy(buffer.data() + sub.recordAt + offsetof(PZFEntry, first_child), &firstChild, 4);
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
    // Read through a link only where the package's own files may be taken from.
    if (struct stat link; ::lstat(propertiesPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        const std::string leadsTo = FolderWalker::ResolvedPath(propertiesPath);
        if (!leadsTo.empty() && !FolderWalker::IsInside(leadsTo, FolderWalker::ResolvedPath(folder)))
            return Failed(reason, propertiesPath + ": a link to " + leadsTo + ", outside the effect folder; not read");
    }
    if (!ReadProperties(propertiesPath, properties)) return Failed(reason, propertiesPath + ": cannot be read");
    // What the program would not list, said now rather than found missing there.
    if (!properties.outOfRange.empty())
        return Failed(reason, propertiesPath + ": " + properties.outOfRange + " does not fit the package's 32-bit field");
    const std::string refusal = PZFHeaderRefusal(properties.version, properties.typeId, properties.categoryId);
    if (!refusal.empty()) return Failed(reason, propertiesPath + ": " + refusal + "; the program would not list the package");

    PackState state;
    state.root = FolderWalker::ResolvedPath(folder);
    if (state.root.empty()) return Failed(reason, folder + ": " + std::strerror(errno));
    state.previewName = properties.preview;
    PackedSize size;
    CountPackedSize(folder, state.root, state, size, 0);
    if (kPZFHeaderSize + size.bytes > kPZFMaxPackageBytes)
        return Failed(reason, folder + ": " + TooLarge(kPZFHeaderSize + size.bytes));
    if (size.entries > kPZFMaxEntries)
        return Failed(reason, folder + ": the package would hold " + std::to_string(size.entries) +
                                  " files and folders, more than the " + std::to_string(kPZFMaxEntries) +
                                  " the program reads");
    state.buffer.reserve(size_t(size.bytes) + kPZFHeaderSize + 1);
    state.buffer.assign(kPZFHeaderSize, '\0');
    if (!PackFolder(folder, state.root, state, 0)) return Failed(reason, state.failure);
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
    RemoveAbandonedPackages(std::filesystem::path(packagePath).parent_path().string());
    std::string error;
    if (!packagefile::Write(packagePath, state.buffer, &error)) return Failed(reason, error);
    return 1;
}

void CEffectPacker::RemoveAbandonedPackages(const std::string& folder) {
    const std::string place = folder.empty() ? "." : folder;
    if (!cleaned_.insert(place).second) return;
    if (const int removed = packagefile::RemoveAbandoned(place))
        Notice(place + ": removed " + std::to_string(removed) + (removed == 1 ? " package" : " packages") +
               " that an earlier write left unfinished");
}

bool CEffectPacker::CompileTree(const std::string& sourcePath, const std::string& targetPath,
                                std::vector<std::string>* failures, std::vector<std::string>* notices) {
    auto fail = [&](const std::string& what) {
        if (failures) failures->push_back(what);
        return false;
    };
    notices_ = notices;
    outputs_.clear();
    told_.clear();
    cleaned_.clear();
    const std::string root = StripTrailingSlashes(sourcePath);
    struct stat info;
    if (::stat(root.c_str(), &info) != 0) return fail(root + ": " + std::strerror(errno));
    if (!S_ISDIR(info.st_mode)) return fail(root + ": not a folder");
    // First the effect folders and their packages' places, depth-first, sub-folders before their
    // parent: a package of an earlier compile that lies inside an effect folder (a target inside
    // the source) is known as this compile's before anything is packed. A link to a folder is
    // never followed: one inside the source leads to a folder compiled at its own place, one
    // outside it to what is not the source's, and is told at once. What lies in an effect
    // folder's tree is told by its packing; what else is left out, once the search is done.
    const std::string target = StripTrailingSlashes(targetPath);
    std::vector<std::pair<std::string, std::string>> effects;  // folder, package
    std::set<std::string> effectFolders;
    std::vector<FolderWalker::LeftOutItem> leftOut;
    FolderWalker::Visitor visitor;
    visitor.file = [&](const std::string& path) {
        const size_t slash = path.rfind('/');
        if (path.compare(slash + 1, std::string::npos, kPropertiesFileName) == 0)
            effectFolders.insert(path.substr(0, slash));
    };
    visitor.leftOut = [&](const FolderWalker::LeftOutItem& item) {
        if (item.what == FolderWalker::LeftOut::kLinkToFolder) return;
        if (item.what == FolderWalker::LeftOut::kLinkOutside && item.folder)
            return void(LeftOut(item.path, FolderWalker::Describe(item, "the source folder") + "; left out"));
        leftOut.push_back(item);
    };
    visitor.leave = [&](const std::string& folder) {
        if (effectFolders.count(folder)) effects.emplace_back(folder, target + folder.substr(root.size()) + ".pzf");
    };
    visitor.failed = [&](const std::string& folder, const std::string& error) { fail(folder + ": " + error); };
    bool complete = FolderWalker::Walk(root, kMaxSearchDepth, visitor);
    auto inEffectFolder = [&](const std::string& path) {
        for (size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0; slash = path.rfind('/', slash - 1))
            if (effectFolders.count(path.substr(0, slash))) return true;
        return false;
    };
    for (const FolderWalker::LeftOutItem& item : leftOut)
        if (!inEffectFolder(item.path)) LeftOut(item.path, FolderWalker::Describe(item, "the source folder") + "; left out");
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
