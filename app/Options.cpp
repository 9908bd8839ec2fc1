/*
 * Moves the program's settings between one shared COptions object and the profile store, and
 * applies the changes made in the options sheet. Load and Save pair each field with a named entry
 * through small typed helpers, which pass the field's present value as the default and repair
 * unusable numbers. Edit works on a copy, takes it over only on OK, then runs the follow-up work
 * and tells listeners last. It writes just the unit setting itself, so other edits reach the store
 * through Save.
 */
#include "app/Options.h"

#include "app/SearchPaths.h"
#include "common/AppEvents.h"
#include "platform/registry/Profile.h"
#include "platform/ui/MessageBox.h"

#include <cstdlib>

namespace {

const QString kSettings = QStringLiteral("Settings");

// Indexed in step with keypadKeys: slot 0 is Divide, slot 4 is Dot. Changing the order would
// attach stored actions to different keys.
const char *const kKeypadKeyNames[5] = {"Divide", "Multiply", "Minus", "Plus", "Dot"};

// Any nonzero stored number counts as true; the current value serves as the default, passed as 1
// or 0.
bool ReadBool(const char *name, bool current)
{
    return GetProfileInt(kSettings, QLatin1String(name), current ? 1 : 0) != 0;
}

int ReadInt(const char *name, int current)
{
    return GetProfileInt(kSettings, QLatin1String(name), current);
}

QString ReadText(const char *name, const QString &current)
{
    return GetProfileString(kSettings, QLatin1String(name), current);
}

// An out-of-range value becomes 0 and is not clamped to the nearer end: with limits 0 and 6, a
// stored 7 gives 0, not 6. Callers therefore need 0 to be a valid choice.
int InRange(int value, int low, int high)
{
    return value < low || value > high ? 0 : value;
}

// The C library's text-to-decimal conversion: the longest leading number, 0 when none.
float ReadViewSize(const char *name, float current)
{
    // The default goes through text with one decimal, so a current 8.27 is offered as "8.3".
    // Trailing text is ignored: "8.5 in" gives 8.5, while "abc", "0" and "-3" all end up as 11.
    const QString text = ReadText(name, QString::number(double(current), 'f', 1));
    const QByteArray bytes = text.trimmed().toLatin1();
    const float value = float(std::strtod(bytes.constData(), nullptr));
    return value > 0.0f ? value : 11.0f;
}

// Only the first character of the entry counts; an empty entry gives a null QChar, which stands
// for no character.
QChar ReadChar(const char *name, QChar current)
{
    const QString text = ReadText(name, QString(current));
    return text.isEmpty() ? QChar() : text.at(0);
}

void WriteBool(const char *name, bool value)
{
    WriteProfileInt(kSettings, QLatin1String(name), value ? 1 : 0);
}

void WriteInt(const char *name, int value)
{
    WriteProfileInt(kSettings, QLatin1String(name), value);
}

void WriteText(const char *name, const QString &value)
{
    WriteProfileString(kSettings, QLatin1String(name), value);
}

// Digit 7 gives "ImagesCorrect7". Load and Save both build the name here, so the two cannot drift
// apart.
QString DigitName(int digit)
{
    return QStringLiteral("ImagesCorrect%1").arg(digit);
}

// The key must be 0 to 4, as it indexes the name table unchecked; 0 gives "ImagesCorrectDivide".
QString KeyName(int key)
{
    return QStringLiteral("ImagesCorrect") + QLatin1String(kKeypadKeyNames[key]);
}

} // namespace

// The object is created on the first call and shared by every later caller. Creating it does not
// read the store; Load has to be called for that.
COptions &GetOptions()
{
    static COptions options;
    return options;
}

QString GetSettingsSection()
{
    return kSettings;
}

