#pragma once
// An effect package ".pzf": one file carrying a whole effect (a small folder tree of pictures,
// videos and settings files, a preview picture, an optional block of effect-defined data) behind
// a fixed 1632-byte header. All numbers little-endian, texts UTF-16LE with a 0 terminator,
// offsets absolute. Header bytes 20..1607 are stored scrambled with the package key.
//
// A package is untrusted input (downloads, packages handed over on the command line): every
// offset and size is checked against the file in 64-bit arithmetic, entry records must be whole
// and their names terminated, entry chains must not loop, and extraction never writes outside
// the folder it creates.
//
// No lock: one object is used by one thread at a time (the GUI thread, or the thread of the
// effect that owns it). Nothing is kept open between calls.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QImage;
namespace cv {
class Mat;
}

constexpr size_t kPZFHeaderSize = 1632;
constexpr size_t kPZFEntrySize = 32;
constexpr size_t kPZFNameUnits = 260;          // name fields: 259 characters and the terminator
constexpr size_t kPZFCreatorUnits = 261;
constexpr size_t kPZFInfoCategoryUnits = 56;   // PZFPackageInfo's category name field
constexpr int kPZFCurrentVersion = 200;
constexpr int kPZFOldestVersion = 101;
// The largest package the reader reads, and the most entries it walks: a package past either
// is taken as damaged.
constexpr uint64_t kPZFMaxPackageBytes = uint64_t(1) << 31;
constexpr size_t kPZFMaxEntries = 200000;
// Header bytes 20..1607 are scrambled with this key.
constexpr size_t kPZFScrambledOffset = 20;
constexpr size_t kPZFScrambledSize = 1588;
inline constexpr char kPZFKey[] = "_kOrrwTeb@uF_";

// Package types as stored in the header (`type_id`).
constexpr int kPZFTypeObject = 1;
constexpr int kPZFTypeBackground = 2;
constexpr int kPZFTypeFaceAccessory = 4;
// The catalogue's places (`category_id`) of the kinds placed by number: backgrounds at 1
// "Static" and 2 "Dynamic", face accessories at 6 "Eyebrow" to 10 "Hats". An object is placed
// by its category name.
constexpr int kPZFFirstBackgroundPlace = 1, kPZFLastBackgroundPlace = 2;
constexpr int kPZFFirstFacePlace = 6, kPZFLastFacePlace = 10;
// The deepest folder chain the reader walks (the packed folder's own chain is depth 0).
constexpr int kPZFMaxDepth = 64;

// What a package may hold: the one rule of the catalogue, which lists no other package, and of
// the packer, which writes no other. Empty when a package of this version, type_id and
// category_id is read and placed; else why not ("version 999 is newer than ...").
std::string PZFHeaderRefusal(int32_t version, int32_t typeId, int32_t categoryId);

struct PZFHeader {
    char magic[4];                        // "PZF-"
    uint32_t format_tag;                  // 'P', 'Z', 0, 0
    int32_t version;
    uint32_t effect_word_1;
    uint32_t effect_word_2;
    char16_t name[kPZFNameUnits];
    uint8_t blocked;
    uint8_t filler1[3];
    uint32_t length_minus_one;
    int32_t type_id;
    int32_t category_id;
    char16_t category_name[kPZFNameUnits];
    uint8_t user_made;
    uint8_t filler2;
    char16_t creator_info[kPZFCreatorUnits];
    uint32_t reserved1;
    uint32_t reserved2;
    uint32_t preview_offset;
    uint32_t preview_size;
    uint32_t user_block_offset;
    uint32_t user_block_size;
    int64_t creation_time;
};
static_assert(sizeof(PZFHeader) == kPZFHeaderSize);

struct PZFEntry {
    uint8_t kind;  // 1 file, 0 folder
    uint8_t filler[3];
    uint32_t name_offset;
    uint32_t data_size;
    uint32_t data_offset;
    uint32_t first_child;
    uint32_t next;
    uint32_t reserved1;
    uint32_t reserved2;
};
static_assert(sizeof(PZFEntry) == kPZFEntrySize);

constexpr uint8_t kPZFEntryFolder = 0;
constexpr uint8_t kPZFEntryFile = 1;

// What a package's header tells its readers. Texts are UTF-8.
struct PZFPackageInfo {
    uint8_t blocked = 0;
    int32_t type = -1;       // type_id - 1: 0 object, 1 background, 3 face accessory
    int32_t category = -1;   // category_id - 1 when category_id > 0, else -1
    std::string category_name;  // only when category is -1; at most 55 UTF-16 units
    uint8_t user_made = 0;
    std::string creator_info;
    int64_t creation_time = 0;
    uint32_t effect_word_1 = 0;
    uint32_t effect_word_2 = 0;
};

// Adds (scrambles) or subtracts (unscrambles) the key's bytes, cycling, modulo 256.
// input and output may be the same run.
void ScrambleBytes(const uint8_t* input, size_t count, uint8_t* output, const char* key);
void UnscrambleBytes(const uint8_t* input, size_t count, uint8_t* output, const char* key);

