// The add-effect dialog on the real catalogue, in a user library of its own.
#include "ui/dialogs/CAddEffectDlg.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

#include "app/Frame.h"
#include "app/Utilities.h"
#include "app/model/PelzoraModel.h"
#include "effects/BasePZFEffect.h"
#include "effects/EffectCategory.h"
#include "effects/EffectLibrary.h"
#include "effects/EffectPacker.h"
#include "platform/SafeFile.h"
#include "effects/EffectSubCategory.h"
#include "effects/PZFPackageFile.h"
#include "pipeline/BaseVideoEffect.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/main/CodecDialogCloser.h"
#include "tests/ui/main/BoxAnswerer.h"
#include "ui/dialogs/CAviCoderProgressDlg.h"
#include "ui/dialogs/CCodecMissingDlg.h"
#include "ui/dialogs/CCreateCategoryDlg.h"
#include "ui/dialogs/CEffectEditCtrl.h"
#include "ui/toolkit/CCustomComboBox.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// A quiet machine's wait in milliseconds, stretched by the load, as QTest::qWaitFor takes it.
int QtWaitMs(int quietMs) { return int(testsupport::Scaled(std::chrono::milliseconds(quietMs)).count()); }

// Answers the new-category dialog with `name` (nullptr: Cancel) each time it opens; counts them.
class CategoryAnswerer {
public:
    int opened = 0;
    explicit CategoryAnswerer(const char* name) : name_(name) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = dynamic_cast<CCreateCategoryDlg*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || dialog == seen_) return;
            seen_ = dialog;
            ++opened;
            if (!name_) return dialog->reject();
            dialog->NameEdit()->setText(QString::fromUtf8(name_));
            dialog->OkButton()->click();
        });
        timer_.start(10);
    }

private:
    const char* name_;
    CCreateCategoryDlg* seen_ = nullptr;
    QTimer timer_;
};

using shelltest::CodecDialogCloser;

class AddEffectDialog : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(library_.Init(), 1);
        library_.AddSubCategory("Objects", "Stickers", 1, "pzf;png;gif;bmp;jpg;", 0);
        library_.AddSubCategory("Objects", "Sunset", 1, "pzf;png;gif;bmp;jpg;", 0);
    }
    void TearDown() override { library_.Destroy(); }

    std::unique_ptr<CAddEffectDlg> Open(const std::string& path) {
        auto dialog = std::make_unique<CAddEffectDlg>(nullptr);
        dialog->SetLibrary(&library_);
        dialog->SetPosterSource([this](const std::string& movie, Frame& frame) { return model_.GetPosterFrame(movie, frame); });
        dialog->SetEffectFilePath(path);
        initialised_ = dialog->OnInitDialog();
        return dialog;
    }

    std::string Star(const std::string& name = "star.png") {
        QImage star(64, 64, QImage::Format_ARGB32);
        star.fill(Qt::transparent);
        QPainter painter(&star);
        painter.setBrush(Qt::yellow);
        painter.drawPolygon(QPolygon({QPoint(32, 2), QPoint(40, 26), QPoint(62, 26), QPoint(44, 40), QPoint(52, 62),
                                      QPoint(32, 48), QPoint(12, 62), QPoint(20, 40), QPoint(2, 26), QPoint(24, 26)}));
        painter.end();
        const std::string path = files_.file(name);
        EXPECT_TRUE(star.save(QString::fromStdString(path), "PNG"));
        return path;
    }

    std::string Movie(const std::string& name, const char* codec = nullptr) {
        const std::string path = files_.file(name);
        std::string command = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=10 -t 2 -pix_fmt yuvj420p ";
        if (codec) command += std::string("-c:v ") + codec + " ";
        EXPECT_EQ(std::system((command + "'" + path + "'").c_str()), 0);
        return path;
    }

    // A package from the real packer: its folder's "InternalProperties" and one picture.
    std::string Package(const std::string& name, const std::string& properties, const std::string& extra = "") {
        const std::string folder = files_.file(name);
        fs::create_directories(folder);
        WriteFile(folder + "/InternalProperties", properties);
        fs::copy_file(Star("p.png"), folder + "/picture.png");
        if (!extra.empty()) fs::copy_file(extra, folder + "/" + fs::path(extra).filename().string());
        EXPECT_EQ(CEffectPacker().WritePackage(folder, 0), 1);
        fs::remove_all(folder);
        return folder + ".pzf";
    }

    static std::vector<bool> EnabledTypes(const CAddEffectDlg& dialog) {
        std::vector<bool> enabled;
        for (int i = 0; i < 3; ++i) enabled.push_back(dialog.TypeCombo()->IsItemEnabled(i));
        return enabled;
    }

    static bool Select(CCustomComboBox* combo, const QString& text) {
        const int index = combo->findText(text, Qt::MatchExactly);
        combo->setCurrentIndex(index);
        return index >= 0 && combo->currentIndex() == index;
    }

    static std::string Library() { return CEffectLibrary::GetUserLibraryFolder(); }

    TempFolder data_, state_, files_;
    ScopedEnv dataHome_{"XDG_DATA_HOME", data_.path()};
    ScopedEnv stateHome_{"XDG_STATE_HOME", state_.path()};
    CEffectLibrary library_;
    CPelzoraModel model_;
    bool initialised_ = false;
};

}  // namespace

