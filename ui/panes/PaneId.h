#pragma once
// The panes of the main window, in the order the main window creates them, and the slot of
// its client area each one sits in. PaneFactory makes the pane of each id.
#include "platform/paint/Rect.h"

enum class PaneId {
    kPnP,              // picture-in-picture and recording bar
    kColor,            // colour adjustment
    kSelectedEffects,
    kDesktop,
    kCamera,
    kMovies,
    kStillImages,
    kSnapshotImages,
    kBlank,
    kNoSource,
    kPlayList,
    kDateTime,
    kText,
    kDrawing,
    kEffectBrowser,
    kBackground,
    kCount
};

constexpr int kPaneCount = static_cast<int>(PaneId::kCount);

enum class PaneSlot { kLower, kRight, kBar };

struct PaneSlots {
    // Rectangles in the main window's client area.
    static constexpr Rect kLower = Rect::FromSize(191, 331, 510, 170);
    static constexpr Rect kRight = Rect::FromSize(525, 46, 176, 280);
    static constexpr Rect kBar = Rect::FromSize(197, 292, 318, 29);
    // The no-source pane is one pixel higher than the lower slot.
    static constexpr Rect kNoSource = Rect::FromSize(191, 331, 510, 171);

    static constexpr PaneSlot SlotOf(PaneId id) {
        switch (id) {
        case PaneId::kPnP: return PaneSlot::kBar;
        case PaneId::kColor:
        case PaneId::kSelectedEffects:
        case PaneId::kBackground: return PaneSlot::kRight;
        default: return PaneSlot::kLower;
        }
    }
    static constexpr Rect RectOf(PaneId id) {
        if (id == PaneId::kNoSource) return kNoSource;
        switch (SlotOf(id)) {
        case PaneSlot::kBar: return kBar;
        case PaneSlot::kRight: return kRight;
        case PaneSlot::kLower: break;
        }
        return kLower;
    }
};
