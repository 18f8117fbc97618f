#include "effects/EffectLibrary.h"

#include <type_traits>
#include <utility>

#include "app/LogFile.h"
#include "app/Utilities.h"
#include "effects/BackgroundEffect.h"
#include "effects/BasePZFEffect.h"
#include "effects/CartoonizerEffect.h"
#include "effects/ColorEffect.h"
#include "effects/DateTimeEffect.h"
#include "effects/DrawEffect.h"
#include "effects/GlimmetEffect.h"
#include "effects/Mask3DEffect.h"
#include "effects/ObjectEffect.h"
#include "effects/EffectCategory.h"
#include "effects/EffectSubCategory.h"
#include "effects/FaceAccessoriesEffect.h"
#include "effects/FireEffect.h"
#include "effects/FlameEffect.h"
#include "effects/FolderWalker.h"
#include "effects/HeatVisionEffect.h"
#include "effects/LinesEffect.h"
#include "effects/LogoEffect.h"
#include "effects/MatrixEffect.h"
#include "effects/NewLinesEffect.h"
#include "effects/NightVisionEffect.h"
#include "effects/OldMovieEffect.h"
#include "effects/PZFPackageFile.h"
#include "effects/SnowEffect.h"
#include "effects/TextEffect.h"
#include "effects/UnavailablePackageEffect.h"
#include "effects/WaterEffect.h"
#include "effects/ZoomEffect.h"

