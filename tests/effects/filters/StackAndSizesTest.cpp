// The filters as the program uses them: chosen from the real catalogue into a real effect
// stack, the logo ordered last and refused without its picture; and every filter on a table
// of awkward sizes (padded rows, odd sides, frames smaller than its windows), which the
// sanitizer build runs for reads and writes outside the buffers.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "FilterTestSupport.h"
#include "effects/CartoonizerEffect.h"
#include "effects/EffectCategory.h"
#include "effects/EffectLibrary.h"
#include "effects/EffectSubCategory.h"
#include "effects/FireEffect.h"
#include "effects/FlameEffect.h"
#include "effects/HeatVisionEffect.h"
#include "effects/LinesEffect.h"
#include "effects/LogoEffect.h"
#include "effects/MatrixEffect.h"
#include "effects/NewLinesEffect.h"
#include "effects/NightVisionEffect.h"
#include "effects/OldMovieEffect.h"
#include "effects/SnowEffect.h"
#include "effects/WaterEffect.h"
#include "pipeline/EffectStack.h"
#include "pipeline/IEffectStackHost.h"

using namespace filtertest;

namespace {

class CatalogueHost : public IEffectStackHost {
public:
    CatalogueHost() { library.Init(); }
    ~CatalogueHost() { library.Destroy(); }
    CEffectLibrary* GetEffectLibrary() override { return &library; }
    WindowHandle GetMainWindow() override { return 0; }
    void CaptureMouse(WindowHandle) override {}
    void ReleaseMouseCapture() override {}

    CBaseVideoEffect* Find(const std::string& category, const std::string& subCategory, const std::string& name) {
        CEffectCategory* found = library.FindCategory(category);
        CEffectSubCategory* sub = found ? found->FindSubCategory(subCategory) : nullptr;
        for (int i = 0; sub && i < sub->GetEffectCount(); ++i)
            if (sub->GetEffect(i)->GetName() == name) return sub->GetEffect(i);
        return nullptr;
    }