TEST_F(AddEffectDialog, TypesAndCategoriesFollowTheExtension) {
    const std::string png = Star();
    const std::string jpeg = files_.file("photo.jpeg");
    fs::copy_file(png, jpeg);
    const std::string bare = files_.file("picture");
    fs::copy_file(png, bare);
    const std::string gif = files_.file("anim.gif");
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x64:rate=5 -t 0.6 '" + gif + "'").c_str()), 0);
    const std::string avi = Movie("clip.avi", "mjpeg");
    const std::string mp4 = Movie("clip.mp4");
    const std::string pzf = Package("Sticker", "type_id=1\ncategory_name=Stickers\ncreator_info=Ann\n");
    const std::string upper = files_.file("UPPER.PZF");
    fs::copy_file(pzf, upper);
    BoxAnswerer boxes;
    struct Case {
        std::string path;
        std::vector<bool> types;  // Objects, Backgrounds, Face accessories
        const char* type;         // the selection afterwards
    } cases[] = {
        {png, {true, true, true}, "Objects"},
        {gif, {true, false, false}, "Objects"},
        {avi, {false, true, false}, "Backgrounds"},
        {mp4, {false, true, false}, "Backgrounds"},
        {pzf, {true, false, false}, "Objects"},
        {upper, {true, false, false}, "Objects"},
        {bare, {true, true, true}, "Objects"},
        {jpeg, {false, false, false}, ""},
    };
    ASSERT_EQ(library_.GetCategory(0)->GetName(), "Objects");
    for (const Case& c : cases) {
        auto dialog = Open(c.path);
        ASSERT_TRUE(initialised_) << c.path;
        EXPECT_EQ(EnabledTypes(*dialog), c.types) << c.path;
        EXPECT_EQ(dialog->TypeCombo()->currentIndex() < 0 ? "" : dialog->TypeCombo()->currentText().toStdString(),
                  c.type)
            << c.path;
        if (c.path == pzf || c.path == upper) {
            EXPECT_EQ(dialog->CategoryCombo()->currentText(), "Stickers");
            EXPECT_EQ(dialog->CreatorEdit()->text(), "Ann");
            EXPECT_FALSE(dialog->CreatorEdit()->isEnabled());
        }
        if (c.path == avi || c.path == mp4) {
            EXPECT_TRUE(dialog->IsPreviewMoviePlaying()) << c.path;
        }
        if (c.path == bare) {
            EXPECT_EQ(dialog->PreviewEffect(), nullptr);
        }
        if (c.path == jpeg) {
            EXPECT_EQ(dialog->PreviewEffect(), nullptr);
            dialog->OkButton()->click();
            EXPECT_EQ(boxes.texts.size() > 0 ? boxes.texts.back().contains("The Resource File is empty") : false, true);
        }
    }
    EXPECT_TRUE(boxes.captions.isEmpty() || boxes.captions.front() == "Pelzora Virtual Webcam");
}

