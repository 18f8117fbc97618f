// The effect catalogue: its built-in tree and group limits, the user's packages placed by type
// and category, the seams it offers (application profile, output stack, package effect
// classes), and the package-effect base it builds on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "app/Messages.h"
#include "app/XmlProfile.h"
#include "effects/BasePZFEffect.h"
#include "effects/ColorEffect.h"
#include "effects/EffectCategory.h"
#include "effects/EffectLibrary.h"
#include "effects/EffectPacker.h"
#include "effects/EffectSubCategory.h"
#include "effects/PZFPackageFile.h"
#include "effects/ZoomEffect.h"
#include "pipeline/IEffectStack.h"
#include "platform/SafeFile.h"
#include "tests/common/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

using Names = std::vector<std::string>;

// A built-in effect whose settings load succeeds or fails on demand and counts its saves.
class ProbeEffect : public CBaseVideoEffect {
public:
    ProbeEffect(CEffectSubCategory* subCategory, int loadResult = 1)
        : CBaseVideoEffect(subCategory, "Probe", "Probe", "", 0, kBuiltInEffect, 0, kZOrderDefault),
          loadResult_(loadResult) {}
    int LoadPersistentSettings(CXmlProfile*) override { return loadResult_; }
    int SavePersistentSettings(CXmlProfile*) override { return ++saves; }
    int Start() override { return 1; }
    int Stop() override { return 1; }
    int ProcessFrame(const FrameView&) override { return 1; }
    int saves = 0;

private:
    int loadResult_;
};

// The package effect the factory seam makes in these tests; it keeps what it was made from.
class FakePackageEffect : public CBasePZFEffect {
public:
    explicit FakePackageEffect(const PackageEffectArgs& args)
        : CBasePZFEffect(args.subCategory, args.group, args.name, args.creator, args.creationTime, args.path,
                         args.userMade, kZOrderDefault) {}
    int LoadPersistentSettings(CXmlProfile*) override { return 1; }
    int SavePersistentSettings(CXmlProfile* profile) override {
        if (profile) profile->SetInt("Saved", GetName(), 1);
        return 1;
    }
    int Start() override { return 1; }
    int Stop() override { return 1; }
    int ProcessFrame(const FrameView&) override { return 1; }
};

// The output stack as the catalogue sees it.
class FakeStack : public IEffectStack {
public:
    int GetEffectIndex(CBaseVideoEffect* effect) override {
        for (size_t i = 0; i < effects.size(); ++i)
            if (effects[i] == effect) return int(i);
        return -1;
    }
    HResult SelectEffect(CBaseVideoEffect* effect, int select) override {
        calls.emplace_back(effect, select);
        int index = GetEffectIndex(effect);
        if (select || index < 0) return kFalse;
        effects.erase(effects.begin() + index);
        return kOk;
    }
    WindowHandle GetMainWindow() override { return 0; }
    int GetEffectCount() override { return int(effects.size()); }
    int SetEffectIndexInStack(int, int newIndex) override { return newIndex; }
    std::vector<CBaseVideoEffect*> effects;
    std::vector<std::pair<CBaseVideoEffect*, int>> calls;
};

void UseFakePackageEffects(CEffectLibrary& library) {
    for (PackageEffectKind kind :
         {PackageEffectKind::Object, PackageEffectKind::Background, PackageEffectKind::FaceAccessory}) {
        PackageEffectClass effectClass;
        effectClass.create = [](const PackageEffectArgs& args) { return std::make_unique<FakePackageEffect>(args); };
        library.SetPackageEffectClass(kind, effectClass);
    }
}

