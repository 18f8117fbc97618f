#include "recorder/notes/NoteWindow.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QWindow>
#include <functional>

#include "platform/paint/ColorRef.h"
#include "recorder/notes/CNoteDlg.h"
#include "recorder/notes/NoteMenu.h"
#include "recorder/notes/NoteMessages.h"
#include "recorder/notes/NoteSet.h"

namespace {

QRect ToQRect(const RectLTRB& r) { return QRect(r.left, r.top, r.width(), r.height()); }

Qt::Edges EdgesOf(NoteGeometry::Hit hit) {
    using H = NoteGeometry::Hit;
    switch (hit) {
        case H::Left: return Qt::LeftEdge;
        case H::Right: return Qt::RightEdge;
        case H::Top: return Qt::TopEdge;
        case H::Bottom: return Qt::BottomEdge;
        case H::TopLeft: return Qt::TopEdge | Qt::LeftEdge;
        case H::TopRight: return Qt::TopEdge | Qt::RightEdge;
        case H::BottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
        case H::BottomRight: return Qt::BottomEdge | Qt::RightEdge;
        case H::Caption: break;
    }
    return {};
}

}  // namespace

NoteWindow::NoteWindow(CNoteDlg* note, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), note_(note) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("ScreenNote"));
    setGeometry(kTemplateGeometry);
    editor_.setObjectName(QStringLiteral("NoteEditor"));
    editor_.hide();
    editor_.installEventFilter(this);
    timer_.setSingleShot(false);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (note_) note_->OnTimer();
    });
}

NoteWindow::~NoteWindow() { menu_.reset(); }

void NoteWindow::Detach() {
    note_ = nullptr;
    timer_.stop();
}

void NoteWindow::SetDisplayText(const QString& text) {
    displayText_ = text;
    update();
}

void NoteWindow::SetNoteFont(const QFont& font) {
    font_ = font;
    editor_.setFont(font);
}

void NoteWindow::SetTopmost(bool topmost) {
    if (testAttribute(Qt::WA_WState_Created) && bool(windowFlags() & Qt::WindowStaysOnTopHint) == topmost) return;
    const bool shown = isVisible();
    const QRect where = geometry();
    setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    setGeometry(where);
    if (shown) show();
}

void NoteWindow::StartTimer(int milliseconds) { timer_.start(milliseconds); }
void NoteWindow::StopTimer() { timer_.stop(); }

void NoteWindow::LayOutControls() {
    if (!note_) return;
    const RectLTRB r = NoteGeometry::ControlRect(width(), height(), note_->FrameWidth);
    editor_.setGeometry(ToQRect(r));
    update();
}

RectLTRB NoteWindow::WindowRect() const {
    const QRect g = geometry();
    return {g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
}

void NoteWindow::MoveTo(const RectLTRB& rect) {
    moving_ = true;
    setGeometry(ToQRect(rect));
    moving_ = false;
    update();
}

// ---- painting ----

void NoteWindow::paintEvent(QPaintEvent*) {
    if (!note_) return;
    QPainter painter(this);
    const int w = width(), h = height(), frame = note_->FrameWidth;
    painter.fillRect(rect(), ColorRefToQColor(note_->BackColor));
    if (frame > 0) {
        // The pen of the frame covers the outer `frame` pixels (see NoteGeometry::FrameRect).
        const QColor colour = ColorRefToQColor(note_->FrameColor);
        painter.fillRect(QRect(0, 0, w, frame), colour);
        painter.fillRect(QRect(0, h - frame, w, frame), colour);
        painter.fillRect(QRect(0, 0, frame, h), colour);
        painter.fillRect(QRect(w - frame, 0, frame, h), colour);
    }
    const RectLTRB text = NoteGeometry::TextRect(w, h, frame);
    painter.setFont(font_);
    painter.setPen(ColorRefToQColor(note_->FontColor));
    painter.setClipRect(ToQRect(text));
    painter.drawText(ToQRect(text), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QString(displayText_).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void NoteWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (note_) note_->OnWindowResized();
}

void NoteWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (note_ && !moving_) note_->OnUserMoved();
}

// ---- mouse: move, resize, edit, menu ----

void NoteWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || IsEditing()) return QWidget::mousePressEvent(event);
    const QPoint global = event->globalPosition().toPoint();
    const NoteGeometry::Hit hit = NoteGeometry::HitTest(WindowRect(), global.x(), global.y());
    QWindow* native = windowHandle();
    const bool byManager = native && (hit == NoteGeometry::Hit::Caption ? native->startSystemMove()
                                                                         : native->startSystemResize(EdgesOf(hit)));
    if (byManager) return;
    dragging_ = true;
    dragHit_ = hit;
    dragStart_ = global;
    dragGeometry_ = geometry();
}