TEST_F(AddEffectDialog, InstallsCopiesNamedSunSun1Sun12WithTheirHeaders) {
    const std::string png = Star();
    BoxAnswerer boxes;
    for (int i = 0; i < 3; ++i) {
        auto dialog = Open(png);
        ASSERT_TRUE(Select(dialog->CategoryCombo(), "Stickers"));
        dialog->NameEdit()->setText("Sun");
        dialog->CreatorEdit()->setText("Ann");
        dialog->OkButton()->click();
        EXPECT_EQ(dialog->result(), 0);
    }
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
    const std::string folder = Library() + "/Objects/Stickers/";
    for (const char* name : {"Sun.pzf", "Sun1.pzf", "Sun12.pzf"}) {
        CPZFPackageFile copy(folder + name);
        ASSERT_TRUE(copy.IsValid()) << name;
        EXPECT_EQ(copy.GetName(), "Sun");
        PZFPackageInfo info;
        copy.GetInfo(info);
        EXPECT_EQ(info.creator_info, "Ann");
        EXPECT_EQ(info.category_name, "Stickers");
    }
    CEffectSubCategory* stickers = library_.FindCategory("Objects")->FindSubCategory("Stickers");
    EXPECT_EQ(stickers->GetEffectCount(), 3);
    EXPECT_FALSE(fs::exists(GetSpecialFolder(true) + "/Pelzora/NewEffect.pzf"));
}

// A copy that cannot be installed into the library (a file where the category's folder
// belongs, a full disk) is told with the system's reason and leaves nothing there.
TEST_F(AddEffectDialog, AnEffectThatCannotBeInstalledIsToldWithTheReason) {
    const std::string png = Star();
    const std::string folder = Library() + "/Objects/Stickers";
    const struct {
        const char* name;
        int error;
    } cases[] = {{"a file for the folder", EEXIST}, {"a full disk", ENOSPC}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(Library() + "/Objects");
        if (c.error == EEXIST) WriteFile(folder, "not a folder");
        BoxAnswerer boxes;
        auto dialog = Open(png);
        ASSERT_TRUE(Select(dialog->CategoryCombo(), "Stickers"));
        dialog->NameEdit()->setText("Sun");
        if (c.error == ENOSPC) platform::testing::FailNextSafeWrites(1000);
        dialog->OkButton()->click();
        platform::testing::FailNextSafeWrites(0);
        ASSERT_FALSE(boxes.texts.isEmpty());
        EXPECT_TRUE(boxes.texts.back().contains(std::strerror(c.error))) << boxes.texts.back().toStdString();
        if (c.error == EEXIST) EXPECT_EQ(ReadFile(folder), "not a folder");
        else EXPECT_TRUE(fs::is_empty(folder));
    }
}

TEST_F(AddEffectDialog, AChosenPackageStaysUnchangedAndAHostileCategoryStaysInsideTheLibrary) {
    const std::string pzf = Package("Away", "type_id=1\ncategory_name=../../x\ncreator_info=Ann\n");
    const std::string before = ReadFile(pzf);
    BoxAnswerer boxes;
    auto dialog = Open(pzf);
    ASSERT_TRUE(initialised_);
    EXPECT_EQ(dialog->CategoryCombo()->currentText(), "../../x");
    dialog->NameEdit()->setText("Moon");
    dialog->OkButton()->click();
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
    EXPECT_EQ(ReadFile(pzf), before);
    const std::string installed = Library() + "/Objects/_._.._x/Moon.pzf";
    ASSERT_TRUE(fs::exists(installed));
    CPZFPackageFile copy(installed);
    EXPECT_EQ(copy.GetName(), "Moon");
    EXPECT_FALSE(fs::exists(data_.path() + "/x"));
    EXPECT_FALSE(fs::exists(Library() + "/x"));
}

