#pragma once
// The program's general options, section "Settings": units, page view size, the external
// image editor, how image cells look, the numeric-keypad colour correction, and the values
// other screens keep here (filter bar, has-ordered test, new-job defaults, print characters).
// Loaded once at start-up, saved once at exit, edited through COptions::Edit.
//
// UI thread only.

#include "app/ApplicationServices.h"
#include "common/Events.h"
#include "shell/ShellEvents.h"

#include <QString>

#include <array>
#include <cstdint>

class IOptionsDialog;
class QWidget;

/// Keypad actions, as the Options dialog lists them.
enum KeypadAction : int {
    KeypadNone = 0, // "--"
    KeypadRedUp, KeypadRedDown, KeypadGreenUp, KeypadGreenDown, KeypadBlueUp, KeypadBlueDown,
    KeypadIntensityUp, KeypadIntensityDown, KeypadContrastUp, KeypadContrastDown,
    KeypadSaturationUp, KeypadSaturationDown,
};

/// The options the Options dialog edits; the dialog works on a copy and OK copies it back.
struct OptionsMembers {
    bool metricUnits = false;
    float viewWidth = 11.0f;
    float viewHeight = 11.0f;
    QString editorProgram;
    int editorFormat = 0;
    // Image-cell flags.
    bool showFileNames = false;          // "ViewImageTags"
    bool showFileExtension = true;       // "ViewImageTagExt"
    bool showTagged = true;              // "ViewImageTagged"
    bool clickOnOff = true;              // "ClickImageOnOff"
    bool solidAspectLines = false;       // "SolidARLines"
    bool correctionSpins = false;        // "ImagesCorrectSpins"
    bool arrowKeysSelect = false;        // "ImagesCorrectDirectionKeys"
    bool keypadCorrects = false;         // "ImagesCorrectUseKbd"
    /// Digits 0 to 9.
    std::array<int, 10> keypadDigits{8, 2, 4, 6, 1, 3, 5, 0, 10, 12};
    /// "/", "*", "-", "+", ".".
    std::array<int, 5> keypadKeys{9, 11, 0, 0, 7};
    bool useKeypadDevice = false;
    bool useChromaKey = false;

    bool operator==(const OptionsMembers &) const = default;
};

class COptions : public OptionsMembers
{
public:
    /// Reads every value of "Settings"; out-of-range values read as the rules allow.
    void Load();
    /// Writes every value the program owns; "FileOnNew", "PrintSectionChar",
    /// "PrintIndexChar" and "MonitorTemplatePaths" are only read.
    void Save() const;
    /// Runs the Options dialog (page 0 all, 1 General, 2 Default, 3 Paths, 4 Image
    /// correction) on a copy of the values; true when it was accepted, the values then hold
    /// the edits. When OK changed the template search paths, rescanTemplateFolders (if any)
    /// re-reads the template catalogues; when it changed "UseMetricUnits", the value is
    /// written to the settings store at once (the design templates read it there).
    bool Edit(IOptionsDialog &dialog, QWidget *parent, int page, const TemplateFoldersRescan &rescanTemplateFolders);

    // Values that other screens read and write directly.
    QString filesPath;
    std::uint32_t defaultDraftSize = 524288;
    bool resizeDraftOnly = false;
    int imagesPurge = 0;
    int imagesFilter = 0;
    bool imagesFilterUsingPrimary = false;
    bool imagesFilterUsingPoses = false;
    QString imagesFilterUsingPose;
    bool imagesFilterNot = false;
    bool hasOrderedQueue = true;
    bool hasOrderedQueueAny = true;
    bool hasOrderedOrder = false;
    bool hasOrderedOrderPack = true;
    QString hasOrderedOrderPackIgnore;
    bool hasOrderedOrderComposite = false;
    bool hasOrderedOrderGroup = false;
    bool pagePopup = false;
    bool fileOnNew = false;
    QChar printSectionChar = QLatin1Char('^');
    QChar printIndexChar = QLatin1Char('#');
    bool filterTemplates = false;
    bool matchTableLocked = false;
    bool primaryIsFirst = false;
    QString unphotographedPath;
    std::uint32_t spillSuppressColor = 8355711;
    bool monitorTemplatePaths = true;
};

/// The one options object, made with the defaults on first use.
COptions &GetOptions();

/// "Settings".
QString GetSettingsSection();

// OptionsChange, fired on the application's source after the Options dialog was accepted,
// is one of the shell's events (shell/ShellEvents.h), so that screens hear it.

/// The Options dialog as COptions::Edit runs it.
class IOptionsDialog
{
public:
    virtual ~IOptionsDialog() = default;
    /// Edits the members (and the three search-path lists) in place; true on OK.
    virtual bool Run(QWidget *parent, int page, OptionsMembers &members) = 0;
};
