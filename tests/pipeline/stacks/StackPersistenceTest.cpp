#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "StackTestSupport.h"
#include "app/LogFile.h"
#include "app/XmlProfile.h"
#include "pipeline/EffectStack.h"
#include "pipeline/LayerEffectStack.h"
#include "tests/common/TestSupport.h"

namespace {

constexpr const char* kStackSection = "VideoProcessor\\EffectStack";
constexpr const char* kEntry0 = "VideoProcessor\\EffectStack\\VideoEffect0";

class StackPersistenceTest : public ::testing::Test {
protected:
    static std::vector<CBaseVideoEffect*> Held(CEffectStack& stack) {
        std::vector<CBaseVideoEffect*> held;
        for (int i = 0; i < stack.GetEffectCount(); ++i) held.push_back(stack.GetEffect(i));
        return held;
    }

    // A profile on a file of its own that does not exist yet.
    std::unique_ptr<CXmlProfile> NewProfile() {
        auto profile = std::make_unique<CXmlProfile>();
        profile->Open(folder.file("profile" + std::to_string(profiles_++) + ".xml"), 1);
        return profile;
    }

    testsupport::TempFolder folder;
    int profiles_ = 0;
    std::recursive_mutex ownerLock;
    FakeStackHost host;
};

TEST_F(StackPersistenceTest, SaveWritesOneEntryPerEffect) {
    TestEffect* sepia = host.AddEffect("Colors", "Sepia", 2);
    TestPackageEffect* sparkles = host.AddPackageEffect("Sparkles", folder.file("Sparkles.pzf"));
    CEffectStack stack(ownerLock, host);
    stack.InsertEffectToStack(sparkles, -1);
    stack.InsertEffectToStack(sepia, -1);
    auto owned = NewProfile();
    CXmlProfile& profile = *owned;
    EXPECT_EQ(stack.SavePersistentSettings(&profile, "VideoProcessor"), 1);

    EXPECT_EQ(profile.GetInt(kStackSection, "EffectStackSize", -1), 2);
    struct Key {
        const char* section;
        const char* key;
        const char* value;
    } keys[] = {
        {kEntry0, "Category", "Objects"},
        {kEntry0, "SubCategory", "Animals"},
        {kEntry0, "Name", "Sparkles"},
        {kEntry0, "FileName", "Sparkles.pzf"},
        {"VideoProcessor\\EffectStack\\VideoEffect1", "Category", "Filters"},
        {"VideoProcessor\\EffectStack\\VideoEffect1", "SubCategory", "Colors"},
        {"VideoProcessor\\EffectStack\\VideoEffect1", "Name", "Sepia"},
        {"VideoProcessor\\EffectStack\\VideoEffect1", "FileName", "(none)"},  // built-in: no file
    };
    for (const Key& k : keys) EXPECT_EQ(profile.GetString(k.section, k.key, "(none)"), k.value) << k.section << " " << k.key;
}

TEST_F(StackPersistenceTest, SelectionSurvivesAFileRoundTripInOrder) {
    TestEffect* night = host.AddEffect("Ночь", "Ночное видение", 2, "Фильтры");
    TestEffect* background = host.AddEffect("Backgrounds", "Beach", 1);
    TestEffect* logo = host.AddEffect("Logo", "Logo", 3);
    TestPackageEffect* sparkles = host.AddPackageEffect("Sparkles", folder.file("Sparkles.pzf"));
    const std::string path = folder.file("Profile.xml");
    {
        CEffectStack stack(ownerLock, host);
        for (CBaseVideoEffect* effect : std::vector<CBaseVideoEffect*>{logo, night, background, sparkles})
            stack.InsertEffectToStack(effect, -1);
        CXmlProfile profile;
        profile.Open(path, 1);
        stack.SavePersistentSettings(&profile, "VideoProcessor");
        ASSERT_TRUE(profile.Save());
    }
    CXmlProfile profile;
    profile.Open(path, 1);
    CEffectStack loaded(ownerLock, host);
    host.selected.clear();
    EXPECT_EQ(loaded.LoadPersistentSettings(&profile, "VideoProcessor"), 1);
    EXPECT_EQ(Held(loaded), (std::vector<CBaseVideoEffect*>{background, night, sparkles, logo}));
    EXPECT_TRUE(host.selected.empty());  // loading tells nobody
}

TEST_F(StackPersistenceTest, LoadingFindsEffectsByTheSavedNames) {
    TestEffect* sepia = host.AddEffect("Colors", "Sepia", 2);
    TestEffect* night = host.AddEffect("Colors", "Ночь", 2);
    TestPackageEffect* catA = host.AddPackageEffect("Cat", folder.file("cat-a.pzf"));
    TestPackageEffect* catB = host.AddPackageEffect("Cat", folder.file("cat-b.pzf"));
    struct Case {
        const char* what;
        const char* category;
        const char* subCategory;
        const char* name;
        const char* fileName;  // null: no key
        CBaseVideoEffect* expected;
    } cases[] = {
        {"exact names", "Filters", "Colors", "Sepia", nullptr, sepia},
        {"name in another case", "Filters", "Colors", "sEPIA", nullptr, sepia},
        {"non-ASCII name in another case", "Filters", "Colors", "НОЧЬ", nullptr, night},
        {"file name ignored for built-in effects", "Filters", "Colors", "Sepia", "other.pzf", sepia},
        {"category in another case", "filters", "Colors", "Sepia", nullptr, nullptr},
        {"sub-category in another case", "Filters", "colors", "Sepia", nullptr, nullptr},
        {"unknown category", "Nope", "Colors", "Sepia", nullptr, nullptr},
        {"unknown sub-category", "Filters", "Nope", "Sepia", nullptr, nullptr},
        {"unknown name", "Filters", "Colors", "Nope", nullptr, nullptr},
        {"package by its file", "Objects", "Animals", "Cat", "cat-b.pzf", catB},
        {"package file first of two", "Objects", "Animals", "cat", "cat-a.pzf", catA},
        {"package file renamed", "Objects", "Animals", "Cat", "cat-c.pzf", nullptr},
        {"package file name in another case", "Objects", "Animals", "Cat", "CAT-A.pzf", nullptr},
        {"package without a file name", "Objects", "Animals", "Cat", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        auto owned = NewProfile();
        CXmlProfile& profile = *owned;
        profile.SetInt(kStackSection, "EffectStackSize", 1);
        profile.SetString(kEntry0, "Category", c.category);
        profile.SetString(kEntry0, "SubCategory", c.subCategory);
        profile.SetString(kEntry0, "Name", c.name);
        if (c.fileName) profile.SetString(kEntry0, "FileName", c.fileName);
        CEffectStack stack(ownerLock, host);
        stack.LoadPersistentSettings(&profile, "VideoProcessor");
        EXPECT_EQ(Held(stack), c.expected ? std::vector<CBaseVideoEffect*>{c.expected} : std::vector<CBaseVideoEffect*>{})
            << c.what;
    }
}

// A stored stack is held to the group limits a selection in the window keeps: the entry that
// would break one is left out (with a log line), whatever the stack holds already stays. A
// mask and a hat stored together took turns on the face, frame by frame.
TEST_F(StackPersistenceTest, LoadingKeepsTheGroupLimitsAndSkipsWhatIsHeld) {
    host.library.SetGroupLimit("Face", 1);
    host.library.SetGroupLimit("Objects", 2);
    TestEffect* mask = host.AddEffect("Face", "Mask", 2);
    TestEffect* hat = host.AddEffect("Face", "Hat", 2);
    TestEffect* star = host.AddEffect("Objects", "Star", 2);
    TestEffect* moon = host.AddEffect("Objects", "Moon", 2);
    TestEffect* sun = host.AddEffect("Objects", "Sun", 2);
    TestEffect* free1 = host.AddEffect("Unlimited", "Free 1", 2);
    TestEffect* free2 = host.AddEffect("Unlimited", "Free 2", 2);
    const std::vector<TestEffect*> all{mask, hat, star, moon, sun, free1, free2};
    using Effects = std::vector<CBaseVideoEffect*>;
    struct Case {
        const char* what;
        Effects held;    // before the load
        Effects stored;  // one entry more than these is stored: it reads as empty and is skipped
        Effects loaded;
        int leftOut;
    } cases[] = {
        {"the later of a group of one", {}, {mask, hat}, {mask}, 1},
        {"in either order", {}, {hat, mask}, {hat}, 1},
        {"the one held wins", {hat}, {mask}, {hat}, 1},
        {"held and stored again", {hat}, {hat, mask}, {hat}, 1},
        {"beyond a group of two", {}, {star, moon, sun}, {star, moon}, 1},
        {"a group without a limit", {}, {free1, free2}, {free1, free2}, 0},
    };
    testsupport::TempFolder logFolder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto owned = NewProfile();
        CXmlProfile& profile = *owned;
        profile.SetInt(kStackSection, "EffectStackSize", int(c.stored.size()) + 1);
        for (size_t i = 0; i < c.stored.size(); ++i) {
            const std::string entry = std::string(kStackSection) + "\\VideoEffect" + std::to_string(i);
            profile.SetString(entry, "Category", "Filters");
            profile.SetString(entry, "SubCategory", "Colors");
            profile.SetString(entry, "Name", c.stored[i]->GetName());
        }
        CEffectStack stack(ownerLock, host);
        for (CBaseVideoEffect* effect : c.held) stack.InsertEffectToStack(effect, -1);
        std::vector<int> startsBefore;
        for (TestEffect* effect : all) startsBefore.push_back(effect->probe.starts);
        const std::string log = logFolder.file(std::string(c.what) + ".log");
        ASSERT_TRUE(g_LogFile.Open(log, "w"));
        host.selected.clear();
        stack.LoadPersistentSettings(&profile, "VideoProcessor");
        g_LogFile.Close();
        EXPECT_EQ(Held(stack), c.loaded);
        EXPECT_TRUE(host.selected.empty());  // loading tells nobody
        for (size_t i = 0; i < all.size(); ++i) {
            const bool added = std::count(c.loaded.begin(), c.loaded.end(), all[i]) > 0 &&
                               std::count(c.held.begin(), c.held.end(), all[i]) == 0;
            EXPECT_EQ(all[i]->probe.starts - startsBefore[i], added ? 1 : 0) << all[i]->GetName();
        }
        size_t lines = 0;
        for (size_t at = 0; (at = testsupport::ReadFile(log).find("is left out: its group", at)) != std::string::npos; ++at)
            ++lines;
        EXPECT_EQ(lines, size_t(c.leftOut)) << testsupport::ReadFile(log);
    }
}

TEST_F(StackPersistenceTest, DamagedStackSizeReadsOnlyTheEntriesAStackCanHold) {
    TestEffect* first = host.AddEffect("Colors", "First", 2);
    TestEffect* beyond = host.AddEffect("Colors", "Beyond", 2);
    auto owned = NewProfile();
    CXmlProfile& profile = *owned;
    const std::string lastEntry = std::string(kStackSection) + "\\VideoEffect" + std::to_string(CEffectStack::kMaxSavedEffects);
    for (const auto& [section, name] : {std::pair{std::string(kEntry0), "First"}, std::pair{lastEntry, "Beyond"}}) {
        profile.SetString(section, "Category", "Filters");
        profile.SetString(section, "SubCategory", "Colors");
        profile.SetString(section, "Name", name);
    }
    profile.SetInt(kStackSection, "EffectStackSize", CEffectStack::kMaxSavedEffects + 1);
    CEffectStack stack(ownerLock, host);
    stack.LoadPersistentSettings(&profile, "VideoProcessor");
    EXPECT_EQ(Held(stack), std::vector<CBaseVideoEffect*>{first});
    EXPECT_EQ(beyond->probe.starts, 0);
}

TEST_F(StackPersistenceTest, LongSavedTextsReadAsMissing) {
    const std::string longName(1024, 'x');
    TestEffect* effect = host.AddEffect("Colors", longName, 2);
    auto owned = NewProfile();
    CXmlProfile& profile = *owned;
    {
        CEffectStack saved(ownerLock, host);
        saved.InsertEffectToStack(effect, -1);
        saved.SavePersistentSettings(&profile, "VideoProcessor");
    }
    CEffectStack stack(ownerLock, host);
    stack.LoadPersistentSettings(&profile, "VideoProcessor");
    EXPECT_EQ(stack.GetEffectCount(), 0);
}

class LayerStackTest : public StackPersistenceTest {};

TEST_F(LayerStackTest, BuiltInEffectsEachFillAGroupOfOne) {
    CLayerEffectStack layer(ownerLock, host);
    EXPECT_EQ(host.library.GetGroupLimit("Color Effect"), 1);
    EXPECT_EQ(host.library.GetGroupLimit("Zoom Effect"), 1);
    struct Case {
        CBaseVideoEffect* effect;
        const char* name;
    } cases[] = {{layer.GetColorEffect(), "Color Effect"}, {layer.GetZoomEffect(), "Zoom Effect"}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.effect->GetName(), c.name);
        EXPECT_EQ(c.effect->GetGroup(), c.name);
        EXPECT_EQ(c.effect->GetZOrder(), 0);
        EXPECT_EQ(c.effect->IsHiddenInBrowser(), 1);
        EXPECT_EQ(c.effect->GetSubCategory(), nullptr);
    }

