// The playlist file reader on arbitrary file contents: no crash, no hang, the same list when its
// items are parsed in pieces, or parsed and made a few at a time, as when parsed whole, and a playlist that was read saves and reads
// back to the same items and settings.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pipeline/BlankPlayListItem.h"
#include "pipeline/DesktopCapturePlayListItem.h"
#include "pipeline/PlayList.h"
#include "pipeline/PlayListFile.h"
#include "pipeline/PlayListRead.h"

namespace {

const std::string& ScratchPath() {
    static const std::string path = [] {
        const char* folder = std::getenv("TMPDIR");
        return std::string(folder && *folder ? folder : "/tmp") + "/playlist_fuzz." + std::to_string(::getpid()) + ".pzl";
    }();
    return path;
}

std::string Describe(CPlayList& list) {
    std::string text = std::to_string(list.GetActiveItemIndex()) + "|" + std::to_string(list.GetPlaybackMode()) + "|" +
                       std::to_string(list.IsLoopEnabled()) + std::to_string(list.IsShuffleEnabled()) +
                       std::to_string(list.IsVolumeMuted()) + "|" + std::to_string(list.GetVolumeLevel()) + "\n";
    for (int i = 0; i < list.GetItemCount(); ++i) {
        CPlayListItemRef item = list.GetItem(i);
        text += std::to_string(item->GetType()) + "|" + item->GetName() + "|" + std::to_string(item->GetDuration()) +
                "|" + std::to_string(item->GetPosition());
        if (auto* blank = item.As<CBlankPlayListItem>()) text += "|" + std::to_string(blank->GetColor());
        if (auto* desktop = item.As<CDesktopCapturePlayListItem>()) {
            const RectLTRB area = desktop->GetCaptureRect();
            text += "|" + std::to_string(desktop->GetCaptureMode()) + "|" + std::to_string(desktop->GetUpdateInterval()) +
                    "|" + std::to_string(area.left) + "," + std::to_string(area.top) + "," + std::to_string(area.right) +
                    "," + std::to_string(area.bottom);
        }
        text += "\n";
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CPlayList read;
    PlayListRead::SetPiecesFromForTests(0);
    const bool wasRead = PlayListFile::LoadFromText(read, ScratchPath(), text);
    CPlayList inPieces;
    PlayListRead::SetPiecesFromForTests(1);
    if (PlayListFile::LoadFromText(inPieces, ScratchPath(), text) != wasRead ||
        Describe(inPieces) != Describe(read)) {
        std::fprintf(stderr, "a playlist read in pieces differs from the whole (%d):\n%s---\n%s", int(wasRead),
                     Describe(read).c_str(), Describe(inPieces).c_str());
        std::abort();
    }
    // Its items parsed and made a few at a time, as a long list read for its items is.
    CPlayList madeByTheRead;
    PlayListRead::SetItemsAParseForTests(1);
    PlayListRead madeRead(ScratchPath(), text, &madeByTheRead);
    if (PlayListFile::Load(madeByTheRead, madeRead) != wasRead || Describe(madeByTheRead) != Describe(read)) {
        std::fprintf(stderr, "a playlist made a few items at a time differs from the whole (%d):\n%s---\n%s",
                     int(wasRead), Describe(read).c_str(), Describe(madeByTheRead).c_str());
        std::abort();
    }
    PlayListRead::SetItemsAParseForTests(0);
    PlayListRead::SetPiecesFromForTests(0);
    if (!wasRead) return 0;
    if (!read.Save(ScratchPath())) return 0;
    CPlayList reread;
    if (!reread.Load(ScratchPath()) || Describe(reread) != Describe(read)) {
        std::fprintf(stderr, "a saved playlist reads back differently:\n%s---\n%s", Describe(read).c_str(),
                     Describe(reread).c_str());
        std::abort();
    }
    std::error_code ignored;
    std::filesystem::remove(ScratchPath(), ignored);
    std::filesystem::remove_all(PlayListFile::ThumbnailFolder(ScratchPath()), ignored);
    return 0;
}