    CEffectLibrary library;
};

class InStack : public ::testing::Test {
protected:
    void SetUp() override { stack.SetFrameSize(64, 48); }
    void TearDown() override {
        while (stack.GetEffectCount() > 0) stack.DeleteEffectFromStack(0);
    }
    std::recursive_mutex ownerLock;
    CatalogueHost host;
    CEffectStack stack{ownerLock, host};
};

TEST_F(InStack, EveryFilterRunsFromTheCatalogue) {
    const std::pair<const char*, const char*> effects[] = {
        {"Color", "Cartoonizer"},      {"Color", "Old Movie"},       {"Color", "Night Vision"},
        {"Color", "Thermal Vision"},   {"Lines", "Black Gradient"},  {"Lines", "White Gradient"},
        {"Lines", "Green Gradient"},   {"Lines", "Red Gradient"},    {"Lines", "Black Contours"},
        {"Lines", "White Contours"},   {"Lines", "Green Contours"},  {"Lines", "Red Contours"},
        {"Lines", "Gray Lines"},       {"Dynamic", "Fire"},          {"Dynamic", "Flame"},
        {"Dynamic", "Snow"},           {"Dynamic", "Water"},         {"Dynamic", "Matrix"},
    };
    // A bright square that moves (fire and water answer motion only).
    auto picture = [](int step) {
        return MakeFrame(64, 48, [step](int x, int row, uint8_t* p) {
            const bool square = x > 8 + 4 * step && x < 32 + 4 * step && row > 10 && row < 30;
            p[0] = square ? 230 : uint8_t(x * 2), p[1] = square ? 240 : uint8_t(row * 3), p[2] = square ? 250 : 60;
        });
    };
    for (const auto& [sub, name] : effects) {
        CBaseVideoEffect* effect = host.Find("Effects", sub, name);
        ASSERT_NE(effect, nullptr) << name;
        EXPECT_EQ(effect->HasThumbnail(), 1);
        EXPECT_EQ(effect->GetGroup(), sub);
        ASSERT_EQ(stack.SelectEffect(effect, 1), kOk) << name;
        bool changed = false;
        for (int i = 0; i < 4 && !changed; ++i) {
            const Frame input = picture(i);
            Frame frame = input.clone();
            stack.OverlaySelectedEffects(frame.view());
            changed = !SamePixels(frame, input);
        }
        EXPECT_TRUE(changed) << name;
        EXPECT_EQ(stack.SelectEffect(effect, 0), kOk) << name;
    }
}

TEST_F(InStack, LogoIsLastAndChangesNothing) {
    CBaseVideoEffect* logo = host.Find("Text over video", "Text over video", "Pelzora Logo");
    CBaseVideoEffect* cartoon = host.Find("Effects", "Color", "Cartoonizer");
    ASSERT_NE(logo, nullptr);
    ASSERT_NE(cartoon, nullptr);
    EXPECT_EQ(logo->GetGroup(), "Pelzora Logo");
    EXPECT_EQ(host.library.GetGroupLimit("Pelzora Logo"), 1);
    EXPECT_EQ(logo->HasThumbnail(), 0);
    ASSERT_EQ(stack.SelectEffect(logo, 1), kOk);
    const Frame picture = Picture(64, 48);
    Frame frame = picture.clone();
    stack.OverlaySelectedEffects(frame.view());
    EXPECT_TRUE(SamePixels(frame, picture));
    ASSERT_EQ(stack.SelectEffect(cartoon, 1), kOk);
    EXPECT_EQ(stack.GetEffect(0), cartoon);
    EXPECT_EQ(stack.GetEffect(1), logo);

    testsupport::TempFolder empty;
    CLogoEffect missing(nullptr, "Pelzora Logo", "Pelzora Logo", "", 0, empty.path() + "/");
    EXPECT_FALSE(missing.HasLogo());
    EXPECT_EQ(missing.SetFrameSize(0, 0, 0, 0), 1);
    EXPECT_EQ(stack.InsertEffectToStack(&missing, -1), -1);
    EXPECT_EQ(stack.GetEffectCount(), 2);
}

TEST(FilterData, MissingGlyphsRefuseTheMatrix) {
    testsupport::TempFolder empty;
    CMatrixEffect matrix(nullptr, "Dynamic", "Matrix", "", 0, empty.path() + "/");
    EXPECT_EQ(matrix.SetFrameSize(0, 0, 32, 28), 1);
    EXPECT_EQ(matrix.Start(), 0);
    Frame frame = Picture(32, 28);
    const Frame before = frame.clone();
    matrix.ProcessFrame(frame.view());
    EXPECT_TRUE(SamePixels(frame, before));
}

// ---- Every filter at every awkward size -----------------------------------------------------

using Factory = std::function<std::unique_ptr<CBaseVideoEffect>()>;

std::vector<std::pair<std::string, Factory>> AllFilters() {
    const std::string data = DataFolder();
    std::vector<std::pair<std::string, Factory>> all = {
        {"Cartoonizer", [] { return std::make_unique<CCartoonizerEffect>(nullptr, "Color", "Cartoonizer", "", 0); }},
        {"Thermal Vision", [=] { return std::make_unique<CHeatVisionEffect>(nullptr, "Color", "Thermal", "", 0, data); }},
        {"Night Vision", [=] { return std::make_unique<CNightVisionEffect>(nullptr, "Color", "Night", "", 0, data); }},
        {"Old Movie", [=] { return std::make_unique<COldMovieEffect>(nullptr, "Color", "Old Movie", "", 0, data); }},
        {"Gray Lines", [] { return std::make_unique<CNewLinesEffect>(nullptr, "Lines", "Gray Lines", "", 0); }},
        {"Matrix", [=] { return std::make_unique<CMatrixEffect>(nullptr, "Dynamic", "Matrix", "", 0, data); }},
        {"Fire", [=] { return std::make_unique<CFireEffect>(nullptr, "Dynamic", "Fire", "", 0, data); }},
        {"Water", [=] { return std::make_unique<CWaterEffect>(nullptr, "Dynamic", "Water", "", 0, data); }},
        {"Snow", [=] { return std::make_unique<CSnowEffect>(nullptr, "Dynamic", "Snow", "", 0, data); }},
        {"Flame", [=] { return std::make_unique<CFlameEffect>(nullptr, "Dynamic", "Flame", "", 0, data); }},
    };
    for (int kind = 1; kind <= 8; ++kind)
        all.emplace_back("Lines " + std::to_string(kind),
                         [kind] { return std::make_unique<CLinesEffect>(nullptr, "Lines", "Lines", "", 0, kind); });
    return all;
}

TEST(Sizes, EveryFilterStaysInsideItsFrame) {
    const std::pair<int, int> sizes[] = {{322, 240}, {352, 275}, {16, 16}, {4, 2}, {2, 4}, {1, 3}, {17, 17}, {3, 1}};
    for (const auto& [name, make] : AllFilters()) {
        for (auto [w, h] : sizes) {
            CSnowEffect::RespawnCounter() = 0;
            std::unique_ptr<CBaseVideoEffect> effect = make();
            ASSERT_EQ(Insert(*effect, w, h), 1) << name << " " << w << " x " << h;
            // Two pictures in turn: the motion effects see movement everywhere.
            const Frame pictures[] = {Picture(w, h, 1), Uniform(w, h, 255, 255, 255)};
            for (int i = 0; i < 6; ++i) {
                Frame frame = pictures[i % 2].clone();
                effect->ProcessFrame(frame.view());
                ASSERT_TRUE(PaddingIntact(frame)) << name << " " << w << " x " << h;
            }
            Frame other = Picture(w + 4, h);
            const Frame before = other.clone();
            effect->ProcessFrame(other.view());
            EXPECT_TRUE(SamePixels(other, before)) << name << " " << w << " x " << h;
            effect->Stop();
        }
    }
}

}  // namespace