TEST_F(AddEffectDialog, BadHandedOverFilesEndTheDialogBeforeItShows) {
    const std::string fifo = files_.file("pipe.pzf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string corrupt = files_.file("corrupt.pzf");
    WriteFile(corrupt, std::string(3000, 'z'));
    // The packer writes no package of a newer program: its header is changed here.
    const std::string newer = Package("Newer", "type_id=1\ncategory_name=Stickers\n");
    std::string newerBytes = ReadFile(newer);
    const int32_t newerVersion = 250;
    std::memcpy(newerBytes.data() + offsetof(PZFHeader, version), &newerVersion, sizeof newerVersion);  // stored plain
    WriteFile(newer, newerBytes);
    struct Case {
        std::string path;
        const char* message;
    } cases[] = {
        {fifo, "not a regular file"},
        {files_.path(), "not a regular file"},
        {corrupt, "Pelzora can't open the effect."},
        {newer, "Pelzora can't open the effect."},
    };
    for (const Case& c : cases) {
        BoxAnswerer boxes;
        const auto start = std::chrono::steady_clock::now();
        auto dialog = Open(c.path);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.path;
        EXPECT_FALSE(initialised_) << c.path;
        ASSERT_EQ(boxes.texts.size(), 1) << c.path;
        EXPECT_TRUE(boxes.texts.front().contains(c.message)) << boxes.texts.front().toStdString();
        EXPECT_EQ(dialog->Run(nullptr), 0);  // returns at once
    }
}

// An object, background or face accessory whose package cannot be written (a full disk) is
// told in the dialog's box with the system's reason, and leaves no preview to add.
TEST_F(AddEffectDialog, APackageThatCannotBeWrittenIsToldWithTheReason) {
    const std::string png = Star();
    for (const char* type :
         {CEffectLibrary::kObjects, CEffectLibrary::kBackgrounds, CEffectLibrary::kFaceAccessories}) {
        SCOPED_TRACE(type);
        BoxAnswerer boxes;
        auto dialog = Open(png);
        ASSERT_TRUE(initialised_);
        // Objects come first: the dialog builds a type's package when it is picked.
        if (type == CEffectLibrary::kObjects) {
            ASSERT_TRUE(Select(dialog->TypeCombo(), CEffectLibrary::kBackgrounds));
        }
        platform::testing::FailNextSafeWrites(1000);
        const bool selected = Select(dialog->TypeCombo(), type);
        platform::testing::FailNextSafeWrites(0);
        ASSERT_TRUE(selected);
        ASSERT_FALSE(boxes.texts.isEmpty());
        EXPECT_TRUE(boxes.texts.back().contains(std::strerror(ENOSPC))) << boxes.texts.back().toStdString();
        EXPECT_EQ(dialog->PreviewEffect(), nullptr);
    }
}

TEST_F(AddEffectDialog, OkRefusesWhatIsMissing) {
    const std::string png = Star();
    struct Case {
        const char* category;
        const char* name;
        const char* message;
    } cases[] = {
        {"Stickers", "  ", "The effect name is missing."},
        {nullptr, "Sun", "You did not choose a category."},
    };
    for (const Case& c : cases) {
        BoxAnswerer boxes;
        auto dialog = Open(png);
        if (c.category) ASSERT_TRUE(Select(dialog->CategoryCombo(), c.category));
        else dialog->CategoryCombo()->setCurrentIndex(-1);
        dialog->NameEdit()->setText(c.name);
        dialog->OkButton()->click();
        ASSERT_FALSE(boxes.texts.isEmpty());
        EXPECT_TRUE(boxes.texts.back().contains(c.message)) << boxes.texts.back().toStdString();
        EXPECT_FALSE(fs::exists(Library() + "/Objects/Stickers/Sun.pzf"));
    }
}

TEST_F(AddEffectDialog, NewCategoryOpensOnceAndSelectsTheExactName) {
    const std::string png = Star();
    struct Case {
        const char* answer;
        const char* selected;
        const char* message;
    } cases[] = {
        {"Sun", "Sun", nullptr},
        {nullptr, "Stickers", nullptr},
        {"", "Stickers", "Can\u2019t create a new category."},
        {"Mes Effets \u00c9t\u00e9", "Mes Effets \u00c9t\u00e9", nullptr},
        {"..", "Stickers", "A name cannot be \".\" or \"..\"."},
    };
    for (const Case& c : cases) {
        BoxAnswerer boxes;
        CategoryAnswerer categories(c.answer);
        auto dialog = Open(png);
        CCustomComboBox* combo = dialog->CategoryCombo();
        ASSERT_EQ(combo->itemText(combo->count() - 1), "New category...");
        for (int i = 0; i < 3; ++i) {  // repeated notifications before the dialog opens
            combo->setCurrentIndex(combo->count() - 1);
            emit combo->activated(combo->count() - 1);
            combo->setCurrentIndex(0);
            combo->setCurrentIndex(combo->count() - 1);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->IsNewCategoryPending(); }, QtWaitMs(5000))) << "the new-category request to end";
        EXPECT_EQ(categories.opened, 1);
        EXPECT_EQ(combo->currentText().toStdString(), c.selected);
        if (c.message) {
            ASSERT_FALSE(boxes.texts.isEmpty());
            EXPECT_TRUE(boxes.texts.back().contains(QString::fromUtf8(c.message)));
        }
    }
}

