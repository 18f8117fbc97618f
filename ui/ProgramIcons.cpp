#include "ui/ProgramIcons.h"

#include <QPixmap>

#include "ui/toolkit/SkinImages.h"

QIcon LoadProgramIcon(int id) {
    const QImage picture = SkinImages::Load(SkinImages::ImagesFolder() + "icons/" + std::to_string(id) + ".png");
    if (picture.isNull()) return QIcon();
    return QIcon(QPixmap::fromImage(picture));
}
