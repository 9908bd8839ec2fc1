/*
 * Shows one text object fitted into the widget and turns keys and mouse moves into edits and caret
 * moves. A handler remembers the old caret and anchor, changes the object or the positions, then
 * calls Notify, which repaints and reports a move. The object tells LayoutSink of a change, and
 * the next call to Placement lays the text out again. Painting, hit tests and caret rectangles
 * share that one layout.
 */
#include "engine/components/TextImageCtl.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

using jvqImage::TextObject;

namespace {

constexpr int kTextImageMargin = 4; // white around the object's frame

bool PhysicalUnits(std::int32_t units)
{
    return units >= jvqImage::UNITS_INCH && units <= jvqImage::UNITS_TWIP;
}

} // namespace

// The sink just raises a flag, so several edits before the next paint cost one layout.
struct CJvqTextImageCtl::LayoutSink : jvqImage::IImageEvents
{
    bool stale = true;
    void OnImageChanged(jvqImage::IFrameObject *) override { stale = true; }
};

CJvqTextImageCtl::CJvqTextImageCtl(QWidget *parent) : QWidget(parent), m_sink(std::make_shared<LayoutSink>())
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setCursor(Qt::IBeamCursor);
}

CJvqTextImageCtl::~CJvqTextImageCtl()
{
    Detach();
}

// Leaves m_object in place, so SetObject must call this before it swaps the object: the cookie
// belongs to the old one.
void CJvqTextImageCtl::Detach()
{
    if (m_object && m_sinkCookie) {
        try {
            m_object->Unadvise(m_sinkCookie);
        } catch (const ComError &) {
            // Already gone from the object: nothing left to undo, and the destructor must not throw.
        }
    }
    m_sinkCookie = 0;
    m_placed.reset();
}

// Sends no event. The caret comes from the new object's insertion point, and dropping the old
// placement in Detach forces a fresh layout even if the sink's flag is down.
void CJvqTextImageCtl::SetObject(std::shared_ptr<TextObject> object)
{
    Detach();
    m_object = std::move(object);
    if (m_object)
        m_sinkCookie = m_object->Advise(m_sink);
    const int caret = m_object ? std::clamp(m_object->GetInsertionPoint(), 0, LastPosition()) : 0;
    m_caret = m_anchor = caret;
    update();
}

void CJvqTextImageCtl::SetLayoutKey(int key)
{
    m_layoutKey = key;
    if (m_object)
        m_object->UpdateLayout(0);
    update();
}

// Either end may come first: anchor 8 and caret 3 select positions 3 to 8 with the caret at 3.
void CJvqTextImageCtl::SetSelection(int anchor, int caret)
{
    const int oldCaret = m_caret, oldAnchor = m_anchor;
    m_anchor = std::clamp(anchor, 0, LastPosition());
    m_caret = std::clamp(caret, 0, LastPosition());
    Notify(oldCaret, oldAnchor);
}

int CJvqTextImageCtl::LastPosition() const
{
    // The closing mark is never passed.
    return m_object ? std::max(0, m_object->GetCount() - 1) : 0;
}

QRectF CJvqTextImageCtl::ObjectRect() const
{
    const QRectF client = QRectF(rect()).adjusted(kTextImageMargin, kTextImageMargin, -kTextImageMargin,
                                                  -kTextImageMargin);
    if (!m_object || client.isEmpty())
        return client;
    const jvqImage::TJvqSize size = m_object->GetSize();
    // Written as a negation so that a size that is not a number is refused as well as zero or
    // less.
    if (!(size.width > 0) || !(size.height > 0))
        return client;
    // A client of 400 by 200 and an object of 2 by 2 give the smaller scale, 100: a square of 200,
    // centred.
    const double scale = std::min(client.width() / size.width, client.height() / size.height);
    QRectF r(0, 0, size.width * scale, size.height * scale);
    r.moveCenter(client.center());
    return r;
}

// An object 4 inches wide drawn 200 pixels wide gives 50, so the text shrinks with its frame.
// Without a physical width the screen's own resolution serves.
double CJvqTextImageCtl::DevicePerInch() const
{
    jvqImage::TJvqSize size = m_object ? m_object->GetSize() : jvqImage::TJvqSize();
    if (PhysicalUnits(size.units)) {
        size.ConvertTo(jvqImage::UNITS_INCH);
        if (size.width > 0)
            return ObjectRect().width() / size.width;
    }
    return logicalDpiY();
}