TEST_F(AddEffectDialog, ADynamicBackgroundIsReencodedWithItsFirstFrameAsPoster) {
    const std::string mp4 = Movie("waves.mp4");
    BoxAnswerer boxes;
    auto dialog = Open(mp4);
    ASSERT_TRUE(Select(dialog->CategoryCombo(), "Dynamic"));
    ASSERT_TRUE(dialog->IsPreviewMoviePlaying());
    dialog->NameEdit()->setText("Waves");
    dialog->OkButton()->click();
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
    const std::string installed = Library() + "/Backgrounds/Dynamic/Waves.pzf";
    ASSERT_TRUE(fs::exists(installed));
    CPZFPackageFile package(installed);
    QImage poster;
    ASSERT_TRUE(package.GetPreview(poster));
    EXPECT_FALSE(poster.isNull());
    EXPECT_FALSE(fs::exists(CAddEffectDlg::TemporaryMoviePath()));
}

// A dynamic background made from a movie, or from a package's movie, that cannot be written as
// OK makes it (a disk that fills, a folder with files where the movie's copy goes): the box
// says why with the system's reason, and nothing is installed or left.
TEST_F(AddEffectDialog, ADynamicBackgroundThatCannotBeWrittenIsToldWithTheReason) {
    const std::string movie = Movie("waves.mp4");
    const std::string package = Package("Waves", "type_id=2\ncategory_id=2\nversion=200\ncreator_info=Ann\n",
                                        Movie("movie.avi", "mjpeg"));
    const struct {
        const char* name;
        std::string path;
        int error;
    } cases[] = {{"a movie, a full disk", movie, ENOSPC},
                 {"a package's movie, a full disk", package, ENOSPC},
                 {"a package's movie, a folder in the way", package, EISDIR}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoxAnswerer boxes;
        auto dialog = Open(c.path);
        ASSERT_TRUE(initialised_);
        if (dialog->CategoryCombo()->currentText() != "Dynamic") {
            ASSERT_TRUE(Select(dialog->CategoryCombo(), "Dynamic"));
        }
        ASSERT_TRUE(dialog->IsPreviewMoviePlaying());
        dialog->NameEdit()->setText("Waves");
        if (c.error == EISDIR) fs::create_directories(CAddEffectDlg::TemporaryMoviePath() + "/kept");
        if (c.error == ENOSPC) platform::testing::FailNextSafeWrites(1000);
        dialog->OkButton()->click();
        platform::testing::FailNextSafeWrites(0);
        ASSERT_FALSE(boxes.texts.isEmpty());
        EXPECT_TRUE(boxes.texts.back().contains(std::strerror(c.error))) << boxes.texts.back().toStdString();
        EXPECT_FALSE(fs::exists(Library() + "/Backgrounds/Dynamic/Waves.pzf"));
        EXPECT_FALSE(fs::exists(GetSpecialFolder(true) + "/Pelzora/NewEffect"));
        if (c.error == EISDIR) fs::remove_all(CAddEffectDlg::TemporaryMoviePath());
        EXPECT_FALSE(fs::exists(CAddEffectDlg::TemporaryMoviePath()));
    }
}

// On a fresh profile the folder the package's movie is extracted into has no parent yet.
TEST_F(AddEffectDialog, ADynamicBackgroundPackagePlaysItsMovieOnAFreshProfile) {
    const std::string pzf = Package("Waves", "type_id=2\ncategory_id=2\nversion=200\ncreator_info=Ann\n",
                                    Movie("movie.avi", "mjpeg"));
    fs::remove_all(GetSpecialFolder(true) + "/Pelzora");
    CodecDialogCloser codecDialogs;
    auto dialog = Open(pzf);
    EXPECT_TRUE(initialised_);
    EXPECT_TRUE(dialog->IsPreviewMoviePlaying());
    EXPECT_EQ(codecDialogs.opened, 0);
}