// Each field is its own default, so an entry absent from the store leaves the field as it was. On
// a fresh object these are the built-in defaults; on a later call they are the values in use.
void COptions::Load()
{
    filesPath = ReadText("FilesPath", filesPath);
    metricUnits = ReadBool("UseMetricUnits", metricUnits);
    viewWidth = ReadViewSize("ViewSizeWidth", viewWidth);
    viewHeight = ReadViewSize("ViewSizeHeight", viewHeight);
    editorProgram = ReadText("EditImageEXE", editorProgram);
    editorFormat = InRange(ReadInt("EditImageFormat", editorFormat), 0, 1);
    showFileNames = ReadBool("ViewImageTags", showFileNames);
    showFileExtension = ReadBool("ViewImageTagExt", showFileExtension);
    showTagged = ReadBool("ViewImageTagged", showTagged);
    clickOnOff = ReadBool("ClickImageOnOff", clickOnOff);
    solidAspectLines = ReadBool("SolidARLines", solidAspectLines);
    // The store holds signed numbers, so an unsigned value travels through int and back with its
    // bits intact: 0xFFFFFFFF is stored as -1 and read back as 0xFFFFFFFF.
    defaultDraftSize = std::uint32_t(ReadInt("DefaultDraftSize", int(defaultDraftSize)));
    resizeDraftOnly = ReadBool("ResizeDraftOnly", resizeDraftOnly);
    imagesPurge = InRange(ReadInt("ImagesPurge", imagesPurge), 0, 1);
    imagesFilter = InRange(ReadInt("ImagesFilter", imagesFilter), 0, 6);
    imagesFilterUsingPrimary = ReadBool("ImagesFilterUsingPrimary", imagesFilterUsingPrimary);
    imagesFilterUsingPoses = ReadBool("ImagesFilterUsingPoses", imagesFilterUsingPoses);
    imagesFilterUsingPose = ReadText("ImagesFilterUsingPose", imagesFilterUsingPose);
    imagesFilterNot = ReadBool("ImagesFilterNot", imagesFilterNot);
    hasOrderedQueue = ReadBool("HasOrderedQueue", hasOrderedQueue);
    hasOrderedQueueAny = ReadBool("HasOrderedQueueAny", hasOrderedQueueAny);
    hasOrderedOrder = ReadBool("HasOrderedOrder", hasOrderedOrder);
    hasOrderedOrderPack = ReadBool("HasOrderedOrderPack", hasOrderedOrderPack);
    hasOrderedOrderPackIgnore = ReadText("HasOrderedOrderPackIgnore", hasOrderedOrderPackIgnore);
    hasOrderedOrderComposite = ReadBool("HasOrderedOrderComposite", hasOrderedOrderComposite);
    hasOrderedOrderGroup = ReadBool("HasOrderedOrderGroup", hasOrderedOrderGroup);
    pagePopup = ReadBool("PagePopup", pagePopup);
    correctionSpins = ReadBool("ImagesCorrectSpins", correctionSpins);
    arrowKeysSelect = ReadBool("ImagesCorrectDirectionKeys", arrowKeysSelect);
    keypadCorrects = ReadBool("ImagesCorrectUseKbd", keypadCorrects);
    // Actions run from 0 to 12. A number outside that range turns the key into "--" (0) and does
    // not restore its default action.
    for (int digit = 0; digit < 10; ++digit)
        keypadDigits[digit] = InRange(GetProfileInt(kSettings, DigitName(digit), keypadDigits[digit]), 0, 12);
    for (int key = 0; key < 5; ++key)
        keypadKeys[key] = InRange(GetProfileInt(kSettings, KeyName(key), keypadKeys[key]), 0, 12);
    useKeypadDevice = ReadBool("ImagesCorrectUseDevice", useKeypadDevice);
    useChromaKey = ReadBool("ImagesCorrectUseChromaKey", useChromaKey);
    fileOnNew = ReadBool("FileOnNew", fileOnNew);
    printSectionChar = ReadChar("PrintSectionChar", printSectionChar);
    printIndexChar = ReadChar("PrintIndexChar", printIndexChar);
    filterTemplates = ReadBool("FilterTemplates", filterTemplates);
    matchTableLocked = ReadBool("MatchTableLocked", matchTableLocked);
    primaryIsFirst = ReadBool("PrimaryIsFirst", primaryIsFirst);
    unphotographedPath = ReadText("UnphotographedPath", unphotographedPath);
    spillSuppressColor = std::uint32_t(ReadInt("Primatte\\SpillSuppressColor", int(spillSuppressColor)));
    monitorTemplatePaths = ReadBool("MonitorTemplatePaths", monitorTemplatePaths);
}