// Call it with an object set. The reference is good until the next call that finds the layout out
// of date.
const jvqImage::PlacedText &CJvqTextImageCtl::Placement() const
{
    const QRectF frame = ObjectRect();
    const double perInch = DevicePerInch();
    // Exact comparison of the doubles is enough: an unchanged client area yields the same numbers,
    // and a difference merely costs one more layout.
    if (!m_placed || m_sink->stale || frame != m_placedRect || perInch != m_placedPerInch) {
        // Stale first: a change made while laying out (none today) would then be seen.
        m_sink->stale = false;
        m_placed = m_object->Place(frame, perInch);
        m_placedRect = frame;
        m_placedPerInch = perInch;
    }
    return *m_placed;
}

int CJvqTextImageCtl::PositionAt(const QPointF &point) const
{
    return m_object ? jvqImage::PlacedPositionAt(Placement(), point) : 0;
}

QRectF CJvqTextImageCtl::CaretRect(int position) const
{
    if (!m_object)
        return QRectF();
    QRectF caret = jvqImage::PlacedCaretRect(Placement(), position);
    if (caret.height() <= 0) // no text height to show: a caret of the frame's height at its left
        caret = QRectF(ObjectRect().topLeft(), QSizeF(0, ObjectRect().height()));
    return caret;
}

void CJvqTextImageCtl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!m_object)
        return;
    const QRectF frame = ObjectRect();
    jvqImage::DrawPlacedText(Placement(), painter);
    const int start = GetSelStart(), end = GetSelEnd();
    if (end > start) {
        // The selection: from its start to its end along the lines between them.
        const QRectF a = CaretRect(start), b = CaretRect(end);
        const QColor highlight(51, 153, 255, 90);
        // qFuzzyCompare is relative and of no use near zero, hence the 1 added to both sides.
        if (qFuzzyCompare(a.top() + 1, b.top() + 1)) {
            painter.fillRect(QRectF(QPointF(a.left(), a.top()), QPointF(b.left(), b.bottom())), highlight);
        } else {
            // Over several lines: the rest of the first line, a block for the lines between if
            // there is a gap, and the last line up to b.
            painter.fillRect(QRectF(QPointF(a.left(), a.top()), QPointF(frame.right(), a.bottom())), highlight);
            if (b.top() > a.bottom())
                painter.fillRect(QRectF(QPointF(frame.left(), a.bottom()), QPointF(frame.right(), b.top())), highlight);
            painter.fillRect(QRectF(QPointF(frame.left(), b.top()), QPointF(b.left(), b.bottom())), highlight);
        }
    }
    if (hasFocus()) {
        const QRectF caret = CaretRect(m_caret);
        painter.fillRect(QRectF(caret.left() - 0.5, caret.top(), 1.5, caret.height()), Qt::black);
    }
}

// Repaints even when nothing moved, since the Delete key can change the text and leave the caret
// where it was.
void CJvqTextImageCtl::Notify(int oldCaret, int oldAnchor)
{
    update();
    if ((oldCaret != m_caret || oldAnchor != m_anchor) && m_events)
        m_events(EVENT_SELECTION_CHANGED, m_caret, GetSelStart(), GetSelEnd());
}

// The false for an empty selection is what lets Backspace and Delete go on to remove a single
// character. Callers do the notifying.
bool CJvqTextImageCtl::DeleteSelection()
{
    const int start = GetSelStart(), end = GetSelEnd();
    if (end <= start)
        return false;
    m_object->Delete(start, end - start);
    m_caret = m_anchor = start;
    return true;
}

void CJvqTextImageCtl::ReplaceSelection(const QString &text)
{
    DeleteSelection();
    // What is typed joins the paragraph at the caret and keeps its alignment: the object
    // gives appended text the current paragraph format, so that is the caret's paragraph's.
    jvqImage::PARA_FORMAT para;
    para.mask = jvqImage::PFM_ALIGNMENT;
    m_object->GetParaFormat(m_caret, 1, &para);
    m_object->SetCurrentParaFormat(para);
    m_object->SetInsertionPoint(m_caret);
    m_object->Append(text);
    m_caret = m_anchor = std::min(m_caret + int(text.size()), LastPosition());
}

