#pragma once
// The source pane of movie files: the active layer's movie playlist as recent files, and the
// current movie's transport (play or pause, stop, loop, mute), position and volume sliders and
// its time. While a slider's thumb is held the pane leaves the position slider and the time
// alone. GUI thread.
#include <QString>

#include "ui/panes/MediaPane.h"

class CCustomTrackBarCtrl;
class QLabel;

class CMoviesDlg : public MediaPane {
public:
    static constexpr int kVolumeMin = -3000;
    // What the volume slider's lowest position stands for.
    static constexpr int kSilence = -10000;
    // Track-bar notification codes of a slider's scroll.
    static constexpr int kThumbTrack = 5;
    static constexpr int kEndTrack = 8;
    static constexpr int kThumbPosition = 4;

    explicit CMoviesDlg(QWidget* parent = nullptr);
    ~CMoviesDlg() override;

    void UpdateControls() override;
    // The position slider and the time label from the active movie.
    void UpdateTime();
    // Switches the layer to movies (when it is not yet) and plays.
    void ApplySource();

    // A scroll of one of the sliders with its code: a held thumb sets the drag flag; any
    // other code but the end of a track seeks or sets the volume and clears the flag.
    void OnSliderScroll(CCustomTrackBarCtrl& slider, int code);
    bool IsDragging() const { return dragging_; }

    CCustomTrackBarCtrl& PositionSlider() { return *position_; }
    CCustomTrackBarCtrl& VolumeSlider() { return *volume_; }
    QString TimeText() const;

    void OnItemActivate(int index, CIconListCtrl& list) override;

    // "hh:mm:ss" of milliseconds; 0 for a negative count.
    static QString FormatTime(int64_t milliseconds);

protected:
    void OnInitPane() override;
    CPlayListItemRef MakeItem(CPlayList& playList, const std::string& path) const override;
    // The movie with the length known of it (its graph's, or the saved one), so that the
    // playlist shows and saves it before the movie plays there.
    CPlayListItemRef MakePlayListCopy(CPlayList& playList, const CPlayListItemRef& item) const override;
    const std::set<std::string>& Extensions() const override;
    QStringList FileFilters() const override;
    void StartOpenedFiles() override;
    bool OnPaneCommand(int id) override;
    void OnSourceChanged() override;
    void OnItemProgress(int index) override;
    void showEvent(QShowEvent* event) override;

private:
    void PlayOrPause();
    CCustomTrackBarCtrl* AddSlider(const QRect& place, int minimum, int maximum);

    CCustomTrackBarCtrl* position_ = nullptr;
    CCustomTrackBarCtrl* volume_ = nullptr;
    QLabel* time_ = nullptr;
    bool dragging_ = false;
};