// A dynamic background package whose movie cannot be unpacked for its preview (a full disk)
// says why with the system's reason, not that a codec is missing, and leaves nothing unpacked.
TEST_F(AddEffectDialog, ADynamicBackgroundPackageThatCannotBeUnpackedSaysWhy) {
    const std::string pzf = Package("Waves", "type_id=2\ncategory_id=2\nversion=200\ncreator_info=Ann\n",
                                    Movie("movie.avi", "mjpeg"));
    CodecDialogCloser codecDialogs;
    BoxAnswerer boxes;
    platform::testing::FailNextSafeWrites(1000);
    auto dialog = Open(pzf);
    platform::testing::FailNextSafeWrites(0);
    EXPECT_FALSE(initialised_);
    EXPECT_EQ(codecDialogs.opened, 0);
    ASSERT_FALSE(boxes.texts.isEmpty());
    EXPECT_TRUE(boxes.texts.back().contains(std::strerror(ENOSPC))) << boxes.texts.back().toStdString();
    for (const auto& entry : fs::directory_iterator(GetSpecialFolder(true) + "/Pelzora"))
        EXPECT_EQ(entry.path().filename().string().rfind("TempBackgroundPreview", 0), std::string::npos) << entry.path();
}

TEST_F(AddEffectDialog, AnUndecodableMovieEndsTheProgressWithTheMessage) {
    const std::string bad = files_.file("broken.avi");
    WriteFile(bad, "RIFF" + std::string(5000, '\x01'));
    BoxAnswerer boxes;
    auto dialog = Open(bad);
    ASSERT_TRUE(Select(dialog->CategoryCombo(), "Dynamic"));
    if (!dialog->IsPreviewMoviePlaying()) {
        // Refused already by the preview: the file message.
        ASSERT_FALSE(boxes.texts.isEmpty());
        EXPECT_TRUE(boxes.texts.back().contains("corrupted or you are missing a video codec"));
        return;
    }
    dialog->NameEdit()->setText("Broken");
    dialog->OkButton()->click();
    ASSERT_FALSE(boxes.texts.isEmpty());
    EXPECT_TRUE(boxes.texts.back().contains("can't")) << boxes.texts.back().toStdString();
    EXPECT_FALSE(fs::exists(CAddEffectDlg::TemporaryMoviePath()));
}

// A name becomes a file or folder name as it is; only what a file name cannot hold, or what
// would hide it from the catalogue, is replaced.
TEST(AddEffectPaths, SafePathParts) {
    const std::pair<std::string, std::string> cases[] = {
        {"../../x", "_._.._x"},
        {".hidden", "_hidden"},
        {"..", "_."},
        {"My Stickers_2", "My Stickers_2"},
        {"Mes Effets \u00c9t\u00e9", "Mes Effets \u00c9t\u00e9"},
        {"Date & Time (2) \u65e5\u672c", "Date & Time (2) \u65e5\u672c"},
        {std::string("a\0b", 3), "a_b"},
        {"", "_"},
    };
    for (const auto& [name, part] : cases) EXPECT_EQ(CAddEffectDlg::SafePathPart(name), part) << name;
}

TEST_F(AddEffectDialog, CancelledOrInterruptedReencodingInstallsNothing) {
    const std::string mp4 = Movie("waves.mp4");
    for (bool fromOutside : {false, true}) {
        BoxAnswerer boxes;
        auto dialog = Open(mp4);
        ASSERT_TRUE(Select(dialog->CategoryCombo(), "Dynamic"));
        dialog->NameEdit()->setText("Waves");
        bool sawProgress = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* progress = dynamic_cast<CAviCoderProgressDlg*>(QApplication::activeModalWidget());
            if (!progress || sawProgress) return;
            sawProgress = true;
            if (fromOutside) dialog->done(0);  // what a new hand-over does to the open dialogs
            progress->reject();
        });
        watch.start(1);
        dialog->OkButton()->click();
        EXPECT_TRUE(sawProgress);
        EXPECT_FALSE(fs::exists(CAddEffectDlg::TemporaryMoviePath()));
        EXPECT_FALSE(fs::exists(Library() + "/Backgrounds/Dynamic/Waves.pzf"));
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
        EXPECT_EQ(dialog->IsPreviewMoviePlaying(), !fromOutside);
    }
}