    // Enabling one that is selected replaces it by itself.
    TestEffect* filter = host.AddEffect("Colors", "Sepia", 2);
    layer.InsertEffectToStack(filter, -1);
    layer.EnableColorEffect(1);
    layer.EnableColorEffect(1);
    layer.EnableZoomEffect(1);
    CBaseVideoEffect* color = layer.GetColorEffect();
    CBaseVideoEffect* zoom = layer.GetZoomEffect();
    EXPECT_EQ(Held(layer), (std::vector<CBaseVideoEffect*>{color, zoom, filter}));
    EXPECT_EQ(host.selected,
              (std::vector<std::pair<CBaseVideoEffect*, CBaseVideoEffect*>>{
                  {color, nullptr}, {color, color}, {zoom, nullptr}}));
}

TEST_F(LayerStackTest, WithoutACatalogueTheLayerStillWorks) {
    host.withLibrary = false;
    CLayerEffectStack layer(ownerLock, host);
    layer.EnableColorEffect(1);
    EXPECT_EQ(layer.GetEffectCount(), 0);
    Frame frame(8, 4);
    EXPECT_EQ(layer.OverlaySelectedEffects(frame.view()), 1);
}

TEST_F(LayerStackTest, SavedLayerHoldsNoBuiltInEffectAndLoadsWithColourOnly) {
    TestEffect* filter = host.AddEffect("Colors", "Sepia", 2);
    auto owned = NewProfile();
    CXmlProfile& profile = *owned;
    {
        CLayerEffectStack layer(ownerLock, host);
        layer.EnableColorEffect(1);
        layer.EnableZoomEffect(1);
        layer.InsertEffectToStack(filter, -1);
        layer.GetColorEffect()->SetParameter(CColorEffect::kBrightness, 40);
        layer.GetZoomEffect()->SetZoom(250.0f);
        EXPECT_EQ(layer.SavePersistentSettings(&profile, "Layer"), 1);
        EXPECT_EQ(Held(layer), std::vector<CBaseVideoEffect*>{filter});  // both stay deselected
    }
    EXPECT_EQ(profile.GetInt("Layer\\EffectStack", "EffectStackSize", -1), 1);
    EXPECT_EQ(profile.GetString("Layer\\EffectStack\\VideoEffect0", "Name", ""), "Sepia");

    CLayerEffectStack loaded(ownerLock, host);
    EXPECT_EQ(loaded.LoadPersistentSettings(&profile, "Layer"), 1);
    EXPECT_EQ(Held(loaded), (std::vector<CBaseVideoEffect*>{loaded.GetColorEffect(), filter}));
    EXPECT_EQ(loaded.GetColorEffect()->GetParameter(CColorEffect::kBrightness), 40);
    EXPECT_FLOAT_EQ(loaded.GetZoomEffect()->GetZoom(), 250.0f);
}

TEST_F(LayerStackTest, FrameSizeReachesOnlySelectedBuiltInEffects) {
    TestEffect* filter = host.AddEffect("Colors", "Sepia", 2);
    CLayerEffectStack layer(ownerLock, host);
    layer.SetFrameSize(64, 48);
    layer.EnableColorEffect(1);
    layer.InsertEffectToStack(filter, -1);
    layer.SetFrameSize(128, 96);

    struct Case {
        CBaseVideoEffect* effect;
        int width, height;
    } cases[] = {{layer.GetColorEffect(), 128, 96}, {layer.GetZoomEffect(), 0, 0}, {filter, 64, 48}};
    for (const Case& c : cases) {
        int width = -1, height = -1;
        c.effect->GetFrameSize(&width, &height);
        EXPECT_EQ(width, c.width) << c.effect->GetName();
        EXPECT_EQ(height, c.height) << c.effect->GetName();
    }
    int width = 0, height = 0;
    layer.GetFrameSize(&width, &height);
    EXPECT_EQ(width, 128);
    EXPECT_EQ(height, 96);
}

}  // namespace