void CJvqTextImageCtl::MoveCaret(int caret, bool extend)
{
    m_caret = std::clamp(caret, 0, LastPosition());
    if (!extend)
        m_anchor = m_caret;
}

void CJvqTextImageCtl::keyPressEvent(QKeyEvent *event)
{
    if (!m_object) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int oldCaret = m_caret, oldAnchor = m_anchor;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const QString typed = event->text();
    int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        key = 13;
    else if (!typed.isEmpty() && typed.at(0).isPrint() && !(event->modifiers() & Qt::ControlModifier))
        key = typed.at(0).unicode();
    // The hook sees 13 for either Enter key, the character code for printable text and Qt's key
    // code otherwise. A value it changes counts for typed text and for 13; the arrows, Backspace,
    // Delete and the clipboard keys are told from the event itself.
    if (m_keyPress) {
        m_keyPress(key);
        if (key == 0) {
            event->accept();
            return;
        }
    }
    event->accept();
    if (event->matches(QKeySequence::SelectAll)) {
        m_anchor = 0;
        m_caret = LastPosition();
    } else if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
        if (GetSelEnd() > GetSelStart()) {
            QGuiApplication::clipboard()->setText(m_object->GetText(GetSelStart(), GetSelEnd() - GetSelStart()));
            if (event->matches(QKeySequence::Cut))
                DeleteSelection();
        }
    } else if (event->matches(QKeySequence::Paste)) {
        QString text = QGuiApplication::clipboard()->text();
        // Pairs go first: replacing the single line feed first would turn one Windows line end
        // into two paragraph marks.
        text.replace(QLatin1String("\r\n"), QLatin1String("\r")).replace(QLatin1Char('\n'), QLatin1Char('\r'));
        if (!text.isEmpty())
            ReplaceSelection(text);
    } else if (key == 13) {
        ReplaceSelection(QStringLiteral("\r"));
    } else if (event->key() == Qt::Key_Backspace) {
        if (!DeleteSelection() && m_caret > 0) {
            m_object->Delete(m_caret - 1, 1);
            m_caret = m_anchor = m_caret - 1;
        }
    } else if (event->key() == Qt::Key_Delete) {
        if (!DeleteSelection() && m_caret < LastPosition())
            m_object->Delete(m_caret, 1);
    } else if (event->key() == Qt::Key_Left) {
        MoveCaret(m_caret - 1, shift);
    } else if (event->key() == Qt::Key_Right) {
        MoveCaret(m_caret + 1, shift);
    } else if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        // Aims half a caret height beyond the current line and takes the position found there.
        const QRectF caret = CaretRect(m_caret);
        const double y = event->key() == Qt::Key_Up ? caret.top() - caret.height() / 2
                                                    : caret.bottom() + caret.height() / 2;
        MoveCaret(PositionAt(QPointF(caret.left(), y)), shift);
    } else if (event->key() == Qt::Key_Home || event->key() == Qt::Key_End) {
        const QRectF caret = CaretRect(m_caret);
        const QRectF frame = ObjectRect();
        // A point just outside the frame at the caret's height finds the end of that line.
        const double x = event->key() == Qt::Key_Home ? frame.left() - 1 : frame.right() + 1;
        MoveCaret(PositionAt(QPointF(x, caret.center().y())), shift);
    } else if (key > 0 && key != 13 && !typed.isEmpty() && QChar(key).isPrint()) {
        ReplaceSelection(QString(QChar(key)));
    } else {
        event->ignore();
        QWidget::keyPressEvent(event);
        return;
    }
    Notify(oldCaret, oldAnchor);
}

void CJvqTextImageCtl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_object)
        return;
    setFocus(Qt::MouseFocusReason);
    const int oldCaret = m_caret, oldAnchor = m_anchor;
    MoveCaret(PositionAt(event->position()), event->modifiers() & Qt::ShiftModifier);
    Notify(oldCaret, oldAnchor);
}

void CJvqTextImageCtl::mouseMoveEvent(QMouseEvent *event)
{
    // Tests buttons() because button() is none for a move event.
    if (!(event->buttons() & Qt::LeftButton) || !m_object)
        return;
    const int oldCaret = m_caret, oldAnchor = m_anchor;
    // Extending keeps the anchor where the press put it.
    MoveCaret(PositionAt(event->position()), true);
    Notify(oldCaret, oldAnchor);
}

void CJvqTextImageCtl::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void CJvqTextImageCtl::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}
