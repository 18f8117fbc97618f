#pragma once
// The source pane of still and animated pictures: the active layer's picture playlist as
// recent files, played as a slide show with Previous, Next, Loop and Shuffle, every picture
// shown for the slide-show delay. The delay (1 to 10 s) is one for the whole program, kept in
// the profile between runs (2 s at first); changing it rewrites the durations of the active
// layer's pictures. GUI thread.
#include "ui/panes/MediaPane.h"

class CXmlProfile;
class QLineEdit;
class QScrollBar;

class CStillImagesDlg : public MediaPane {
public:
    static constexpr int kMinDelay = 1;
    static constexpr int kMaxDelay = 10;

    explicit CStillImagesDlg(QWidget* parent = nullptr);
    ~CStillImagesDlg() override;

    // The slide-show delay in seconds.
    static int Delay();
    static void ResetDelay();
    // The delay of the run before (2 s when none or out of range); before the pane is built.
    static void LoadDelay(CXmlProfile& profile);
    static void SaveDelay(CXmlProfile& profile);

    void UpdateControls() override;
    // Switches the layer to pictures when it is not yet; the playback mode stays.
    void ApplySource();
    // The up-down's new value: every picture of the playlist gets it as duration.
    void SetDelay(int seconds);

    // The delay box: seconds can be typed there as well as stepped with the up-down.
    QLineEdit& DelayEdit() { return *delayEdit_; }
    // The up-down control (its value is minus the delay, so that its upper arrow raises it).
    QScrollBar& UpDown() { return *upDown_; }

    void OnItemActivate(int index, CIconListCtrl& list) override;

protected:
    // The snapshot pane's base: its own delay and source type.
    CStillImagesDlg(int sourceType, int& delay, QWidget* parent);
    // A delay in the profile's section ("Delay"); 2 s when none or out of range.
    static void ReadDelay(CXmlProfile& profile, const char* section, int& delay);
    static void WriteDelay(CXmlProfile& profile, const char* section, int delay);

    void OnInitPane() override;
    CPlayListItemRef MakeItem(CPlayList& playList, const std::string& path) const override;
    const std::set<std::string>& Extensions() const override;
    QStringList FileFilters() const override;
    void StartOpenedFiles() override;
    bool OnPaneCommand(int id) override;
    // Return and the focus leaving the delay box take what was typed there.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The transport, the delay and its up-down at their places (they need items).
    void AddSlideShowControls();
    int& delay_;

private:
    // The typed delay when it is 1 to 10 s; the box shows the delay in force afterwards.
    void CommitDelayText();

    QLineEdit* delayEdit_ = nullptr;
    QScrollBar* upDown_ = nullptr;
};
