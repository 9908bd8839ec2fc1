#pragma once
// The "Aspect Ratio & Head Guides" dialog: edits one set of aspect-ratio settings (the trim
// ratio, the guides drawn over the images and the head guide) and, with its general group
// shown, the process-wide head-guide display (outline, its colour, the background fade) and
// the option that draws guides solid. The settings change only on OK; guides made from the
// settings keep their identifiers through edits and moves.
//
// Opened on the job's settings and on the program's defaults with the general group, and on
// a workspace's settings without it (the dialog is then shorter).
//
// UI thread only.

#include "common/AspectRatios.h"

#include <QDialog>

#include <vector>

class CColorButton;
class CGridCtrl;
class CImagesOptionsStore;
class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;

class CAspectRatiosDlg : public QDialog
{
public:
    static constexpr int IDD = 165;
    enum Control : int {
        IDC_MOVE_UP = 1102,
        IDC_MOVE_DOWN = 1103,
        IDC_GUIDES = 1105,
        IDC_NEW = 1106,
        IDC_REMOVE = 1107,
        IDC_OVAL_WIDTH = 3447,
        IDC_OVAL_HEIGHT = 3448,
        IDC_TOP = 3450,
        IDC_BOTTOM = 3451,
        IDC_CENTRE = 3453,
        IDC_TRIM = 3468,
        IDC_TRIM_WIDTH = 3469,
        IDC_TRIM_HEIGHT = 3470,
        IDC_DOTTED = 3738,
        IDC_SOLID = 3739,
        IDC_HEAD_GUIDE = 3549,
        IDC_OVAL_LABEL = 3550,
        IDC_POSITION_LABEL = 3551,
        IDC_CENTRE_LABEL = 3552,
        IDC_OUTLINE_LABEL = 3554,
        IDC_OUTLINE_NONE = 3555,
        IDC_OUTLINE_DOTTED = 3556,
        IDC_OUTLINE_SOLID = 3557,
        IDC_COLOR_LABEL = 3558,
        IDC_COLOR = 3559,
        IDC_FADE = 3560,
        IDC_FADE_BY = 3561,
        IDC_FADE_AMOUNT = 3562,
        IDC_PERCENT = 3563,
        IDC_GENERAL = 3564,
    };

    /// options holds the solid-guides option the dialog shows and sets on OK.
    CAspectRatiosDlg(CAspectRatios &settings, bool showGeneral, CImagesOptionsStore &options,
                     QWidget *parent = nullptr);
    ~CAspectRatiosDlg() override;

    CGridCtrl *Guides() const { return m_table; }
    QPushButton *OkButton() const { return m_ok; }
    /// Reads the controls back and sets what depends on them (buttons, head-guide controls,
    /// OK); false when a position or fade field fails its check.
    bool Refresh();
    void OnNew();
    void OnRemove();
    void MoveRow(int direction);

    void accept() override;

private:
    struct VALUES {
        int trimOn = 0, trimWidth = 0, trimHeight = 0;
        int guideStyle = 0;
        int ovalWidth = 0, ovalHeight = 0, headGuideOn = 0;
        unsigned top = 0, bottom = 0, centre = 0;
        int outlineType = 1;
        std::uint32_t outlineColour = 0xFFFFFF;
        int fadeOn = 1;
        unsigned fadeAmount = 60;
    };
    bool Exchange(bool save);
    void SetUpTable();
    void FillTable();
    int CurrentRow() const;
    void OnBeginEdit(int row, int col);
    void DrawSwatch(QPainter *painter, int row, int col, const QRect &rect);

    CAspectRatios &m_settings;
    bool m_showGeneral;
    CImagesOptionsStore &m_options;
    VALUES m_values;
    CGridCtrl *m_table = nullptr;
    CColorButton *m_colour = nullptr;
    QButtonGroup *m_style = nullptr;
    QButtonGroup *m_outline = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_refreshing = false;
};

/// The "Head Guide" section: each value read with the current one as its default.
void LoadHeadGuideSettings();
void SaveHeadGuideSettings();
