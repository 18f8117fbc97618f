#include "ui/dialogs/CCaptureAreaDlg.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>

#include "pipeline/VideoLayer.h"
#include "platform/x11/DesktopScreen.h"
#include "ui/panes/Pane.h"
#include "ui/toolkit/CCustomButton.h"

namespace {

constexpr double kOpacity = 178.0 / 255.0;
constexpr QColor kFrameColour(100, 100, 100);
constexpr QColor kGripColour(150, 150, 150);

CCaptureAreaDlg::ScreenQuery& TestScreenQuery() {
    static CCaptureAreaDlg::ScreenQuery query;
    return query;
}

RectLTRB Offset(RectLTRB rect, int dx, int dy) { return {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy}; }

}  // namespace

void CCaptureAreaDlg::SetVirtualScreenQuery(ScreenQuery query) { TestScreenQuery() = std::move(query); }

CCaptureAreaDlg::CCaptureAreaDlg(Pane& pane, QWidget* parent) : Dialog(parent), pane_(pane) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowOpacity(kOpacity);
    setMouseTracking(true);
    ok_ = new CCustomButton(this);
    ok_->LoadSkin("button");
    ok_->SetToolTipText("Apply the selection");
    ok_->SetWindowText("OK");
    connect(ok_, &CCustomButton::clicked, this, [this] { EndDialog(0); });
    // Without the desktop as its source the layer keeps no area: the default one.
    RectLTRB area = RectLTRB{0, 0, 320, 240};
    if (CVideoLayer* layer = pane_.ActiveLayer()) layer->GetDesktopCaptureRect(area);
    area_ = area;
    screen_ = QueryVirtualScreen();
    PlaceWindow();
    if (QScreen* primary = QGuiApplication::primaryScreen())
        connect(primary, &QScreen::virtualGeometryChanged, this, [this] { OnDisplayChange(); });
    connect(qApp, &QGuiApplication::screenAdded, this, [this] { OnDisplayChange(); });
    connect(qApp, &QGuiApplication::screenRemoved, this, [this] { OnDisplayChange(); });
}

CCaptureAreaDlg::~CCaptureAreaDlg() = default;

RectLTRB CCaptureAreaDlg::QueryVirtualScreen() {
    if (TestScreenQuery()) return TestScreenQuery()();
    if (!display_) {
        display_ = std::make_unique<DesktopScreen>();
        if (!display_->Open()) display_.reset();
    }
    RectLTRB screen = display_ ? display_->QueryVirtualScreen() : RectLTRB{};
    if (screen.width() > 0 && screen.height() > 0) return screen;
    // No X display of our own (another platform plug-in): Qt's view of the screens.
    const QRect qt = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->virtualGeometry() : QRect();
    return {qt.left(), qt.top(), qt.left() + qt.width(), qt.top() + qt.height()};
}

void CCaptureAreaDlg::OnDisplayChange() {
    screen_ = QueryVirtualScreen();
    SetArea(KeptInside(area_));
}

// An edge within the snap distance of the screen's goes onto it, the left and top edges first.
RectLTRB CCaptureAreaDlg::KeptInside(RectLTRB area) const {
    if (area.left < screen_.left + kSnapDistance)
        area = Offset(area, screen_.left - area.left, 0);
    else if (area.right > screen_.right - kSnapDistance)
        area = Offset(area, screen_.right - area.right, 0);
    if (area.top < screen_.top + kSnapDistance)
        area = Offset(area, 0, screen_.top - area.top);
    else if (area.bottom > screen_.bottom - kSnapDistance)
        area = Offset(area, 0, screen_.bottom - area.bottom);
    return area;
}

void CCaptureAreaDlg::MoveArea(RectLTRB area) { SetArea(KeptInside(area)); }

void CCaptureAreaDlg::SizeArea(RectLTRB area) {
    if (area.width() < kMinWidth) area.right = area.left + kMinWidth;
    if (area.height() < kMinHeight) area.bottom = area.top + kMinHeight;
    SetArea(area);
}

void CCaptureAreaDlg::SetArea(const RectLTRB& area) {
    if (area == area_) return;
    area_ = area;
    PlaceWindow();
}