namespace {

constexpr int kNoLimit = -1;
constexpr int kMaxScanDepth = 64;

constexpr const char* kObjects = CEffectLibrary::kObjects;
constexpr const char* kBackgrounds = CEffectLibrary::kBackgrounds;
constexpr const char* kFaceAccessories = CEffectLibrary::kFaceAccessories;
constexpr const char* kAvatars = "Avatars";
constexpr const char* kObjectsMask = "pzf;png;gif;bmp;jpg";
constexpr const char* kPictureMask = "pzf;png;bmp;jpg";
constexpr const char* kVideoMask = "pzf;avi;mpeg;wmv;mpg;mp4;m4v;mov;mkv;webm;ogv";

// ---- The built-in tree ----------------------------------------------------------------

struct SubCategoryRow {
    const char* name;
    int userEffects;
    const char* fileMask;
    int hiddenInTree;
    int groupLimit;  // the limit of the group of the sub-category's name, or kNoLimit
};

struct CategoryRow {
    const char* name;
    int userEffects;
    const char* fileMask;
    int userCategories;
    int groupLimit;  // the limit of the group of the category's name, or kNoLimit
    std::vector<SubCategoryRow> subCategories;
};

// In the order the categories appear in the browser.
const std::vector<CategoryRow>& CategoryTable() {
    static const std::vector<CategoryRow> table = {
        {kObjects, 1, kObjectsMask, 1, 3, {}},
        {kBackgrounds, 1, "", 0, 1,
         {{"Static", 1, kPictureMask, 0, kNoLimit}, {"Dynamic", 1, kVideoMask, 0, kNoLimit}}},
        {"Effects", 0, "", 0, kNoLimit,
         {{"Color", 0, "", 0, 1}, {"Dynamic", 0, "", 0, 1}, {"Lens", 0, "", 0, 1}, {"Lines", 0, "", 0, 1}}},
        {kFaceAccessories, 1, "", 0, 1,
         {{"Eyebrow", 1, kPictureMask, 0, kNoLimit},
          {"Eyeglasses", 1, kPictureMask, 0, kNoLimit},
          {"Face", 1, kPictureMask, 0, kNoLimit},
          {"Hair", 1, kPictureMask, 0, kNoLimit},
          {"Hats", 1, kPictureMask, 0, kNoLimit},
          {"3D Masks", 0, "", 0, kNoLimit}}},
        {"Text over video", 0, "", 0, 1, {{"Text over video", 0, "", 1, kNoLimit}}},
        {"Date & Time", 0, "", 0, 1, {{"Date & Time", 0, "", 1, kNoLimit}}},
        {"Drawing over video", 0, "", 0, 1, {{"Drawing over video", 0, "", 1, kNoLimit}}},
    };
    return table;
}

// ---- The built-in effects ---------------------------------------------------------------

struct BuiltInEffectRow;
using BuiltInEffectFactory = std::unique_ptr<CBaseVideoEffect> (*)(CEffectSubCategory*, const BuiltInEffectRow&);

struct BuiltInEffectRow {
    const char* category;
    const char* subCategory;
    const char* group;
    const char* name;
    int kind;  // the constructor's kind argument, for the classes that take one
    BuiltInEffectFactory create;
    int groupLimit;  // kNoLimit, or the limit the effect's group gets once the effect is added
};

// Every built-in effect takes (sub-category, group, name, creator, creation time), some a kind
// after them.
template <typename Effect>
std::unique_ptr<CBaseVideoEffect> MakeBuiltIn(CEffectSubCategory* subCategory, const BuiltInEffectRow& row) {
    if constexpr (std::is_constructible_v<Effect, CEffectSubCategory*, std::string, std::string, std::string,
                                          int64_t, int>)
        return std::make_unique<Effect>(subCategory, row.group, row.name, CEffectLibrary::kBuiltInCreator, 0,
                                        row.kind);
    else
        return std::make_unique<Effect>(subCategory, row.group, row.name, CEffectLibrary::kBuiltInCreator, 0);
}

// In creation order; one row per effect. The two effects with an empty group can never be
// selected (an empty group has no limit): they are here so that their settings are loaded
// and saved with the catalogue.
const std::vector<BuiltInEffectRow>& BuiltInEffectTable() {
    static const std::vector<BuiltInEffectRow> table = {
        {kFaceAccessories, "3D Masks", kFaceAccessories, "Robohead", CMask3DEffect::kRobohead, MakeBuiltIn<CMask3DEffect>, kNoLimit},
        {kFaceAccessories, "3D Masks", kFaceAccessories, "Halo", CMask3DEffect::kHalo, MakeBuiltIn<CMask3DEffect>, kNoLimit},
        {kFaceAccessories, "3D Masks", kFaceAccessories, "Cat", CMask3DEffect::kCat, MakeBuiltIn<CMask3DEffect>, kNoLimit},
        {kFaceAccessories, "3D Masks", kFaceAccessories, "Funny Nose", CMask3DEffect::kNose, MakeBuiltIn<CMask3DEffect>, kNoLimit},
        {kFaceAccessories, "3D Masks", kFaceAccessories, "Monster", CMask3DEffect::kMonster, MakeBuiltIn<CMask3DEffect>, kNoLimit},
        {kFaceAccessories, "3D Masks", kFaceAccessories, "Knight", CMask3DEffect::kKnight, MakeBuiltIn<CMask3DEffect>, kNoLimit},
        {kFaceAccessories, "3D Masks", kFaceAccessories, "Alien", CMask3DEffect::kAlien, MakeBuiltIn<CMask3DEffect>, kNoLimit},
        {kFaceAccessories, "3D Masks", kFaceAccessories, "Pumpkin", CMask3DEffect::kPumpkin, MakeBuiltIn<CMask3DEffect>, kNoLimit},
        {"Effects", "Color", "Color", "Alien", CGlimmetEffect::kAlien, MakeBuiltIn<CGlimmetEffect>, kNoLimit},
        {"Effects", "Color", "Color", "Black&White", CGlimmetEffect::kBlackAndWhite, MakeBuiltIn<CGlimmetEffect>, kNoLimit},
        {"Effects", "Color", "Color", "Ghost", CGlimmetEffect::kGhost, MakeBuiltIn<CGlimmetEffect>, kNoLimit},
        {"Effects", "Color", "Color", "Negative", CGlimmetEffect::kNegative, MakeBuiltIn<CGlimmetEffect>, kNoLimit},
        {"Effects", "Color", "Color", "Sepia", CGlimmetEffect::kSepia, MakeBuiltIn<CGlimmetEffect>, kNoLimit},
        {"Effects", "Color", "Color", "Cartoonizer", 0, MakeBuiltIn<CCartoonizerEffect>, kNoLimit},
        {"Effects", "Color", "Color", "Old Movie", 0, MakeBuiltIn<COldMovieEffect>, kNoLimit},
        {"Effects", "Color", "Color", "Night Vision", 0, MakeBuiltIn<CNightVisionEffect>, kNoLimit},
        {"Effects", "Color", "Color", "Thermal Vision", 0, MakeBuiltIn<CHeatVisionEffect>, kNoLimit},
        {"Effects", "Color", "", "Pelzora Color Effect", 0, MakeBuiltIn<CColorEffect>, kNoLimit},
        {"Effects", "Lens", "Lens", "Bulge", CGlimmetEffect::kBulge, MakeBuiltIn<CGlimmetEffect>, kNoLimit},
        {"Effects", "Lens", "Lens", "Mirror", CGlimmetEffect::kMirror, MakeBuiltIn<CGlimmetEffect>, kNoLimit},
        {"Effects", "Lens", "Lens", "Round Distort", CGlimmetEffect::kRoundDistort, MakeBuiltIn<CGlimmetEffect>, kNoLimit},
        {"Effects", "Lens", "Lens", "Shrink", CGlimmetEffect::kShrink, MakeBuiltIn<CGlimmetEffect>, kNoLimit},
        {"Effects", "Lens", "Lens", "Square Distort", CGlimmetEffect::kSquareDistort, MakeBuiltIn<CGlimmetEffect>, kNoLimit},
        {"Effects", "Lens", "Lens", "Squeeze", CGlimmetEffect::kSqueeze, MakeBuiltIn<CGlimmetEffect>, kNoLimit},
        {"Effects", "Lens", "Lens", "Warp", CGlimmetEffect::kWarp, MakeBuiltIn<CGlimmetEffect>, kNoLimit},
        {"Effects", "Lens", "", "Zoom", 0, MakeBuiltIn<CZoomEffect>, kNoLimit},
        {"Effects", "Lines", "Lines", "Black Gradient", CLinesEffect::kBlackGradient, MakeBuiltIn<CLinesEffect>, kNoLimit},
        {"Effects", "Lines", "Lines", "White Gradient", CLinesEffect::kWhiteGradient, MakeBuiltIn<CLinesEffect>, kNoLimit},
        {"Effects", "Lines", "Lines", "Green Gradient", CLinesEffect::kGreenGradient, MakeBuiltIn<CLinesEffect>, kNoLimit},
        {"Effects", "Lines", "Lines", "Red Gradient", CLinesEffect::kRedGradient, MakeBuiltIn<CLinesEffect>, kNoLimit},
        {"Effects", "Lines", "Lines", "Black Contours", CLinesEffect::kBlackContours, MakeBuiltIn<CLinesEffect>, kNoLimit},
        {"Effects", "Lines", "Lines", "White Contours", CLinesEffect::kWhiteContours, MakeBuiltIn<CLinesEffect>, kNoLimit},
        {"Effects", "Lines", "Lines", "Green Contours", CLinesEffect::kGreenContours, MakeBuiltIn<CLinesEffect>, kNoLimit},
        {"Effects", "Lines", "Lines", "Red Contours", CLinesEffect::kRedContours, MakeBuiltIn<CLinesEffect>, kNoLimit},
        {"Effects", "Lines", "Lines", "Gray Lines", 0, MakeBuiltIn<CNewLinesEffect>, kNoLimit},
        {"Date & Time", "Date & Time", "Date & Time", "Date & Time", 0, MakeBuiltIn<CDateTimeEffect>, kNoLimit},
        {"Text over video", "Text over video", "Text over video", "Text over video", 0, MakeBuiltIn<CTextEffect>, kNoLimit},
        {"Text over video", "Text over video", "Pelzora Logo", "Pelzora Logo", 0, MakeBuiltIn<CLogoEffect>, 1},
        {"Drawing over video", "Drawing over video", "Drawing over video", "Drawing over video", 0,
         MakeBuiltIn<CDrawEffect>, kNoLimit},
        {"Effects", "Dynamic", "Dynamic", "Fire", 0, MakeBuiltIn<CFireEffect>, kNoLimit},
        {"Effects", "Dynamic", "Dynamic", "Flame", 0, MakeBuiltIn<CFlameEffect>, kNoLimit},
        {"Effects", "Dynamic", "Dynamic", "Snow", 0, MakeBuiltIn<CSnowEffect>, kNoLimit},
        {"Effects", "Dynamic", "Dynamic", "Water", 0, MakeBuiltIn<CWaterEffect>, kNoLimit},
        {"Effects", "Dynamic", "Dynamic", "Matrix", 0, MakeBuiltIn<CMatrixEffect>, kNoLimit},
    };
    return table;
}

// ---- Package effects ----------------------------------------------------------------------

// Every package effect class takes the package's place and header values.
template <typename Effect>
std::unique_ptr<CBasePZFEffect> CreatePackageEffect(const PackageEffectArgs& args) {
    return std::make_unique<Effect>(args.subCategory, args.group, args.name, args.creator, args.creationTime,
                                    args.path, args.userMade);
}

// One row per kind of package effect, in PackageEffectKind's order. A kind whose effect class
// is not in this program yet has an empty row: its packages are listed but not available.
std::array<PackageEffectClass, kPackageEffectKinds> DefaultPackageEffectClasses() {
    return {
        PackageEffectClass{CreatePackageEffect<CObjectEffect>, nullptr, nullptr},  // objects and avatars
        PackageEffectClass{CreatePackageEffect<CBackgroundEffect>, CBackgroundEffect::LoadBackgroundProfile,
                           CBackgroundEffect::SaveBackgroundProfile},
        PackageEffectClass{CreatePackageEffect<CFaceAccessoriesEffect>, nullptr, nullptr},
    };
}

// Where packages land, by the header's type (type_id - 1) and category (category_id - 1).
bool PlacePackage(const PZFPackageInfo& info, std::string& category, std::string& subCategory) {
    static const char* const kBackgroundPlaces[] = {"Static", "Dynamic"};
    static const char* const kFacePlaces[] = {"Eyebrow", "Eyeglasses", "Face", "Hair", "Hats"};
    static_assert(std::size(kBackgroundPlaces) == kPZFLastBackgroundPlace - kPZFFirstBackgroundPlace + 1);
    static_assert(std::size(kFacePlaces) == kPZFLastFacePlace - kPZFFirstFacePlace + 1);
    // The codes count from 0 here, from 1 in the header.
    const int64_t type = int64_t(info.type) + 1, place = int64_t(info.category) + 1;
    if (type == kPZFTypeObject) {
        category = kObjects;
        subCategory = info.category_name;
        return true;
    }
    if (type == kPZFTypeBackground && place >= kPZFFirstBackgroundPlace && place <= kPZFLastBackgroundPlace) {
        category = kBackgrounds;
        subCategory = kBackgroundPlaces[place - kPZFFirstBackgroundPlace];
        return true;
    }
    if (type == kPZFTypeFaceAccessory && place >= kPZFFirstFacePlace && place <= kPZFLastFacePlace) {
        category = kFaceAccessories;
        subCategory = kFacePlaces[place - kPZFFirstFacePlace];
        return true;
    }
    return false;
}

PackageEffectKind KindOfCategory(const std::string& category) {
    if (category == kBackgrounds) return PackageEffectKind::Background;
    if (category == kFaceAccessories) return PackageEffectKind::FaceAccessory;
    return PackageEffectKind::Object;
}

}  // namespace