void NoteWindow::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) DragTo(event->globalPosition().toPoint());
}

void NoteWindow::DragTo(const QPoint& globalPos) {
    const QPoint d = globalPos - dragStart_;
    QRect g = dragGeometry_;
    const Qt::Edges edges = EdgesOf(dragHit_);
    if (dragHit_ == NoteGeometry::Hit::Caption) {
        g.translate(d);
    } else {
        if (edges & Qt::LeftEdge) g.setLeft(std::min(g.left() + d.x(), g.right() - 8));
        if (edges & Qt::RightEdge) g.setRight(std::max(g.right() + d.x(), g.left() + 8));
        if (edges & Qt::TopEdge) g.setTop(std::min(g.top() + d.y(), g.bottom() - 8));
        if (edges & Qt::BottomEdge) g.setBottom(std::max(g.bottom() + d.y(), g.top() + 8));
    }
    setGeometry(g);
}

void NoteWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && dragging_) {
        DragTo(event->globalPosition().toPoint());
        dragging_ = false;
        if (note_) note_->OnUserMoved();
        return;
    }
    if (event->button() == Qt::RightButton && !IsEditing()) {
        OpenContextMenu(event->globalPosition().toPoint());
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void NoteWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) StartEditing();
}

// ---- in-place editing ----

void NoteWindow::StartEditing() {
    if (!note_) return;
    timer_.stop();
    editor_.setPlainText(NoteTextForEditing(note_->Text));
    editor_.show();
    editor_.selectAll();
    editor_.ensureCursorVisible();
    activateWindow();
    editor_.setFocus(Qt::MouseFocusReason);
}

bool NoteWindow::IsEditing() const { return editor_.isVisible(); }

void NoteWindow::FinishEditing() {
    if (!editor_.isVisible()) return;
    editor_.hide();
    if (note_) note_->OnEditFinished(NoteTextFromEditing(editor_.toPlainText()));
}

bool NoteWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &editor_ && event->type() == QEvent::FocusOut) FinishEditing();
    return QWidget::eventFilter(watched, event);
}

// ---- context menu ----

QMenu* NoteWindow::OpenContextMenu(const QPoint& globalPos) {
    if (!note_) return nullptr;
    timer_.stop();
    const NoteResources& resources = CNoteDlg::Set().resources;
    menu_ = std::make_unique<QMenu>(this);
    QMenu* menu = menu_.get();
    menu->setObjectName(QStringLiteral("NoteContextMenu"));
    NoteMenu::Build(*menu, resources.menu ? resources.menu(155) : std::vector<NoteMenuItem>{}, 0, false);
    const uint64_t serial = note_->Serial();
    connect(menu, &QMenu::triggered, this, [serial](QAction* action) {
        for (int i = 0; i < CNoteDlg::Count(); ++i)
            if (CNoteDlg::GetAt(i)->Serial() == serial) return CNoteDlg::GetAt(i)->OnCommand(action->data().toInt());
    });
    const QSize size = menu->sizeHint();
    menu->popup(QPoint(globalPos.x() - size.width() / 2, globalPos.y()));
    return menu;
}

QString NoteTextForEditing(const std::string& text) {
    return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

std::string NoteTextFromEditing(const QString& edited) {
    return QString(edited).replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toStdString();
}
