#pragma once
// The chroma-key bar: the strip the images view shows along its top in the chroma-key tool.
// Its buttons show and switch the key view and the keying operation (their commands go to
// the images view), its right-hand part shows the panel of operations 1 (auto compute),
// 9 (fine tune) and 16 (spill colour), its Apply menu copies the shown image's key to the
// next, the rest, all or new images, Reset clears the keys of the shown images, and the Spill
// Replace menu ticks the replacement mode the shown images use.
//
// The bar holds no key state of its own beyond what it shows: it follows the images view's
// selection and the tool state through events, and raises the panels' events.
//
// UI thread only.

#include "common/Events.h"
#include "common/SharedContainers.h"
#include "platform/com/Variant.h"
#include "screens/images/ChromaKeyTool.h"
#include "screens/images/SpillColorPanel.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>

class CTheDocument;
class QFrame;
class QMenu;
class QPushButton;
class QSlider;
class QSpinBox;
class QLabel;
class QToolButton;

/// One colour of a sample: a VT_I4 or VT_UI4 value itself, or the per-channel mean of a
/// two-dimensional array of them (directly or by reference); anything else -1.
std::int32_t SampleToColor(const Variant &sample);

/// Registers menu 776 ("Chroma &key"), 780 (spill replacement) and 736 (the Apply menu).
void RegisterChromaKeyMenus();

class CImagePrimatteDlg : public QWidget, public EventSink
{
public:
    enum : int {
        IDC_APPLY = 3618,
        IDC_RESET = 3619,
        IDC_LINE = 3394,
        IDC_PLACEHOLDER = 3393,
        ID_APPLY_NEXT = 35362,
        ID_APPLY_REST = 35280,
        ID_APPLY_ALL = 35281,
        ID_APPLY_NEW = 35282,
        IDR_SPILL_MENU = 780,
        IDR_APPLY_MENU = 736,
    };

    /// Auto compute: the FG and BG factors in hundredths (-50 to 50).
    class AutoCompute : public QWidget
    {
    public:
        enum : int { IDC_APPLY = 3819, IDC_BG_FACTOR = 3821, IDC_FG_FACTOR = 3822 };
        explicit AutoCompute(QWidget *parent);
        void SetFactors(float fg, float bg);
        void GetFactors(float &fg, float &bg) const;
        QSpinBox *BgEdit() const { return m_bg; }
        QSpinBox *FgEdit() const { return m_fg; }
        QPushButton *ApplyButton() const { return m_apply; }

    private:
        void Raise(bool apply);
        QSpinBox *m_bg = nullptr;
        QSpinBox *m_fg = nullptr;
        QPushButton *m_apply = nullptr;
    };

    /// Fine tune: spill, transparency and detail amounts for one sampled colour, with the
    /// colour's keyed result in the swatch. Every drag adjusts the current text and the
    /// trackbars spring back to 0.
    class FineTune : public QWidget
    {
    public:
        enum : int { IDC_APPLY = 3819, IDC_RESET = 3820, IDC_SWATCH = 3826 };
        explicit FineTune(QWidget *parent);
        void SetText(const QString &text);
        void SetColor(std::int32_t colour);
        void Reset();
        void SetEnabled(bool enabled);
        void OnCancel();
        void OnApply();

        const QString &BaseText() const { return m_baseText; }
        const QString &CurrentText() const { return m_currentText; }
        std::int32_t ChosenColour() const { return m_colour; }
        bool IsModified() const { return m_modified; }
        bool IsResultValid() const { return m_valid; }
        QSlider *Trackbar(int i) const { return m_bars[i]; }
        QWidget *Swatch() const { return m_swatch; }
        QPushButton *ApplyButton() const { return m_apply; }
        QPushButton *ResetButton() const { return m_reset; }
        /// Paints the swatch into the rectangle (5 x 5 cells of the result over dark and light).
        void DrawSwatch(QPainter &p, const QRect &r) const;

    private:
        bool Evaluate(float spill, float transparency, float detail, QString *text);
        void RefreshSwatch();
        void UpdateEnables();
        void OnTrack();
        void OnEndTrack();
        float Amount(int i) const;

        QString m_baseText;
        QString m_currentText;
        std::int32_t m_colour = -1;
        bool m_valid = false;
        std::uint32_t m_resultColour = 0;
        float m_opacity = 0.0f;
        bool m_enabled = true;
        bool m_modified = false;
        bool m_springing = false;
        QSlider *m_bars[3] = {};
        QLabel *m_labels[3] = {};
        QWidget *m_swatch = nullptr;
        QPushButton *m_apply = nullptr;
        QPushButton *m_reset = nullptr;
    };
    using SpillSuppressColor = CSpillSuppressColor;

    /// lastSolidColour keeps the spill colour panel's applied colour across runs.
    CImagePrimatteDlg(CTheDocument &doc, SolidColourStore lastSolidColour);
    ~CImagePrimatteDlg() override;

    /// Builds the bar inside parent; tool-button and spill-menu commands go to sendCommand
    /// (the images view). False when it cannot be made.
    bool Create(QWidget *parent, std::function<void(int)> sendCommand);

    void UpdateButtons();
    void ShowNoImage();
    void ShowImage(const QString &id);
    void ShowImages(const ID_LIST &ids);
    void ReadSpillReplaceMode();
    void CopyKeyToImages(const ID_LIST &ids);
    void OnApplyCommand(int id);
    void OnReset();
    void OnSample(const Variant &sample);

    int32_t OnEvent(EventSource *source, Event *event) override;

    int SelectionState() const { return m_state; }
    int SpillReplaceMode() const { return m_spillMode; }
    QToolButton *Button(int id) const;
    QFrame *Line() const { return m_line; }
    QMenu *SpillMenu() const { return m_spillMenu; }
    QMenu *ApplyMenu() const { return m_applyMenu; }
    AutoCompute *AutoComputePanel() const { return m_autoCompute; }
    FineTune *FineTunePanel() const { return m_fineTune; }
    SpillSuppressColor *SpillColorPanel() const { return m_spillColour; }

private:
    void OnSelectionChange();
    void OnOperationChange();
    void ShowMenuBeside(QToolButton *button, QMenu *menu);

    CTheDocument &m_doc;
    SolidColourStore m_lastSolidColour;
    std::function<void(int)> m_send;
    std::map<int, QToolButton *> m_buttons;
    QFrame *m_line = nullptr;
    QMenu *m_spillMenu = nullptr;
    QMenu *m_applyMenu = nullptr;
    AutoCompute *m_autoCompute = nullptr;
    FineTune *m_fineTune = nullptr;
    SpillSuppressColor *m_spillColour = nullptr;
    bool m_busy = false;
    int m_state = 0;
    QString m_id;
    ID_LIST m_ids;
    int m_spillMode = -1;
};
