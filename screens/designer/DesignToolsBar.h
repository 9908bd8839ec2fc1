#pragma once
// The designer's tools bar: the position, size and angle of the one selected object (or the
// size of the template while the page item is selected) in the object's units, typed values
// applied as one change, and the canvas's nudge distances in those units.
//
// The bar follows the design it is bound to: the view raises ImageCtlSelectionChange and
// ImageCtlSet on the design, and the bar raises DesignMultipleBegin and DesignMultipleEnd
// around its own change, so the view records one undo step for it. Loading the fields from
// a selection is not typing: it changes nothing in the design or the settings.
//
// UI thread only. Failures of the imaging engine pass on as ComError.

#include "controls/SliderButton.h"
#include "engine/imaging/Container.h"
#include "screens/designer/DesignUser.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

class CMenuListCtl;
class QLineEdit;
class QPushButton;

class CDesignToolsDlg : public QWidget, public CDesignUser
{
public:
    using wcSliderButton_Degrees = ::wcSliderButton_Degrees;

    enum : int {
        IDD = 101,
        IDC_UNITS = 2801,
        IDC_OFFSET_X = 2802,
        IDC_OFFSET_Y = 2803,
        IDC_WIDTH = 2804,
        IDC_HEIGHT = 2805,
        IDC_APPLY = 2806,
        IDC_ANGLE = 2807,
        IDC_NUDGE_X = 2810,
        IDC_NUDGE_Y = 2811,
    };
    enum Mode : int { MODE_NONE = 0, MODE_OBJECT = 1, MODE_TEMPLATE = 2 };

    explicit CDesignToolsDlg(QWidget *parent = nullptr);
    ~CDesignToolsDlg() override;

    int32_t OnEvent(EventSource *source, Event *event) override;

    /// Shows the one selected item (or the template, or nothing) and enables the controls.
    void ShowSelection(const CParseItemList *selection);
    /// The canvas shows this composite: the nudge fields follow its units and size.
    void ShowComposite(const std::shared_ptr<jvqImage::IImage> &composite);
    /// Applies the typed values: the object's frame or the template's size.
    void Apply();

    int GetMode() const { return m_mode; }
    bool IsChanged() const { return m_changed; }
    int GetUnitsKey() const { return m_unitsKey; }

    // The rules the bar shows and reads values by.
    static int DecimalsFor(int units);
    static QString FormatLength(double value, int units);
    /// Whole degrees in -180 .. 179 of a rotation in turns, rounded to the nearest degree.
    static int DegreesFromTurns(double turns);
    /// Turns of whole degrees, through the single-precision factor 1/360.
    static double TurnsFromDegrees(int degrees);
    /// The nudge distances the designer settings give for a units kind; false for a kind
    /// that has none.
    static bool NudgeFor(int units, double &x, double &y);
    /// The number a field's text reads as; 0 when it is no number.
    static double ReadNumber(const QString &text);

    QSize sizeHint() const override { return m_hint; }
    QSize minimumSizeHint() const override { return QSize(0, m_hint.height()); }

    /// The bar in one row (offset, size, angle and nudge side by side) or, folded, in two:
    /// angle and nudge under offset and size. A window narrower than the row folds the bar
    /// so that every field stays in view.
    void SetFolded(bool folded);
    bool IsFolded() const { return m_folded; }
    /// Folds the bar when `available` pixels do not hold its row, unfolds it when they do.
    void FitWidth(int available);
    /// The width of the bar in one row.
    int RowWidth() const { return m_rowSize.width(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowObject(const std::shared_ptr<jvqImage::IFrameObject> &item, const std::shared_ptr<jvqImage::IImage> &composite);
    void ShowTemplate(const std::shared_ptr<jvqImage::IImage> &composite);
    void ShowNothing();
    void FillUnitChoices(bool abstract);
    void ShowNudge(int units);
    void LoadControls();
    void ReadControls();
    void EnableControls();
    void ApplyObjectFrame();
    void ApplyTemplateSize();
    void ConvertUnits();
    void StoreNudge();
    void OnTyped();
    void OnAngleChanged();

    QPushButton *m_apply = nullptr;
    QString m_offsetX, m_offsetY, m_width, m_height, m_nudgeX, m_nudgeY;
    CMenuListCtl *m_units = nullptr;
    int m_unitsKey = -1;
    wcSliderButton_Degrees *m_angleEdit = nullptr;
    int m_angle = 0;
    std::shared_ptr<jvqImage::IFrameObject> m_image;
    std::shared_ptr<jvqImage::IImage> m_composite;
    bool m_changed = false;
    int m_mode = MODE_NONE;
    int m_nudgeUnits = 0;

    QLineEdit *m_offsetXEdit = nullptr;
    QLineEdit *m_offsetYEdit = nullptr;
    QLineEdit *m_widthEdit = nullptr;
    QLineEdit *m_heightEdit = nullptr;
    QLineEdit *m_nudgeXEdit = nullptr;
    QLineEdit *m_nudgeYEdit = nullptr;
    bool m_loading = false;
    bool m_angleTyped = false;
    QSize m_hint;
    // The one-row form: its size, where each control sits, and where the second half (from
    // the angle's label on) starts.
    QSize m_rowSize;
    std::vector<std::pair<QWidget *, QRect>> m_rowPlaces;
    int m_foldX = 0;
    bool m_folded = false;
};