TEST_F(AddEffectDialog, TheAnimatedThumbnailCyclesAndCancelLeavesNoPackage) {
    const std::string gif = files_.file("anim.gif");
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x64:rate=10 -t 0.3 '" + gif + "'").c_str()), 0);
    std::string temporary;
    {
        auto dialog = Open(gif);
        ASSERT_TRUE(Select(dialog->CategoryCombo(), "Stickers"));
        ASSERT_NE(dialog->PreviewEffect(), nullptr);
        auto* package = dynamic_cast<CBasePZFEffect*>(dialog->PreviewEffect());
        ASSERT_NE(package, nullptr);
        temporary = package->GetPackageFile()->GetFilePath();
        EXPECT_TRUE(fs::exists(temporary));
        dialog->show();
        std::set<int> seen;
        EXPECT_TRUE(QTest::qWaitFor([&] { return seen.insert(dialog->ThumbnailFrameIndex()), seen.size() == 3; }, QtWaitMs(3000)))
            << "the thumbnail to show each of its three pictures";
        dialog->CancelButton()->click();
    }
    EXPECT_FALSE(fs::exists(temporary));
}

// A GIF of 100, 200 and 300 ms: each paint draws the current picture and holds it for that
// picture's own delay before the next, then starts over; the timer's end paints the next one.
TEST_F(AddEffectDialog, EachGifPictureStaysForItsOwnDelay) {
    const std::string gif = files_.file("slow.gif");
    ASSERT_EQ(std::system(("convert -size 64x64 -delay 10 xc:red -delay 20 xc:lime -delay 30 xc:blue '" + gif + "'").c_str()),
              0);
    auto dialog = Open(gif);
    ASSERT_TRUE(Select(dialog->CategoryCombo(), "Stickers"));
    ASSERT_NE(dialog->PreviewEffect(), nullptr);
    const QPoint middle(110, 151);  // inside the preview rectangle
    struct Step {
        int drawn;
        QColor colour;
        int delay;
    } steps[] = {{0, Qt::red, 100}, {1, Qt::green, 200}, {2, Qt::blue, 300}, {0, Qt::red, 100}};
    for (const Step& step : steps) {
        EXPECT_EQ(dialog->ThumbnailFrameIndex(), step.drawn);
        const QImage painted = dialog->grab().toImage();
        EXPECT_EQ(painted.pixelColor(middle), step.colour) << step.drawn;
        EXPECT_EQ(dialog->ThumbnailDelay(), step.delay) << step.drawn;
    }
    // Shown, the timer's ends paint the pictures on in their order.
    dialog->show();
    std::vector<int> order{dialog->ThumbnailFrameIndex()};
    const auto follow = [&] {
        if (dialog->ThumbnailFrameIndex() != order.back()) order.push_back(dialog->ThumbnailFrameIndex());
        return order.size() >= 4;
    };
    ASSERT_TRUE(QTest::qWaitFor(follow, QtWaitMs(5000))) << "the thumbnail to paint four pictures";
    for (size_t i = 1; i < order.size(); ++i) EXPECT_EQ(order[i], (order[i - 1] + 1) % 3);
}

// A picture twice as wide as high keeps its proportions in the preview as an object and as a
// background, as the effect browser shows it. (A face accessory's picture is made the size of
// its mask, and the preview shows that.)
TEST_F(AddEffectDialog, ThePreviewKeepsThePicturesProportions) {
    const QColor colour(250, 0, 250);
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(colour);
    const std::string path = files_.file("wide.png");
    ASSERT_TRUE(wide.save(QString::fromStdString(path), "PNG"));
    const QRect preview(QPoint(CAddEffectDlg::kPreviewLeft, CAddEffectDlg::kPreviewTop),
                        QPoint(CAddEffectDlg::kPreviewRight, CAddEffectDlg::kPreviewBottom));
    for (const char* type : {CEffectLibrary::kObjects, CEffectLibrary::kBackgrounds}) {
        auto dialog = Open(path);
        ASSERT_TRUE(Select(dialog->TypeCombo(), type)) << type;
        ASSERT_NE(dialog->PreviewEffect(), nullptr) << type;
        const QImage painted = dialog->grab().toImage();
        QRect drawn;
        for (int y = preview.top(); y <= preview.bottom(); ++y)
            for (int x = preview.left(); x <= preview.right(); ++x)
                if (painted.pixelColor(x, y) == colour) drawn |= QRect(x, y, 1, 1);
        ASSERT_FALSE(drawn.isEmpty()) << type;
        EXPECT_NEAR(double(drawn.width()) / drawn.height(), 2.0, 0.05)
            << type << ": " << drawn.width() << " x " << drawn.height();
    }
}

