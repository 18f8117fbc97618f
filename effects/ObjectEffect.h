#pragma once
// A picture or a short animation with transparency (an object, or an avatar) laid over the
// video at a place the user drags it to in the preview. Its content is an effect package of
// the object type: pictures "0.png", "1.png", ... in the folder "352x288" drawn for a frame of
// 352 x 288 and scaled in proportion for others, one int32 hold time in milliseconds per
// picture in the user block (100 ms each without one), and the position in the header's first
// effect word (x in the high, y in the low 16 bits, in 352 x 288 picture coordinates).
// The user can also make one from a picture file or an animated GIF, which the effect packs
// into a package of its own ("NewEffect.pzf" in the local data folder's "Pelzora").
//
// Threads: ProcessFrame on the frame pump; everything else on the GUI thread. The pictures,
// the placement, the position and the animation live in one Guarded state that the frame pump
// holds while it loads, scales and draws, so a resize or a drag never frees or moves what a
// frame is drawing. The package file is read only under the same lock.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <opencv2/core/mat.hpp>

#include "app/Guarded.h"
#include "app/Tick.h"
#include "effects/BasePZFEffect.h"
#include "effects/OverlayDrag.h"

class CxImage;

class CObjectEffect : public CBasePZFEffect {
public:
    // The tick count the animation runs on (milliseconds, wrapping at 2^32).
    using Clock = std::function<uint32_t()>;

    static constexpr int kReferenceWidth = 352;
    static constexpr int kReferenceHeight = 288;
    static constexpr int kDefaultDelay = 100;
    static constexpr const char* kPictureFolder = "352x288";
    static constexpr const char* kLargePictureFolder = "640x480";

    // Makes a package from the user's picture or GIF (ValidateResourceFile accepted it) in the
    // local data folder's "Pelzora/NewEffect.pzf", opens it and starts. No sub-category; a file
    // that cannot be decoded leaves the effect without a package.
    CObjectEffect(const std::string& resourcePath, const std::string& categoryName, Clock clock = TickCount);
    // A package effect of the catalogue; the position comes from the package header.
    CObjectEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                  int64_t creationTime, std::string packagePath, int userCreated, Clock clock = TickCount);
    ~CObjectEffect() override;

    // Any thread. The empty text when the file is a picture the effect can take, else the
    // message to show.
    static std::string ValidateResourceFile(const std::string& path);
    // Moves a rectangle (stored-frame coordinates) back into a width x height frame keeping
    // its size: top, left, right, bottom in that order; the last two leave one pixel free.
    static void ClampPlacement(RectLTRB& rect, int width, int height);

    int SetName(const std::string& name) override;
    int HasThumbnail() override;
    int DrawThumbnail(int still, int pictureIndex, QPainter* painter, EffectRect target, int* displayTime) override;
    int LoadPersistentSettings(CXmlProfile* profile) override;
    // Writes the position into the package header at once. 1; 0, with a log line giving the
    // reason, when the header cannot be written (the destructor tries once more).
    int SavePersistentSettings(CXmlProfile* profile) override;
    int Start() override;
    int Stop() override;
    int SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) override;
    int ProcessFrame(const FrameView& frame) override;
    int OnMouseMessage(MessageId message, const FramePoint* point, uintptr_t keyFlags) override;

    // Any thread: what the panes and tests read.
    void GetPosition(int* x, int* y);
    // Stored-frame coordinates (rows counted from the bottom of the picture).
    RectLTRB GetPlacement();
    std::vector<int> GetDelays();
    int GetCurrentPicture();
    bool IsStarted();
    bool IsDragging() const { return drag_.IsDragging(); }

private:
    // A picture as 8-bit R,G,B,A, first row the bottom one; no value when it could not be read.
    using Picture = std::optional<cv::Mat>;

    struct State {
        bool started = false;
        int pictureCount = 0;
        int current = 0;
        bool switchAtNextFrame = true;  // kept apart from every tick value
        uint32_t nextSwitch = 0;
        std::vector<int> delays;
        std::vector<Picture> loaded;
        std::vector<Picture> scaled;  // entry i is picture i at the current frame size
        RectLTRB placement{};         // stored-frame coordinates
        int x = 0, y = 0;             // position in 352 x 288 picture coordinates
        int objectWidth = 0, objectHeight = 0;
    };
    using StateAccess = Guarded<State>::Access;

    void MakePackage(const std::string& resourcePath, const std::string& categoryName);
    std::vector<int> LoadDelays(int count);
    Picture LoadPicture(int index);
    QImage LoadThumbnailPicture(int index);
    static Picture ScalePicture(const Picture& picture, int width, int height);
    void Place(State& state);
    // Loads and scales pictures until the current one exists.
    void LoadUpToCurrent(State& state, int width, int height);
    int StartDrag(const FramePoint& point);
    void BringToFront();
    bool TakesTheMouse() const;

    Clock clock_;
    Guarded<State> state_;
    // GUI thread only.
    COverlayDrag drag_;
    QImage thumbnail_;
    std::vector<QImage> thumbnailPictures_;
};