// The window is the frame round the area and the tab: above the frame where the screen has
// room for it, else below, else inside the area's top-left corner. Then the layer captures
// the area.
void CCaptureAreaDlg::PlaceWindow() {
    const QRect frame(area_.left - kBorder, area_.top - kBorder, area_.width() + 2 * kBorder, area_.height() + 2 * kBorder);
    QRect tab(frame.left(), frame.top() - kTabHeight, kTabWidth, kTabHeight);
    if (tab.top() < screen_.top) tab.moveTop(frame.bottom() + 1);
    if (tab.bottom() >= screen_.bottom) tab.moveTopLeft(QPoint(area_.left, area_.top));
    const QRect window = frame.united(tab);
    tab_ = tab.translated(-window.topLeft());
    QRegion shape(frame.translated(-window.topLeft()));
    shape -= QRegion(QRect(area_.left, area_.top, area_.width(), area_.height()).translated(-window.topLeft()));
    shape += QRegion(tab_);
    setGeometry(window);
    setMask(shape);
    ok_->setGeometry(tab_.left() + 4, tab_.top() + 4, 45, 20);
    update();
    if (CVideoLayer* layer = pane_.ActiveLayer()) layer->SetDesktopCaptureRect(area_);
}

int CCaptureAreaDlg::HitTest(const QPoint& local) const {
    if (tab_.contains(local)) return kMove;
    const QPoint global = local + geometry().topLeft();
    const int x = global.x(), y = global.y();
    int edges = kNone;
    const bool nearLeft = x < area_.left + kCorner - kBorder, nearRight = x >= area_.right - kCorner + kBorder;
    const bool nearTop = y < area_.top + kCorner - kBorder, nearBottom = y >= area_.bottom - kCorner + kBorder;
    if (x < area_.left || (nearLeft && (y < area_.top || y >= area_.bottom))) edges |= kLeft;
    if (x >= area_.right || (nearRight && (y < area_.top || y >= area_.bottom))) edges |= kRight;
    if (y < area_.top || (nearTop && (x < area_.left || x >= area_.right))) edges |= kTop;
    if (y >= area_.bottom || (nearBottom && (x < area_.left || x >= area_.right))) edges |= kBottom;
    return edges;
}

void CCaptureAreaDlg::ShowCursorFor(int edges) {
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (edges == kMove) shape = Qt::SizeAllCursor;
    else if (edges == (kLeft | kTop) || edges == (kRight | kBottom)) shape = Qt::SizeFDiagCursor;
    else if (edges == (kRight | kTop) || edges == (kLeft | kBottom)) shape = Qt::SizeBDiagCursor;
    else if (edges & (kLeft | kRight)) shape = Qt::SizeHorCursor;
    else if (edges & (kTop | kBottom)) shape = Qt::SizeVerCursor;
    setCursor(shape);
}

void CCaptureAreaDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragEdges_ = HitTest(event->position().toPoint());
    pressPoint_ = event->globalPosition().toPoint();
    pressArea_ = area_;
    grabMouse();
}

void CCaptureAreaDlg::mouseMoveEvent(QMouseEvent* event) {
    if (dragEdges_ == kNone) {
        ShowCursorFor(HitTest(event->position().toPoint()));
        return;
    }
    const QPoint delta = event->globalPosition().toPoint() - pressPoint_;
    if (dragEdges_ == kMove) {
        MoveArea(Offset(pressArea_, delta.x(), delta.y()));
        return;
    }
    RectLTRB sized = pressArea_;
    if (dragEdges_ & kLeft) sized.left += delta.x();
    if (dragEdges_ & kRight) sized.right += delta.x();
    if (dragEdges_ & kTop) sized.top += delta.y();
    if (dragEdges_ & kBottom) sized.bottom += delta.y();
    SizeArea(sized);
}

void CCaptureAreaDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || dragEdges_ == kNone) return;
    dragEdges_ = kNone;
    releaseMouse();
}

void CCaptureAreaDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kFrameColour);
    // Grips at the corners, where a press sizes two edges.
    const QRect inner(area_.left - x(), area_.top - y(), area_.width(), area_.height());
    const QRect frame = inner.adjusted(-kBorder, -kBorder, kBorder, kBorder);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kGripColour);
    for (const QPoint& corner : {frame.topLeft(), QPoint(frame.right() - kCorner + 1, frame.top()),
                                 QPoint(frame.left(), frame.bottom() - kCorner + 1),
                                 QPoint(frame.right() - kCorner + 1, frame.bottom() - kCorner + 1)})
        painter.drawRect(QRect(corner, QSize(kCorner, kCorner)));
    painter.setPen(Qt::white);
    painter.drawText(tab_.adjusted(54, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, "Drag");
}
