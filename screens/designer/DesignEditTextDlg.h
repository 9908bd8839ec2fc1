#pragma once
// The designer's "Text" dialog: the text-image control shows the text object as it will print
// and takes the typing; the toolbar above it mirrors the format of the selection (face, size,
// bold, italic, underline, colour, alignment) and changes it, with the object's fit to frame,
// word wrap and vertical alignment. Changes go to the object at once; the designer passes a
// clone and keeps it only on OK. While the dialog is open the object's scaling is 1.0, so the
// text is edited at its own size; OK puts the scaling back.

#include "engine/components/TextImageCtl.h"
#include "engine/imaging/CurvedText.h"
#include "engine/imaging/TextObject.h"

#include <QDialog>
#include <QToolButton>

#include <cstdint>
#include <functional>
#include <memory>

class CColorButton;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSizeGrip;
class QToolBar;

/// A toolbar button that can also show "mixed" (the selection differs).
class CDesignTextToolButton : public QToolButton
{
public:
    using QToolButton::QToolButton;
    bool IsIndeterminate() const { return m_indeterminate; }
    void SetIndeterminate(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_indeterminate = false;
};

class CDesignEditTextDlg : public QDialog
{
public:
    /// The dialog's controls and its tool bar.
    enum : int {
        IDC_TEXT = 3182,
        IDC_FONT = 3183,
        IDC_TEXT_COLOUR = 3184,
        IDC_SIZE = 3215,
        IDC_KERNING = 3217,
        IDC_KERNING_CAPTION = 3218,
        IDC_LABEL = 3253,
        IDR_TOOLBAR = 546,
    };
    /// The tool bar's commands.
    enum Command : int {
        ID_ALIGN_LEFT = 33301,
        ID_ALIGN_RIGHT = 33302,
        ID_ALIGN_CENTRE = 33303,
        ID_BOLD = 33304,
        ID_ITALIC = 33305,
        ID_UNDERLINE = 33306,
        ID_LARGER = 33308,
        ID_SMALLER = 33309,
        ID_FIT = 33312,
        ID_WRAP = 33315,
        ID_TOP = 33316,
        ID_BOTTOM = 33317,
        ID_MIDDLE = 33318,
    };
    static constexpr std::uint32_t RESTRICT_NO_FIT = 0x1;
    static constexpr std::uint32_t RESTRICT_ONE_LINE = 0x2;
    static constexpr std::uint32_t RESTRICT_NO_VERTICAL = 0x4;

    explicit CDesignEditTextDlg(QWidget *parent = nullptr);

    /// The text form: edits this object. Its scaling is kept and set to 1.0 while the dialog is open.
    void SetTextObject(std::shared_ptr<jvqImage::TextObject> text, std::uint32_t restrictions);

    /// The curved form: edits a text object copied from the curved text, which gets the result
    /// and the kerning on OK. All three restrictions apply.
    void SetCurvedTextObject(std::shared_ptr<jvqImage::CurvedTextObject> curved, std::uint32_t restrictions);

    void accept() override;

    CJvqTextImageCtl *Control() const { return m_control; }
    QToolBar *Toolbar() const { return m_toolbar; }
    CDesignTextToolButton *Button(int id) const;

    /// A size as the size edit shows it: plain (7 significant digits, "1.0" for 1) when `plain`,
    /// else in the units record's kind and factor.
    static QString FormatSize(double size, bool plain, const jvqImage::SIZE_UNITS &units);
    /// The scalable, non-symbol font families, with the office faces templates name.
    static QStringList FontFamilies();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    /// The size and kerning edits' arrow keys step them as their spin buttons do.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildToolbar();
    void Initialise();
    void Refresh();
    bool ShowsPlainSizes() const;
    void ApplyFormat(const jvqImage::TEXT_FORMAT &format);
    void OnEffectClicked(int id, std::uint32_t mask, std::uint32_t bit);
    void OnAlignment(std::uint32_t alignment);
    void OnVerticalAlignment(int alignment);
    void OnSizeEdited();
    void StepSize(double step);
    void ResetEmptySize();
    void StepKerning(int steps);
    double KerningShown() const;
    /// With no selection, the insertion format becomes the format of the character before
    /// the caret (the first character's at the start): typing continues what is there.
    void ContinueFormatAtCaret();
    /// Up and down arrow buttons beside an edit, stepping it; the focus goes to the edit.
    QWidget *MakeSpin(QLineEdit *edit, const QString &name, const std::function<void(int)> &step);

    std::shared_ptr<jvqImage::TextObject> m_text;
    std::shared_ptr<jvqImage::CurvedTextObject> m_curved;
    double m_curvedScaling = 1.0;
    QLineEdit *m_kerningEdit = nullptr;
    std::uint32_t m_restrictions = 0;
    double m_scaling = 1.0;

    CJvqTextImageCtl *m_control = nullptr;
    QToolBar *m_toolbar = nullptr;
    QComboBox *m_fontCombo = nullptr;
    QLineEdit *m_sizeEdit = nullptr;
    CColorButton *m_colourButton = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QSizeGrip *m_grip = nullptr;

    bool m_initialised = false;
    bool m_refreshing = false;
    QSize m_baseline;       // the dialog's size after the first layout
    QRect m_controlRect;    // the control's rectangle then
    QPoint m_okFromCorner;  // OK's and Cancel's top-left, from the bottom-right corner
    QPoint m_cancelFromCorner;
};
