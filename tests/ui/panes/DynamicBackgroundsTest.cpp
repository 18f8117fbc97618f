// The browser's steps before a dynamic background is selected (the codec check, the
// conversion of an older package) and a made effect the catalogue refuses, on the main window
// of the real model: the conversion takes its poster frame from it.
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/Utilities.h"
#include "app/model/PelzoraModel.h"
#include "app/Frame.h"
#include "effects/BackgroundEffect.h"
#include "effects/BasePZFEffect.h"
#include "effects/EffectCategory.h"
#include "effects/EffectLibrary.h"
#include "effects/EffectPacker.h"
#include "effects/EffectSubCategory.h"
#include "effects/ObjectEffect.h"
#include "effects/PZFPackageFile.h"
#include "pipeline/GraphMgr.h"
#include "pipeline/TestCameraSource.h"
#include "pipeline/VideoProcessor.h"
#include "platform/SafeFile.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/main/CodecDialogCloser.h"
#include "tests/ui/main/BoxAnswerer.h"
#include "tests/ui/main/ShellFixture.h"
#include "ui/dialogs/CAddEffectDlg.h"
#include "ui/dialogs/CCodecMissingDlg.h"
#include "ui/dialogs/CCreateCategoryDlg.h"
#include "ui/dialogs/CEffectEditCtrl.h"
#include "ui/dialogs/EffectInstall.h"
#include "ui/panes/CEffectIconsDlg.h"
#include "ui/toolkit/CCustomComboBox.h"
#include "ui/toolkit/CIconListCtrl.h"

namespace fs = std::filesystem;

namespace {

// A quiet machine's wait in milliseconds, stretched by the load, as QTest::qWaitFor takes it.
int QtWaitMs(int quietMs) { return int(testsupport::Scaled(std::chrono::milliseconds(quietMs)).count()); }

using shelltest::CodecDialogCloser;

// An object effect that refuses the settings the catalogue gives it.
class RefusingObject : public CObjectEffect {
public:
    using CObjectEffect::CObjectEffect;
    int LoadPersistentSettings(CXmlProfile*) override { return 0; }
};

// A background that does the same.
class RefusingBackground : public CBackgroundEffect {
public:
    using CBackgroundEffect::CBackgroundEffect;
    int LoadPersistentSettings(CXmlProfile*) override { return 0; }
};

struct DynamicBackgrounds : shelltest::ShellFixture {
    void TearDown() override {
        effectinstall::SetBackgroundCodecCheck(nullptr);
        CBackgroundEffect::SetBackgroundSnapshot(Frame(), 0, 0);
        ShellFixture::TearDown();
    }

    // The window on the real model itself; `recorded` panes are recording panes.
    void StartOnRealModel(std::vector<PaneId> recorded = {}) {
        CGraphMgr::SetVideoDeviceSource(std::make_shared<CTestCameraSource>(cameras_));
        real_ = std::make_unique<CPelzoraModel>();
        real_->SetFileMappingName(channel_);
        window_ = std::make_unique<CMainDlg>(real_.get());
        window_->UseTrayIcon(std::make_unique<shelltest::RecordingTray>());
        window_->SetDialogFactory(&dialogs_);
        window_->SetPaneMaker([recorded](PaneId id) -> std::unique_ptr<Pane> {
            if (std::find(recorded.begin(), recorded.end(), id) == recorded.end()) return nullptr;
            return std::make_unique<shelltest::RecordingPane>(id);
        });
        ASSERT_TRUE(window_->Create());
    }

    std::string Movie(const std::string& path) {
        const std::string command = "ffmpeg -loglevel error -y -f lavfi -i color=c=red:size=160x120:rate=10 -t 2 "
                                    "-c:v mjpeg -pix_fmt yuvj420p '" + path + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return path;
    }

