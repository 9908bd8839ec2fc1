#pragma once
// A number edit with a small button that opens a popup slider under it. Moving the slider updates the edit
// and tells the owner at once (message 2225 with the value and the edit's control id); closing the slider
// tells it 2226. Typing a number in the slider range also reports 2225.
// UI thread only.

#include "controls/ControlCommon.h"
#include "controls/UpDownEdit.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class CSliderPopup;

class wcSliderButton : public CUpDownEdit
{
public:
    static constexpr int MSG_SLIDER_MOVED = 2225;
    static constexpr int MSG_SLIDER_CLOSED = 2226;

    /// Receives what went to the parent as messages 2225 and 2226.
    using SliderHandler = std::function<void(wcSliderButton *edit, int message, int value, int controlId)>;

    explicit wcSliderButton(QWidget *parent = nullptr);
    ~wcSliderButton() override;

    bool Create(bool buttonOnLeft, const QString &text, const QRect &rect, QWidget *parent, int id);
    /// The edit's range and the slider's, step 1.
    void SetRange(int minimum, int maximum);
    /// Ignored outside the slider range; else stores the value and sets its text as from outside.
    void SetValue(int value);
    int GetSliderValue() const { return m_value; }
    int GetSliderMinimum() const { return m_sliderMin; }
    int GetSliderMaximum() const { return m_sliderMax; }
    void ShowSliderButton(bool show);
    void SetButtonOnLeft(bool left);
    void SetSliderHandler(SliderHandler handler) { m_handler = std::move(handler); }

    /// A typed number outside the slider range; nothing by default.
    virtual void OutOfRange() {}
    /// 3 a lone sign; 2 not exactly one number; 1 a number outside the slider range; else 0.
    virtual int CheckText() const;

    /// Opens the slider with its thumb under screen x; fromKeyboard leaves it open after the key's release.
    void OpenSlider(int screenX, bool fromKeyboard);
    /// The button, in widget coordinates; empty when hidden.
    QRect GetButtonRect() const { return m_buttonRect; }
    /// 0 normal, 1 pushed, 2 disabled.
    int GetButtonState() const { return m_buttonState; }
    CSliderPopup *GetSlider() const { return m_slider; }

    // What the slider sends to its edit.
    void OnSliderMoved(int value);
    void OnSliderClosed(int value);

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void UpdateFrame();
    void SetButtonState(int state);
    void SendToParent(int message, int value);
    void OnTextUpdated();

    int m_buttonShown = 1;
    int m_buttonOnLeft = 0;
    int m_tracking = 0;
    int m_buttonState = 0;
    QRect m_buttonRect;
    int m_value = 0;
    int m_sliderMin = 0;
    int m_sliderMax = 100;
    bool m_fromSlider = false;
    SliderHandler m_handler;
    QPointer<CSliderPopup> m_slider;
};

/// The popup slider itself: a track with an upward thumb; owned by its edit, deleted when closed.
class CSliderPopup : public QWidget
{
public:
    CSliderPopup(wcSliderButton *edit, int value, int minimum, int maximum, bool fromKeyboard);

    int GetValue() const { return m_value; }
    int GetThumbPosition() const { return m_thumb; }
    int GetTrackLength() const { return m_track; }
    int GetMargin() const { return m_margin; }
    /// Sets a value within the range and tells the edit; ignored outside it or when unchanged.
    void SetValueNotify(int value);
    void Close();

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    int ValueAt(int x) const;
    void UpdateThumb();

    QPointer<wcSliderButton> m_edit;
    int m_value, m_min, m_max;
    int m_keyStep = 1;
    int m_thumb = 0;
    int m_width, m_height, m_track, m_margin, m_by;
    int m_openX = 0;
    bool m_changed = false, m_moved = false, m_pressedInside = false, m_releaseIgnored = false;
    bool m_closed = false;
};

/// Dialog data exchange: attaches button to the dialog's edit with the control id (replacing it) when the
/// button has no place yet; throws std::runtime_error when the dialog has no such edit.
void DDX_SliderButton(QWidget *dialog, int controlId, wcSliderButton &button, bool buttonOnLeft);

/// A slider edit of a percentage: "50%".
class wcSliderButton_Percent : public wcSliderButton
{
public:
    using wcSliderButton::wcSliderButton;
    QString FormatValue(int value) const override { return wcSliderButton::FormatValue(value) + QLatin1Char('%'); }
};

/// A slider edit of an angle in degrees: "-45°".
class wcSliderButton_Degrees : public wcSliderButton
{
public:
    using wcSliderButton::wcSliderButton;
    QString FormatValue(int value) const override { return wcSliderButton::FormatValue(value) + QChar(0x00B0); }
};

/// A slider edit of a length in the owner's scale, shown as a bare number.
class wcSliderButton_Dimension : public wcSliderButton
{
public:
    using wcSliderButton::wcSliderButton;
};
