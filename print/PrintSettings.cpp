/*
 * Holds the program's print choices in memory and moves them between the profile store and the one
 * shared instance. Load fills the fields, replacing some out-of-range numbers with defaults, and
 * Save writes them back. Path and colour-profile accessors pick their field by TargetType, so the
 * target must be set before they are called. The profiles of the printer and the bitmap-dump
 * component are also cached beside their records, and the setters keep both in step. The
 * index-line values have their own load and save functions, which Load and Save do not call.
 */
#include "print/PrintSettings.h"

#include "platform/registry/Profile.h"

#include <utility>

namespace {

const QString kSection = QStringLiteral("Print");
const QString kPrinterSection = QStringLiteral("Print\\Printer");
const QString kIndexLineSection = QStringLiteral("Index Line");
const QString kOwnName = QStringLiteral("Print");

int ReadInt(const char *entry, int defaultValue)
{
    return GetProfileInt(kSection, QLatin1String(entry), defaultValue);
}

// Flags are stored as whole numbers; any value but 0 reads as true.
bool ReadBool(const char *entry, bool defaultValue)
{
    return GetProfileInt(kSection, QLatin1String(entry), defaultValue ? 1 : 0) != 0;
}

QString ReadText(const char *entry, const QString &defaultValue = QString())
{
    return GetProfileString(kSection, QLatin1String(entry), defaultValue);
}

void WriteInt(const char *entry, int value)
{
    WriteProfileInt(kSection, QLatin1String(entry), value);
}

void WriteText(const char *entry, const QString &value)
{
    WriteProfileString(kSection, QLatin1String(entry), value);
}

void RemoveValue(const char *entry)
{
    WriteProfileString(kSection, QLatin1String(entry), std::nullopt);
}

// Both ends are allowed, and a value outside is replaced, not clamped: 7 with range 0 to 4 and
// fallback 2 gives 2, not 4.
int InRange(int value, int low, int high, int fallback)
{
    return value < low || value > high ? fallback : value;
}

QString SharpenSection()
{
    return QStringLiteral("Sharpen\\") + kOwnName;
}

// A function-local static is built on first use, so a maker can be registered during static
// initialisation without depending on the order of source files.
CPrint::CutterMaker &CutterMakerSlot()
{
    static CPrint::CutterMaker maker;
    return maker;
}

} // namespace

// Hands back the maker that was registered before, so a caller can put it back later. An empty
// maker unregisters the current one.
CPrint::CutterMaker CPrint::SetCutterMaker(CutterMaker maker)
{
    return std::exchange(CutterMakerSlot(), std::move(maker));
}

std::unique_ptr<CPrint::CCutter> CPrint::MakeCutter()
{
    const CutterMaker &maker = CutterMakerSlot();
    return maker ? maker() : nullptr;
}

QString GetBmpDumpRegistryKey()
{
    return QStringLiteral("Print\\BmpDump");
}

PrintSettings::~PrintSettings() = default;

PrintSettings *PrintSettings::Instance()
{
    static PrintSettings instance;
    return &instance;
}