    // A dynamic background package of `version` holding `movie`, written to <folder>/<name>.pzf.
    std::string Background(const std::string& folder, const std::string& name, int version, const std::string& movie) {
        const std::string source = files_.file(name);
        fs::create_directories(source);
        std::ofstream(source + "/InternalProperties")
            << "type_id=2\ncategory_id=2\nversion=" << version << "\ncreator_info=Ann\npreview=preview.png\n";
        QImage preview(80, 60, QImage::Format_RGB32);
        preview.fill(Qt::blue);
        EXPECT_TRUE(preview.save(QString::fromStdString(source + "/preview.png")));
        fs::copy_file(movie, source + "/movie.avi");
        EXPECT_EQ(CEffectPacker().WritePackage(source, 1), 1);
        fs::remove_all(source);
        fs::create_directories(folder);
        const std::string path = folder + "/" + name + ".pzf";
        fs::rename(source + ".pzf", path);
        return path;
    }

    static std::string Dynamic() { return CEffectLibrary::GetUserLibraryFolder() + "/Backgrounds/Dynamic"; }
    CEffectIconsDlg& Browser() { return *dynamic_cast<CEffectIconsDlg*>(window_->GetPane(PaneId::kEffectBrowser)); }
    int IndexOfName(const std::string& name) {
        const auto& effects = Browser().Effects();
        for (size_t i = 0; i < effects.size(); ++i)
            if (effects[i]->GetName() == name) return static_cast<int>(i);
        return -1;
    }
    void ClickCell(const std::string& name) {
        const int index = IndexOfName(name);
        ASSERT_GE(index, 0) << name;
        Browser().OnItemActivate(index, Browser().IconList());
    }
    std::string PackagePath(const std::string& name) {
        const int index = IndexOfName(name);
        auto* package = index < 0 ? nullptr : dynamic_cast<CBasePZFEffect*>(Browser().Effects()[size_t(index)]);
        return package ? package->GetPackagePath() : "";
    }
    CVideoProcessor& Processor() { return *real_->GetVideoProcessor(); }
    // Whether the pump composed `count` more frames, each within its time-out.
    bool WaitForFrames(int count) {
        for (int frame = 0; frame < count; ++frame) {
            ProcessEvents();
            if (!Processor().TakeSnapshot(0, std::chrono::seconds(5))) return false;
        }
        return true;
    }

    // The background "Waves" put into the output over the test camera, on a snapshot of the
    // empty scene as the wizard takes it.
    CBaseVideoEffect* StartWavesOverTheCamera() {
        Background(Dynamic(), "Waves", 200, Movie(files_.file("waves.avi")));
        StartOnRealModel();
        real_->NotifyWindowVisible(true);
        ClickTab(CMainDlg::kSourcesTab);
        Click("Test Cam");
        if (!WaitForFrames(5)) return nullptr;
        std::unique_ptr<Frame> scene = Processor().TakeSnapshot(0, std::chrono::seconds(5));
        if (!scene) return nullptr;
        const int width = scene->width(), height = scene->height();
        CBackgroundEffect::SetBackgroundSnapshot(std::move(*scene), width, height);
        ClickTab(CMainDlg::kEffectsTab);
        Click("Dynamic");
        if (IndexOfName("Waves") < 0) return nullptr;
        CBaseVideoEffect* waves = Browser().Effects()[size_t(IndexOfName("Waves"))];
        effectinstall::SetBackgroundCodecCheck([] { return true; });
        ClickCell("Waves");
        if (Processor().GetEffectIndex(waves) < 0 || !WaitForFrames(10)) return nullptr;
        return waves;
    }
    testsupport::TempFolder files_;
    // Each case starts on a fresh profile: no local state folder yet.
    testsupport::TempFolder stateHome_;
    testsupport::ScopedEnv stateEnv_{"XDG_STATE_HOME", stateHome_.path()};
};

}  // namespace