CEffectLibrary::CEffectLibrary() : packageClasses_(DefaultPackageEffectClasses()) {}

CEffectLibrary::~CEffectLibrary() { Destroy(); }

void CEffectLibrary::SetPackageEffectClass(PackageEffectKind kind, PackageEffectClass effectClass) {
    packageClasses_[size_t(kind)] = std::move(effectClass);
}

std::string CEffectLibrary::GetUserLibraryFolder() { return GetSpecialFolder(false) + "/Pelzora/Effects"; }

bool CEffectLibrary::IsAvailable(const CBaseVideoEffect* effect) {
    return effect && !dynamic_cast<const CUnavailablePackageEffect*>(effect);
}

int CEffectLibrary::Init() {
    if (initialized_) return 1;
    if (!CreateBuiltInEffects() || !ScanPackageFolder()) return 0;
    for (const PackageEffectClass& effectClass : packageClasses_)
        if (effectClass.loadSharedSettings) effectClass.loadSharedSettings(profile_);
    initialized_ = 1;
    return 1;
}

void CEffectLibrary::Destroy() {
    for (std::unique_ptr<CEffectCategory>& category : categories_) {
        category->DestroySubCategories();
        category.reset();
    }
    categories_.clear();
    initialized_ = 0;
}

int CEffectLibrary::SavePersistentSettings(SaveFailures* failures) {
    for (const std::unique_ptr<CEffectCategory>& category : categories_) {
        int position = category->GetFirstSubCategory();
        while (CEffectSubCategory* subCategory = category->GetNextSubCategory(position))
            for (int i = 0; i < subCategory->GetEffectCount(); ++i) {
                CBaseVideoEffect* effect = subCategory->GetEffect(i);
                effect->SavePersistentSettings(profile_);
                if (const FailedSave& failed = effect->GetFailedSave(); failures && !failed.path.empty())
                    failures->Add(failed.path, failed.reason);
            }
    }
    for (const PackageEffectClass& effectClass : packageClasses_)
        if (effectClass.saveSharedSettings) effectClass.saveSharedSettings(profile_);
    return 1;
}

