#pragma once
// The designer's "Effects" dialog: one page per editable effect of a CDesignEffects model (drop
// shadow, outer glow, inner glow, outline), chosen from a tree on the left. Every change on a
// page is written into the model at once and announced through the preview callback, so the
// opener can apply the model to its object and redraw it while the dialog is open; the opener
// puts the object's earlier effects back after Cancel. The model holds every change either way.

#include "controls/SliderButton.h"
#include "design/DesignEffectsModel.h"

#include <QDialog>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class CColorButton;
class CMenuListCtl;
class QCheckBox;
class QStackedWidget;
class QTreeWidget;

/// The base of the four effect pages: the On check box, opacity, (drop shadow) angle, colour,
/// units and the page's lengths, each shown in the scale of the page's units.
class CDesignEffectPpg : public QWidget
{
public:
    /// The page's controls.
    enum : int {
        IDC_ON = 3771,
        IDC_COLOUR = 3772,
        IDC_UNITS = 3774,
        IDC_OPACITY = 3775,
        IDC_ANGLE = 3776,
        IDC_DISTANCE = 3777,
        IDC_SIZE = 3778,
        IDC_SPREAD = 3779,
        IDC_CHOKE = 3780,
    };
    using wcSliderButton_Percent = ::wcSliderButton_Percent;
    using wcSliderButton_Degrees = ::wcSliderButton_Degrees;
    using wcSliderButton_Dimension = ::wcSliderButton_Dimension;

    /// Enables or disables every control that follows the On check box.
    void EnableControls(bool enable);
    QString Caption() const { return m_caption; }
    /// The units kind the lengths are shown in (2 until the page is initialised) and its scale.
    int CurrentUnits() const { return m_kind; }
    int CurrentScale() const { return m_scale; }
    void SetPreview(std::function<void()> preview) { m_preview = std::move(preview); }

    /// Lengths per unit shown: hundredths for relative lengths and inches, tenths of millimetres.
    static int ScaleOf(int unitsKind);

protected:
    struct Length
    {
        int id;
        QString caption;
        float *value;
        double range; // the upper bound as a share of the object's extent
    };
    struct Fields
    {
        QString caption;
        CDesignEffects::Effect *effect;
        float *opacity;
        float *angle; // null when the effect has none
        std::uint32_t *colour;
        std::uint32_t *units;
        std::vector<Length> lengths;
    };
    CDesignEffectPpg(CDesignEffects &model, Fields fields, QWidget *parent);

private:
    void Build();
    void InitPage();
    void ComputeRanges();
    void ShowValues();
    void TakeValues();
    void WriteModel();
    void Changed();
    std::vector<int> Snapshot() const;
    void OnClicked();
    void OnUnitsChanged();

    CDesignEffects &m_model;
    Fields m_fields;
    QString m_caption;
    std::function<void()> m_preview;

    bool m_on = false;
    int m_percent = 0, m_percentBlank = 0;
    int m_degrees = 0, m_degreesBlank = 0;
    int m_unitsKey = 2;
    std::uint32_t m_colour = 0;
    std::vector<int> m_lengths, m_lengthBlanks;
    int m_kind = 2;
    int m_scale = 100;
    bool m_showing = false; // values being shown, not typed
    std::vector<int> m_written; // what the page last wrote, so a reformatted text is no change

    QCheckBox *m_onBox = nullptr;
    wcSliderButton_Percent *m_opacityEdit = nullptr;
    wcSliderButton_Degrees *m_angleEdit = nullptr;
    CColorButton *m_colourButton = nullptr;
    CMenuListCtl *m_unitsList = nullptr;
    std::vector<wcSliderButton_Dimension *> m_lengthEdits;
    std::vector<QWidget *> m_controls; // everything after the On check box
};

class CDesignEffectDropShadowPpg : public CDesignEffectPpg
{
public:
    CDesignEffectDropShadowPpg(CDesignEffects &model, QWidget *parent = nullptr);
};

class CDesignEffectOuterGlowPpg : public CDesignEffectPpg
{
public:
    CDesignEffectOuterGlowPpg(CDesignEffects &model, QWidget *parent = nullptr);
};

class CDesignEffectInnerGlowPpg : public CDesignEffectPpg
{
public:
    CDesignEffectInnerGlowPpg(CDesignEffects &model, QWidget *parent = nullptr);
};

class CDesignEffectOutlinePpg : public CDesignEffectPpg
{
public:
    CDesignEffectOutlinePpg(CDesignEffects &model, QWidget *parent = nullptr);
};

/// The tree property sheet of the four pages, the first one selected.
class CDesignEffectsDlg : public QDialog
{
public:
    CDesignEffectsDlg(CDesignEffects &model, QWidget *parent, std::function<void()> preview);

    int GetPageCount() const { return int(m_pages.size()); }
    CDesignEffectPpg *GetPage(int index) const { return m_pages[std::size_t(index)]; }
    CDesignEffectPpg *GetActivePage() const;
    void SetActivePage(int index);
    QTreeWidget *Tree() const { return m_tree; }

private:
    CDesignEffects &m_model;
    std::function<void()> m_preview;
    QTreeWidget *m_tree = nullptr;
    QStackedWidget *m_stack = nullptr;
    std::vector<CDesignEffectPpg *> m_pages;
};

/// Runs the effects dialog modally on the model; true when it ends with OK. The preview is
/// called after every change a page writes into the model.
bool RunEffectsDialog(CDesignEffects &model, QWidget *parent, std::function<void()> preview);