TEST_F(DynamicBackgrounds, ACurrentBackgroundWithoutTheCodecOpensTheCodecDialog) {
    Background(Dynamic(), "Waves", 200, Movie(files_.file("waves.avi")));
    StartOnRealModel();
    Click("Dynamic");
    ASSERT_GE(IndexOfName("Waves"), 0);
    CBaseVideoEffect* waves = Browser().Effects()[size_t(IndexOfName("Waves"))];
    effectinstall::SetBackgroundCodecCheck([] { return false; });
    {
        CodecDialogCloser codec;
        ClickCell("Waves");
        EXPECT_EQ(codec.opened, 1);
        EXPECT_EQ(dialogs_.wizardRuns, 0);
        EXPECT_LT(Processor().GetEffectIndex(waves), 0);
    }
    // With the codec the click goes on, here to the snapshot of the empty scene.
    effectinstall::SetBackgroundCodecCheck([] { return true; });
    CodecDialogCloser codec;
    ClickCell("Waves");
    EXPECT_EQ(codec.opened, 0);
    EXPECT_EQ(dialogs_.wizardRuns, 1);
}

// A current background in the output, composed by the running pump over the camera's scene:
// a second click takes it out (the codec is not asked about), a third puts it back.
TEST_F(DynamicBackgrounds, ACurrentBackgroundInTheOutputIsTakenOutAndPutBackByClicks) {
    BoxAnswerer boxes;
    CodecDialogCloser codec;
    CBaseVideoEffect* waves = StartWavesOverTheCamera();
    ASSERT_TRUE(waves) << boxes.texts.join("|").toStdString();
    ASSERT_FALSE(CBackgroundEffect::IsSnapshotNeeded());

    effectinstall::SetBackgroundCodecCheck([] { return false; });
    ClickCell("Waves");
    EXPECT_LT(Processor().GetEffectIndex(waves), 0);
    ASSERT_TRUE(WaitForFrames(5));
    effectinstall::SetBackgroundCodecCheck([] { return true; });
    ClickCell("Waves");
    EXPECT_GE(Processor().GetEffectIndex(waves), 0);
    ASSERT_TRUE(WaitForFrames(5));
    ProcessEvents();
    EXPECT_EQ(codec.opened, 0);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
    EXPECT_EQ(dialogs_.wizardRuns, 0);
}

TEST_F(DynamicBackgrounds, AnOlderBackgroundIsConvertedAndReplacesTheOldOneOnlyOnceTheNewOneLoaded) {
    const std::string movie = Movie(files_.file("old.avi"));
    // One at the very name the converted package would take, one whose name is a path.
    const std::string old = Background(Dynamic(), "Old", 150, movie);
    const std::string hostile = Background(CEffectLibrary::GetUserLibraryFolder(), "Hostile", 150, movie);
    {
        CPZFPackageFile package(hostile);
        package.SetName("../y");
        ASSERT_TRUE(package.SaveHeader());
    }
    StartOnRealModel();
    Click("Dynamic");
    BoxAnswerer boxes;
    struct Case {
        std::string name;
        std::string oldPath;
        std::string newPath;
    } cases[] = {
        {"Old", old, Dynamic() + "/Old1.pzf"},
        {"../y", hostile, Dynamic() + "/_._y.pzf"},
    };
    for (const Case& c : cases) {
        ClickCell(c.name);
        ProcessEvents();
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
        EXPECT_FALSE(fs::exists(c.oldPath)) << c.name;
        ASSERT_TRUE(fs::exists(c.newPath)) << c.name;
        CPZFPackageFile converted(c.newPath);
        EXPECT_EQ(converted.GetVersion(), 200);
        EXPECT_EQ(converted.GetName(), c.name);
        PZFPackageInfo info;
        converted.GetInfo(info);
        EXPECT_EQ(info.creator_info, "Ann");
        // Its poster is the movie's first frame.
        QImage poster;
        ASSERT_TRUE(converted.GetPreview(poster));
        const QColor middle = poster.pixelColor(poster.width() / 2, poster.height() / 2);
        EXPECT_GT(middle.red(), 200) << c.name;
        EXPECT_LT(middle.blue(), 60) << c.name;
        // The browser lists the converted effect once, in the old one's place.
        EXPECT_EQ(PackagePath(c.name), c.newPath);
        EXPECT_EQ(std::count_if(Browser().Effects().begin(), Browser().Effects().end(),
                                [&](CBaseVideoEffect* e) { return e->GetName() == c.name; }),
                  1);
    }
    EXPECT_EQ(dialogs_.wizardRuns, 2);  // each went on to its snapshot
    EXPECT_FALSE(fs::exists(effectinstall::TemporaryMoviePath()));
    EXPECT_FALSE(fs::exists(GetSpecialFolder(true) + "/Pelzora/TempBackground"));
    EXPECT_FALSE(fs::exists(CEffectLibrary::GetUserLibraryFolder() + "/y.pzf"));
    EXPECT_FALSE(fs::exists(CEffectLibrary::GetUserLibraryFolder() + "/Backgrounds/y.pzf"));
}

