// Damaged settings and stroke files: binary values of the wrong length, values that are no
// number, counts larger than the file and records no frame could hold load what is whole and
// nothing else.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "app/Utilities.h"
#include "effects/DateTimeEffect.h"
#include "effects/DrawEffect.h"
#include "effects/TextEffect.h"
#include "platform/paint/LogFont.h"
#include "tests/common/TestSupport.h"
#include "tests/effects/overlays/OverlayTestSupport.h"

using namespace overlaytest;

namespace {

template <typename T>
std::string Bytes(const T& value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

std::string Ints(std::vector<int32_t> values) {
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(int32_t));
}

// A profile holding one binary value.
struct OneValue : ScratchProfile {
    OneValue(const char* section, const char* key, const std::string& bytes) {
        SetBinary(section, key, bytes.data(), bytes.size());
    }
};

TEST(DamagedInputTest, TransparenciesOfTheWrongLengthOrNoNumberKeepTheirDefaults) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), infinity = std::numeric_limits<float>::infinity();
    struct Case {
        const char* key;
        std::string bytes;
        float background, text;
    };
    const Case cases[] = {
        {"BackgroundTransparency", Bytes(0.5f), 0.5f, 0.4f},
        {"BackgroundTransparency", Bytes(nan), 0.2f, 0.4f},
        {"BackgroundTransparency", Bytes(infinity), 0.2f, 0.4f},
        {"BackgroundTransparency", std::string(2, '\0'), 0.2f, 0.4f},
        {"BackgroundTransparency", Bytes(0.5) /* 8 bytes */, 0.2f, 0.4f},
        {"TextTransparency", Bytes(nan), 0.2f, 0.4f},
        {"TextTransparency", Bytes(0.75f), 0.2f, 0.75f},
    };
    for (const Case& c : cases) {
        OneValue profile("TextEffect", c.key, c.bytes);
        CTextEffect effect(nullptr, "", "", "", 0);
        effect.LoadPersistentSettings(&profile);
        EXPECT_EQ(effect.GetBackgroundTransparency(), c.background) << c.key << " " << c.bytes.size();
        EXPECT_EQ(effect.GetTextTransparency(), c.text) << c.key << " " << c.bytes.size();
    }
}

TEST(DamagedInputTest, TextSettingsOfTheWrongLengthKeepTheirDefaults) {
    LogFont chosen = CTextEffect::DefaultFont();
    chosen.height = -30;
    chosen.SetFaceName("Courier");
    const std::array<uint8_t, kLogFontWSize> font = LogFontToLogFontW(chosen);
    const std::string fontBytes(reinterpret_cast<const char*>(font.data()), font.size());
    struct Case {
        const char* key;
        std::string bytes;
        int x;
        LogFont font;
        COLORREF background, text;
    };
    const Case cases[] = {
        {"DrawRect", Ints({40, 50, 0, 0}), 40, CTextEffect::DefaultFont(), 0xFFFFFF, 0},
        {"DrawRect", Ints({40, 50}), 0, CTextEffect::DefaultFont(), 0xFFFFFF, 0},
        {"DrawRect", Ints({40, 50, 0, 0, 7}), 0, CTextEffect::DefaultFont(), 0xFFFFFF, 0},
        {"Font", fontBytes, 0, chosen, 0xFFFFFF, 0},
        {"Font", fontBytes.substr(0, 91), 0, CTextEffect::DefaultFont(), 0xFFFFFF, 0},
        {"Font", fontBytes + "x", 0, CTextEffect::DefaultFont(), 0xFFFFFF, 0},
        {"BackgroundColor", Bytes(uint32_t(0x123456)), 0, CTextEffect::DefaultFont(), 0x123456, 0},
        {"BackgroundColor", std::string("\x01\x02\x03", 3), 0, CTextEffect::DefaultFont(), 0xFFFFFF, 0},
        {"TextColor", std::string(5, '\x7f'), 0, CTextEffect::DefaultFont(), 0xFFFFFF, 0},
    };
    for (const Case& c : cases) {
        OneValue profile("TextEffect", c.key, c.bytes);
        CTextEffect effect(nullptr, "", "", "", 0);
        effect.LoadPersistentSettings(&profile);
        int x = -1, y = -1;
        effect.GetPosition(&x, &y);
        EXPECT_EQ(x, c.x) << c.key << " " << c.bytes.size();
        EXPECT_EQ(effect.GetFont(), c.font) << c.key << " " << c.bytes.size();
        EXPECT_EQ(effect.GetBackgroundColor(), c.background) << c.key << " " << c.bytes.size();
        EXPECT_EQ(effect.GetTextColor(), c.text) << c.key << " " << c.bytes.size();
    }
}