// Every test gets its own roaming data folder, so the user's effect library starts empty.
class Catalogue : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_DATA_HOME");
        oldDataHome_ = old ? old : "";
        ::setenv("XDG_DATA_HOME", data_.path().c_str(), 1);
    }
    void TearDown() override { ::setenv("XDG_DATA_HOME", oldDataHome_.c_str(), 1); }

    // An effect package built by the real writer from a folder under the user's library.
    // With `headerVersion`, the package's header then says that version (one the packer refuses
    // to write, as an old program's package would).
    std::string MakePackage(const std::string& relativeFolder, const std::string& properties, int headerVersion = 0) {
        const std::string folder = CEffectLibrary::GetUserLibraryFolder() + "/" + relativeFolder;
        fs::create_directories(folder);
        WriteFile(folder + "/InternalProperties", properties);
        WriteFile(folder + "/picture.png", "not really a picture");
        EffectFolderProperties wanted;
        EXPECT_TRUE(CEffectPacker::ReadProperties(folder + "/InternalProperties", wanted));
        // The packer writes no package the catalogue refuses: such a one is an object's with its
        // header changed (later lines replace earlier ones).
        const bool refused = CEffectPacker().WritePackage(folder, 0) == 0;
        if (refused) {
            WriteFile(folder + "/InternalProperties", properties + "type_id=1\ncategory_id=0\nversion=200\n");
            EXPECT_EQ(CEffectPacker().WritePackage(folder, 0), 1);
        }
        fs::remove_all(folder);
        if (refused || headerVersion != 0) {
            std::string bytes = ReadFile(folder + ".pzf");
            PZFHeader header;
            std::memcpy(&header, bytes.data(), sizeof header);
            auto* run = reinterpret_cast<uint8_t*>(&header) + kPZFScrambledOffset;
            UnscrambleBytes(run, kPZFScrambledSize, run, kPZFKey);
            header.type_id = wanted.typeId;
            header.category_id = wanted.categoryId;
            header.version = headerVersion != 0 ? headerVersion : wanted.version;
            bytes.replace(0, kPZFHeaderSize, EncodePZFHeader(header));
            WriteFile(folder + ".pzf", bytes);
        }
        return folder + ".pzf";
    }

    static Names SubCategoryNames(const CEffectCategory* category) {
        Names names;
        int position = category->GetFirstSubCategory();
        while (CEffectSubCategory* sub = category->GetNextSubCategory(position)) names.push_back(sub->GetName());
        return names;
    }

    static Names EffectNames(const CEffectSubCategory* sub) {
        Names names;
        for (int i = 0; i < sub->GetEffectCount(); ++i) names.push_back(sub->GetEffect(i)->GetName());
        return names;
    }

    static CBaseVideoEffect* EffectNamed(const CEffectSubCategory* sub, const std::string& name) {
        for (int i = 0; i < sub->GetEffectCount(); ++i)
            if (sub->GetEffect(i)->GetName() == name) return sub->GetEffect(i);
        return nullptr;
    }

    static CEffectSubCategory* Find(const CEffectLibrary& library, const std::string& category,
                                    const std::string& sub) {
        CEffectCategory* found = library.FindCategory(category);
        return found ? found->FindSubCategory(sub) : nullptr;
    }

    TempFolder data_;
    std::string oldDataHome_;
};

}  // namespace