// Entry names must match those in Load exactly, or a setting would silently return to its default
// at the next start.
void COptions::Save() const
{
    WriteText("FilesPath", filesPath);
    WriteBool("UseMetricUnits", metricUnits);
    // Written as text with one decimal, the form ReadViewSize parses: 11 is stored as "11.0".
    WriteText("ViewSizeWidth", QString::asprintf("%.1f", double(viewWidth)));
    WriteText("ViewSizeHeight", QString::asprintf("%.1f", double(viewHeight)));
    WriteText("EditImageEXE", editorProgram);
    WriteInt("EditImageFormat", editorFormat);
    WriteBool("ViewImageTags", showFileNames);
    WriteBool("ViewImageTagExt", showFileExtension);
    WriteBool("ViewImageTagged", showTagged);
    WriteBool("ClickImageOnOff", clickOnOff);
    WriteBool("SolidARLines", solidAspectLines);
    WriteInt("DefaultDraftSize", int(defaultDraftSize));
    WriteBool("ResizeDraftOnly", resizeDraftOnly);
    WriteInt("ImagesPurge", imagesPurge);
    WriteInt("ImagesFilter", imagesFilter);
    WriteBool("ImagesFilterUsingPrimary", imagesFilterUsingPrimary);
    WriteBool("ImagesFilterUsingPoses", imagesFilterUsingPoses);
    WriteText("ImagesFilterUsingPose", imagesFilterUsingPose);
    WriteBool("ImagesFilterNot", imagesFilterNot);
    WriteBool("HasOrderedQueue", hasOrderedQueue);
    WriteBool("HasOrderedQueueAny", hasOrderedQueueAny);
    WriteBool("HasOrderedOrder", hasOrderedOrder);
    WriteBool("HasOrderedOrderPack", hasOrderedOrderPack);
    WriteText("HasOrderedOrderPackIgnore", hasOrderedOrderPackIgnore);
    WriteBool("HasOrderedOrderComposite", hasOrderedOrderComposite);
    WriteBool("HasOrderedOrderGroup", hasOrderedOrderGroup);
    WriteBool("PagePopup", pagePopup);
    WriteBool("ImagesCorrectSpins", correctionSpins);
    WriteBool("ImagesCorrectDirectionKeys", arrowKeysSelect);
    WriteBool("ImagesCorrectUseKbd", keypadCorrects);
    // A key set to "--" is written as 0 rather than deleted: deleting it would bring the
    // key's default action back at the next start.
    for (int digit = 0; digit < 10; ++digit)
        WriteProfileInt(kSettings, DigitName(digit), keypadDigits[digit]);
    for (int key = 0; key < 5; ++key)
        WriteProfileInt(kSettings, KeyName(key), keypadKeys[key]);
    WriteBool("ImagesCorrectUseDevice", useKeypadDevice);
    WriteBool("ImagesCorrectUseChromaKey", useChromaKey);
    WriteBool("FilterTemplates", filterTemplates);
    WriteBool("MatchTableLocked", matchTableLocked);
    WriteBool("PrimaryIsFirst", primaryIsFirst);
    WriteText("UnphotographedPath", unphotographedPath);
    WriteInt("Primatte\\SpillSuppressColor", int(spillSuppressColor));
}

// Returns false on cancel, with the fields untouched and no event fired. The "before" values are
// taken ahead of the dialog because the later steps compare against them.
bool COptions::Edit(IOptionsDialog &dialog, QWidget *parent, int page, const TemplateFoldersRescan &rescanTemplateFolders)
{
    const SEARCHPATHS designsBefore = DesignsSearchPaths();
    const bool spinsBefore = correctionSpins;
    const bool metricBefore = metricUnits;
    // The dialog gets only the plain data part, so half-made edits are never visible through the
    // shared object while the sheet is open.
    OptionsMembers edited = *this;
    if (!dialog.Run(parent, page, edited))
        return false;
    // Assigns just the base part, replacing all option fields in one step.
    static_cast<OptionsMembers &>(*this) = edited;
    // The design templates read the user's units from the settings store: a change is in
    // the store at once, so new cut marks, sizes and the designer's rulers follow it now.
    if (metricUnits != metricBefore)
        WriteBool("UseMetricUnits", metricUnits);
    // Compared by content, so the rescan is skipped when OK leaves the search paths as they were,
    // or when the caller supplied no function.
    if (!DesignsSearchPaths().IsSameAs(designsBefore) && rescanTemplateFolders)
        rescanTemplateFolders();
    if (correctionSpins != spinsBefore)
        ShowMessageBox(QStringLiteral("You must restart the application for this to take effect."), QString(), MB_OK, parent);
    // Fired after every accepted OK, even if nothing changed. It comes last so that listeners
    // reading the options find the new values, with any rescan call already made and the restart
    // message dismissed.
    OptionsChange change;
    AppEventSource().Fire(&change);
    return true;
}