TEST(DamagedInputTest, ClockPositionAndDrawingColourOfTheWrongLengthKeepTheirDefaults) {
    struct Case {
        std::string bytes;
        int x;
    };
    for (const Case& c : {Case{Ints({100, 60, 0, 0}), 100}, Case{Ints({100, 60, 0}), 0},
                          Case{Ints({100, 60, 0, 0, 0}), 0}}) {
        OneValue profile("DateTimeEffect", "Position", c.bytes);
        CDateTimeEffect effect(nullptr, "", "", "", 0);
        effect.LoadPersistentSettings(&profile);
        int x = -1, y = -1;
        effect.GetPosition(&x, &y);
        EXPECT_EQ(x, c.x) << c.bytes.size();
    }
    // A colour is its red, green and blue; a top byte is dropped.
    for (const Case& c : {Case{Bytes(uint32_t(0xFF)), 0xFF}, Case{Bytes(uint32_t(0xFF646464)), 0x646464},
                          Case{std::string(3, '\0'), int(CDrawEffect::kDefaultColor)},
                          Case{std::string(8, '\0'), int(CDrawEffect::kDefaultColor)}}) {
        OneValue profile("DrawEffect", "Color", c.bytes);
        CDrawEffect effect(nullptr, "", "", "", 0);
        effect.LoadPersistentSettings(&profile);
        EXPECT_EQ(effect.GetColor(), COLORREF(c.x)) << c.bytes.size();
    }
}

TEST(DamagedInputTest, StrokeFilesGiveTheirWholeRecordsAndDamagedOnesAreNotPainted) {
    using Record = CDrawEffect::StrokeRecord;
    const Record good{0, 10, 10, 10, 10, CDrawEffect::kBrush, 10, RGB(255, 0, 0)};
    auto file = [](uint32_t count, const std::vector<Record>& records, size_t extra) {
        std::string bytes = Bytes(count);
        for (const Record& record : records) bytes += Bytes(record);
        return bytes + std::string(extra, '\x55');
    };
    struct Case {
        std::string contents;
        size_t loaded;
    };
    const Case cases[] = {
        {file(3, {good, good}, 16), 2},          // shorter than its count: the whole records
        {file(0xFFFFFFFFu, {good}, 0), 1},        // a count far beyond the file allocates nothing for it
        {file(1, {good, good}, 0), 1},            // a longer file: as many as the count says
        {std::string(2, '\x01'), 0},              // not even a count
        {file(0, {}, 0), 0},
    };
    CreateFolderRecursive(GetSpecialFolder(false) + "/Pelzora");
    for (const Case& c : cases) {
        testsupport::WriteFile(CDrawEffect::StrokeFilePath(), c.contents);
        CDrawEffect effect(nullptr, "", "", "", 0);
        effect.LoadPersistentSettings(nullptr);
        EXPECT_EQ(effect.GetStrokes().size(), c.loaded) << c.contents.size();
    }

    // Widths beyond 15 (a huge one overflows its conversion) and coordinates beyond 32767 are
    // skipped like hidden records; the good one is painted. A fill in the key colour with a top
    // byte set changes nothing (and ends).
    Record hidden = good, wide = good, negative = good, far = good, farNegative = good;
    const Record keyFill{0, 100, 100, 100, 100, CDrawEffect::kFill, 0, 0xFF646464};
    hidden.hidden = 1;
    hidden.x0 = hidden.x1 = 100;
    wide.width = 1000000000;
    negative.width = -4;
    far.x1 = 40000;
    farNegative.y0 = -40000;
    testsupport::WriteFile(CDrawEffect::StrokeFilePath(),
                           file(7, {hidden, wide, negative, far, farNegative, keyFill, good}, 0));
    CDrawEffect effect(nullptr, "", "", "", 0);
    effect.LoadPersistentSettings(nullptr);
    ASSERT_EQ(effect.GetStrokes().size(), 7u);
    effect.SetFrameSize(0, 0, 320, 240);
    Frame frame = FilledFrame(320, 240, Bgr{50, 50, 50});
    effect.ProcessFrame(frame.view());
    EXPECT_EQ(PixelAt(frame, 10, 10), (Bgr{0, 0, 255}));
    EXPECT_EQ(PixelAt(frame, 100, 10), (Bgr{50, 50, 50}));
    EXPECT_EQ(PixelAt(frame, 200, 10), (Bgr{50, 50, 50}));  // not a line towards x 40000
}

}  // namespace
