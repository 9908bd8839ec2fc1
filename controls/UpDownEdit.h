#pragma once
// A single-line edit for a whole number within a range: arrow keys, the wheel and the keypad's '*' and '/'
// step the value, Enter and losing the focus clamp it, and the text is kept in the control's own format.
// Subclasses change the format (a unit after the number) through FormatValue and ParseValue.
// UI thread only.

#include <QLineEdit>
#include <QString>

class CUpDownEdit : public QLineEdit
{
public:
    explicit CUpDownEdit(QWidget *parent = nullptr);

    void SetWrap(bool on) { m_wrap = on ? 1 : 0; }
    void SetRange(int minimum, int maximum, int step = 1);
    int GetMinimum() const { return m_minimum; }
    int GetMaximum() const { return m_maximum; }
    int GetStep() const { return m_step; }

    /// "+%d" when the minimum is negative and the value positive, else "%d".
    virtual QString FormatValue(int value) const;
    /// The leading integer of the text, as the C library reads it: blanks and a sign first, 0 when there
    /// is no number, saturated at the limits of int.
    virtual int ParseValue(const QString &text) const;

    /// Shows the value, formatted, with no range check (what message 0x400 did).
    void SetValueUnchecked(int value);
    /// ParseValue of the current text (message 0x401).
    int GetValue() const { return ParseValue(text()); }

    /// A text set from outside: checked against the range without clamping, so an out-of-range text stays
    /// as it was given while one in range is reformatted.
    void SetWindowText(const QString &text);

    /// Sets v, wrapping or clamping at the ends; false (nothing changed) when v is outside the range and
    /// neither applies. The text changes only when the formatted value differs.
    bool CheckedSet(int value, bool clamp);
    /// CheckedSet of the current text's value.
    bool Commit(bool clamp);
    /// Steps by n steps without clamping.
    bool Step(int n);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

    /// Sets the text exactly, bypassing the outside check.
    void SetTextRaw(const QString &text);

    int m_minimum = 1;
    int m_maximum = 100;
    int m_step = 1;
    int m_wrap = 0;
    bool m_checkOnSetText = true;
    /// 0 none; 1 a lone "+", 2 a lone "-", 3 an empty text is being set.
    int m_signEntry = 0;
};
