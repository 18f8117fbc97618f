#include "recorder/pages/CTxCoverWin.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cstring>

#include "platform/x11/DesktopScreen.h"
#include "recorder/pages/TopLevelWindowFinder.h"

namespace {

constexpr int kBlinkMs = 500;
constexpr int kHighlightPen = 5;
constexpr int kGrabWaitMs = 2000;

// Inverts a rectangle of the picture being painted.
void Invert(QPainter& painter, int x, int y, int width, int height) {
    if (width > 0 && height > 0) painter.fillRect(x, y, width, height, Qt::white);
}

// Inverts the outline of `rect` (corners inclusive), `thickness` pixels wide, each pixel once.
void InvertOutline(QPainter& painter, const QRect& rect, int thickness) {
    const int l = rect.left(), t = rect.top(), w = rect.width(), h = rect.height();
    const int band = std::min({thickness, w, h});
    Invert(painter, l, t, w, band);
    if (h > band) Invert(painter, l, t + h - band, w, std::min(band, h - band));
    const int inner = h - 2 * band;
    Invert(painter, l, t + band, band, inner);
    if (w > band) Invert(painter, l + w - band, t + band, std::min(band, w - band), inner);
}

QRect Ordered(QPoint a, QPoint b) {
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

}  // namespace

CTxCoverWin::CTxCoverWin(Mode mode) : QWidget(nullptr), mode_(mode), finder_(std::make_unique<TopLevelWindowFinder>()) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint |
                   Qt::Tool);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    // Its loop is modal for the whole program: a dialog left open (window-modal or not)
    // must not take the input away from it.
    setWindowModality(Qt::ApplicationModal);
    TakeSnapshot();
    setGeometry(virtualScreen_);
    blinkTimer_.setInterval(kBlinkMs);
    connect(&blinkTimer_, &QTimer::timeout, this, [this] { BlinkTick(); });
}

CTxCoverWin::~CTxCoverWin() = default;

void CTxCoverWin::TakeSnapshot() {
    DesktopScreen screen;
    if (!screen.Open()) {
        const QScreen* primary = QGuiApplication::primaryScreen();
        virtualScreen_ = primary ? primary->virtualGeometry() : QRect(0, 0, 640, 480);
        snapshot_ = QImage(virtualScreen_.size(), QImage::Format_RGB32);
        snapshot_.fill(Qt::black);
        return;
    }
    const RectLTRB all = screen.QueryVirtualScreen();
    virtualScreen_ = QRect(all.left, all.top, all.width(), all.height());
    snapshot_ = QImage(virtualScreen_.size(), QImage::Format_RGB32);
    snapshot_.fill(Qt::black);
    for (size_t i = 0; i < screen.Monitors().size(); ++i) {
        const RectLTRB& monitor = screen.Monitors()[i];
        const std::optional<BgrxImage> image = screen.ReadArea(i, monitor);
        if (!image) continue;
        for (int row = 0; row < image->height; ++row) {
            const int y = monitor.top - all.top + row;
            if (y < 0 || y >= snapshot_.height()) continue;
            auto* target = reinterpret_cast<uint32_t*>(snapshot_.scanLine(y)) + (monitor.left - all.left);
            const auto* source = reinterpret_cast<const uint32_t*>(image->data + size_t(row) * image->stride);
            for (int x = 0; x < image->width; ++x) target[x] = source[x] | 0xFF000000u;
        }
    }
}

QString CTxCoverWin::SizeText(QPoint a, QPoint b, const SizeRule& rule) {
    const QRect band = Ordered(a, b);
    const int width = rule ? rule(band.width()) : band.width(), height = rule ? rule(band.height()) : band.height();
    return QString::asprintf("%dx%d", width, height);
}

QRect CTxCoverWin::PlaceSizeLabel(QPoint a, QPoint b, QSize text, QSize client) {
    const QRect band = Ordered(a, b);
    const int left = band.left(), top = band.top(), right = band.right(), bottom = band.bottom();
    int x, y;
    if (text.width() < (right - left) - 24 || text.height() < (bottom - top) - 24) {
        x = (left + right - text.width()) / 2;
        y = (top + bottom - text.height()) / 2;
    } else {
        x = left - text.width();
        if (x < 0) x = right;
        y = top - text.height();
        if (y < 0) y = bottom;
    }
    if (x + text.width() > client.width()) x = client.width() - text.width();
    if (y + text.height() > client.height()) y = client.height() - text.height();
    return QRect(std::max(x, 0), std::max(y, 0), text.width(), text.height());
}

QPoint CTxCoverWin::StepPoint(QPoint point, int key, QSize client) {
    switch (key) {
        case Qt::Key_Left:
            if (point.x() > 0) point.rx()--;
            break;
        case Qt::Key_Up:
            if (point.y() > 0) point.ry()--;
            break;
        case Qt::Key_Right:
            if (point.x() < client.width() - 1) point.rx()++;
            break;
        case Qt::Key_Down:
            if (point.y() < client.height() - 1) point.ry()++;
            break;
        default: break;
    }
    return point;
}

bool CTxCoverWin::Grab() {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kGrabWaitMs) {
        // The user's clicks and keys meanwhile wait for the loop, which takes them.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        QWindow* window = windowHandle();
        if (window && window->isExposed() && window->setKeyboardGrabEnabled(true) && window->setMouseGrabEnabled(true))
            return true;
    }
    return false;
}