CEffectCategory* CEffectLibrary::GetCategory(int index) const {
    if (index < 0 || index >= GetCategoryCount()) return nullptr;
    return categories_[size_t(index)].get();
}

CEffectCategory* CEffectLibrary::FindCategory(const std::string& name) const {
    for (const std::unique_ptr<CEffectCategory>& category : categories_)
        if (category->GetName() == name) return category.get();
    return nullptr;
}

int CEffectLibrary::InsertCategory(std::unique_ptr<CEffectCategory> category, int position) {
    if (!category || position < -1 || position > GetCategoryCount()) return 0;
    if (position == -1) position = GetCategoryCount();
    categories_.insert(categories_.begin() + position, std::move(category));
    return 1;
}

CEffectCategory* CEffectLibrary::AddCategory(const std::string& name, int userEffects, const std::string& fileMask,
                                             int userCategories) {
    if (CEffectCategory* existing = FindCategory(name)) return existing;
    auto category = std::make_unique<CEffectCategory>(this, name, userEffects, fileMask, userCategories);
    CEffectCategory* added = category.get();
    return InsertCategory(std::move(category), -1) ? added : nullptr;
}

CEffectSubCategory* CEffectLibrary::AddSubCategory(const std::string& categoryName,
                                                   const std::string& subCategoryName, int userEffects,
                                                   const std::string& fileMask, int hiddenInTree) {
    CEffectCategory* category = AddCategory(categoryName, userEffects, fileMask, 0);
    if (!category) return nullptr;
    if (CEffectSubCategory* existing = category->FindSubCategory(subCategoryName)) return existing;
    auto subCategory =
        std::make_unique<CEffectSubCategory>(category, subCategoryName, hiddenInTree, userEffects, fileMask);
    CEffectSubCategory* added = subCategory.get();
    return category->AddSubCategory(std::move(subCategory)) ? added : nullptr;
}