// A UTF-16 text field up to its terminator (or the field's end) as UTF-8.
std::string PZFFieldToUtf8(const char16_t* field, size_t units);
// Writes the text cut to units - 1 code units, and its terminator; the units behind stay.
// Returns the number of units written before the terminator.
size_t SetPZFField(char16_t* field, size_t units, const std::string& utf8);
std::u16string Utf8ToPZFText(std::string_view utf8);
// A name an entry may carry: not empty, "." or "..", at most 259 units, without "/", "\", a
// drive prefix ("C:") or half of a surrogate pair. The reader takes a package holding any other name as damaged, so the
// writer refuses to pack one.
bool IsPZFEntryName(std::u16string_view name);
std::string PZFTextToUtf8(std::u16string_view text);

// The header as stored: bytes 20..1607 scrambled, the given length as length_minus_one + 1.
std::string EncodePZFHeader(const PZFHeader& header);

class CPZFPackageFile {
public:
    CPZFPackageFile();
    explicit CPZFPackageFile(const std::string& path);
    // Writes a changed header back (SaveHeader).
    ~CPZFPackageFile();
    CPZFPackageFile(const CPZFPackageFile&) = delete;
    CPZFPackageFile& operator=(const CPZFPackageFile&) = delete;

    // Binds to `path`, reads and checks the header. True only for a readable package of
    // version 101..200; a package of a newer version is valid but gives false. Only a regular
    // file is opened (a pipe would block), and a header whose name, category name or creator
    // text lacks its terminator inside its field is damaged.
    bool Open(const std::string& path);
    bool IsValid() const { return valid_; }
    // The package passed every check but was made for a newer program (version above 200).
    bool IsNewerVersion() const { return newerVersion_; }
    // Open succeeded. Every operation that reads or writes the file refuses otherwise: a header
    // that failed its checks tells nothing reliable about what lies behind it.
    bool IsUsable() const { return valid_ && !newerVersion_; }
    int GetVersion() const { return header_.version; }

    // What the header says; empty values (type and category -1) when Open failed: the header
    // of a damaged package, or of one made for a newer program, is not read as ours.
    void GetInfo(PZFPackageInfo& info) const;
    std::string GetName() const;
    std::string GetFilePath() const { return path_; }
    // The held header (unscrambled; length_minus_one as stored).
    const PZFHeader& GetHeader() const { return header_; }

    // `folder` is a path inside the package, parts separated by "\" or "/", "" for the packed
    // folder itself. Names match exactly, or a pattern "*xyz" of more than 3 characters matches
    // every name ending in "xyz" (case-sensitive).
    // 1 and the bytes of the first matching file of that folder; 0 when none or damaged.
    int GetEntryData(const std::string& folder, const std::string& name, std::vector<uint8_t>& data) const;
    // The number of files of that folder matching "*." + extension; 0 when damaged.
    int CountEntries(const std::string& folder, const std::string& extension) const;
    // True whenever the entry was found, also when it did not decode (image then null).
    bool GetImage(const std::string& folder, const std::string& name, QImage& image) const;
    // True when found; `image` is then the picture as 8-bit R,G,B,A, bottom row first (empty
    // when it did not decode).
    bool GetImageRGBA(const std::string& folder, const std::string& name, cv::Mat& image) const;
    // True when the preview picture decoded.
    bool GetPreview(QImage& image) const;

    // Creates a new folder at `folder` ("x", else "x1", "x11", ...), writes the whole tree into
    // it and sets `folder` to the folder created. The package is checked whole before anything
    // is created: a damaged one, one with a name longer than a file name may be here, or one
    // with two entries of one name in a folder gives false and creates nothing. A file that
    // cannot be written makes the result false too. The reason of a false, with the system's
    // for a failed write, goes to *error when given.
    bool ExtractTo(std::string& folder, std::string* error = nullptr) const;

    // The effect-defined block; true with an empty block when there is none.
    bool ReadUserBlock(std::vector<uint8_t>& data) const;
    // Replaces the block and rewrites the file safely. False (nothing changed), with the reason
    // in *error when given, when the file no longer matches the held header or cannot be
    // rewritten.
    bool WriteUserBlock(const void* data, size_t size, std::string* error = nullptr);

    // Change the held header; SaveHeader (or the destructor) writes it. Texts are cut to
    // their field; the units behind the new terminator keep their values.
    void SetName(const std::string& name);
    void SetCategoryName(const std::string& name);
    void SetCreatorInfo(const std::string& creator);
    void SetEffectWords(uint32_t word1, uint32_t word2);
    // Writes a changed header into the file safely. False, with the reason in *error when
    // given, when it could not (the header then stays marked changed, so the destructor tries
    // once more); true when nothing was to do.
    bool SaveHeader(std::string* error = nullptr);
    bool IsHeaderChanged() const { return headerChanged_; }

private:
    uint64_t HeldLength() const { return uint64_t(header_.length_minus_one) + 1; }
    bool ReadPackage(std::string& bytes) const;
    // False, with the reason for a write refused because the file is not the one opened.
    bool Unchanged(std::string* error) const;

    bool valid_ = false;
    bool newerVersion_ = false;
    PZFHeader header_{};
    std::string path_;
    bool headerChanged_ = false;
};
