#pragma once
// Builds effect packages from effect folders. An effect folder is any folder holding a settings
// file "InternalProperties" (one "key=value" a line) that says what kind of effect it is and
// where it belongs in the catalogue; everything else in the folder becomes the package's entry
// tree. The package lies beside the folder: the folder's path followed by ".pzf".
//
// No lock: made on the stack of the thread that needs it (start-up for the compile switch, the
// GUI thread for the effects that pack a user's own picture), and holds only what one compile
// learns.
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QImage;
struct FolderItem;

// The values of an "InternalProperties" file, with the defaults of missing keys.
struct EffectFolderProperties {
    int typeId = 0;
    int categoryId = 0;
    std::string categoryName;
    std::string preview;  // empty: the first PNG picture
    int version = 200;
    std::string creatorInfo;
    int blocked = 0;
    // "key value" of the first of type_id, category_id and version whose number lies beyond
    // int (it is held at int's limits above); empty when none.
    std::string outOfRange;
};

class CEffectPacker {
public:
    static constexpr const char* kPropertiesFileName = "InternalProperties";

    // Writes folder + ".pzf" safely. 1 when written; 0 when the folder has no readable
    // "InternalProperties" or one that names a package the program would not list
    // (PZFHeaderRefusal, or a number beyond 32 bits), holds nothing to pack, a folder in it
    // cannot be listed, a packed file cannot be read or has a name a package cannot hold ("\\",
    // a drive prefix, bytes that are not UTF-8), the package would be larger, hold more entries
    // or deeper folders than the reader takes, or it cannot be written (an existing package
    // then stays as it was). `reason`, when given, then names the folder or file and what went
    // wrong. Left out, each with a line in the log: a link in the folder that leads out of it,
    // a folder item that holds the folder it lies in (a link loop), and whatever is neither a
    // file nor a folder. Temporary packages that earlier writes into the package's folder left
    // when they were killed are removed first (see PackageFileWriter.h).
    int WritePackage(const std::string& folder, uint8_t userMade, std::string* reason = nullptr);
    // Packs every effect folder at and below `source` into the same relative place under
    // `target` (sub-folders before their parents), writing each package straight to the target;
    // the source tree is only read, and packages this compile writes (or wrote before) are
    // never packed into others. False when the source is no folder or holds no effect folder,
    // a folder of the tree cannot be listed or searched, or any effect folder could not be
    // packed, its place not be made or its package not be written (a target package that
    // exists then stays as it was); the others are still done. A link to a folder is never
    // followed by the search: one whose target lies outside the source is left out and told.
    // Each failure, naming its folder or file and the reason, goes to `failures`; each item
    // left out, and why, to `notices`.
    bool CompileTree(const std::string& source, const std::string& target,
                     std::vector<std::string>* failures = nullptr, std::vector<std::string>* notices = nullptr);
    // The bytes and entries the folder's tree takes in a package (without the header), of the
    // items that are packed.
    struct PackedSize {
        uint64_t bytes = 0;
        uint64_t entries = 0;
    };
    PackedSize CountPackedSize(const std::string& folder);

    // False when the file cannot be read.
    static bool ReadProperties(const std::string& path, EffectFolderProperties& properties);

private:
    struct PackState;
    class OpenFolder;
    using FileIdentity = std::pair<uint64_t, uint64_t>;  // device and inode
    // Packs `folder` into the package file at `packagePath` (written safely).
    int WritePackageFile(const std::string& folder, uint8_t userMade, const std::string& packagePath,
                         std::string* reason);
    // `folder` names the folder as the user sees it (in what is told), `real` is where it lies.
    bool PackFolder(const std::string& folder, const std::string& real, PackState& state, int depth);
    void CountPackedSize(const std::string& folder, const std::string& real, PackState& state, PackedSize& size,
                         int depth);
    // Whether the item of the innermost open folder, told as `path`, goes into its package: not
    // a link that leads out of the effect folder, not a folder that holds the one it lies in,
    // not a package of this compile. Says why not (once). `real` is then where it lies.
    bool IsPacked(const std::string& path, const FolderItem& item, const PackState& state, std::string& real);
    // Tells, once for each path, that the item is left out and why. False.
    bool LeftOut(const std::string& path, const std::string& why);
    // Removes, once for each folder, the temporary packages earlier writes there left.
    void RemoveAbandonedPackages(const std::string& folder);
    void Notice(const std::string& notice);

    std::set<FileIdentity> outputs_;  // the packages this compile wrote or will write over
    std::set<std::string> told_;      // the items told as left out
    std::set<std::string> cleaned_;   // the folders whose abandoned temporary packages are gone
    std::vector<std::string>* notices_ = nullptr;
};

// A copy of the picture drawn over white (transparent parts come out white); null for null.
QImage FlattenOnWhite(const QImage& image);
// The size of a width x height picture fitted into 248 x 186 keeping its aspect; a picture
// smaller in both directions keeps its size.
void FitPreviewSize(int width, int height, int* fittedWidth, int* fittedHeight);