TEST_F(Catalogue, BuiltInTreeWithAnEmptyLibrary) {
    CEffectLibrary library;
    ASSERT_EQ(library.Init(), 1);
    EXPECT_TRUE(library.IsInitialized());
    Names categories;
    for (int i = 0; i < library.GetCategoryCount(); ++i) categories.push_back(library.GetCategory(i)->GetName());
    EXPECT_EQ(categories, (Names{"Objects", "Backgrounds", "Effects", "Face accessories", "Text over video",
                                 "Date & Time", "Drawing over video"}));
    EXPECT_EQ(library.GetCategory(7), nullptr);
    EXPECT_EQ(library.GetCategory(-1), nullptr);

    struct CategoryCase {
        const char* name;
        int userEffects, userCategories;
        Names extensions, subCategories;
    } categoryCases[] = {
        {"Objects", 1, 1, {"pzf", "png", "gif", "bmp", "jpg"}, {}},
        {"Backgrounds", 1, 0, {}, {"Dynamic", "Static"}},
        {"Effects", 0, 0, {}, {"Color", "Dynamic", "Lens", "Lines"}},
        {"Face accessories", 1, 0, {}, {"3D Masks", "Eyebrow", "Eyeglasses", "Face", "Hair", "Hats"}},
        {"Text over video", 0, 0, {}, {"Text over video"}},
    };
    for (const CategoryCase& c : categoryCases) {
        CEffectCategory* category = library.FindCategory(c.name);
        ASSERT_NE(category, nullptr) << c.name;
        EXPECT_EQ(category->CanAddUserEffects(), c.userEffects) << c.name;
        EXPECT_EQ(category->CanAddUserCategories(), c.userCategories) << c.name;
        EXPECT_EQ(category->GetFileExtensions(), c.extensions) << c.name;
        EXPECT_EQ(SubCategoryNames(category), c.subCategories) << c.name;
    }

    struct SubCase {
        const char *category, *name;
        int userEffects, hidden;
        Names extensions;
    } subCases[] = {
        {"Backgrounds", "Static", 1, 0, {"pzf", "png", "bmp", "jpg"}},
        {"Backgrounds", "Dynamic", 1, 0, {"pzf", "avi", "mpeg", "wmv", "mpg", "mp4", "m4v", "mov", "mkv", "webm", "ogv"}},
        {"Face accessories", "Hats", 1, 0, {"pzf", "png", "bmp", "jpg"}},
        {"Face accessories", "3D Masks", 0, 0, {}},
        {"Effects", "Lens", 0, 0, {}},
        {"Date & Time", "Date & Time", 0, 1, {}},
        {"Drawing over video", "Drawing over video", 0, 1, {}},
    };
    for (const SubCase& c : subCases) {
        CEffectSubCategory* sub = Find(library, c.category, c.name);
        ASSERT_NE(sub, nullptr) << c.name;
        EXPECT_EQ(sub->GetCategory(), library.FindCategory(c.category));
        EXPECT_EQ(sub->CanAddUserEffects(), c.userEffects) << c.name;
        EXPECT_EQ(sub->IsHiddenInTree(), c.hidden) << c.name;
        EXPECT_EQ(sub->GetFileExtensions(), c.extensions) << c.name;
    }

    struct LimitCase {
        const char* group;
        int limit;
    } limits[] = {{"Objects", 3}, {"Backgrounds", 1}, {"Color", 1}, {"Dynamic", 1}, {"Lens", 1}, {"Lines", 1},
                  {"Face accessories", 1}, {"Text over video", 1}, {"Date & Time", 1},
                  {"Drawing over video", 1}, {"Avatars", -1}, {"", -1}, {"objects", -1}};
    for (const LimitCase& c : limits) EXPECT_EQ(library.GetGroupLimit(c.group), c.limit) << c.group;

    // The built-in effects of this program, with the creator and settings of built-in effects.
    CEffectSubCategory* color = Find(library, "Effects", "Color");
    CEffectSubCategory* lens = Find(library, "Effects", "Lens");
    ASSERT_EQ(EffectNames(color),
              (Names{"Alien", "Black&White", "Ghost", "Negative", "Sepia", "Cartoonizer", "Old Movie", "Night Vision",
                     "Thermal Vision", "Pelzora Color Effect"}));
    ASSERT_EQ(EffectNames(lens),
              (Names{"Bulge", "Mirror", "Round Distort", "Shrink", "Square Distort", "Squeeze", "Warp", "Zoom"}));
    for (int i = 0; i < 9; ++i) EXPECT_EQ(color->GetEffect(i)->GetGroup(), "Color");
    for (int i = 0; i < 7; ++i) EXPECT_EQ(lens->GetEffect(i)->GetGroup(), "Lens");
    CBaseVideoEffect* colorEffect = EffectNamed(color, "Pelzora Color Effect");
    CBaseVideoEffect* zoomEffect = EffectNamed(lens, "Zoom");
    for (CBaseVideoEffect* effect : {colorEffect, zoomEffect}) {
        EXPECT_EQ(effect->GetCreator(), "Pelzora LLC");
        EXPECT_EQ(effect->GetGroup(), "");
        EXPECT_EQ(effect->GetCreationTime(), 0);
        EXPECT_EQ(effect->IsHiddenInBrowser(), 1);
        EXPECT_EQ(effect->GetCategory(), library.FindCategory("Effects"));
    }
    EXPECT_NE(dynamic_cast<CColorEffect*>(colorEffect), nullptr);
    EXPECT_NE(dynamic_cast<CZoomEffect*>(zoomEffect), nullptr);
    EXPECT_EQ(Find(library, "Objects", "Avatars"), nullptr);
    EXPECT_EQ(library.Init(), 1);  // a second start adds nothing
    EXPECT_EQ(color->GetEffectCount(), 10);
}