// The printer and the bitmap-dump component are loaded first because the cached profiles near the
// end are read from them. A missing entry takes the default given here, not the field's current
// value.
void PrintSettings::Load()
{
    Printer.Load(kPrinterSection, QString());

    // Cleared first, so a missing or malformed id does not leave the component of an earlier load
    // in place.
    BmpDumpComponent = COMPONENT_INFO();
    const QString current = GetProfileString(GetBmpDumpRegistryKey(), QStringLiteral("Current"));
    if (const auto clsid = GuidFromString(current))
        BmpDumpComponent = COMPONENT_INFO::FromClsid(*clsid);

    // The target is stored under "ToScript". A number outside the enum, such as 5, falls back to
    // the printer.
    TargetType = InRange(ReadInt("ToScript", ToPrinter), ToPrinter, ToPdf, ToPrinter);

    // The single "IcmProfile" entry serves as the default for both newer entries, so a store
    // holding only that one fills both fields. Save removes it and writes the two separately.
    const QString oldProfile = ReadText("IcmProfile");
    IcmProfileVQP = ReadText("IcmProfileVQP", oldProfile);
    IcmProfileBitmap = ReadText("IcmProfileBitmap", oldProfile);

    PickBestSize = ReadInt("PickBestSize", 0);
    UseCustomSizesOnly = ReadBool("UseCustomSizesOnly", false);
    SendSeparatePages = ReadBool("SendSeparatePages", false);
    Align = ReadInt("Align", 1);
    CutMarksOn = ReadBool("CutMarksOn", true);
    BitmapDPI = ReadInt("BitmapDPI", 300);
    BitmapFormat = ReadInt("BitmapFormat", 10);
    BitmapQuality = ReadInt("BitmapQuality", 2);
    // Keeps the lowest two bits, so the result is 0 to 3: a stored 5 becomes 1.
    BitmapRotate = ReadInt("BitmapRotate", 0) & 3;
    ToFile = InRange(ReadInt("ToFile", 0), 0, 2, 0);
    ToFileCopies = ReadBool("ToFileCopies", false);
    FilenameUse = InRange(ReadInt("FilenameUse", 2), 0, 4, 2);

    // The same fallback as for the colour profiles: one shared folder fills each target's path
    // that has no entry of its own.
    const QString oldPath = ReadText("FilenamePath");
    FilenamePathPrinter = ReadText("FilenamePathPrinter", oldPath);
    FilenamePathVQP = ReadText("FilenamePathVQP", oldPath);
    FilenamePathBitmap = ReadText("FilenamePathBitmap", oldPath);
    FilenamePathPDF = ReadText("FilenamePathPDF", oldPath);

    FilenamePre = ReadText("FilenamePre");
    FilenamePost = ReadText("FilenamePost");
    FilenameExt = ReadText("FilenameExt", QStringLiteral("jpg"));
    FilenameNextNo = ReadInt("FilenameNextNo", 1);
    Mirror = ReadBool("Mirror", false);
    LUT = ReadText("LUT");

    LUTs.LoadFromProfile(QStringLiteral("LUTs"), kOwnName);
    Sharpen = SharpenValues();
    Sharpen.Load(SharpenSection());

    CopiesOne = ReadBool("CopiesOne", true);
    CopiesExtra = ReadInt("CopiesExtra", 0);
    PrintDPI = ReadInt("PrintDPI", -1);
    UseDrafts = ReadBool("UseDrafts", false);
    BatchPrint = ReadBool("BatchPrint", false);
    PDF_On = ReadBool("PDF_On", false);
    PDF_References = ReadBool("PDF_References", true);
    PrintCutter = ReadBool("PrintCutter", false);

    // GetIcmProfile answers from these copies, so they are refreshed once the printer and
    // component are known.
    PrinterProfile = Printer.GetIcmProfile();
    BmpDumpProfile = BmpDumpComponent.filled ? BmpDumpComponent.GetColorProfile() : QString();

    // From here colour management asks these settings, not its stand-in record.
    if (this == Instance())
        SetIcmPrintSettings(this);
}

// Writes the fields as they stand, without range checks; Load does the checking. The cutter is
// released last, so a pointer obtained from GetCutter must not be used after this call.
void PrintSettings::Save()
{
    Printer.Save(kPrinterSection, QString());

    // An unfilled component passes no value instead of the id of an empty record.
    WriteProfileString(GetBmpDumpRegistryKey(), QStringLiteral("Current"),
                       BmpDumpComponent.filled ? std::optional<QString>(GuidToString(BmpDumpComponent.clsid))
                                               : std::nullopt);

    WriteInt("ToScript", TargetType);
    RemoveValue("IcmProfile");
    WriteText("IcmProfileVQP", IcmProfileVQP);
    WriteText("IcmProfileBitmap", IcmProfileBitmap);

    WriteInt("PickBestSize", PickBestSize);
    WriteInt("UseCustomSizesOnly", UseCustomSizesOnly);
    WriteInt("SendSeparatePages", SendSeparatePages);
    WriteInt("Align", Align);
    WriteInt("CutMarksOn", CutMarksOn);
    WriteInt("BitmapDPI", BitmapDPI);
    WriteInt("BitmapFormat", BitmapFormat);
    WriteInt("BitmapRotate", BitmapRotate);
    WriteInt("ToFile", ToFile);
    WriteInt("ToFileCopies", ToFileCopies);
    WriteInt("FilenameUse", FilenameUse);

    RemoveValue("FilenamePath");
    WriteText("FilenamePathPrinter", FilenamePathPrinter);
    WriteText("FilenamePathVQP", FilenamePathVQP);
    WriteText("FilenamePathBitmap", FilenamePathBitmap);
    WriteText("FilenamePathPDF", FilenamePathPDF);

    WriteText("FilenamePre", FilenamePre);
    WriteText("FilenamePost", FilenamePost);
    WriteText("FilenameExt", FilenameExt);
    WriteInt("FilenameNextNo", FilenameNextNo);
    WriteInt("Mirror", Mirror);
    WriteText("LUT", LUT);
    WriteInt("CopiesOne", CopiesOne);
    WriteInt("CopiesExtra", CopiesExtra);
    WriteInt("UseDrafts", UseDrafts);
    WriteInt("BatchPrint", BatchPrint);
    WriteInt("PDF_References", PDF_References);
    WriteInt("PrintCutter", PrintCutter);

    LUTs.SaveToProfile(QStringLiteral("LUTs"), kOwnName);
    Sharpen.Save(SharpenSection());

    // The cutter writes its own settings as it goes.
    m_cutter.reset();
}

// The bitmap dump has no output folder: its path reads as empty, and SetFilenamePath ignores a
// path set for it.
QString PrintSettings::GetFilenamePath() const
{
    switch (TargetType) {
    case ToPrinter:
        return FilenamePathPrinter;
    case ToPrintJobFile:
        return FilenamePathVQP;
    case ToBitmapFiles:
        return FilenamePathBitmap;
    case ToPdf:
        return FilenamePathPDF;
    default:
        return QString();
    }
}

