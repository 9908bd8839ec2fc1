#pragma once
// The template designer's display, grid and nudge settings: one set for the whole program,
// read from "Designer Settings" at start-up and written back at exit (never in between), and
// changed by the options dialog, the view's toggles and the tools bar's nudge fields.
//
// UI thread only.

#include "design/CanvasGeometry.h"

#include <QString>

class QWidget;

struct DesignerSettings {
    bool showRulers = true;
    bool showCutMarks = true;
    bool showGrid = false;
    bool snapToGrid = true;
    bool gridAbstractAuto = true;
    int gridAbstractUnits = 0; // 0 "Units", 1 "Percent"
    float gridAbstractSpacing = 1;
    int gridAbstractSubdivisions = 2;
    bool gridAbsoluteAuto = true;
    int gridAbsoluteUnits = 0; // 0 "Inche(s)", 1 "Cm", 2 "Percent"
    float gridAbsoluteSpacing = 1;
    int gridAbsoluteSubdivisions = 4;
    double nudgeAbstractX = 0.1;
    double nudgeAbstractY = 0.1;
    int nudgeAbsoluteUnits = 0; // 0 inch, 1 millimetre
    double nudgeAbsoluteX = 0.1;
    double nudgeAbsoluteY = 0.1;
};

/// The options dialog's "Grid" page and its controls.
enum DesignOptionsGridPage : int {
    IDD_DESIGN_OPTIONS_GRID = 651,
    IDC_ABSTRACT_SUBDIVISIONS = 3278,
    IDC_ABSTRACT_AUTO = 3279,
    IDC_ABSTRACT_SPACING = 3280,
    IDC_ABSTRACT_UNITS = 3281,
    IDC_ABSOLUTE_SUBDIVISIONS = 3282,
    IDC_ABSOLUTE_AUTO = 3283,
    IDC_ABSOLUTE_SPACING = 3284,
    IDC_ABSOLUTE_UNITS = 3285,
};

DesignerSettings &GetDesignerSettings();
void LoadDesignerSettings();
void SaveDesignerSettings();

/// The grid settings as the canvas geometry takes them; `metric` is UseMetricUnits.
canvas::GridOptions DesignerGridOptions(const DesignerSettings &settings, bool metric);

/// How a spacing or step is written: "%.1f" when that reads back as the same float, else
/// the shortest text that does (so 0.04 and 0.25 survive a restart).
QString FormatDesignerNumber(float value);
/// The number at the start of the text as the C library reads one (0 when there is none);
/// nothing when the text holds infinity or not-a-number.
bool ParseDesignerNumber(const QString &text, double &value);

/// The designer's options dialog; true when closed with OK (the settings then changed).
bool RunDesignerOptionsDialog(QWidget *parent);
/// Registers the Options dialog in the window registry (platform/ui/WindowRegistry.h).
void RegisterDesignerSettingsWindows();
