#pragma once
// The preview: a child of the main window that shows the program's output. The model's
// display timer hands it each composed frame; it scales the frame into its own size keeping
// the frame's proportions (black bars where the shapes differ), lets the
// video processor draw the preview overlay on that copy (the output itself never carries
// it), keeps the result upright in an image of its size and paints it. Mouse moves and left
// button presses go to the main window (WM_PREVIEW_*) and then to the video processor.
//
// Every operation: the GUI thread.
#include <QImage>
#include <memory>

#include "app/IPelzoraModel.h"
#include "app/Messages.h"
#include "ui/toolkit/Window.h"

class Frame;

class CVideoRendererWindow : public Window, public IPreviewWindow {
public:
    explicit CVideoRendererWindow(QWidget* parent = nullptr);
    ~CVideoRendererWindow() override;

    // The model that draws the overlay and takes the mouse (may be null), and the window
    // that gets the WM_PREVIEW_* messages (0: none).
    void SetModel(IPelzoraModel* model) { model_ = model; }
    void SetNotifyWindow(WindowHandle window) { notifyWindow_ = window; }

    void ShowFrame(const FrameView* frame) override;
    void SetMouseCapture(bool captured) override;
    bool IsShown() const override { return isVisible(); }

    // What is painted: the last frame shown, upright; null before the first one.
    const QImage& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ForwardMouse(MessageId previewMessage, MessageId mouseMessage, QMouseEvent* event);
    void CopyUpright(const FrameView& scaled);

    IPelzoraModel* model_ = nullptr;
    WindowHandle notifyWindow_ = 0;
    std::unique_ptr<Frame> scaled_;  // the frame at the client size, rows bottom-up
    QImage picture_;                 // the same picture, top-down, as painted
};
