#include "effects/PZFPackageFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <optional>
#include <unordered_set>

#include <opencv2/core.hpp>

#include "platform/SafeFile.h"

static_assert(std::endian::native == std::endian::little, "the package layout is little-endian");

namespace {

constexpr uint32_t kFormatTag = 'P' | ('Z' << 8);
// Limits of the entry walk: deeper or larger trees are treated as damaged.
constexpr int kMaxDepth = kPZFMaxDepth;
constexpr size_t kMaxEntries = kPZFMaxEntries;
constexpr size_t kMaxPackageBytes = kPZFMaxPackageBytes;
// Pictures inside packages are small; larger ones are refused before decoding.
constexpr int kMaxImageSide = 8192;
constexpr int kImageAllocationLimitMb = 256;

// One entry record, checked: the record and its terminated name lie inside the file behind the
// header, and a file's bytes lie inside the file.
struct Entry {
    uint32_t offset = 0;
    uint8_t kind = 0;
    std::u16string name;
    uint32_t dataOffset = 0;
    uint32_t dataSize = 0;
    uint32_t firstChild = 0;
    uint32_t next = 0;
    bool isFolder() const { return kind == kPZFEntryFolder; }
};

class EntryReader {
public:
    explicit EntryReader(const std::string& bytes) : bytes_(bytes) {}

    // The entry at `offset`, or nothing when it is damaged, lies outside the file or was
    // visited before (a loop of `next` or `first_child` links).
    std::optional<Entry> Read(uint64_t offset) {
        const uint64_t size = bytes_.size();
        if (offset < kPZFHeaderSize || offset + kPZFEntrySize > size) return std::nullopt;
        if (!visited_.insert(uint32_t(offset)).second || visited_.size() > kMaxEntries) return std::nullopt;
        PZFEntry record;
        std::memcpy(&record, bytes_.data() + offset, sizeof record);
        if (record.kind != kPZFEntryFile && record.kind != kPZFEntryFolder) return std::nullopt;
        Entry entry;
        entry.offset = uint32_t(offset);
        entry.kind = record.kind;
        if (!ReadName(record.name_offset, entry.name) || !IsPZFEntryName(entry.name)) return std::nullopt;
        if (entry.kind == kPZFEntryFile) {
            if (uint64_t(record.data_offset) + record.data_size > size) return std::nullopt;
            entry.dataOffset = record.data_offset;
            entry.dataSize = record.data_size;
        } else {
            entry.firstChild = record.first_child;
        }
        entry.next = record.next;
        return entry;
    }

    const uint8_t* Data(const Entry& entry) const {
        return reinterpret_cast<const uint8_t*>(bytes_.data()) + entry.dataOffset;
    }

private:
    bool ReadName(uint64_t offset, std::u16string& name) const {
        const uint64_t size = bytes_.size();
        for (size_t unit = 0; unit < kPZFNameUnits; ++unit) {
            const uint64_t at = offset + unit * 2;
            if (at + 2 > size) return false;
            char16_t c;
            std::memcpy(&c, bytes_.data() + at, 2);
            if (c == 0) return true;
            name.push_back(c);
        }
        return false;  // no terminator within a file-system name's length
    }

