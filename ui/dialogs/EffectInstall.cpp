#include "ui/dialogs/EffectInstall.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/Utilities.h"
#include "effects/BackgroundEffect.h"
#include "pipeline/AviCoder.h"
#include "platform/SafeFile.h"
#include "ui/dialogs/CAviCoderProgressDlg.h"
#include "ui/toolkit/CModalController.h"

namespace effectinstall {
namespace {

constexpr int kMaxNumberedNames = 1000;

// No path, with the reason in *error when given.
std::string Failed(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return {};
}

std::function<bool()>& CodecCheck() {
    static std::function<bool()> check;
    return check;
}

}  // namespace

bool IsBackgroundCodecInstalled() {
    return CodecCheck() ? CodecCheck()() : CBackgroundEffect::IsIndeoCodecInstalled() != 0;
}

void SetBackgroundCodecCheck(std::function<bool()> check) { CodecCheck() = std::move(check); }

std::string SafePathPart(const std::string& text) {
    std::string safe = text;
    for (char& c : safe)
        if (c == '/' || c == '\0') c = '_';
    // A leading dot would hide the file or folder from the catalogue's search.
    if (!safe.empty() && safe[0] == '.') safe[0] = '_';
    return safe.empty() ? "_" : safe;
}

std::string TemporaryMoviePath() { return GetSpecialFolder(true) + "/Pelzora/TmpAvi.avi"; }

Reencode ReencodeMovie(QWidget* parent, const std::string& source, const std::string& target,
                       const PosterSource& posterSource, Frame& poster, const std::function<bool()>& ended) {
    CreateFolderRecursive(GetParentFolder(target));
    CAviCoder coder;
    if (!coder.CodeFile(source, target)) {
        ::unlink(target.c_str());
        return Reencode::kNoCoder;
    }
    bool havePoster = false;
    CAviCoderProgressDlg progress;
    progress.SetCoder(&coder);
    progress.SetFinishingWork([&] { havePoster = posterSource && posterSource(target, poster); });
    const int result = CModalController::DoModal(progress, parent);
    const bool failed = progress.FailedCoding();
    coder.Destroy();
    Reencode outcome = Reencode::kDone;
    if (ended && ended()) outcome = Reencode::kEndedFromOutside;
    else if (result != 1) outcome = failed ? Reencode::kFailed : Reencode::kCancelled;
    else if (!havePoster || poster.empty()) outcome = Reencode::kNoPoster;
    if (outcome != Reencode::kDone) ::unlink(target.c_str());
    return outcome;
}

std::string InstallPackageCopy(const std::string& packagePath, const std::string& folder, const std::string& name,
                               std::string* error) {
    std::string bytes;
    std::string reason;
    if (!platform::ReadWholeFile(packagePath, bytes, size_t(1) << 30, &reason)) return Failed(error, reason);
    if (!CreateFolderRecursive(folder))
        return Failed(error, "cannot make the folder " + folder + ": " + std::strerror(errno));
    std::string base = folder + "/" + name;
    for (int attempt = 1; attempt < kMaxNumberedNames; ++attempt) {
        const std::string target = base + ".pzf";
        bool taken = false;
        if (platform::WriteNewFileSafely(target, bytes, &taken, &reason)) return target;
        if (!taken) return Failed(error, reason);
        base += std::to_string(attempt);
    }
    return Failed(error, "every name for " + folder + "/" + name + ".pzf is taken");
}

}  // namespace effectinstall
