#include "ui/CVideoRendererWindow.h"

#include <QMouseEvent>
#include <QPainter>

#include <cstring>

#include "app/Frame.h"
#include "app/Messages.h"
#include "app/Utilities.h"

namespace {

// Key and button state of a mouse message's wParam.
constexpr WParam MK_LBUTTON = 0x0001;
constexpr WParam MK_RBUTTON = 0x0002;
constexpr WParam MK_SHIFT = 0x0004;
constexpr WParam MK_CONTROL = 0x0008;
constexpr WParam MK_MBUTTON = 0x0010;

WParam KeyState(const QMouseEvent& event) {
    WParam keys = 0;
    if (event.buttons() & Qt::LeftButton) keys |= MK_LBUTTON;
    if (event.buttons() & Qt::RightButton) keys |= MK_RBUTTON;
    if (event.buttons() & Qt::MiddleButton) keys |= MK_MBUTTON;
    if (event.modifiers() & Qt::ShiftModifier) keys |= MK_SHIFT;
    if (event.modifiers() & Qt::ControlModifier) keys |= MK_CONTROL;
    return keys;
}

// Client coordinates packed as a mouse message's lParam: x in the low word, y in the high.
LParam PackPoint(int x, int y) {
    const auto low = static_cast<uint16_t>(static_cast<int16_t>(x));
    const auto high = static_cast<uint16_t>(static_cast<int16_t>(y));
    return static_cast<LParam>(static_cast<uint32_t>(low) | (static_cast<uint32_t>(high) << 16));
}

}  // namespace

CVideoRendererWindow::CVideoRendererWindow(QWidget* parent) : Window(parent) {
    // The background is never erased: painting covers every pixel, so nothing flickers.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

CVideoRendererWindow::~CVideoRendererWindow() = default;

void CVideoRendererWindow::ShowFrame(const FrameView* frame) {
    if (frame == nullptr || frame->empty()) return;
    const int width = this->width(), height = this->height();
    if (width <= 0 || height <= 0) return;
    if (!scaled_ || scaled_->width() != width || scaled_->height() != height)
        scaled_ = std::make_unique<Frame>(width, height);
    // The output keeps its proportions, centred between black bars (the processor maps the
    // mouse the same way). Both are bottom-up, so scaling keeps them the right way round.
    const RectLTRB fit = FitRectKeepAspect(frame->width(), frame->height(), width, height, true);
    if (fit.width() != width || fit.height() != height) scaled_->fill(0, 0, 0);
    PasteImage(*frame, scaled_->view(), fit.left, height - fit.bottom, fit.width(), fit.height());
    FrameView view = scaled_->view();
    if (model_) model_->DrawPreviewOverlay(view);
    CopyUpright(view);
    update();
}

void CVideoRendererWindow::SetMouseCapture(bool captured) {
    // Qt releases only a grab this widget holds.
    if (captured) grabMouse();
    else releaseMouse();
}

void CVideoRendererWindow::CopyUpright(const FrameView& scaled) {
    if (picture_.width() != scaled.width() || picture_.height() != scaled.height())
        picture_ = QImage(scaled.width(), scaled.height(), QImage::Format_BGR888);
    const size_t rowBytes = static_cast<size_t>(scaled.width()) * 3;
    for (int y = 0; y < scaled.height(); ++y)
        std::memcpy(picture_.scanLine(y), scaled.row(scaled.height() - 1 - y), rowBytes);
}

void CVideoRendererWindow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (picture_.isNull()) painter.fillRect(event->rect(), Qt::black);
    else painter.drawImage(0, 0, picture_);
}

void CVideoRendererWindow::mouseMoveEvent(QMouseEvent* event) {
    ForwardMouse(WM_PREVIEW_MOUSEMOVE, WM_MOUSEMOVE, event);
}

void CVideoRendererWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) ForwardMouse(WM_PREVIEW_LBUTTONDOWN, WM_LBUTTONDOWN, event);
}

void CVideoRendererWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) ForwardMouse(WM_PREVIEW_LBUTTONUP, WM_LBUTTONUP, event);
}

void CVideoRendererWindow::ForwardMouse(MessageId previewMessage, MessageId mouseMessage, QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const WParam keys = KeyState(*event);
    const LParam packed = PackPoint(point.x(), point.y());
    sendMessage(notifyWindow_, previewMessage, keys, packed);
    // The processor gets the point as the message carries it: each word a signed 16-bit value.
    const int x = static_cast<int16_t>(packed & 0xFFFF), y = static_cast<int16_t>((packed >> 16) & 0xFFFF);
    if (model_) model_->OnPreviewMouseMessage(handle(), mouseMessage, x, y, keys);
    event->accept();
}