    const std::string& bytes_;
    std::unordered_set<uint32_t> visited_;
};

// Walks a chain from `first`; `visit` returns false to stop. False when the chain is damaged.
template <typename Visit>
bool WalkChain(EntryReader& reader, uint32_t first, Visit&& visit) {
    uint32_t offset = first;
    while (offset != 0) {
        std::optional<Entry> entry = reader.Read(offset);
        if (!entry) return false;
        if (!visit(*entry)) return true;
        offset = entry->next;
    }
    return true;
}

std::vector<std::u16string> SplitInnerPath(const std::string& folder) {
    std::vector<std::u16string> parts;
    std::u16string path = Utf8ToPZFText(folder);
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find_first_of(u"\\/", start);
        if (end == std::u16string::npos) end = path.size();
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The offset of the first entry of the chain of `folder`, 0 for an empty folder, nothing when
// the path does not exist or the tree is damaged.
std::optional<uint32_t> FindChain(EntryReader& reader, const std::string& folder) {
    uint32_t chain = kPZFHeaderSize;
    for (const std::u16string& part : SplitInnerPath(folder)) {
        std::optional<uint32_t> child;
        bool intact = WalkChain(reader, chain, [&](const Entry& entry) {
            if (entry.isFolder() && entry.name == part) child = entry.firstChild;
            return !child.has_value();
        });
        if (!intact || !child || *child == 0) return std::nullopt;
        chain = *child;
    }
    return chain;
}

bool NameMatches(const std::u16string& name, const std::u16string& pattern) {
    if (pattern.size() > 3 && pattern[0] == u'*')
        return name.size() >= 3 && name.compare(name.size() - 3, 3, pattern, pattern.size() - 3, 3) == 0;
    return name == pattern;
}

// The entries' names are checked by the reader; a name can still be too long for a file name
// here, where names are limited in bytes of UTF-8.
bool FitsFileName(const std::string& name) { return name.size() <= NAME_MAX; }

struct PlannedItem {
    std::string relativePath;
    bool isFolder = false;
    uint32_t dataOffset = 0;
    uint32_t dataSize = 0;
};

// Two entries of one folder under the same name would be written into one file, the second
// replacing the first: such a package is refused like one whose names meet after conversion.
bool PlanChain(EntryReader& reader, uint32_t first, const std::string& prefix, int depth,
               std::vector<PlannedItem>& plan) {
    if (depth > kMaxDepth) return false;
    bool safe = true;
    std::unordered_set<std::string> names;
    bool intact = WalkChain(reader, first, [&](const Entry& entry) {
        const std::string name = PZFTextToUtf8(entry.name);
        if (!FitsFileName(name) || !names.insert(name).second) return safe = false;
        std::string path = prefix + name;
        plan.push_back({path, entry.isFolder(), entry.dataOffset, entry.dataSize});
        if (entry.isFolder() && entry.firstChild != 0)
            safe = PlanChain(reader, entry.firstChild, path + "/", depth + 1, plan);
        return safe;
    });
    return intact && safe;
}

bool ReadHeaderBytes(const std::string& path, PZFHeader& header, uint64_t& fileLength) {
    // Not blocking: opening a pipe would wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (ok) {
        fileLength = uint64_t(info.st_size);
        ok = fileLength > kPZFHeaderSize &&
             ::pread(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
    }
    ::close(fd);
    return ok;
}

QImage DecodeImage(const uint8_t* data, size_t size) {
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kImageAllocationLimitMb);
    QSize dimensions = reader.size();
    if (dimensions.isValid() && (dimensions.width() > kMaxImageSide || dimensions.height() > kMaxImageSide))
        return QImage();
    QImage image = reader.read();
    image.detach();  // the bytes belong to the caller's buffer
    return image;
}

bool IsTerminated(const char16_t* field, size_t units) {
    return std::find(field, field + units, u'\0') != field + units;
}

bool TextsTerminated(const PZFHeader& header) {
    return IsTerminated(header.name, kPZFNameUnits) && IsTerminated(header.category_name, kPZFNameUnits) &&
           IsTerminated(header.creator_info, kPZFCreatorUnits);
}

uint8_t KeyByte(const char* key, size_t length, size_t i) { return uint8_t(key[i % length]); }

// Every surrogate is half of a pair. A lone half has no file name of its own: it would be
// written as "?", where names differing only there meet.
bool HasWholeCharacters(std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (QChar::isLowSurrogate(text[i])) return false;
        if (!QChar::isHighSurrogate(text[i])) continue;
        if (i + 1 == text.size() || !QChar::isLowSurrogate(text[i + 1])) return false;
        ++i;
    }
    return true;
}

}  // namespace

void ScrambleBytes(const uint8_t* input, size_t count, uint8_t* output, const char* key) {
    const size_t length = std::strlen(key);
    if (length == 0) {
        if (output != input) std::memmove(output, input, count);
        return;
    }
    for (size_t i = 0; i < count; ++i) output[i] = uint8_t(input[i] + KeyByte(key, length, i));
}

void UnscrambleBytes(const uint8_t* input, size_t count, uint8_t* output, const char* key) {
    const size_t length = std::strlen(key);
    if (length == 0) {
        if (output != input) std::memmove(output, input, count);
        return;
    }
    for (size_t i = 0; i < count; ++i) output[i] = uint8_t(input[i] - KeyByte(key, length, i));
}

std::u16string Utf8ToPZFText(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toStdU16String();
}

