#pragma once
// The base of every pane of the main window: a child window the main window creates once in
// one of its slots (PaneSlot.h), hands itself to, and afterwards only shows and hides.
//
// A pane reaches the main window's operations through MainDlg() and the model through
// Model(); it looks the active layer up anew in every handler (ActiveLayer()) and keeps no
// copy of layer, playlist or effect state. The main window sends WM_ACTIVE_LAYER_CHANGED and
// WM_SOURCE_CHANGED to every pane (SendToDescendants); a pane that wants them handles them in
// its message map (ProcessWindowMessage), the others ignore them.
//
// Background: the pane names its rule in its constructor (one band, two bands or the
// eight-image border, UseOneBand / UseTwoBands / UseBorder); the first paint loads the
// pictures from the images folder's "maindlg/" and every paint draws the rule through one
// off-screen image.
// A missing picture is not drawn; where nothing is drawn the off-screen image stays black.
// Panes whose background differs override PaintBackground and draw with DrawBand and
// DrawBorder themselves.
//
// Construct, use and destroy on the GUI thread.
#include <array>
#include <string>

#include <QImage>

#include "platform/paint/LogFont.h"
#include "platform/paint/Rect.h"
#include "ui/toolkit/Window.h"

class CBaseVideoEffect;
class CMainDlg;
class CVideoLayer;
class CVideoProcessor;
class Dc;
class IPelzoraModel;

class Pane : public Window {
public:
    // The three pictures of one strip: <strip>_left, <strip>_center, <strip>_right.
    struct Band {
        QImage left, center, right;
    };
    // The eight pictures of a border, in load order: <strip>_topleft, _left, _bottomleft,
    // _top, _bottom, _topright, _right, _bottomright.
    using Border = std::array<QImage, 8>;
    enum class Rule { kNone, kOneBand, kTwoBands, kBorder };

    explicit Pane(QWidget* parent = nullptr);
    ~Pane() override;

    // ---- Set-up, by the main window ----
    // The main window; set right after the pane is placed, before Create.
    void SetMainDlg(CMainDlg* mainDlg) { mainDlg_ = mainDlg; }
    CMainDlg* MainDlg() const { return mainDlg_; }
    // OnInitPane builds the controls; the rule's pictures are read at the first paint. Only
    // the first call acts.
    void Create();
    bool IsCreated() const { return created_; }

    // ---- The model, looked up through the main window on every call ----
    // Null without a main window or model.
    IPelzoraModel* Model() const;
    // Null without a model or a pipeline.
    CVideoProcessor* VideoProcessor() const;
    // The active layer now; null when there is none.
    CVideoLayer* ActiveLayer() const;

    // ---- What the main window calls on every pane; the defaults do nothing ----
    // The pane is about to be shown for a tree item (the media and playlist panes refill).
    virtual void UpdateControls() {}
    // An effect was added to or removed from the output (WM_EFFECT_SELECTED), once for each
    // of the two that is not null.
    virtual void OnEffectSelected(CBaseVideoEffect* effect);

    // ---- Painting rules ----
    // The picture "<images folder>maindlg/<name>.png"; null when missing.
    static QImage LoadImage(const std::string& name);
    static Band LoadBand(const std::string& strip);
    static Border LoadBorder(const std::string& strip);
    // The left picture at its own width, the right one ending at the right edge, the centre
    // stretched between them (nothing when they overlap); all as high as the rectangle.
    static void DrawBand(Dc& dc, const Band& band, const Rect& rect);
    // The upper band from the top, as high as its left picture; the lower band below it.
    static void DrawTwoBands(Dc& dc, const Band& upper, const Band& lower, const Rect& rect);
    // White inside, the edges, then the corners over the edges' ends.
    static void DrawBorder(Dc& dc, const Border& border, const Rect& rect);

    // The panes' bold Tahoma captions and headings, `height` in the font's own units.
    static LogFont BoldTahoma(int height);

    // Sends the message to every window below `root` (not to root itself), children before
    // their own children, in child order.
    static void SendToDescendants(QWidget& root, MessageId id, WParam wParam = 0, LParam lParam = 0);

    // Shows or hides the pane; shown, it makes its rows first when they are stale (see
    // RowsChanged).
    void setVisible(bool visible) override;

    Rule BackgroundRule() const { return rule_; }
    // The rule's pictures, read at the first paint or call.
    const Band& UpperBand() const;
    const Band& LowerBand() const;
    const Border& BorderImages() const;

protected:
    // The rule and its strips; call in the constructor.
    void UseOneBand(const std::string& strip);
    void UseTwoBands(const std::string& upperStrip, const std::string& lowerStrip);
    void UseBorder(const std::string& strip);

    // Builds the controls and shows the first state (the dialog's initialisation); MainDlg()
    // is set by then.
    virtual void OnInitPane() {}
    // The pane's rows are to be made anew (its list changed): now when the pane is shown,
    // else when it is next shown. A hidden pane's rows of a long list would cost the start
    // and memory for nothing.
    void RowsChanged();
    // Makes the rows of the pane's list anew; lists that have rows implement it.
    virtual void MakeRows() {}
    // Paints the background in client coordinates into the off-screen image; by the rule.
    virtual void PaintBackground(Dc& dc, const Rect& client);

    void paintEvent(QPaintEvent* event) override;

private:
    void LoadPictures() const;

    CMainDlg* mainDlg_ = nullptr;
    bool created_ = false;
    bool rowsStale_ = false;
    mutable bool picturesLoaded_ = false;
    Rule rule_ = Rule::kNone;
    std::string upperStrip_;
    std::string lowerStrip_;
    mutable Band upper_;
    mutable Band lower_;
    mutable Border border_;
};