namespace {

// A fresh profile: the catalogue as built in, no category of the user's yet.
class FreshAddEffectDialog : public AddEffectDialog {
protected:
    void SetUp() override { ASSERT_EQ(library_.Init(), 1); }
    // Runs the loop until the condition holds (at most five seconds).
    static bool Settled(const std::function<bool()>& condition) {
        return testsupport::WaitUntil(
            [&] {
                QApplication::processEvents();
                return condition();
            },
            std::chrono::seconds(5));
    }
};

}  // namespace

// A newcomer adds a GIF as an object (into a category made on the way, the only entry the
// list offers) and a still picture as a background (into "Static", the one category that
// takes it).
TEST_F(FreshAddEffectDialog, ANewcomerAddsAGifAsAnObjectAndAPictureAsABackground) {
    const std::string gif = files_.file("spin.gif");
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x64:rate=5 -t 0.6 '" + gif + "'").c_str()), 0);
    BoxAnswerer boxes;
    {
        // The only entry the list offers; the keyboard alone reaches it: the arrows skip it,
        // Alt+Down opens the list, where Down and Return choose it.
        CategoryAnswerer categories("Keys");
        auto dialog = Open(gif);
        ASSERT_TRUE(initialised_);
        EXPECT_EQ(EnabledTypes(*dialog), (std::vector<bool>{true, false, false}));
        EXPECT_EQ(dialog->TypeCombo()->currentText(), "Objects");
        CCustomComboBox* combo = dialog->CategoryCombo();
        ASSERT_EQ(combo->count(), 1);
        EXPECT_EQ(combo->itemText(0), "New category...");
        EXPECT_TRUE(combo->IsItemEnabled(0));
        EXPECT_EQ(combo->currentIndex(), -1);
        dialog->show();
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down);
        EXPECT_EQ(combo->currentIndex(), -1);
        QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(Settled([&] { return combo->view()->isVisible(); })) << "the list did not open";
        QTest::keyClick(combo->view(), Qt::Key_Down);
        QTest::keyClick(combo->view(), Qt::Key_Return);
        ASSERT_TRUE(Settled([&] { return categories.opened == 1; })) << "no new-category dialog";
        ASSERT_TRUE(Settled([&] { return !dialog->IsNewCategoryPending(); }));
        EXPECT_EQ(combo->currentText(), "Keys");
        dialog->NameEdit()->setText("Typed");
        dialog->OkButton()->click();
    }
    {
        // With the mouse, into a second category made on the way.
        CategoryAnswerer categories("Mine");
        auto dialog = Open(gif);
        CCustomComboBox* combo = dialog->CategoryCombo();
        ASSERT_EQ(combo->itemText(combo->count() - 1), "New category...");
        combo->setCurrentIndex(combo->count() - 1);  // as a click on the entry
        ASSERT_TRUE(Settled([&] { return !dialog->IsNewCategoryPending(); }));
        EXPECT_EQ(categories.opened, 1);
        EXPECT_EQ(combo->currentText(), "Mine");
        dialog->NameEdit()->setText("Spin");
        dialog->OkButton()->click();
    }
    {
        auto dialog = Open(Star("wall.png"));
        ASSERT_TRUE(initialised_);
        EXPECT_EQ(EnabledTypes(*dialog), (std::vector<bool>{true, true, true}));
        ASSERT_TRUE(Select(dialog->TypeCombo(), "Backgrounds"));
        EXPECT_EQ(dialog->CategoryCombo()->currentText(), "Static");
        dialog->NameEdit()->setText("Wall");
        dialog->OkButton()->click();
    }
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
    EXPECT_TRUE(CPZFPackageFile(Library() + "/Objects/Keys/Typed.pzf").IsValid());
    EXPECT_TRUE(CPZFPackageFile(Library() + "/Objects/Mine/Spin.pzf").IsValid());
    EXPECT_TRUE(CPZFPackageFile(Library() + "/Backgrounds/Static/Wall.pzf").IsValid());
}