bool IsPZFEntryName(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u".." || name.size() >= kPZFNameUnits) return false;
    if (name.find_first_of(u"/\\") != std::u16string_view::npos) return false;
    if (!HasWholeCharacters(name)) return false;
    const bool drivePrefix = name.size() >= 2 && name[1] == u':' &&
                             ((name[0] >= u'A' && name[0] <= u'Z') || (name[0] >= u'a' && name[0] <= u'z'));
    return !drivePrefix;
}

std::string PZFHeaderRefusal(int32_t version, int32_t typeId, int32_t categoryId) {
    const std::string versions =
        " than any the program reads (" + std::to_string(kPZFOldestVersion) + " to " + std::to_string(kPZFCurrentVersion) + ")";
    if (version < kPZFOldestVersion) return "version " + std::to_string(version) + " is older" + versions;
    if (version > kPZFCurrentVersion) return "version " + std::to_string(version) + " is newer" + versions;
    const std::string category = "category_id " + std::to_string(categoryId);
    switch (typeId) {
        case kPZFTypeObject:
            return {};
        case kPZFTypeBackground:
            if (categoryId >= kPZFFirstBackgroundPlace && categoryId <= kPZFLastBackgroundPlace) return {};
            return category + " is no place of a background (1 Static, 2 Dynamic)";
        case kPZFTypeFaceAccessory:
            if (categoryId >= kPZFFirstFacePlace && categoryId <= kPZFLastFacePlace) return {};
            return category + " is no place of a face accessory (6 Eyebrow, 7 Eyeglasses, 8 Face, 9 Hair, 10 Hats)";
        default:
            return "type_id " + std::to_string(typeId) +
                   " is no kind of effect the program reads (1 object, 2 background, 4 face accessory)";
    }
}

std::string PZFTextToUtf8(std::u16string_view text) {
    return QString::fromUtf16(text.data(), qsizetype(text.size())).toStdString();
}

std::string PZFFieldToUtf8(const char16_t* field, size_t units) {
    size_t length = 0;
    while (length < units && field[length] != 0) ++length;
    return PZFTextToUtf8(std::u16string_view(field, length));
}

size_t SetPZFField(char16_t* field, size_t units, const std::string& utf8) {
    std::u16string text = Utf8ToPZFText(utf8);
    size_t length = std::min(text.size(), units - 1);
    // Never keep half of a surrogate pair at the cut.
    if (length < text.size() && length > 0 && QChar::isHighSurrogate(text[length - 1])) --length;
    std::copy_n(text.data(), length, field);
    field[length] = 0;
    return length;
}

std::string EncodePZFHeader(const PZFHeader& header) {
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    auto* run = reinterpret_cast<uint8_t*>(bytes.data()) + kPZFScrambledOffset;
    ScrambleBytes(run, kPZFScrambledSize, run, kPZFKey);
    return bytes;
}

CPZFPackageFile::CPZFPackageFile() = default;

CPZFPackageFile::CPZFPackageFile(const std::string& path) { Open(path); }

CPZFPackageFile::~CPZFPackageFile() {
    SaveHeader();
    path_.clear();
}

bool CPZFPackageFile::Open(const std::string& path) {
    path_ = path;
    valid_ = false;
    newerVersion_ = false;
    headerChanged_ = false;
    header_ = PZFHeader{};
    uint64_t fileLength = 0;
    PZFHeader header;
    if (!ReadHeaderBytes(path, header, fileLength)) return false;
    auto* run = reinterpret_cast<uint8_t*>(&header) + kPZFScrambledOffset;
    UnscrambleBytes(run, kPZFScrambledSize, run, kPZFKey);
    header_ = header;
    const bool framed = HeldLength() == fileLength && std::memcmp(header.magic, "PZF-", 4) == 0 &&
                        header.format_tag == kFormatTag;
    if (!framed || header.version < kPZFOldestVersion || !TextsTerminated(header)) return false;
    valid_ = true;
    newerVersion_ = header.version > kPZFCurrentVersion;
    return !newerVersion_;
}

