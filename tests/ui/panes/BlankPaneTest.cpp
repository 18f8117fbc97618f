#include "ui/panes/CBlankDlg.h"

#include <gtest/gtest.h>

#include "app/model/PelzoraModel.h"
#include "pipeline/VideoLayer.h"
#include "pipeline/VideoProcessor.h"
#include "tests/ui/main/ShellFixture.h"
#include "ui/toolkit/CColorPickerList.h"
#include "ui/toolkit/CCustomTreeCtrl.h"
#include "ui/toolkit/StandardColorTable.h"

namespace {

constexpr int kRedCell = 9;
constexpr int kBlueCell = 12;

struct BlankPaneTest : shelltest::ShellFixture {
    CBlankDlg& Pane() { return *dynamic_cast<CBlankDlg*>(window_->GetPane(PaneId::kBlank)); }
    uint32_t LayerColour(CVideoLayer* layer) {
        VideoSourceDesc source;
        layer->GetVideoSource(source);
        EXPECT_EQ(source.type, VideoSourceDesc::kBlank);
        return source.blankColor;
    }
};

}  // namespace

TEST_F(BlankPaneTest, APickedColourPaintsTheLayerAndStaysSelected) {
    StartShell(CMainDlg::kSourcesTab, {PaneId::kMovies});
    Click("Blank image");
    ASSERT_FALSE(Pane().isHidden());
    for (int cell : {kRedCell, kBlueCell}) {
        Pane().ColorGrid().SelectCell(cell);
        EXPECT_EQ(LayerColour(ActiveLayer()), StandardColorTable::ColorAt(cell));
        EXPECT_EQ(Pane().ColorGrid().GetSelectedCell(), cell);
    }
    // Directly: the tree keeps its selection and the panes are not told.
    EXPECT_EQ(SelectedText(), "Blank image");
    EXPECT_EQ(Recorded(PaneId::kMovies)->messages[WM_SOURCE_CHANGED], 0);
    // The stored blank colour is what the layer falls back to later.
    VideoSourceDesc stored;
    ActiveLayer()->GetVideoSourceByType(VideoSourceDesc::kBlank, stored);
    EXPECT_EQ(stored.blankColor, StandardColorTable::ColorAt(kBlueCell));
}

TEST_F(BlankPaneTest, AnotherActiveLayerShowsItsColourOrKeepsTheSelection) {
    StartShell(CMainDlg::kSourcesTab);
    Click("Blank image");
    Pane().ColorGrid().SelectCell(kRedCell);
    CVideoProcessor* processor = real_->GetVideoProcessor();
    real_->SetPnPMode(1);  // layer 1 comes, active
    ASSERT_EQ(processor->GetActiveLayerIndex(), 1);
    VideoSourceDesc blank;
    blank.type = VideoSourceDesc::kBlank;
    blank.blankColor = StandardColorTable::ColorAt(kBlueCell);
    processor->GetLayer(1)->SetVideoSource(blank);
    processor->SetActiveLayer(0);
    processor->SetActiveLayer(1);
    EXPECT_EQ(Pane().ColorGrid().GetSelectedCell(), kBlueCell);

    blank.blankColor = 0x123456;  // none of the sixteen
    processor->GetLayer(0)->SetVideoSource(blank);
    processor->SetActiveLayer(0);
    EXPECT_EQ(Pane().ColorGrid().GetSelectedCell(), kBlueCell);
}
