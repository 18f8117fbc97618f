#pragma once
// Face accessories: a picture from an effect package (eyebrows, glasses, a face, hair, a hat)
// laid over the user's face and kept there while the head moves, or the eye band hidden
// behind big pixels or a blur, by the effects library's face masks. The package's
// "properties" entry gives the library's mask type, the mask reader version and the mode.
//
// Threads: ProcessFrame on the frame pump; SetFrameSize on the thread that changes the
// stack's size; the constructors, Start, Stop and DrawThumbnail on the GUI thread. The fields
// are set by the constructors only; the library calls are serialised by the binding.
#include <string>

#include "effects/BasePZFEffect.h"
#include "platform/image/CxImage.h"

class CGlimmetLibrary;

class CFaceAccessoriesEffect : public CBasePZFEffect {
public:
    // The user-resource constructor: the picture at `resourcePath` resized to the size the
    // library takes for the sub-category ("Eyebrow", "Eyeglasses", "Face", "Hair", "Hats"),
    // packed into <local data>/Pelzora/NewEffect.pzf and opened. Also loads the sub-category's
    // preview frame. An unknown sub-category or a picture that does not decode leaves the effect
    // without a package. `library` null means the process's one binding.
    CFaceAccessoriesEffect(const std::string& resourcePath, const std::string& subCategoryName,
                           CGlimmetLibrary* library = nullptr);
    // The catalogue's constructor; reads the package's "properties".
    CFaceAccessoriesEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                           int64_t creationTime, std::string packagePath, int userCreated,
                           CGlimmetLibrary* library = nullptr);
    ~CFaceAccessoriesEffect() override;

    // GUI thread. The empty message when the file may become a face accessory.
    static std::string ValidateResourceFile(const std::string& path);
    // The decimal value after the first "key=" of `text` (leading blanks and a sign allowed);
    // 0 when the key is missing or no digits follow.
    static int GetPropertyValue(const std::string& text, const std::string& key);

    int GetMaskType() const { return maskType_; }
    int GetMaskReaderVersion() const { return maskReaderVersion_; }
    int GetObscureMode() const { return obscureMode_; }

    int HasThumbnail() override;
    // still != 0: the package's preview fitted into `target`, 1. still == 0: the preview frame
    // (or white) with the preview fitted over it, 0. 0 without a preview.
    int DrawThumbnail(int still, int pictureIndex, QPainter* painter, EffectRect target, int* displayTime) override;
    int LoadPersistentSettings(CXmlProfile* profile) override;
    int SavePersistentSettings(CXmlProfile* profile) override;
    // Hands the package's picture to the library as the mask; 1 when the library took it.
    int Start() override;
    // The library keeps the mask. 1.
    int Stop() override;
    // A new size re-initialises the library and hands the mask over again.
    int SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) override;
    // Always 1.
    int ProcessFrame(const FrameView& frame) override;

private:
    CGlimmetLibrary& Library();
    void ReadProperties();
    bool LoadThumbnail();

    CGlimmetLibrary* library_;
    CxImage thumbnail_;
    CxImage previewFrame_;
    int maskType_ = 0;
    int maskReaderVersion_ = 0;
    int obscureMode_ = 0;
};