void CPZFPackageFile::GetInfo(PZFPackageInfo& info) const {
    info = PZFPackageInfo{};
    if (!IsUsable()) return;
    info.blocked = header_.blocked;
    // Modular, so a damaged type of INT32_MIN gives a type that has no place, not an overflow.
    info.type = int32_t(uint32_t(header_.type_id) - 1u);
    info.category = header_.category_id > 0 ? header_.category_id - 1 : -1;
    if (info.category == -1) {
        char16_t cut[kPZFInfoCategoryUnits];
        SetPZFField(cut, kPZFInfoCategoryUnits, PZFFieldToUtf8(header_.category_name, kPZFNameUnits));
        info.category_name = PZFFieldToUtf8(cut, kPZFInfoCategoryUnits);
    }
    info.user_made = header_.user_made;
    info.creator_info = PZFFieldToUtf8(header_.creator_info, kPZFCreatorUnits);
    info.creation_time = header_.creation_time;
    info.effect_word_1 = header_.effect_word_1;
    info.effect_word_2 = header_.effect_word_2;
}

std::string CPZFPackageFile::GetName() const {
    return IsUsable() ? PZFFieldToUtf8(header_.name, kPZFNameUnits) : std::string();
}

bool CPZFPackageFile::Unchanged(std::string* error) const {
    if (error) *error = path_ + ": the package cannot be read again or changed since it was opened";
    return false;
}

bool CPZFPackageFile::ReadPackage(std::string& bytes) const {
    if (!IsUsable() || path_.empty() || !platform::ReadWholeFile(path_, bytes, kMaxPackageBytes)) return false;
    return bytes.size() > kPZFHeaderSize;
}

int CPZFPackageFile::GetEntryData(const std::string& folder, const std::string& name,
                                  std::vector<uint8_t>& data) const {
    data.clear();
    std::string bytes;
    if (!ReadPackage(bytes)) return 0;
    EntryReader reader(bytes);
    std::optional<uint32_t> chain = FindChain(reader, folder);
    if (!chain) return 0;
    const std::u16string pattern = Utf8ToPZFText(name);
    std::optional<Entry> found;
    bool intact = WalkChain(reader, *chain, [&](const Entry& entry) {
        if (!entry.isFolder() && NameMatches(entry.name, pattern)) found = entry;
        return !found.has_value();
    });
    if (!intact || !found) return 0;
    const uint8_t* start = reader.Data(*found);
    data.assign(start, start + found->dataSize);
    return 1;
}

int CPZFPackageFile::CountEntries(const std::string& folder, const std::string& extension) const {
    std::string bytes;
    if (!ReadPackage(bytes)) return 0;
    EntryReader reader(bytes);
    std::optional<uint32_t> chain = FindChain(reader, folder);
    if (!chain) return 0;
    const std::u16string pattern = u"*." + Utf8ToPZFText(extension);
    int count = 0;
    bool intact = WalkChain(reader, *chain, [&](const Entry& entry) {
        if (!entry.isFolder() && NameMatches(entry.name, pattern)) ++count;
        return true;
    });
    return intact ? count : 0;
}

bool CPZFPackageFile::GetImage(const std::string& folder, const std::string& name, QImage& image) const {
    std::vector<uint8_t> data;
    image = QImage();
    if (!GetEntryData(folder, name, data)) return false;
    image = DecodeImage(data.data(), data.size());
    return true;
}

bool CPZFPackageFile::GetImageRGBA(const std::string& folder, const std::string& name, cv::Mat& image) const {
    QImage picture;
    image.release();
    if (!GetImage(folder, name, picture)) return false;
    if (picture.isNull()) return true;
    QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    cv::Mat view(rgba.height(), rgba.width(), CV_8UC4, rgba.bits(), size_t(rgba.bytesPerLine()));
    cv::flip(view, image, 0);  // bottom row first, as every picture of the program
    return true;
}

bool CPZFPackageFile::GetPreview(QImage& image) const {
    image = QImage();
    if (header_.preview_size == 0) return false;
    std::string bytes;
    if (!ReadPackage(bytes)) return false;
    if (uint64_t(header_.preview_offset) + header_.preview_size > bytes.size()) return false;
    image = DecodeImage(reinterpret_cast<const uint8_t*>(bytes.data()) + header_.preview_offset,
                        header_.preview_size);
    return !image.isNull();
}