void PrintSettings::SetFilenamePath(const QString &path)
{
    switch (TargetType) {
    case ToPrinter:
        FilenamePathPrinter = path;
        break;
    case ToPrintJobFile:
        FilenamePathVQP = path;
        break;
    case ToBitmapFiles:
        FilenamePathBitmap = path;
        break;
    case ToPdf:
        FilenamePathPDF = path;
        break;
    default:
        break;
    }
}

// PDF has no profile of its own here and gives an empty string.
QString PrintSettings::GetIcmProfile()
{
    switch (TargetType) {
    case ToPrinter:
        return PrinterProfile;
    case ToPrintJobFile:
        return IcmProfileVQP;
    case ToBitmapFiles:
        return IcmProfileBitmap;
    case ToBitmapDump:
        return BmpDumpProfile;
    default:
        return QString();
    }
}

// For the printer, both the cached copy and the device record change. With the cache alone, the
// new profile would be missing from Printer when Save stores it; with the record alone,
// GetIcmProfile would still return the old one.
void PrintSettings::SetIcmProfile(const QString &path)
{
    switch (TargetType) {
    case ToPrinter:
        PrinterProfile = path;
        Printer.SetIcmProfile(path);
        break;
    case ToPrintJobFile:
        IcmProfileVQP = path;
        break;
    case ToBitmapFiles:
        IcmProfileBitmap = path;
        break;
    case ToBitmapDump:
        BmpDumpProfile = path;
        // Without a chosen component only the cached copy changes.
        if (BmpDumpComponent.filled)
            BmpDumpComponent.SetColorProfile(path);
        break;
    default:
        break;
    }
}

// Only the printer and a filled bitmap-dump component have a name here; file targets give an empty
// string, unlike the text from PrintOutputDescription.
QString PrintSettings::CurrentTargetName()
{
    switch (TargetType) {
    case ToPrinter:
        return Printer.GetName();
    case ToBitmapDump:
        return BmpDumpComponent.filled ? BmpDumpComponent.name : QString();
    default:
        return QString();
    }
}

// Change the printer through this call: assigning Printer directly would leave PrinterProfile
// holding the previous printer's profile.
void PrintSettings::SetPrinter(const PRINTERDEVICE &printer)
{
    Printer = printer;
    PrinterProfile = Printer.GetIcmProfile();
}

// An unfilled component also clears the cached profile, so nothing of the former one remains.
void PrintSettings::SetBmpDumpComponent(const COMPONENT_INFO &component)
{
    BmpDumpComponent = component;
    BmpDumpProfile = BmpDumpComponent.filled ? BmpDumpComponent.GetColorProfile() : QString();
}

// The settings keep ownership; callers must not delete the result. While no cutter exists each
// call tries the maker again, so one registered later is still picked up.
CPrint::CCutter *PrintSettings::GetCutter()
{
    if (!m_cutter)
        m_cutter = CPrint::MakeCutter();
    return m_cutter.get();
}

// Passes each field's current value as the default, so calling it again does not reset entries
// that are missing from the store.
void LoadIndexLineSettings()
{
    PrintSettings &s = *PrintSettings::Instance();
    s.IndexLineHeight = GetProfileInt(kIndexLineSection, QStringLiteral("Height"), s.IndexLineHeight);
    s.IndexLineGap = GetProfileInt(kIndexLineSection, QStringLiteral("Gap"), s.IndexLineGap);
    // A missing entry keeps the current position, but a stored one outside 0 to 2 gives 0. The
    // alignment below follows the same rule.
    s.IndexLinePosition =
        InRange(GetProfileInt(kIndexLineSection, QStringLiteral("Position"), s.IndexLinePosition), 0, 2, 0);
    s.IndexLineAlign = InRange(GetProfileInt(kIndexLineSection, QStringLiteral("Align"), s.IndexLineAlign), 0, 2, 0);
    s.IndexLineText = GetProfileString(kIndexLineSection, QStringLiteral("Text"), s.IndexLineText);
}

// Writes the same five entries that LoadIndexLineSettings reads; a new index-line field needs a
// line in both.
void SaveIndexLineSettings()
{
    const PrintSettings &s = *PrintSettings::Instance();
    WriteProfileInt(kIndexLineSection, QStringLiteral("Height"), s.IndexLineHeight);
    WriteProfileInt(kIndexLineSection, QStringLiteral("Gap"), s.IndexLineGap);
    WriteProfileInt(kIndexLineSection, QStringLiteral("Position"), s.IndexLinePosition);
    WriteProfileInt(kIndexLineSection, QStringLiteral("Align"), s.IndexLineAlign);
    WriteProfileString(kIndexLineSection, QStringLiteral("Text"), s.IndexLineText);
}
