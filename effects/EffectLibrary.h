#pragma once
// The effect catalogue: every effect the user can choose, in a two-level tree of categories and
// sub-categories, built at start-up from the table of built-in effects and from the packages of
// the user's effect library (<roaming data>/Pelzora/Effects, searched with all its sub-folders
// in name order). It also keeps the group limits: for each group, how many effects of that
// group one effect stack may hold at a time (a group without a limit admits none).
//
// What it needs of parts built elsewhere comes through narrow seams: the application profile
// (a CXmlProfile the owner hands in), the video processor's stack (IEffectStack), and one
// effect class per kind of package (a factory each; a kind without one lists its packages as
// effects that are not available: they refuse to start).
//
// Threads: GUI thread only; no lock. The owner destroys it after the frame pump has stopped.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CBasePZFEffect;
class CBaseVideoEffect;
class CEffectCategory;
class CEffectSubCategory;
class CPZFPackageFile;
class CXmlProfile;
class IEffectStack;
class SaveFailures;

// The kinds of package effect, by where their packages land in the catalogue.
enum class PackageEffectKind { Object = 0, Background = 1, FaceAccessory = 2 };
constexpr size_t kPackageEffectKinds = 3;

// What a package effect is made from.
struct PackageEffectArgs {
    CEffectSubCategory* subCategory = nullptr;
    std::string group;
    std::string name;     // the package's name
    std::string creator;  // the package's creator text
    int64_t creationTime = 0;
    std::string path;     // the package file
    int userMade = 0;     // the package header's flag
};

// One kind of package effect: its factory, and the settings its kind shares between all its
// effects (loaded when the catalogue starts, saved with it). Empty members do nothing.
struct PackageEffectClass {
    std::function<std::unique_ptr<CBasePZFEffect>(const PackageEffectArgs&)> create;
    std::function<void(CXmlProfile*)> loadSharedSettings;
    std::function<void(CXmlProfile*)> saveSharedSettings;
};

class CEffectLibrary {
public:
    static constexpr const char* kBuiltInCreator = "Pelzora LLC";
    // The categories the user's own effects go into, and the backgrounds' place of movies.
    static constexpr const char* kObjects = "Objects";
    static constexpr const char* kBackgrounds = "Backgrounds";
    static constexpr const char* kFaceAccessories = "Face accessories";
    static constexpr const char* kDynamic = "Dynamic";

    CEffectLibrary();
    // Destroy, when the owner has not.
    ~CEffectLibrary();
    CEffectLibrary(const CEffectLibrary&) = delete;
    CEffectLibrary& operator=(const CEffectLibrary&) = delete;

    // ---- Seams, set by the owner before Init ----
    // The application profile effects load their settings from and save them to; not owned.
    void SetProfile(CXmlProfile* profile) { profile_ = profile; }
    CXmlProfile* GetProfile() const { return profile_; }
    // The video processor's stack, which the catalogue asks to let go of an effect it is about
    // to destroy; not owned; null when there is none.
    void SetOutputStack(IEffectStack* stack) { outputStack_ = stack; }
    IEffectStack* GetOutputStack() const { return outputStack_; }
    // Replaces the class of one kind of package effect (the default comes from the table of
    // package effect classes).
    void SetPackageEffectClass(PackageEffectKind kind, PackageEffectClass effectClass);
    // The user's effect library: <roaming data>/Pelzora/Effects.
    static std::string GetUserLibraryFolder();
    // False for the stand-in of a package whose kind of effect this program does not have.
    static bool IsAvailable(const CBaseVideoEffect* effect);

    // ---- Life ----
    // Built-in effects, then the user's packages, then the package kinds' shared settings. 1.
    // A second call does nothing.
    int Init();
    // Destroys every effect, sub-category and category, in order. The effects are not stopped
    // or taken out of any stack first: the frame pump must have stopped.
    void Destroy();
    // Every effect saves its settings into the profile, then the package kinds their shared
    // settings; each file of an effect's own that could not be written is noted in `failures`
    // (when given). 1.
    int SavePersistentSettings(SaveFailures* failures = nullptr);
    bool IsInitialized() const { return initialized_ != 0; }

    // ---- The tree ----
    int GetCategoryCount() const { return int(categories_.size()); }
    // Null outside 0 .. count - 1.
    CEffectCategory* GetCategory(int index) const;
    // The first category of exactly that name (case-sensitive), null when none.
    CEffectCategory* FindCategory(const std::string& name) const;
    // position -1 appends; 0 .. count inserts there, 1. 0 for a position beyond the count
    // or a null category (which is then destroyed).
    int InsertCategory(std::unique_ptr<CEffectCategory> category, int position);
    // The existing category of that name (its flags stay), else a new one appended.
    CEffectCategory* AddCategory(const std::string& name, int userEffects, const std::string& fileMask,
                                 int userCategories);
    // Finds or adds the category (user categories 0), then finds or adds the sub-category.
    CEffectSubCategory* AddSubCategory(const std::string& categoryName, const std::string& subCategoryName,
                                       int userEffects, const std::string& fileMask, int hiddenInTree);
    // Hands the effect to its own sub-category: 1 taken, 0 refused (the effect is destroyed).
    int AddEffect(std::unique_ptr<CBaseVideoEffect> effect);

    // ---- Group limits ----
    // Sets or replaces the limit. 1.
    int SetGroupLimit(const std::string& group, int limit);
    // -1 when the group has none.
    int GetGroupLimit(const std::string& group) const;

    // ---- Building ----
    // The categories, sub-categories, group limits and effects of the built-in tables. 1.
    int CreateBuiltInEffects();
    // Scans the user's effect library. 1.
    int ScanPackageFolder();
    // Every file at and below the folder (name order, hidden items left out) that is a package
    // with a place in the catalogue becomes an effect there. The search stays in the folder: no
    // link to a folder is followed, nor a link to a file outside it, and what is neither file
    // nor folder is never opened; each is left out with a line in the log. 1.
    int ScanFolder(const std::string& folder);
    // The catalogue place of a readable package: 1 with the category and sub-category names,
    // 0 when it did not open (damaged, or made for a newer program) or its header is refused
    // by PZFHeaderRefusal, the packer's rule too (logged with the reason).
    int GetPackageCategory(const CPZFPackageFile& package, std::string& category, std::string& subCategory) const;
    // Opens and places the package (creating its sub-category when missing) and makes its
    // effect, owned by the caller and not yet added; null when it cannot be read or placed,
    // and for a package made for a newer program (logged), none of which this one can read.
    std::unique_ptr<CBasePZFEffect> LoadPackageEffect(const std::string& path);

private:
    // Finds or adds the package's sub-category and fills the group; false when it cannot.
    bool PlacePackageEffect(PackageEffectKind kind, const std::string& subCategoryName, PackageEffectArgs& args);
    // The kind's effect, or the stand-in that is not available when the kind has no class.
    std::unique_ptr<CBasePZFEffect> MakePackageEffect(PackageEffectKind kind, const PackageEffectArgs& args) const;

    std::vector<std::unique_ptr<CEffectCategory>> categories_;
    std::map<std::string, int> groupLimits_;
    int initialized_ = 0;
    CXmlProfile* profile_ = nullptr;
    IEffectStack* outputStack_ = nullptr;
    std::array<PackageEffectClass, kPackageEffectKinds> packageClasses_;
};
