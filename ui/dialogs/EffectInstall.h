#pragma once
// What the add-effect dialog and the effect browser share when they make and install a
// dynamic background or any package: re-encoding a movie under the progress dialog, with the
// first frame taken on a worker meanwhile, and copying a package into the user's library under
// a free name. GUI thread.
#include <functional>
#include <string>

#include "app/Frame.h"

class QWidget;

namespace effectinstall {

// The first frame of a movie; any thread, bounded by its own time-out.
using PosterSource = std::function<bool(const std::string& path, Frame& frame)>;

enum class Reencode { kDone, kNoCoder, kCancelled, kFailed, kNoPoster, kEndedFromOutside };

// Re-encodes `source` into `target` under the progress dialog over `parent`, then takes the
// target's first frame into `poster`. Anything but kDone leaves no target file. `ended` is asked
// after the dialog returns: a window closed from outside ends the work.
Reencode ReencodeMovie(QWidget* parent, const std::string& source, const std::string& target,
                       const PosterSource& posterSource, Frame& poster, const std::function<bool()>& ended);

// Copies the package file to <folder>/<name>.pzf, or Sun1, Sun12, ... when the name is taken,
// never replacing a file; the folder is created when missing. The path written; "" on failure,
// with the reason in *error when given.
std::string InstallPackageCopy(const std::string& packagePath, const std::string& folder, const std::string& name,
                               std::string* error = nullptr);

// A name as one file or folder name, every character kept but "/" and NUL, which become "_",
// as does a leading dot (the catalogue's search leaves hidden items out); "_" for "".
std::string SafePathPart(const std::string& text);

// Whether the codec that dynamic backgrounds of the current package version play with is
// installed (CBackgroundEffect::IsIndeoCodecInstalled). GUI thread.
bool IsBackgroundCodecInstalled();
// Replaces that check; an empty function restores it. For tests: a machine either has the
// codec or not. GUI thread.
void SetBackgroundCodecCheck(std::function<bool()> check);

// <local data>/Pelzora/TmpAvi.avi: the re-encoded movie of a dynamic background.
std::string TemporaryMoviePath();

}  // namespace effectinstall
