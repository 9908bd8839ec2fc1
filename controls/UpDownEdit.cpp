/*
 * Keeps a whole number in a line edit whose text is the only store of the value. Stepping, Enter,
 * loss of focus and text set from outside parse that text and pass the number to CheckedSet, which
 * wraps, clamps or refuses it and writes it back through FormatValue. SetTextRaw does the writing
 * with the outside check switched off, so a change does not set off a second commit.
 */
#include "controls/UpDownEdit.h"

#include "platform/ui/WheelFocus.h"

#include <QKeyEvent>
#include <QWheelEvent>

#include <climits>

CUpDownEdit::CUpDownEdit(QWidget *parent) : QLineEdit(parent)
{
    // The wheel steps the number only while the edit has the focus.
    ui::SetWheelNeedsFocus(this);
}

void CUpDownEdit::SetRange(int minimum, int maximum, int step)
{
    m_minimum = minimum;
    m_maximum = maximum;
    m_step = step;
}

QString CUpDownEdit::FormatValue(int value) const
{
    if (m_minimum < 0 && value > 0)
        return QStringLiteral("+%1").arg(value);
    return QString::number(value);
}

int CUpDownEdit::ParseValue(const QString &text) const
{
    int i = 0;
    const int n = int(text.size());
    while (i < n && (text[i] == QLatin1Char(' ') || (text[i].unicode() >= 9 && text[i].unicode() <= 13)))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    long long magnitude = 0;
    bool overflow = false;
    for (; i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        if (!overflow) {
            magnitude = magnitude * 10 + (text[i].unicode() - '0');
            // The limit is one above INT_MAX so that "-2147483648" is read exactly, while
            // "2147483648" saturates to INT_MAX below. Past it the sum stops growing, as a long
            // run of digits would overflow it.
            if (magnitude > (long long)INT_MAX + 1)
                overflow = true;
        }
    }
    if (negative)
        return (overflow || magnitude > (long long)INT_MAX + 1) ? INT_MIN : int(-magnitude);
    return (overflow || magnitude > INT_MAX) ? INT_MAX : int(magnitude);
}

void CUpDownEdit::SetTextRaw(const QString &text)
{
    const bool previous = m_checkOnSetText;
    m_checkOnSetText = false;
    QLineEdit::setText(text);
    m_checkOnSetText = previous;
}

void CUpDownEdit::SetValueUnchecked(int value)
{
    SetTextRaw(FormatValue(value));
}

void CUpDownEdit::SetWindowText(const QString &text)
{
    if (m_signEntry || !m_checkOnSetText) {
        SetTextRaw(text);
        return;
    }
    SetTextRaw(text);
    m_checkOnSetText = false;
    // With a range of 1 to 100, "007" becomes "7" and "250" stays as given, unless wrapping is on,
    // which makes it "50".
    Commit(false);
    m_checkOnSetText = true;
}

bool CUpDownEdit::CheckedSet(int value, bool clamp)
{
    long long v = value;
    // Counted in long long because a full int range does not fit an int. With 1 to 100, wrapping
    // turns 0 into 100 and 102 into 2; a span of zero or less, from a reversed range, rules
    // wrapping out.
    const long long span = (long long)m_maximum - m_minimum + 1;
    if (v < m_minimum) {
        if (m_wrap && span > 0)
            v = m_maximum - ((long long)m_minimum - v - 1) % span;
        else if (clamp)
            v = m_minimum;
        else
            return false;
    } else if (v > m_maximum) {
        if (m_wrap && span > 0)
            v = m_minimum + (v - m_maximum - 1) % span;
        else if (clamp)
            v = m_maximum;
        else
            return false;
    }
    const QString formatted = FormatValue(int(v));
    // Setting an equal text again would still move the cursor to the end and clear the undo
    // history.
    if (formatted != text())
        SetTextRaw(formatted);
    return true;
}

bool CUpDownEdit::Commit(bool clamp)
{
    return CheckedSet(ParseValue(text()), clamp);
}

bool CUpDownEdit::Step(int n)
{
    const long long target = (long long)ParseValue(text()) + (long long)n * m_step;
    const int clampedTarget = int(std::clamp<long long>(target, INT_MIN, INT_MAX));
    // Without wrapping, a step of 5 from 98 under a maximum of 100 is refused and 98 stays, not
    // raised to 100.
    if (!CheckedSet(clampedTarget, false))
        return false;
    repaint();
    return true;
}

void CUpDownEdit::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Commit(true);
        e->accept();
        return;
    case Qt::Key_Up:
        Step(+1);
        e->accept();
        return;
    case Qt::Key_Down:
        Step(-1);
        e->accept();
        return;
    default: break;
    }
    const QString t = e->text();
    if (t.size() != 1 || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    const QChar ch = t[0];
    // Replaces the whole text. m_signEntry is set just for the change, so a SetWindowText call
    // made by a handler meanwhile stores its text unchecked.
    auto setLone = [this](const QString &text, int mode) {
        m_signEntry = mode;
        SetTextRaw(text);
        setCursorPosition(int(text.size()));
        m_signEntry = 0;
    };
    if (ch == QLatin1Char('*')) {
        Step(+1);
    } else if (ch == QLatin1Char('/')) {
        Step(-1);
    } else if (ch == QLatin1Char('+')) {
        if (m_maximum > 0)
            setLone(QStringLiteral("+"), 1);
    } else if (ch == QLatin1Char('-')) {
        if (m_minimum < 0)
            setLone(QStringLiteral("-"), 2);
    } else if (ch == QLatin1Char('.')) {
        setLone(QString(), 3);
    } else if (ch.isDigit() || ch.unicode() < 0x20) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    e->accept(); // every other character is ignored
}

void CUpDownEdit::wheelEvent(QWheelEvent *e)
{
    // A wheel notch is 120 units. Two notches are tried as one jump, so from 99 under a maximum of
    // 100 they are refused unless wrapping is on.
    const int notches = e->angleDelta().y() / 120;
    if (notches)
        Step(notches);
    e->accept();
}

void CUpDownEdit::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    selectAll();
}

void CUpDownEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    // An empty text or a lone sign reads as 0, which a range of 1 to 100 without wrapping clamps
    // to 1.
    Commit(true);
}
