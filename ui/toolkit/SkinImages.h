#pragma once
// The images folder of the skins ("data/images/" beside the program's bin/ folder) and the
// loading of skin pictures: read through CxImage, so its size limits apply, and turned once
// into a premultiplied 32-bit QImage that the controls draw with Dc::DrawImage.
// GUI thread (the folder setting is read and written there).
#include <string>

#include <QImage>

class SkinImages {
public:
    // The images folder, ending in "/": the one set by SetImagesFolder, else
    // GetParentFolder(GetAppFolder()) + "data/images/".
    static std::string ImagesFolder();
    // Puts another images folder in place ("" returns to the program's own); tests use it.
    static void SetImagesFolder(const std::string& folder);
    // The picture of a file, format detected from its content; a null image when the path is
    // empty or the file is missing, unreadable or too large.
    static QImage Load(const std::string& path);
    // The picture "<images folder><skin folder>/<name>.png".
    static QImage LoadFromSkin(const std::string& skinFolder, const std::string& name);
};