TEST_F(DynamicBackgrounds, AFailedConversionKeepsTheOldBackground) {
    const std::string broken = files_.file("broken.avi");
    testsupport::WriteFile(broken, "RIFF" + std::string(5000, '\x01'));
    const std::string old = Background(Dynamic(), "Old", 150, broken);
    StartOnRealModel();
    Click("Dynamic");
    BoxAnswerer boxes;
    ClickCell("Old");
    ProcessEvents();
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts.front().contains("can't encode the file")) << boxes.texts.front().toStdString();
    EXPECT_TRUE(fs::exists(old));
    EXPECT_EQ(PackagePath("Old"), old);
    EXPECT_FALSE(fs::exists(Dynamic() + "/Old1.pzf"));
    EXPECT_FALSE(fs::exists(effectinstall::TemporaryMoviePath()));
    EXPECT_EQ(dialogs_.wizardRuns, 0);
}

// A conversion that cannot write what it makes (a full disk as the old package is unpacked, or
// a file where the library's "Dynamic" folder belongs as the new one is installed): the box
// says why with the system's reason, the old one stays, and nothing made for it is left.
TEST_F(DynamicBackgrounds, AConversionThatCannotBeWrittenSaysWhyAndKeepsTheOldBackground) {
    const std::string old =
        Background(CEffectLibrary::GetUserLibraryFolder(), "Old", 150, Movie(files_.file("old.avi")));
    fs::create_directories(fs::path(Dynamic()).parent_path());
    StartOnRealModel();
    Click("Dynamic");
    const struct {
        const char* name;
        int error;
        std::string told;
    } cases[] = {{"a full disk", ENOSPC, std::strerror(ENOSPC)},
                 {"a file for the folder", EEXIST, Dynamic() + ": " + std::strerror(EEXIST)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.error == EEXIST) testsupport::WriteFile(Dynamic(), "not a folder");
        BoxAnswerer boxes;
        if (c.error == ENOSPC) platform::testing::FailNextSafeWrites(1000);
        ClickCell("Old");
        ProcessEvents();
        platform::testing::FailNextSafeWrites(0);
        ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join("|").toStdString();
        EXPECT_TRUE(boxes.texts.front().contains(QString::fromStdString(c.told))) << boxes.texts.front().toStdString();
        EXPECT_TRUE(fs::exists(old));
        EXPECT_EQ(PackagePath("Old"), old);
        for (const char* made : {"NewEffect", "NewEffect.pzf", "TmpAvi.avi", "TempBackground"})
            EXPECT_FALSE(fs::exists(GetSpecialFolder(true) + "/Pelzora/" + made)) << made;
    }
    EXPECT_EQ(testsupport::ReadFile(Dynamic()), "not a folder");
    EXPECT_EQ(dialogs_.wizardRuns, 0);
}