int CTxCoverWin::RunModalLoop() {
    show();
    raise();
    activateWindow();
    grabbed_ = Grab();
    setFocus();
    anchor_ = current_ = mapFromGlobal(QCursor::pos());
    if (mode_ == kWindowPick) {
        highlight_ = QRect();
        blinkOn_ = false;
        setCursor(Qt::ArrowCursor);
    } else if (cursorShown_) {
        setCursor(Qt::CrossCursor);
    }
    active_ = true;
    result_ = kRunning;
    update();
    QEventLoop loop;
    loop_ = &loop;
    if (result_ == kRunning) loop.exec();
    loop_ = nullptr;
    if (mode_ == kWindowPick) {
        if (highlight_.isNull()) result_ = kCancel;
        anchor_ = highlight_.topLeft();
        current_ = highlight_.topLeft() + QPoint(highlight_.width(), highlight_.height());
    } else {
        const QRect band = Ordered(anchor_, current_);
        anchor_ = band.topLeft();
        current_ = band.bottomRight() + QPoint(1, 1);
    }
    blinkTimer_.stop();
    active_ = false;
    if (QWindow* window = windowHandle()) {
        window->setKeyboardGrabEnabled(false);
        window->setMouseGrabEnabled(false);
    }
    update();
    return result_;
}

void CTxCoverWin::Finish(int result) {
    if (!active_ || result_ != kRunning) return;
    result_ = result;
    if (loop_) loop_->quit();
}

void CTxCoverWin::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, snapshot_);
    if (!active_) return;
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    if (mode_ == kWindowPick) {
        if (!highlight_.isNull() && blinkOn_)
            InvertOutline(painter, highlight_.adjusted(-kHighlightPen / 2, -kHighlightPen / 2, kHighlightPen / 2,
                                                       kHighlightPen / 2),
                          kHighlightPen);
        return;
    }
    if (mode_ == kCrosshair) {
        Invert(painter, 0, current_.y(), width(), 1);
        Invert(painter, current_.x(), 0, 1, current_.y());
        Invert(painter, current_.x(), current_.y() + 1, 1, height() - current_.y() - 1);
        return;
    }
    PaintBand(painter);
}

void CTxCoverWin::PaintBand(QPainter& painter) {
    InvertOutline(painter, Ordered(anchor_, current_), 1);
    if (labelOn_) PaintLabel(painter);
}

void CTxCoverWin::PaintLabel(QPainter& painter) {
    const QString text = labelText();
    const QFontMetrics metrics(font());
    const QRect place = PlaceSizeLabel(anchor_, current_, QSize(metrics.horizontalAdvance(text), metrics.height()), size());
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(place, Qt::black);
    painter.setPen(Qt::white);
    painter.drawText(place, Qt::AlignLeft | Qt::AlignTop, text);
}

void CTxCoverWin::mouseMoveEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    if (mode_ == kWindowPick) {
        if (active_) PickWindowAt(position);
        return;
    }
    if (!active_) return;
    current_ = position;
    update();
}

void CTxCoverWin::mousePressEvent(QMouseEvent* event) {
    int flags = 0;
    if (event->button() == Qt::LeftButton) flags |= kLeftButton;
    if (event->button() == Qt::RightButton) flags |= kRightButton;
    if (event->modifiers() & Qt::ShiftModifier) flags |= kShiftHeld;
    if (event->modifiers() & Qt::ControlModifier) flags |= kControlHeld;
    if (mode_ != kWindowPick) current_ = event->position().toPoint();
    // Another button alone still ends the loop, as a cancel.
    Finish(flags ? flags : kCancel);
}

void CTxCoverWin::keyPressEvent(QKeyEvent* event) {
    if (!active_) return;
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: Finish(kAccept); return;
        case Qt::Key_Escape: Finish(kCancel); return;
        case Qt::Key_Tab:
        case Qt::Key_Home:
            if (mode_ == kRectangle) std::swap(anchor_, current_);
            break;
        case Qt::Key_Plus:
            cursorShown_ = !cursorShown_;
            setCursor(cursorShown_ ? (mode_ == kWindowPick ? Qt::ArrowCursor : Qt::CrossCursor) : Qt::BlankCursor);
            break;
        case Qt::Key_Minus: labelOn_ = !labelOn_; break;
        default: current_ = StepPoint(current_, event->key(), size()); break;
    }
    QCursor::setPos(mapToGlobal(current_));
    update();
}

void CTxCoverWin::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (mode_ != kWindowPick && event->reason() != Qt::PopupFocusReason) Finish(kCancel);
}

bool CTxCoverWin::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate && mode_ != kWindowPick) Finish(kCancel);
    if (event->type() == QEvent::Hide) Finish(kCancel);
    return QWidget::event(event);
}

void CTxCoverWin::PickWindowAt(QPoint position) {
    const QPoint global = position + origin();
    const PickedWindow picked = finder_->WindowAt(global.x(), global.y(), winId());
    if (!picked.window) return;
    pickedWindow_ = picked.window;
    Highlight(QRect(picked.rect.left - origin().x(), picked.rect.top - origin().y(), picked.rect.width(),
                    picked.rect.height()));
}

void CTxCoverWin::Highlight(const QRect& rect) {
    if (rect == highlight_) return;
    highlight_ = rect;
    blinkOn_ = true;
    blinkTimer_.start();
    update();
}

void CTxCoverWin::BlinkTick() {
    blinkOn_ = !blinkOn_;
    update();
}
