#include "recorder/pages/ScreenSelection.h"

#include "recorder/pages/CTxCoverWin.h"
#include "recorder/pages/TopLevelWindowFinder.h"

namespace selection {
namespace {

bool running = false;

// Marks a selection as running for its scope.
class RunningSelection {
public:
    RunningSelection() : owner_(!running) { running = true; }
    ~RunningSelection() {
        if (owner_) running = false;
    }
    bool owner() const { return owner_; }

private:
    bool owner_;
};

bool Accepted(int result) { return (result & CTxCoverWin::kLeftButton) != 0; }

RectLTRB ScreenArea(const CTxCoverWin& cover) {
    const QPoint a = cover.anchor() + cover.origin(), b = cover.current() + cover.origin();
    return {a.x(), a.y(), b.x(), b.y()};
}

}  // namespace

bool SelectionRunning() { return running; }

unsigned long SelectRegion(RectLTRB& area, bool showLabel, CTxCoverWin::SizeRule takenSize) {
    RunningSelection guard;
    if (!guard.owner()) return 0;
    CTxCoverWin cover(CTxCoverWin::kCrosshair);
    cover.setLabelOn(showLabel);
    cover.setSizeRule(std::move(takenSize));
    if (!Accepted(cover.RunModalLoop())) return 0;
    cover.setMode(CTxCoverWin::kRectangle);
    if (!Accepted(cover.RunModalLoop())) return 0;
    const RectLTRB picked = ScreenArea(cover);
    const unsigned long coverId = cover.winId();
    cover.close();
    area = picked;
    TopLevelWindowFinder finder;
    const unsigned long found = finder.WindowAt(picked.left, picked.top, coverId).window;
    return found ? found : finder.Root();
}

unsigned long SelectWindow(RectLTRB& area) {
    RunningSelection guard;
    if (!guard.owner()) return 0;
    CTxCoverWin cover(CTxCoverWin::kWindowPick);
    if (!Accepted(cover.RunModalLoop()) || !cover.pickedWindow()) return 0;
    area = ScreenArea(cover);
    return cover.pickedWindow();
}

}  // namespace selection