bool CPZFPackageFile::ExtractTo(std::string& folder, std::string* error) const {
    std::string bytes;
    if (!ReadPackage(bytes) || bytes.size() != HeldLength()) return Unchanged(error);
    EntryReader reader(bytes);
    std::vector<PlannedItem> plan;
    if (!PlanChain(reader, kPZFHeaderSize, "", 0, plan)) {
        if (error) *error = path_ + ": the package is damaged or holds names no folder can take";
        return false;
    }

    namespace fs = std::filesystem;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::error_code made;
    std::string created = folder;
    // "x", "x1", "x11", ...: only an existing name is retried.
    while (!fs::create_directory(created, made)) {
        if (made || created.size() > folder.size() + 64) {
            if (error)
                *error = "cannot make the folder " + created + ": " +
                         (made ? made.message() : std::string("every name beside it is taken"));
            return false;
        }
        created += "1";
    }
    folder = created;
    bool complete = true;
    for (const PlannedItem& item : plan) {
        const std::string target = created + "/" + item.relativePath;
        std::string failure;
        if (item.isFolder) {
            fs::create_directory(target, made);
            std::error_code looked;
            if (!fs::is_directory(target, looked))
                failure = "cannot make the folder " + target + ": " +
                          (made ? made.message() : std::string("a file is in its place"));
        } else {
            std::string_view contents(bytes.data() + item.dataOffset, item.dataSize);
            platform::WriteFileSafely(target, contents, &failure);
        }
        // The first failure is the one told; the rest is still written as far as it goes.
        if (!failure.empty() && complete && error) *error = failure;
        complete = complete && failure.empty();
    }
    return complete;
}

bool CPZFPackageFile::ReadUserBlock(std::vector<uint8_t>& data) const {
    data.clear();
    if (!IsUsable()) return false;
    if (header_.user_block_size == 0) return true;
    std::string bytes;
    if (!ReadPackage(bytes)) return false;
    const uint64_t end = uint64_t(header_.user_block_offset) + header_.user_block_size;
    if (end > bytes.size() || header_.user_block_offset < kPZFHeaderSize) return false;
    const auto* start = reinterpret_cast<const uint8_t*>(bytes.data()) + header_.user_block_offset;
    data.assign(start, start + header_.user_block_size);
    return true;
}

bool CPZFPackageFile::WriteUserBlock(const void* data, size_t size, std::string* error) {
    std::string bytes;
    if (!ReadPackage(bytes) || bytes.size() != HeldLength()) return Unchanged(error);
    const uint64_t oldSize = header_.user_block_size;
    if (oldSize > bytes.size() - kPZFHeaderSize - 1) return Unchanged(error);  // the block would eat the entries
    const uint64_t kept = bytes.size() - oldSize;
    const uint64_t newLength = kept + size;
    if (newLength > UINT32_MAX) {
        if (error) *error = path_ + ": the package would pass 4 GiB";
        return false;
    }
    PZFHeader updated = header_;
    updated.user_block_offset = size == 0 ? 0 : uint32_t(kept);
    updated.user_block_size = uint32_t(size);
    updated.length_minus_one = uint32_t(newLength - 1);
    bytes.resize(kept);
    bytes.append(static_cast<const char*>(data), size);
    bytes.replace(0, kPZFHeaderSize, EncodePZFHeader(updated));
    if (!platform::WriteFileSafely(path_, bytes, error)) return false;
    header_ = updated;
    headerChanged_ = false;
    return true;
}

void CPZFPackageFile::SetName(const std::string& name) {
    SetPZFField(header_.name, kPZFNameUnits, name);
    headerChanged_ = true;
}

void CPZFPackageFile::SetCategoryName(const std::string& name) {
    header_.category_id = -1;
    SetPZFField(header_.category_name, kPZFNameUnits, name);
    headerChanged_ = true;
}

void CPZFPackageFile::SetCreatorInfo(const std::string& creator) {
    SetPZFField(header_.creator_info, kPZFCreatorUnits, creator);
    headerChanged_ = true;
}

void CPZFPackageFile::SetEffectWords(uint32_t word1, uint32_t word2) {
    header_.effect_word_1 = word1;
    header_.effect_word_2 = word2;
    headerChanged_ = true;
}

bool CPZFPackageFile::SaveHeader(std::string* error) {
    if (!headerChanged_) return true;
    std::string bytes;
    // A file that changed under us keeps its own header: ours would describe another length.
    if (!ReadPackage(bytes) || bytes.size() != HeldLength()) return Unchanged(error);
    bytes.replace(0, kPZFHeaderSize, EncodePZFHeader(header_));
    if (!platform::WriteFileSafely(path_, bytes, error)) return false;
    headerChanged_ = false;
    return true;
}
