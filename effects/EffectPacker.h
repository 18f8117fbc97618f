#pragma once
// Builds effect packages from effect folders. An effect folder is any folder holding a settings
// file "InternalProperties" (one "key=value" a line) that says what kind of effect it is and
// where it belongs in the catalogue; everything else in the folder becomes the package's entry
// tree. The package lies beside the folder: the folder's path followed by ".pzf".
//
// No state and no lock: made on the stack of the thread that needs it (start-up for the
// compile switch, the GUI thread for the effects that pack a user's own picture).
#include <cstdint>
#include <string>
#include <vector>

class QImage;
class VisitedFolders;

// The values of an "InternalProperties" file, with the defaults of missing keys.
struct EffectFolderProperties {
    int typeId = 0;
    int categoryId = 0;
    std::string categoryName;
    std::string preview;  // empty: the first PNG picture
    int version = 200;
    std::string creatorInfo;
    int blocked = 0;
};

class CEffectPacker {
public:
    static constexpr const char* kPropertiesFileName = "InternalProperties";

    // Writes folder + ".pzf" safely. 1 when written; 0 when the folder has no readable
    // "InternalProperties", holds nothing to pack, a folder in it cannot be listed, a packed
    // file cannot be read or has a name a package cannot hold ("\\", a drive prefix), or the
    // package cannot be written (an existing package then stays as it was). `reason`, when
    // given, then names the folder or file and what went wrong.
    int WritePackage(const std::string& folder, uint8_t userMade, std::string* reason = nullptr);
    // Packs every effect folder at and below `source` into the same relative place under
    // `target` (sub-folders before their parents), writing each package straight to the target;
    // the source tree is only read. False when the source is no folder, a folder of the tree
    // cannot be listed or searched, or any effect folder could not be packed or its package not
    // be written (a target package that exists then stays as it was); the others are still
    // done. Each failure, naming its folder or file and the reason, goes to `failures`.
    bool CompileTree(const std::string& source, const std::string& target,
                     std::vector<std::string>* failures = nullptr);
    // An upper bound of the bytes the folder's tree needs in a package (without the header).
    uint64_t CountPackedSize(const std::string& folder);

    // False when the file cannot be read.
    static bool ReadProperties(const std::string& path, EffectFolderProperties& properties);

private:
    struct PackState;
    // Packs `folder` into the package file at `packagePath` (written safely).
    int WritePackageFile(const std::string& folder, uint8_t userMade, const std::string& packagePath,
                         std::string* reason);
    bool PackFolder(const std::string& folder, PackState& state, int depth);
    uint64_t CountPackedSize(const std::string& folder, VisitedFolders& visited, int depth);
};

// A copy of the picture drawn over white (transparent parts come out white); null for null.
QImage FlattenOnWhite(const QImage& image);
// The size of a width x height picture fitted into 248 x 186 keeping its aspect; a picture
// smaller in both directions keeps its size.
void FitPreviewSize(int width, int height, int* fittedWidth, int* fittedHeight);