TEST_F(Catalogue, EffectsLoadAndSaveThroughTheApplicationProfile) {
    CXmlProfile profile;
    profile.Open(data_.file("Profile.xml"), 1);
    profile.SetInt("ColorEffect", "Brightness", 12);
    int sharedLoads = 0, sharedSaves = 0;
    CEffectLibrary library;
    library.SetProfile(&profile);
    PackageEffectClass background;
    background.loadSharedSettings = [&](CXmlProfile* p) { sharedLoads += p == &profile; };
    background.saveSharedSettings = [&](CXmlProfile* p) { sharedSaves += p == &profile; };
    library.SetPackageEffectClass(PackageEffectKind::Background, background);
    ASSERT_EQ(library.Init(), 1);
    auto* color = dynamic_cast<CColorEffect*>(EffectNamed(Find(library, "Effects", "Color"), "Pelzora Color Effect"));
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->GetParameter(CColorEffect::kBrightness), 12);
    EXPECT_EQ(sharedLoads, 1);

    color->SetParameter(CColorEffect::kContrast, -30);
    EXPECT_EQ(library.SavePersistentSettings(), 1);
    EXPECT_EQ(profile.GetInt("ColorEffect", "Contrast", 0), -30);
    float zoom = 0;
    EXPECT_TRUE(profile.GetBinary("ColorEffect", "Zoom", &zoom, sizeof zoom));
    EXPECT_EQ(zoom, 100.0f);
    EXPECT_EQ(sharedSaves, 1);
}