int CEffectLibrary::AddEffect(std::unique_ptr<CBaseVideoEffect> effect) {
    CEffectSubCategory* subCategory = effect ? effect->GetSubCategory() : nullptr;
    return subCategory ? subCategory->AddEffect(std::move(effect)) : 0;
}

int CEffectLibrary::SetGroupLimit(const std::string& group, int limit) {
    groupLimits_[group] = limit;
    return 1;
}

int CEffectLibrary::GetGroupLimit(const std::string& group) const {
    auto found = groupLimits_.find(group);
    return found == groupLimits_.end() ? kNoLimit : found->second;
}

int CEffectLibrary::CreateBuiltInEffects() {
    for (const CategoryRow& row : CategoryTable()) {
        AddCategory(row.name, row.userEffects, row.fileMask, row.userCategories);
        if (row.groupLimit != kNoLimit) SetGroupLimit(row.name, row.groupLimit);
        for (const SubCategoryRow& sub : row.subCategories) {
            AddSubCategory(row.name, sub.name, sub.userEffects, sub.fileMask, sub.hiddenInTree);
            if (sub.groupLimit != kNoLimit) SetGroupLimit(sub.name, sub.groupLimit);
        }
    }
    for (const BuiltInEffectRow& row : BuiltInEffectTable()) {
        CEffectCategory* category = FindCategory(row.category);
        CEffectSubCategory* subCategory = category ? category->FindSubCategory(row.subCategory) : nullptr;
        if (!subCategory) continue;
        AddEffect(row.create(subCategory, row));
        if (row.groupLimit != kNoLimit) SetGroupLimit(row.group, row.groupLimit);
    }
    return 1;
}

