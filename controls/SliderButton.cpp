/*
 * Combines an edit field for a whole number with a button drawn inside it that opens a popup
 * slider. A move in the popup goes through SetValueNotify to OnSliderMoved, which rewrites the
 * text and reports to the handler; typed text gets there through OnTextUpdated. The m_fromSlider
 * flag keeps a slider move from being reported twice. CSliderPopup::Close hands back the final
 * value before the popup deletes itself. DDX_SliderButton puts the field in the place of a plain
 * edit.
 */
#include "controls/SliderButton.h"

#include "controls/OwnerMulDiv.h"
#include "platform/ui/DialogUnits.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyle>
#include <QStyleOption>

#include <cstdio>
#include <stdexcept>

// ---------------------------------------------------------------------------------------------------------
// wcSliderButton

wcSliderButton::wcSliderButton(QWidget *parent) : CUpDownEdit(parent)
{
    setObjectName(QString());
    QObject::connect(this, &QLineEdit::textChanged, this, [this] { OnTextUpdated(); });
    UpdateFrame();
}

// An open popup goes first, while this field is still whole; Qt's own clean-up of children would
// come after the members here are gone.
wcSliderButton::~wcSliderButton()
{
    if (m_slider)
        delete m_slider.data();
}

bool wcSliderButton::Create(bool buttonOnLeft, const QString &text, const QRect &rect, QWidget *parent, int id)
{
    setParent(parent);
    setGeometry(rect);
    SetDlgCtrlID(this, id);
    if (objectName().isEmpty())
        setObjectName(QString::number(id));
    if (parent)
        setFont(parent->font());
    m_buttonOnLeft = buttonOnLeft ? 1 : 0;
    SetTextRaw(text);
    UpdateFrame();
    show();
    return true;
}

void wcSliderButton::SetRange(int minimum, int maximum)
{
    CUpDownEdit::SetRange(minimum, maximum, 1);
    m_sliderMin = minimum;
    m_sliderMax = maximum;
}

// A value outside the range is ignored, not clamped, which is why OpenSlider clamps before
// calling.
void wcSliderButton::SetValue(int value)
{
    if (value < m_sliderMin || value > m_sliderMax)
        return;
    m_value = value;
    SetWindowText(FormatValue(value));
}

void wcSliderButton::ShowSliderButton(bool show)
{
    m_buttonShown = show ? 1 : 0;
    UpdateFrame();
}

void wcSliderButton::SetButtonOnLeft(bool left)
{
    m_buttonOnLeft = left ? 1 : 0;
    UpdateFrame();
}

// Returns 0 for one number within the range, 1 for a number outside it, 3 for a lone sign and 2
// for anything else. "12 " passes because %1s skips blanks and finds nothing, while "12a" fills
// rest and gives 2. Empty text makes sscanf return EOF, so it gives 2 as well.
int wcSliderButton::CheckText() const
{
    const QString t = text();
    if (t == QLatin1String("+") || t == QLatin1String("-"))
        return 3;
    long number = 0;
    char rest[2] = {0, 0};
    const QByteArray bytes = t.left(511).toLatin1();
    // Exactly one number and nothing after it (trailing blanks allowed).
    if (std::sscanf(bytes.constData(), "%ld%1s", &number, rest) != 1)
        return 2;
    if (number < m_sliderMin || number > m_sliderMax)
        return 1;
    return 0;
}

// Places the button and reserves its width as a text margin, so the text does not run under it.
// The width is eight tenths of the inner height: 20 gives 16. It must run again after a change of
// size, side or visibility. An empty rectangle means no button to painting and hit testing.
void wcSliderButton::UpdateFrame()
{
    if (!m_buttonShown) {
        m_buttonRect = QRect();
        setTextMargins(0, 0, 0, 0);
        update();
        return;
    }
    QStyleOptionFrame option;
    initStyleOption(&option);
    const int frame = hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this) : 0;
    const QRect client = rect().adjusted(frame, frame, -frame, -frame);
    const int width = client.height() * 8 / 10;
    if (m_buttonOnLeft) {
        m_buttonRect = QRect(client.left(), client.top(), width, client.height());
        setTextMargins(width, 0, 0, 0);
    } else {
        // QRect::right() is the last column inside, hence the added one: with right 98 and width
        // 16 the button covers 83 to 98.
        m_buttonRect = QRect(client.right() + 1 - width, client.top(), width, client.height());
        setTextMargins(0, 0, width, 0);
    }
    update();
}

void wcSliderButton::resizeEvent(QResizeEvent *e)
{
    CUpDownEdit::resizeEvent(e);
    UpdateFrame();
}

