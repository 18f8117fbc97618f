#pragma once
// What the package effects share when they turn a user's own picture or video into an effect
// package: checking the file, the "NewEffect" folder the package is built in, writing its
// settings files, packing it, and moving pictures between CxImage and QImage.
//
// GUI thread (the add-effect dialog and the effects' user-resource constructors); no state.
#include <cstdint>
#include <string>

class CxImage;
class QImage;

namespace userresource {

constexpr uint64_t kMaxPictureBytes = 3145728;  // 3 MiB
constexpr uint64_t kMaxVideoBytes = 10485760;   // 10 MiB
constexpr int kMaxPictureWidth = 3000, kMaxPictureHeight = 2000;

constexpr const char* kCorruptedMessage = "The Resource File is corrupted. \nPlease select another.";
constexpr const char* kPictureTooLargeMessage = "You have selected a file with the size larger than 3Mb.";
constexpr const char* kPictureDimensionMessage = "You have selected an image with the dimension larger than 3000x2000.";
constexpr const char* kVideoTooLargeMessage = "The file size is larger than the maximum allowed (10 Mb).";

// The empty message when the file is a picture of at most 3 MiB and 3000 × 2000 pixels; else
// the message telling why not. The file is closed before it is decoded.
std::string ValidatePicture(const std::string& path);
// The empty message when the file can be read and is at most 10 MiB.
std::string ValidateVideo(const std::string& path);

// <local data>/Pelzora/NewEffect, deleted with its contents and created empty; empty, with
// the reason in *error when given, when it cannot be made.
std::string MakeNewEffectFolder(std::string* error = nullptr);
// Makes the folder `name` in `folder`; false when it could not, with the reason in *error
// when given.
bool MakeSubFolder(const std::string& folder, const std::string& name, std::string* error = nullptr);
// Writes `text` as the file `name` in `folder` (safely); false when it could not, with the
// reason in *error when given.
bool WriteFolderFile(const std::string& folder, const std::string& name, const std::string& text,
                     std::string* error = nullptr);
// Saves the picture as the file `name` in `folder` (safely) in `format`; false when it could
// not, with the reason in *error when given.
bool SaveFolderPicture(const CxImage& picture, const std::string& folder, const std::string& name, uint32_t format,
                       std::string* error = nullptr);
// Packs the folder as a package the user made (folder + ".pzf"), deletes the folder and
// returns the package's path; empty, with the reason in *error when given, when it could not
// be packed (a package of an earlier run there is never the result).
std::string PackAndDeleteFolder(const std::string& folder, std::string* error = nullptr);

// The picture as 32-bit ARGB (alpha kept, opaque without one), and back.
QImage ToQImage(const CxImage& picture);
CxImage FromQImage(const QImage& image);

}  // namespace userresource