// The catalogue refuses the converted effect: the old one stays, package and all.
TEST_F(DynamicBackgrounds, AConversionTheCatalogueRefusesKeepsTheOldBackground) {
    const std::string old = Background(Dynamic(), "Old", 150, Movie(files_.file("old.avi")));
    StartOnRealModel();
    Processor().GetEffectLibrary()->SetPackageEffectClass(
        PackageEffectKind::Background, {[](const PackageEffectArgs& args) {
                                            return std::make_unique<RefusingBackground>(
                                                args.subCategory, args.group, args.name, args.creator,
                                                args.creationTime, args.path, args.userMade);
                                        },
                                        nullptr, nullptr});
    Click("Dynamic");
    BoxAnswerer boxes;
    ClickCell("Old");
    ProcessEvents();
    ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join("|").toStdString();
    EXPECT_TRUE(boxes.texts.front().contains("The Resource File is corrupted.")) << boxes.texts.front().toStdString();
    EXPECT_TRUE(fs::exists(old));
    EXPECT_EQ(PackagePath("Old"), old);
    EXPECT_FALSE(fs::exists(Dynamic() + "/Old1.pzf"));
    EXPECT_EQ(dialogs_.wizardRuns, 0);
}

// The catalogue refuses a made effect that refuses its settings: nothing of the install stays
// and the browser is not asked to show the destroyed effect.
TEST_F(DynamicBackgrounds, AMadeEffectTheCatalogueRefusesLeavesNothing) {
    StartOnRealModel({PaneId::kEffectBrowser});
    CEffectLibrary* library = Processor().GetEffectLibrary();
    library->SetPackageEffectClass(PackageEffectKind::Object, {[](const PackageEffectArgs& args) {
                                       return std::make_unique<RefusingObject>(args.subCategory, args.group, args.name,
                                                                               args.creator, args.creationTime,
                                                                               args.path, args.userMade);
                                   },
                                   nullptr, nullptr});
    QImage star(32, 32, QImage::Format_ARGB32);
    star.fill(Qt::yellow);
    const std::string png = files_.file("star.png");
    ASSERT_TRUE(star.save(QString::fromStdString(png)));
    auto* browser = Recorded(PaneId::kEffectBrowser);
    browser->calls.clear();
    BoxAnswerer boxes;
    CAddEffectDlg dialog(window_.get());
    dialog.SetEffectFilePath(png);
    ASSERT_TRUE(dialog.OnInitDialog());
    // A new category, made in the dialog: the catalogue gets it only with the install.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        auto* create = dynamic_cast<CCreateCategoryDlg*>(QApplication::activeModalWidget());
        if (!create || !create->isVisible()) return;
        create->NameEdit()->setText("Stickers");
        create->OkButton()->click();
    });
    answer.start(10);
    CCustomComboBox* categories = dialog.CategoryCombo();
    categories->setCurrentIndex(categories->count() - 1);
    emit categories->activated(categories->count() - 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return categories->currentText() == "Stickers"; }, QtWaitMs(5000)))
        << "the new category to be chosen, not " << categories->currentText().toStdString();
    ASSERT_EQ(library->FindCategory("Objects")->FindSubCategory("Stickers"), nullptr);
    dialog.NameEdit()->setText("Star");
    dialog.OkButton()->click();
    ProcessEvents();
    ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join("|").toStdString();
    EXPECT_TRUE(boxes.texts.front().contains("The Resource File is corrupted.")) << boxes.texts.front().toStdString();
    EXPECT_EQ(browser->Count("ShowEffect"), 0);
    EXPECT_FALSE(fs::exists(CEffectLibrary::GetUserLibraryFolder() + "/Objects/Stickers/Star.pzf"));
    EXPECT_EQ(library->FindCategory("Objects")->FindSubCategory("Stickers"), nullptr);
}

// A ticked background that asks for a new snapshot is taken out by a click, as any other
// effect is; the wizard is not opened for it.
TEST_F(DynamicBackgrounds, AClickTakesOutATickedBackgroundThatAsksForASnapshot) {
    BoxAnswerer boxes;
    CBaseVideoEffect* waves = StartWavesOverTheCamera();
    ASSERT_TRUE(waves) << boxes.texts.join("|").toStdString();
    CBackgroundEffect::SetBackgroundSnapshot(Frame(), 0, 0);
    ASSERT_TRUE(CBackgroundEffect::IsSnapshotNeeded());
    ClickCell("Waves");
    EXPECT_LT(Processor().GetEffectIndex(waves), 0);
    ProcessEvents();
    EXPECT_EQ(dialogs_.wizardRuns, 0);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}