// States are 0 up, 1 pushed and 2 disabled; only a real change repaints, and only the button's
// area.
void wcSliderButton::SetButtonState(int state)
{
    if (m_buttonState == state)
        return;
    m_buttonState = state;
    update(m_buttonRect);
}

void wcSliderButton::changeEvent(QEvent *e)
{
    CUpDownEdit::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        SetButtonState(isEnabled() ? 0 : 2);
}

void wcSliderButton::paintEvent(QPaintEvent *e)
{
    CUpDownEdit::paintEvent(e);
    if (m_buttonRect.isEmpty())
        return;
    QPainter p(this);
    const int state = isEnabled() ? m_buttonState : 2;
    const QRect r = m_buttonRect;
    p.fillRect(r, ColorFromRef(GetSysColor(COLOR_BTNFACE)));
    // Flat button: a one-pixel border, sunken while pushed.
    const QColor light = ColorFromRef(GetSysColor(COLOR_BTNHIGHLIGHT));
    const QColor shadow = ColorFromRef(GetSysColor(COLOR_BTNSHADOW));
    const QColor topLeft = state == 1 ? shadow : light, bottomRight = state == 1 ? light : shadow;
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
    // The down arrow.
    const int offset = state == 1 ? 1 : 0;
    const int half = std::max(2, r.width() / 4);
    const QPoint c = r.center() + QPoint(offset, offset);
    QPolygon arrow;
    arrow << QPoint(c.x() - half, c.y() - half / 2) << QPoint(c.x() + half, c.y() - half / 2)
          << QPoint(c.x(), c.y() + half / 2 + 1);
    const QColor ink = state == 2 ? ColorFromRef(GetSysColor(COLOR_GRAYTEXT)) : ColorFromRef(GetSysColor(COLOR_BTNTEXT));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPolygon(arrow);
}

void wcSliderButton::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && m_buttonRect.contains(e->position().toPoint()) && isEnabled()) {
        m_tracking = 1;
        SetButtonState(1);
        // Opening on the press lets the same press carry on as a drag in the popup. The pointer's
        // screen x puts the thumb under it.
        OpenSlider(int(e->globalPosition().x()), false);
        e->accept();
        return;
    }
    CUpDownEdit::mousePressEvent(e);
}

void wcSliderButton::mouseMoveEvent(QMouseEvent *e)
{
    if (m_tracking) {
        SetButtonState(m_buttonRect.contains(e->position().toPoint()) ? 1 : 0);
        e->accept();
        return;
    }
    CUpDownEdit::mouseMoveEvent(e);
}

void wcSliderButton::mouseReleaseEvent(QMouseEvent *e)
{
    if (m_tracking && e->button() == Qt::LeftButton) {
        m_tracking = 0;
        SetButtonState(0);
        e->accept();
        return;
    }
    CUpDownEdit::mouseReleaseEvent(e);
}

void wcSliderButton::keyPressEvent(QKeyEvent *e)
{
    if ((e->modifiers() & Qt::ControlModifier) && (e->key() == Qt::Key_Period)) {
        OpenSlider(mapToGlobal(m_buttonRect.center()).x(), true);
        e->accept();
        return;
    }
    CUpDownEdit::keyPressEvent(e);
}

void wcSliderButton::OpenSlider(int screenX, bool fromKeyboard)
{
    // One popup at a time, and none while the button is hidden, which covers the keyboard route
    // too.
    if (!m_buttonShown || m_slider)
        return;
    int value = ParseValue(text());
    // The limits are put in order because std::clamp needs low <= high. With a range of 0 to 100,
    // the text "250" is rewritten as 100 before the popup opens.
    const int forced = std::clamp(value, std::min(m_sliderMin, m_sliderMax), std::max(m_sliderMin, m_sliderMax));
    if (forced != value) {
        SetValue(forced);
        value = forced;
    }
    m_value = value;
    SetButtonState(1);
    auto *popup = new CSliderPopup(this, value, m_sliderMin, m_sliderMax, fromKeyboard);
    m_slider = popup;
    const ui::DialogBaseUnits bu = ui::MeasureDialogBaseUnits(font());
    const QPoint below = mapToGlobal(QPoint(m_buttonRect.left(), m_buttonRect.bottom() + 1));
    // Shifts the window left so that the thumb sits at screenX: 500 with margin 10 and thumb
    // offset 40 gives 450.
    popup->move(screenX - popup->GetMargin() - popup->GetThumbPosition(), below.y() + bu.cy / 8);
    popup->show();
    popup->setFocus();
}

void wcSliderButton::SendToParent(int message, int value)
{
    if (m_handler)
        m_handler(this, message, value, GetDlgCtrlID(this));
}

