#pragma once
// Flat-colour skins written into a temporary images folder for the skinned controls' tests.
#include <QColor>
#include <QImage>

#include <string>
#include <utility>
#include <vector>

#include "platform/SpecialFolders.h"
#include "platform/paint/ColorRef.h"
#include "tests/common/TestSupport.h"
#include "ui/toolkit/SkinImages.h"

namespace skinfixture {

// A temporary images folder, put in place as the toolkit's for the object's life.
class ImagesFolder {
public:
    ImagesFolder() { SkinImages::SetImagesFolder(root()); }
    ~ImagesFolder() { SkinImages::SetImagesFolder(""); }
    std::string root() const { return temp_.path() + "/"; }
    std::string file(const std::string& relative) const { return root() + relative; }

    // A width x height PNG of one colour at the relative path (folders made as needed).
    void WritePicture(const std::string& relative, int width, int height, COLORREF colour) const {
        const std::string path = file(relative);
        platform::CreateFolders(path.substr(0, path.find_last_of('/')));
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
        image.save(QString::fromStdString(path), "PNG");
    }

    // A class file: <class base_class=...> with one <prop> per name and value.
    void WriteClass(const std::string& relative, const std::vector<std::pair<std::string, std::string>>& props,
                    const std::string& baseClass = "") const {
        std::string xml = "<?xml version=\"1.0\"?>\n<class";
        if (!baseClass.empty()) xml += " base_class=\"" + baseClass + "\"";
        xml += ">\n";
        for (const auto& [name, value] : props) xml += "  <prop name=\"" + name + "\" val=\"" + value + "\"/>\n";
        xml += "</class>\n";
        WriteText(relative, xml);
    }

    void WriteText(const std::string& relative, const std::string& text) const {
        const std::string path = file(relative);
        platform::CreateFolders(path.substr(0, path.find_last_of('/')));
        testsupport::WriteFile(path, text);
    }

private:
    testsupport::TempFolder temp_;
};

}  // namespace skinfixture
