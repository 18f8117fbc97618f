#include "effects/GlimmetEffect.h"

#include <utility>

#include "app/Utilities.h"
#include "effects/GlimmetLibrary.h"

namespace {

struct KindFile {
    int kind;
    const char* file;
};

constexpr KindFile kThumbnails[] = {
    {CGlimmetEffect::kWarp, "Warp.png"},
    {CGlimmetEffect::kMirror, "Mirror.png"},
    {CGlimmetEffect::kSqueeze, "Squeeze.png"},
    {CGlimmetEffect::kBulge, "Bulge.png"},
    {CGlimmetEffect::kRoundDistort, "Round Distort.png"},
    {CGlimmetEffect::kSquareDistort, "Square Distort.png"},
    {CGlimmetEffect::kShrink, "Shrink.png"},
    {CGlimmetEffect::kNegative, "Negative.png"},
    {CGlimmetEffect::kBlackAndWhite, "Black&White.png"},
    {CGlimmetEffect::kAlien, "Alien.png"},
    {CGlimmetEffect::kGhost, "Ghost.png"},
    {CGlimmetEffect::kSepia, "Sepia.png"},
};

}  // namespace

CGlimmetEffect::CGlimmetEffect(CEffectSubCategory* subCategory, std::string group, std::string name,
                               std::string creator, int64_t creationTime, int kind, CGlimmetLibrary* library)
    : CBaseVideoEffect(subCategory, std::move(group), std::move(name), std::move(creator), creationTime,
                       kBuiltInEffect, 0, kZOrderDefault),
      thumbnail_(IsKnownKind(kind) ? ThumbnailFolder() + ThumbnailFileName(kind) : std::string()),
      mode_(IsLensKind(kind) ? 1 : 0),
      kind_(kind),
      library_(library) {}

CGlimmetEffect::~CGlimmetEffect() = default;

bool CGlimmetEffect::IsLensKind(int kind) { return kind >= kWarp && kind <= kShrink; }

bool CGlimmetEffect::IsKnownKind(int kind) { return !ThumbnailFileName(kind).empty(); }

std::string CGlimmetEffect::ThumbnailFileName(int kind) {
    for (const KindFile& entry : kThumbnails) {
        if (entry.kind == kind) return entry.file;
    }
    return {};
}

std::string CGlimmetEffect::ThumbnailFolder() {
    return GetParentFolder(GetAppFolderNoBackslash()) + "data/effect_data/GMdata/images/";
}

CGlimmetLibrary& CGlimmetEffect::Library() { return library_ ? *library_ : CGlimmetLibrary::Instance(); }

int CGlimmetEffect::HasThumbnail() { return 1; }

int CGlimmetEffect::DrawThumbnail(int still, int, QPainter* painter, EffectRect target, int*) {
    return thumbnail_.Draw(still, painter, target);
}

int CGlimmetEffect::LoadPersistentSettings(CXmlProfile*) { return 1; }

int CGlimmetEffect::SavePersistentSettings(CXmlProfile*) { return 1; }

int CGlimmetEffect::Start() { return 1; }

int CGlimmetEffect::Stop() { return 1; }

int CGlimmetEffect::SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) {
    if (!CBaseVideoEffect::SetFrameSize(oldWidth, oldHeight, newWidth, newHeight)) return 0;
    if (newWidth != 0 && newHeight != 0) Library().Init(newWidth, newHeight);
    return 1;
}

// The binding re-initialises the library for a frame of another size and repacks padded rows,
// so every frame reaches the library in the shape it takes.
int CGlimmetEffect::ProcessFrame(const FrameView& frame) {
    if (mode_ == 1) {
        Library().ProcessLens(frame, kind_);
    } else {
        Library().ProcessColor(frame, kind_);
    }
    return 1;
}