// A number in range is stored before the report, so a handler finds text and value in agreement.
// Otherwise m_value keeps the last good number and OutOfRange is called.
void wcSliderButton::OnTextUpdated()
{
    if (m_fromSlider)
        return; // the slider's own report follows
    const int typed = ParseValue(text().left(511));
    if (typed >= m_sliderMin && typed <= m_sliderMax) {
        m_value = typed;
        SendToParent(MSG_SLIDER_MOVED, typed);
    } else {
        OutOfRange();
    }
}

// The flag mutes OnTextUpdated while SetValue changes the text, leaving the one report at the end.
// repaint() draws the new text at once, before the handler runs.
void wcSliderButton::OnSliderMoved(int value)
{
    m_fromSlider = true;
    SetValue(value);
    m_fromSlider = false;
    repaint();
    SendToParent(MSG_SLIDER_MOVED, value);
}

void wcSliderButton::OnSliderClosed(int value)
{
    m_slider = nullptr; // the popup deletes itself
    SetButtonState(isEnabled() ? 0 : 2);
    SendToParent(MSG_SLIDER_CLOSED, value);
}

// Swaps an existing edit for button. A button that already has a parent is left as it is, so
// repeated calls do nothing. The edit is found by its id or by an object name equal to the id in
// decimal; if there is none, it throws before touching button.
void DDX_SliderButton(QWidget *dialog, int controlId, wcSliderButton &button, bool buttonOnLeft)
{
    if (button.parentWidget())
        return;
    QLineEdit *original = nullptr;
    if (dialog) {
        for (QLineEdit *edit : dialog->findChildren<QLineEdit *>()) {
            if (edit != &button && (GetDlgCtrlID(edit) == controlId || edit->objectName() == QString::number(controlId))) {
                original = edit;
                break;
            }
        }
    }
    if (!original)
        throw std::runtime_error("DDX_SliderButton: no edit control with that id");
    QWidget *host = original->parentWidget();
    button.setParent(host);
    button.setGeometry(original->geometry());
    button.setFont(original->font());
    SetDlgCtrlID(&button, controlId);
    button.setObjectName(original->objectName().isEmpty() ? QString::number(controlId) : original->objectName());
    button.setEnabled(original->isEnabled());
    button.SetWindowText(original->text());
    // replaceWidget returns the old layout item, which the caller must delete; it is null if the
    // edit was not in the layout.
    if (host && host->layout())
        delete host->layout()->replaceWidget(original, &button, Qt::FindChildrenRecursively);
    // isHidden() reports an explicit hide, whereas isVisible() would be false for every control of
    // a dialog not yet shown.
    const bool visible = !original->isHidden();
    delete original;
    button.setVisible(visible);
    button.SetButtonOnLeft(buttonOnLeft);
}

// ---------------------------------------------------------------------------------------------------------
// CSliderPopup