int CEffectLibrary::ScanPackageFolder() { return ScanFolder(GetUserLibraryFolder()); }

int CEffectLibrary::ScanFolder(const std::string& folder) {
    // The user's folder may hold links to anywhere (the root, /proc): the search stays in it.
    FolderWalker::Visitor visitor;
    visitor.file = [this](const std::string& path) {
        if (std::unique_ptr<CBasePZFEffect> effect = LoadPackageEffect(path)) AddEffect(std::move(effect));
    };
    visitor.leftOut = [](const FolderWalker::LeftOutItem& item) {
        g_LogFile.PrintLevel(1, "Effects library: %s: %s; not searched.\n", item.path.c_str(),
                             FolderWalker::Describe(item, "the effects folder").c_str());
    };
    visitor.failed = [](const std::string& path, const std::string& error) {
        g_LogFile.PrintLevel(1, "Effects library: %s: %s.\n", path.c_str(), error.c_str());
    };
    FolderWalker::Walk(folder, kMaxScanDepth, visitor);
    return 1;
}

int CEffectLibrary::GetPackageCategory(const CPZFPackageFile& package, std::string& category,
                                       std::string& subCategory) const {
    if (!package.IsUsable()) return 0;
    // The packer writes by the same rule: a package it refuses is one this never lists.
    const PZFHeader& header = package.GetHeader();
    const std::string refusal = PZFHeaderRefusal(header.version, header.type_id, header.category_id);
    if (!refusal.empty()) {
        g_LogFile.PrintLevel(0, "Pelzora can't list the effect %s: %s.\n", package.GetFilePath().c_str(),
                             refusal.c_str());
        return 0;
    }
    PZFPackageInfo info;
    package.GetInfo(info);
    return PlacePackage(info, category, subCategory) ? 1 : 0;
}

std::unique_ptr<CBasePZFEffect> CEffectLibrary::LoadPackageEffect(const std::string& path) {
    PackageEffectArgs args;
    std::string categoryName, subCategoryName;
    {
        CPZFPackageFile package(path);
        if (package.IsNewerVersion()) {
            // Nothing of it can be read: it would be an effect that shows and does nothing.
            g_LogFile.PrintLevel(0, "Pelzora can't open the effect %s: it was made for a newer version (%d).\n",
                                 path.c_str(), package.GetVersion());
            return nullptr;
        }
        if (!GetPackageCategory(package, categoryName, subCategoryName)) return nullptr;
        PZFPackageInfo info;
        package.GetInfo(info);
        args.name = package.GetName();
        args.creator = info.creator_info;
        args.creationTime = info.creation_time;
        args.userMade = info.user_made;
        args.path = path;
    }
    const PackageEffectKind kind = KindOfCategory(categoryName);
    if (!PlacePackageEffect(kind, subCategoryName, args)) return nullptr;
    return MakePackageEffect(kind, args);
}

bool CEffectLibrary::PlacePackageEffect(PackageEffectKind kind, const std::string& subCategoryName,
                                        PackageEffectArgs& args) {
    if (kind == PackageEffectKind::Object) {
        const bool avatar = subCategoryName == kAvatars;
        args.group = avatar ? kAvatars : kObjects;
        if (avatar) SetGroupLimit(kAvatars, 1);
        args.subCategory = AddSubCategory(kObjects, subCategoryName, 1, kObjectsMask, 0);
    } else {
        args.group = kind == PackageEffectKind::Background ? kBackgrounds : kFaceAccessories;
        args.subCategory = AddSubCategory(args.group, subCategoryName, 1, "", 0);
    }
    return args.subCategory != nullptr;
}

std::unique_ptr<CBasePZFEffect> CEffectLibrary::MakePackageEffect(PackageEffectKind kind,
                                                                  const PackageEffectArgs& args) const {
    const PackageEffectClass& effectClass = packageClasses_[size_t(kind)];
    if (effectClass.create) return effectClass.create(args);
    g_LogFile.PrintLevel(0, "Effect package %s is not available in this version.\n", args.path.c_str());
    const int zOrder = kind == PackageEffectKind::Background ? kZOrderBackground : kZOrderDefault;
    return std::make_unique<CUnavailablePackageEffect>(args.subCategory, args.group, args.name, args.creator,
                                                       args.creationTime, args.path, args.userMade, zOrder);
}