TEST_F(Catalogue, FileMasksSplitIntoExtensions) {
    struct Case {
        const char* mask;
        Names extensions;
    } cases[] = {
        {"pzf;png;bmp;jpg", {"pzf", "png", "bmp", "jpg"}},
        {";;pzf;;; png ;", {"pzf", "png"}},
        {"\tavi ;  ;mpg", {"avi"}},   // a part of white space only ends the list
        {" ; png", {}},
        {"", {}},
        {";;;", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(CEffectCategory::SplitFileMask(c.mask), c.extensions) << c.mask;
}

TEST_F(Catalogue, PackagesLandByTypeAndCategory) {
    struct Case {
        const char* folder;
        const char* properties;
        const char* category;  // nullptr: not placed
        const char* subCategory;
        const char* group;
        int headerVersion = 0;
    } cases[] = {
        {"a/Robot", "type_id=1\ncategory_name=Avatars\ncreator_info=Ann\n", "Objects", "Avatars", "Avatars"},
        {"a/Car", "type_id=1\ncategory_name=Cars\n", "Objects", "Cars", "Objects"},
        {"b/Beach", "type_id=2\ncategory_id=1\n", "Backgrounds", "Static", "Backgrounds"},
        {"b/Waves", "type_id=2\ncategory_id=2\n", "Backgrounds", "Dynamic", "Backgrounds"},
        {"b/Odd", "type_id=2\ncategory_id=3\n", nullptr, nullptr, nullptr},
        {"Brows", "type_id=4\ncategory_id=6\n", "Face accessories", "Eyebrow", "Face accessories"},
        {"Cap", "type_id=4\ncategory_id=10\n", "Face accessories", "Hats", "Face accessories"},
        {"Nose", "type_id=4\ncategory_id=5\n", nullptr, nullptr, nullptr},
        {"Three", "type_id=3\ncategory_id=1\n", nullptr, nullptr, nullptr},
        {"Old", "type_id=2\ncategory_id=1\n", nullptr, nullptr, nullptr, 100},
        {"b/Future", "type_id=2\ncategory_id=1\nversion=201\n", nullptr, nullptr, nullptr},  // newer program's
    };
    for (const Case& c : cases) MakePackage(c.folder, c.properties, c.headerVersion);
    const std::string root = CEffectLibrary::GetUserLibraryFolder();
    WriteFile(root + "/notes.txt", "not a package");
    fs::create_symlink(root, root + "/a/loop");  // must not be followed round and round

    CEffectLibrary library;
    UseFakePackageEffects(library);
    ASSERT_EQ(library.Init(), 1);
    std::set<std::string> placed;
    for (const Case& c : cases) {
        if (!c.category) continue;
        CEffectSubCategory* sub = Find(library, c.category, c.subCategory);
        ASSERT_NE(sub, nullptr) << c.folder;
        const std::string name = fs::path(c.folder).filename().string();
        CBaseVideoEffect* effect = nullptr;
        for (int i = 0; i < sub->GetEffectCount(); ++i)
            if (sub->GetEffect(i)->GetName() == name) effect = sub->GetEffect(i);
        ASSERT_NE(effect, nullptr) << c.folder;
        EXPECT_EQ(effect->GetGroup(), c.group) << c.folder;
        EXPECT_EQ(effect->GetStorageKind(), kPackageEffect);
        auto* package = dynamic_cast<FakePackageEffect*>(effect);
        ASSERT_NE(package, nullptr);
        EXPECT_EQ(package->GetPackagePath(), root + "/" + c.folder + ".pzf");
        EXPECT_TRUE(CEffectLibrary::IsAvailable(effect));
        placed.insert(name);
    }
    int total = 0, builtIn = 0;
    for (int i = 0; i < library.GetCategoryCount(); ++i)
        for (int j = 0; j < library.GetCategory(i)->GetSubCategoryCount(); ++j) {
            CEffectSubCategory* sub = library.GetCategory(i)->GetSubCategory(j);
            total += sub->GetEffectCount();
            for (int k = 0; k < sub->GetEffectCount(); ++k)
                if (sub->GetEffect(k)->GetStorageKind() == kBuiltInEffect) ++builtIn;
        }
    EXPECT_EQ(total, int(placed.size()) + builtIn);  // and the built-in effects; nothing twice
    // A package made for a newer program has nothing this one can read: it is no effect.
    EXPECT_EQ(EffectNames(Find(library, "Backgrounds", "Static")), Names{"Beach"});
    EXPECT_EQ(library.LoadPackageEffect(root + "/b/Future.pzf"), nullptr);

    // What the package header says reaches the effect.
    CBaseVideoEffect* robot = Find(library, "Objects", "Avatars")->GetEffect(0);
    EXPECT_EQ(robot->GetCreator(), "Ann");
    EXPECT_NEAR(double(robot->GetCreationTime()), double(time(nullptr)), 60.0);
    EXPECT_EQ(library.GetGroupLimit("Avatars"), 1);
    CEffectSubCategory* cars = Find(library, "Objects", "Cars");
    EXPECT_EQ(cars->CanAddUserEffects(), 1);
    EXPECT_EQ(cars->IsHiddenInTree(), 0);
    EXPECT_EQ(cars->GetFileExtensions(), (Names{"pzf", "png", "gif", "bmp", "jpg"}));
    EXPECT_EQ(SubCategoryNames(library.FindCategory("Objects")), (Names{"Avatars", "Cars"}));
}

// The search of the user's folder stays in it: a link to a folder is not followed (one inside
// leads to a folder listed at its own place, once; one outside, even to the root or /proc, to
// what is not the user's library), nor a link to a package elsewhere, and a pipe is never opened.
TEST_F(Catalogue, TheSearchStaysInTheUsersFolder) {
    const std::string root = CEffectLibrary::GetUserLibraryFolder();
    MakePackage("a/Car", "type_id=1\ncategory_name=Cars\n");
    MakePackage("b/Bus", "type_id=1\ncategory_name=Cars\n");
    const std::string outside = data_.file("elsewhere");
    fs::create_directories(outside);
    fs::rename(MakePackage("x/Truck", "type_id=1\ncategory_name=Cars\n"), outside + "/Truck.pzf");
    fs::create_symlink("../b", root + "/a/again");
    fs::create_symlink(outside, root + "/away");
    fs::create_symlink(outside + "/Truck.pzf", root + "/Truck.pzf");
    fs::create_symlink("/", root + "/root");
    fs::create_symlink("/proc", root + "/proc");
    ASSERT_EQ(::mkfifo((outside + "/pipe.pzf").c_str(), 0600), 0);
    fs::create_symlink(outside + "/pipe.pzf", root + "/b/pipe.pzf");
    ASSERT_EQ(::mkfifo((root + "/b/own.pzf").c_str(), 0600), 0);

    CEffectLibrary library;
    UseFakePackageEffects(library);
    EXPECT_TRUE(testsupport::ReturnsPromptly([&] { EXPECT_EQ(library.Init(), 1); },
                                             {outside + "/pipe.pzf", root + "/b/own.pzf"}, std::chrono::seconds(20)))
        << "the search walked on";
    CEffectSubCategory* cars = Find(library, "Objects", "Cars");
    ASSERT_NE(cars, nullptr);
    Names paths;
    for (int i = 0; i < cars->GetEffectCount(); ++i)
        paths.push_back(dynamic_cast<CBasePZFEffect*>(cars->GetEffect(i))->GetPackagePath());
    EXPECT_EQ(paths, (Names{root + "/a/Car.pzf", root + "/b/Bus.pzf"}));
}

TEST_F(Catalogue, PackagesWithoutTheirEffectClassAreListedButDoNotStart) {
    const std::string path = MakePackage("Beach", "type_id=2\ncategory_id=1\ncreator_info=Bo\n");
    CEffectLibrary library;
    library.SetPackageEffectClass(PackageEffectKind::Background, {});  // a kind without its class
    ASSERT_EQ(library.Init(), 1);
    CEffectSubCategory* statics = Find(library, "Backgrounds", "Static");
    ASSERT_EQ(EffectNames(statics), Names{"Beach"});
    auto* effect = dynamic_cast<CBasePZFEffect*>(statics->GetEffect(0));
    ASSERT_NE(effect, nullptr);
    EXPECT_FALSE(CEffectLibrary::IsAvailable(effect));
    EXPECT_EQ(effect->GetPackagePath(), path);
    EXPECT_EQ(effect->GetCreator(), "Bo");
    EXPECT_EQ(effect->GetZOrder(), kZOrderBackground);
    EXPECT_EQ(effect->Start(), 0);
    EXPECT_EQ(library.LoadPackageEffect(CEffectLibrary::GetUserLibraryFolder() + "/missing.pzf"), nullptr);
}

TEST_F(Catalogue, TreeOperations) {
    CEffectLibrary library;
    CEffectCategory* mine = library.AddCategory("Mine", 1, "png", 1);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(library.AddCategory("Mine", 0, "", 0), mine);  // the existing one, flags kept
    EXPECT_EQ(mine->CanAddUserEffects(), 1);
    EXPECT_EQ(library.FindCategory("mine"), nullptr);

    auto make = [&](const char* name) { return std::make_unique<CEffectCategory>(&library, name, 0, "", 0); };
    EXPECT_EQ(library.InsertCategory(make("First"), 0), 1);
    EXPECT_EQ(library.InsertCategory(make("Last"), -1), 1);
    EXPECT_EQ(library.InsertCategory(make("Beyond"), 4), 0);
    EXPECT_EQ(library.InsertCategory(make("Middle"), 2), 1);
    Names order;
    for (int i = 0; i < library.GetCategoryCount(); ++i) order.push_back(library.GetCategory(i)->GetName());
    EXPECT_EQ(order, (Names{"First", "Mine", "Middle", "Last"}));

    // Sub-categories: found or added; held in UTF-16 order (a character outside the BMP sorts
    // before U+FF21, unlike in UTF-8).
    CEffectSubCategory* hats = library.AddSubCategory("Mine", "Hats", 1, "png;jpg", 0);
    EXPECT_EQ(library.AddSubCategory("Mine", "Hats", 0, "", 1), hats);
    EXPECT_EQ(hats->IsHiddenInTree(), 0);
    EXPECT_EQ(mine->AddSubCategory(std::make_unique<CEffectSubCategory>(mine, "Hats", 0, 0, "")), 0);
    EXPECT_EQ(mine->FindSubCategory("Hats"), hats);
    EXPECT_EQ(mine->AddSubCategory(std::make_unique<CEffectSubCategory>(mine, "\xEF\xBC\xA1", 0, 1, "x")), 1);
    EXPECT_EQ(mine->AddSubCategory(std::make_unique<CEffectSubCategory>(mine, "\xF0\x9F\x98\x80", 0, 0, "x")), 1);
    EXPECT_EQ(SubCategoryNames(mine), (Names{"Hats", "\xF0\x9F\x98\x80", "\xEF\xBC\xA1"}));
    EXPECT_EQ(mine->FindSubCategory("\xEF\xBC\xA1")->GetFileExtensions(), Names{"x"});
    EXPECT_EQ(mine->FindSubCategory("\xF0\x9F\x98\x80")->GetFileExtensions(), Names{});  // no user effects, no mask
    EXPECT_EQ(mine->GetSubCategory(3), nullptr);
    // A new category made by AddSubCategory takes the user-effects flag and mask, not user categories.
    CEffectSubCategory* made = library.AddSubCategory("Fresh", "One", 1, "gif", 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(library.FindCategory("Fresh")->GetFileExtensions(), Names{"gif"});
    EXPECT_EQ(library.FindCategory("Fresh")->CanAddUserCategories(), 0);
}

TEST_F(Catalogue, SubCategoriesTakeOnlyTheirOwnEffectsThatLoadTheirSettings) {
    CEffectLibrary library;
    CEffectSubCategory* sub = library.AddSubCategory("C", "S", 0, "", 0);
    CEffectSubCategory* other = library.AddSubCategory("C", "T", 0, "", 0);
    EXPECT_EQ(library.AddEffect(std::make_unique<ProbeEffect>(sub, 0)), 0);          // settings refused
    EXPECT_EQ(sub->AddEffect(std::make_unique<ProbeEffect>(other)), 0);               // belongs elsewhere
    EXPECT_EQ(library.AddEffect(std::make_unique<ProbeEffect>(nullptr)), 0);          // belongs nowhere
    EXPECT_EQ(library.AddEffect(nullptr), 0);
    EXPECT_EQ(sub->GetEffectCount(), 0);
    auto effect = std::make_unique<ProbeEffect>(sub);
    ProbeEffect* kept = effect.get();
    EXPECT_EQ(library.AddEffect(std::move(effect)), 1);
    EXPECT_EQ(sub->GetEffectIndex(kept), 0);
    EXPECT_EQ(sub->GetEffect(1), nullptr);
    EXPECT_EQ(sub->GetEffectIndex(nullptr), -1);
}

TEST_F(Catalogue, DeletingAnEffectTakesItOutOfTheOutputAndDeletesItsFileOnRequest) {
    const std::string beach = MakePackage("Beach", "type_id=2\ncategory_id=1\n");
    const std::string waves = MakePackage("Waves", "type_id=2\ncategory_id=2\n");
    CXmlProfile profile;
    profile.Open(data_.file("Profile.xml"), 1);
    FakeStack stack;
    CEffectLibrary library;
    library.SetProfile(&profile);
    library.SetOutputStack(&stack);
    UseFakePackageEffects(library);
    ASSERT_EQ(library.Init(), 1);
    CEffectSubCategory* statics = Find(library, "Backgrounds", "Static");
    CEffectSubCategory* dynamics = Find(library, "Backgrounds", "Dynamic");
    CBaseVideoEffect* selected = statics->GetEffect(0);
    CBaseVideoEffect* idle = dynamics->GetEffect(0);
    stack.effects = {selected};

    statics->DeleteEffect(selected, 1);
    EXPECT_EQ(stack.calls, (std::vector<std::pair<CBaseVideoEffect*, int>>{{selected, 0}}));
    EXPECT_TRUE(stack.effects.empty());
    EXPECT_EQ(profile.GetInt("Saved", "Beach", 0), 1);
    EXPECT_EQ(statics->GetEffectCount(), 0);
    EXPECT_FALSE(fs::exists(beach));

    dynamics->DeleteEffect(idle, 0);
    EXPECT_EQ(stack.calls.size(), 1u);  // not selected: the stack is not asked to change
    EXPECT_EQ(dynamics->GetEffectCount(), 0);
    EXPECT_TRUE(fs::exists(waves));

    // A sub-category deleted with an effect still in it lets the output go of that effect too.
    CEffectSubCategory* mine = library.AddSubCategory("Objects", "Mine", 1, "", 0);
    auto probe = std::make_unique<ProbeEffect>(mine);
    ProbeEffect* kept = probe.get();
    ASSERT_EQ(mine->AddEffect(std::move(probe)), 1);
    stack.effects = {kept};
    library.FindCategory("Objects")->DeleteSubCategory(mine);
    EXPECT_TRUE(stack.effects.empty());
    EXPECT_EQ(library.FindCategory("Objects")->FindSubCategory("Mine"), nullptr);
}

TEST(PackageEffect, RenamingRewritesThePackageAtOnce) {
    TempFolder temp;
    const std::string folder = temp.file("Sun");
    fs::create_directories(folder);
    WriteFile(folder + "/InternalProperties", "type_id=2\ncategory_id=1\n");
    WriteFile(folder + "/a.png", "a");
    ASSERT_EQ(CEffectPacker().WritePackage(folder, 1), 1);
    PackageEffectArgs args{nullptr, "Backgrounds", "Sun", "", 0, folder + ".pzf", 1};
    FakePackageEffect effect(args);
    EXPECT_EQ(effect.GetStorageKind(), kPackageEffect);
    EXPECT_EQ(effect.IsUserCreated(), 1);
    EXPECT_TRUE(effect.GetPackageFile()->IsValid());
    EXPECT_EQ(effect.SetName("Moon"), 1);
    EXPECT_EQ(CPZFPackageFile(folder + ".pzf").GetName(), "Moon");
    EXPECT_EQ(effect.GetName(), "Moon");

    // A rename that cannot reach the file is refused and leaves the old name everywhere.
    platform::testing::FailNextSafeWrites(2);
    EXPECT_EQ(effect.SetName("Star"), 0);
    EXPECT_EQ(effect.GetName(), "Moon");
    EXPECT_EQ(CPZFPackageFile(folder + ".pzf").GetName(), "Moon");

    // A package that cannot be opened still makes an effect with its kind and path.
    args.path = temp.file("missing.pzf");
    FakePackageEffect orphan(args);
    EXPECT_EQ(orphan.GetStorageKind(), kPackageEffect);
    EXPECT_EQ(orphan.GetPackagePath(), args.path);
    EXPECT_FALSE(orphan.GetPackageFile()->IsValid());
    EXPECT_EQ(orphan.SetName("Other"), 0);
    EXPECT_EQ(orphan.GetName(), "Sun");
    EXPECT_FALSE(fs::exists(args.path));
}

TEST(BaseVideoEffect, DefaultsOfTheInterface) {
    ProbeEffect effect(nullptr);
    int width = -1, height = -1;
    effect.GetFrameSize(&width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(effect.SetFrameSize(0, 0, 641, 481), 1);
    effect.GetFrameSize(&width, &height);
    EXPECT_EQ(width, 641);
    EXPECT_EQ(height, 481);
    FramePoint point{3, 4};
    for (MessageId message : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP})
        EXPECT_EQ(effect.OnMouseMessage(message, &point, 0), kMouseDone);
    EXPECT_EQ(effect.HasThumbnail(), 0);
    int displayTime = 77;
    EXPECT_EQ(effect.DrawThumbnail(1, 0, nullptr, EffectRect{0, 0, 10, 10}, &displayTime), 0);
    EXPECT_EQ(displayTime, 77);
    EXPECT_EQ(effect.GetSubCategory(), nullptr);
    EXPECT_EQ(effect.GetCategory(), nullptr);
}