CSliderPopup::CSliderPopup(wcSliderButton *edit, int value, int minimum, int maximum, bool fromKeyboard)
    : QWidget(edit, Qt::Popup), m_edit(edit), m_value(value), m_min(minimum), m_max(maximum)
{
    // Sizes scale with the font: base units of 8 by 16 give a window of 104 by 22 and a track of
    // 84 with margins of 10.
    const ui::DialogBaseUnits bu = ui::MeasureDialogBaseUnits(edit ? edit->font() : font());
    m_by = bu.cy;
    m_width = int(bu.cx * 52 * 0.25);
    m_height = int(bu.cy * 11 * 0.125);
    m_track = int(bu.cx * 42 * 0.25);
    m_margin = (m_width - m_track) / 2;
    m_value = std::clamp(m_value, std::min(m_min, m_max), std::max(m_min, m_max));
    UpdateThumb();
    resize(m_width, m_height);
    // Lets mouseMoveEvent tell a real move from one reported with the pointer still in place.
    m_openX = QCursor::pos().x();
    m_releaseIgnored = fromKeyboard;
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

// Scales the distance from the minimum to pixels: 50 in 0 to 200 on an 84-pixel track gives 21. A
// range of one value is caught first, since MulDiv returns -1 for a zero denominator.
void CSliderPopup::UpdateThumb()
{
    const int span = std::abs(m_max - m_min);
    m_thumb = span == 0 ? 0 : ctl::MulDiv(std::abs(m_value - m_min), m_track, span);
}

// Inverse of UpdateThumb. x is held to the track, so dragging past an end gives that end's value.
// With margin 10, track 84 and range 0 to 200, x 52 is 42 along and gives 100.
int CSliderPopup::ValueAt(int x) const
{
    const int p = std::clamp(x - m_margin, 0, m_track);
    if (m_track <= 0)
        return m_min;
    return ctl::MulDiv(p, m_max - m_min, m_track) + m_min;
}

// Mouse and keyboard changes both pass here, and a repeated or out-of-range value stops. The thumb
// is redrawn before the field is told, so the slider is up to date while the handler runs.
void CSliderPopup::SetValueNotify(int value)
{
    if (value < std::min(m_min, m_max) || value > std::max(m_min, m_max) || value == m_value)
        return;
    m_value = value;
    UpdateThumb();
    repaint();
    if (m_edit)
        m_edit->OnSliderMoved(value);
    m_changed = true;
}

void CSliderPopup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect all = rect();
    p.fillRect(all, ColorFromRef(GetSysColor(COLOR_BTNFACE)));
    // With m_by 16 the groove takes rows 7 and 8, and the thumb's tip is at 9 with its base 5 rows
    // lower.
    const int y = int(m_by * 3.5 / 8);
    p.fillRect(QRect(m_margin, y, m_track, 1), ColorFromRef(GetSysColor(COLOR_BTNSHADOW)));
    p.fillRect(QRect(m_margin, y + 1, m_track, 1), ColorFromRef(GetSysColor(COLOR_3DDKSHADOW)));
    const int s = int(m_by * 5 / 8) / 2;
    const QPoint apex(m_margin + m_thumb, 2 + y);
    QPolygon thumb;
    thumb << apex << QPoint(apex.x() + s, apex.y() + s) << QPoint(apex.x() - s, apex.y() + s);
    p.setPen(ColorFromRef(GetSysColor(COLOR_3DDKSHADOW)));
    p.setBrush(ColorFromRef(GetSysColor(COLOR_BTNHIGHLIGHT)));
    p.drawPolygon(thumb);
    // Raised edge round the window.
    const QColor light = ColorFromRef(GetSysColor(COLOR_BTNHIGHLIGHT));
    const QColor dark = ColorFromRef(GetSysColor(COLOR_3DDKSHADOW));
    p.fillRect(QRect(0, 0, all.width(), 1), light);
    p.fillRect(QRect(0, 0, 1, all.height()), light);
    p.fillRect(QRect(0, all.height() - 1, all.width(), 1), dark);
    p.fillRect(QRect(all.width() - 1, 0, 1, all.height()), dark);
}

void CSliderPopup::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_moved) {
        if (int(e->globalPosition().x()) == m_openX)
            return;
        m_moved = true;
    }
    if (!(e->buttons() & Qt::LeftButton))
        return;
    if (rect().contains(e->position().toPoint())) {
        m_pressedInside = true;
        m_releaseIgnored = false;
    }
    SetValueNotify(ValueAt(int(e->position().x())));
}

void CSliderPopup::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    if (rect().contains(e->position().toPoint())) {
        // Pressing inside counts like dragging inside: its release may close the slider.
        m_pressedInside = true;
        m_releaseIgnored = false;
        SetValueNotify(ValueAt(int(e->position().x())));
    } else {
        Close();
    }
}

void CSliderPopup::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // The release of the click that opened the slider comes with nothing changed and no press
    // inside, so the popup stays open. m_releaseIgnored then holds until a press or drag inside
    // clears it.
    if (m_releaseIgnored || (!m_changed && !m_pressedInside)) {
        m_releaseIgnored = true;
        return;
    }
    Close();
}

void CSliderPopup::mouseDoubleClickEvent(QMouseEvent *)
{
    Close();
}

void CSliderPopup::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Space: Close(); return; // Escape keeps the value last sent
    case Qt::Key_End: SetValueNotify(m_max); break;
    case Qt::Key_Home: SetValueNotify(m_min); break;
    case Qt::Key_Left:
    case Qt::Key_Down:
        // std::max makes the last step land on the end: minimum 0, value 3 and step 5 give 0,
        // where SetValueNotify would refuse -2.
        if (m_value != m_min)
            SetValueNotify(std::max(m_min, m_value - m_keyStep));
        break;
    case Qt::Key_Up:
    case Qt::Key_Right:
        if (m_value != m_max)
            SetValueNotify(std::min(m_max, m_value + m_keyStep));
        break;
    default: break;
    }
    QWidget::keyPressEvent(e);
}

void CSliderPopup::hideEvent(QHideEvent *e)
{
    QWidget::hideEvent(e);
    // Hidden by the system (a click elsewhere, the application losing activation): closing all the same.
    Close();
}

// m_closed is set first because hide() runs hideEvent, which calls Close again. Focus is read
// before hiding takes it away. deleteLater is needed because the event handler that called Close
// is still running on this object.
void CSliderPopup::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    const bool hadFocus = hasFocus();
    if (m_edit)
        m_edit->OnSliderClosed(m_value);
    if (isVisible())
        hide();
    deleteLater();
    if (hadFocus && m_edit)
        m_edit->setFocus();
}
