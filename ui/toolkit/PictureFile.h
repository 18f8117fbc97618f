#pragma once
// Pictures the toolkit reads from files named in texts (markup images, icons): read within
// the picture limits of CxImage (kMaxSide, kMaxPixels, the decoder's allocation limit), the
// size checked on the file's header before anything is decoded. Only plain files are opened
// (a pipe or a device would block). GUI thread (or any thread with its own objects).
#include <QImage>
#include <QString>

class PictureFile {
public:
    // The picture, or a null image when the file is missing, unreadable or too large.
    static QImage Read(const QString& path);
};
