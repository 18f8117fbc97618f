#include "ui/panes/PaneFactory.h"

#include "ui/panes/CBlankDlg.h"
#include "ui/panes/CNoSourceDlg.h"
// The live source panes.
#include "ui/panes/CCameraDlg.h"
#include "ui/panes/CColorControlDlg.h"
#include "ui/panes/CDesktopDlg.h"
#include "ui/panes/CPnPDlg.h"
// The media panes.
#include "ui/panes/CMoviesDlg.h"
#include "ui/panes/CPlayListDlg.h"
#include "ui/panes/CSnapshotImagesDlg.h"
#include "ui/panes/CStillImagesDlg.h"
// The effect panes.
#include "ui/panes/CBackgroundControlDlg.h"
#include "ui/panes/CDateTimeDlg.h"
#include "ui/panes/CDrawEffectDlg.h"
#include "ui/panes/CEffectIconsDlg.h"
#include "ui/panes/CSelectedEffectsDlg.h"
#include "ui/panes/CTextEffectDlg.h"
#include "ui/panes/Pane.h"

std::unique_ptr<Pane> PaneFactory::Create(PaneId id) {
    switch (id) {
    case PaneId::kBlank: return std::make_unique<CBlankDlg>();
    case PaneId::kNoSource: return std::make_unique<CNoSourceDlg>();
    // Live source panes.
    case PaneId::kCamera: return std::make_unique<CCameraDlg>();
    case PaneId::kColor: return std::make_unique<CColorControlDlg>();
    case PaneId::kPnP: return std::make_unique<CPnPDlg>();
    case PaneId::kDesktop: return std::make_unique<CDesktopDlg>();
    // The media panes.
    case PaneId::kMovies: return std::make_unique<CMoviesDlg>();
    case PaneId::kStillImages: return std::make_unique<CStillImagesDlg>();
    case PaneId::kSnapshotImages: return std::make_unique<CSnapshotImagesDlg>();
    case PaneId::kPlayList: return std::make_unique<CPlayListDlg>();
    // The effect panes.
    case PaneId::kEffectBrowser: return std::make_unique<CEffectIconsDlg>();
    case PaneId::kSelectedEffects: return std::make_unique<CSelectedEffectsDlg>();
    case PaneId::kText: return std::make_unique<CTextEffectDlg>();
    case PaneId::kDateTime: return std::make_unique<CDateTimeDlg>();
    case PaneId::kBackground: return std::make_unique<CBackgroundControlDlg>();
    case PaneId::kDrawing: return std::make_unique<CDrawEffectDlg>();
    case PaneId::kCount: break;
    }
    return nullptr;
}
