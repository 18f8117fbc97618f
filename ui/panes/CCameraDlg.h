#pragma once
// The source pane of a camera: the camera's controls dialog, a digital zoom (slider and two
// step buttons), panning of the zoomed view, centring and a reset. Every control reads and
// writes the active layer's zoom effect; the pane keeps no zoom of its own.
//
// It is also the notify window of every layer's camera playlist: a camera that cannot be
// opened falls its layer back to the layer's plain colour, shows the Sources tab and tells
// the user. The playlist reports that from inside its activation; the pane takes it up once
// that activation has returned.
//
// Drawn as two bands, "playback_pane" over "nothing_pane", each as high as its own left
// picture. GUI thread.
#include <array>
#include <string>

#include "ui/panes/Pane.h"
#include "ui/toolkit/MessageMap.h"

class CCustomButton;
class CZoomEffect;
class QSlider;

class CCameraDlg : public Pane {
public:
    // Control ids; a button's id is the command it sends the pane.
    static constexpr int kProperties = 1003;
    static constexpr int kZoomOut = 1127;
    static constexpr int kZoomSlider = 1128;
    static constexpr int kZoomIn = 1129;
    static constexpr int kLeft = 1130;
    static constexpr int kUp = 1131;
    static constexpr int kRight = 1132;
    static constexpr int kDown = 1133;
    static constexpr int kCenter = 1134;
    static constexpr int kReset = 1056;

    static constexpr int kMinZoom = 100;
    static constexpr int kMaxZoom = 200;
    static constexpr float kZoomStep = 20.0f;
    static constexpr float kPanStep = 0.1f;

    static constexpr const char* kCannotConnect =
        "Can't connect to video source.\nPlease check another video capture device.";
    static constexpr const char* kPropertiesError = "Error opening properties for this camera.";

    explicit CCameraDlg(QWidget* parent = nullptr);
    ~CCameraDlg() override;

    // Makes this pane the notify window of every layer's camera playlist. After set-up and
    // after every change of the picture-in-picture mode (the layers are rebuilt).
    void RegisterCameraPlaylists();
    // The slider shows the active layer's zoom, truncated.
    void UpdateZoomSlider();

    QSlider& ZoomSlider() { return *slider_; }
    CCustomButton& Button(int id);

protected:
    bool ProcessWindowMessage(Message& message, LResult& result) override;
    void OnInitPane() override;
    void PaintBackground(Dc& dc, const Rect& client) override;

private:
    static const MessageMap<CCameraDlg>& Map();

    CZoomEffect* ActiveZoom() const;
    LResult OnCommand(Message& message);
    void OnSliderMoved(int position);
    LResult OnActiveLayerChanged(Message& message);
    LResult OnPlayListItemFailed(Message& message);
    LResult OnCameraFailedLater(Message& message);
    void StepZoom(float step);
    void Pan(float dx, float dy);
    void Reset();
    void ShowProperties();
    void FallBackToColour(int layerIndex);
    bool PresentControls(const std::string& caption, const std::string& devicePath);

    QSlider* slider_ = nullptr;
    std::array<CCustomButton*, 9> buttons_{};
};
