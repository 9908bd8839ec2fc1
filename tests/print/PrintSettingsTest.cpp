// The print settings' registry form and the printer record with its device-settings block.

#include "PrintTestSupport.h"

#include "platform/registry/Profile.h"

#include <gtest/gtest.h>

using namespace printtest;

namespace {

const QString kPrint = QStringLiteral("Print");

// Reads the raw store instead of going through GetProfileString, so a missing value comes back as
// an empty optional and can't be confused with a stored empty string or 0. The tests use it to
// show that Save removed a value.
std::optional<SettingValue> Stored(const ScopedPrintSettings &scoped, const QString &section, const QString &name)
{
    return scoped.settings.store().Value(section, name);
}

// Device settings with a value in several members and a private driver part, shared by the
// round-trip tests. dmMediaType is set although dmFields lists just the other four members, so the
// block holds a value that no flag here announces.
DEVMODE SampleDevMode()
{
    DEVMODE dm;
    dm.dmFields = DEVMODE::DM_ORIENTATION | DEVMODE::DM_PAPERLENGTH | DEVMODE::DM_PAPERWIDTH | DEVMODE::DM_COPIES;
    dm.dmOrientation = DEVMODE::DMORIENT_LANDSCAPE;
    dm.dmPaperLength = 2794;
    dm.dmPaperWidth = 2159;
    dm.dmCopies = 3;
    dm.dmMediaType = 0x10203040u;
    // The length is given because the fourth byte is zero: without it the array would end after
    // three bytes. dmDriverExtra below has to state the same 5, since the block's size is checked
    // as kFixedSize + 5.
    dm.driverExtra = QByteArray("\x01\x02\x03\x00\xff", 5);
    dm.dmDriverExtra = 5;
    return dm;
}

} // namespace

TEST(PrintSettingsLoad, EmptyStoreGivesTheDefaults)
{
    ScopedPrintSettings scoped;
    const PrintSettings &s = *PrintSettings::Instance();
    EXPECT_EQ(s.TargetType, PrintSettings::ToPrinter);
    EXPECT_EQ(s.Align, 1);
    EXPECT_TRUE(s.CutMarksOn);
    EXPECT_EQ(s.BitmapDPI, 300);
    EXPECT_EQ(s.BitmapFormat, jvqImage::FormatJpeg);
    EXPECT_EQ(s.BitmapQuality, 2);
    EXPECT_EQ(s.FilenameUse, 2);
    EXPECT_EQ(s.FilenameExt, QStringLiteral("jpg"));
    EXPECT_EQ(s.FilenameNextNo, 1);
    EXPECT_TRUE(s.CopiesOne);
    EXPECT_EQ(s.PrintDPI, -1);
    EXPECT_TRUE(s.PDF_References);
    EXPECT_FALSE(s.PDF_On);
    EXPECT_FALSE(s.BmpDumpComponent.filled);
    EXPECT_EQ(s.Printer.GetDevMode(), nullptr);
    // Sharpening reads as every sharpen profile of the program does when none is stored.
    SharpenValues profileDefaults;
    // Nothing is stored under this section, so the load yields the plain defaults. Comparing with
    // them keeps this test right when the shared sharpening defaults change; the separate check
    // that "on" is 0 still pins the switch itself.
    profileDefaults.Load(QStringLiteral("Sharpen\\Elsewhere"));
    EXPECT_EQ(s.Sharpen, profileDefaults);
    EXPECT_EQ(s.Sharpen.on, 0);
}

TEST(PrintSettingsLoad, OutOfRangeValuesFallBack)
{
    ScopedPrintSettings scoped;
    struct Case
    {
        const char *name;
        int stored;
        // A pointer to member lets one table row name both the stored value and the field it must
        // arrive in; it is read with ->* after the load.
        int PrintSettings::*field;
        int loaded;
    };
    // Refused values don't share one fallback: ToScript 7 and -1 load as 0, while FilenameUse 9
    // and BitmapRotate 6 load as 2. The rows with 4 for ToScript and FilenameUse and 2 for ToFile
    // show that these values are still accepted.
    const Case cases[] = {
        {"ToScript", 7, &PrintSettings::TargetType, 0},   {"ToScript", -1, &PrintSettings::TargetType, 0},
        {"ToScript", 4, &PrintSettings::TargetType, 4},   {"ToFile", 3, &PrintSettings::ToFile, 0},
        {"ToFile", 2, &PrintSettings::ToFile, 2},         {"FilenameUse", 9, &PrintSettings::FilenameUse, 2},
        {"FilenameUse", 4, &PrintSettings::FilenameUse, 4}, {"BitmapRotate", 6, &PrintSettings::BitmapRotate, 2},
        {"Align", 12, &PrintSettings::Align, 12},
    };
    for (const Case &c : cases) {
        WriteProfileInt(kPrint, QLatin1String(c.name), c.stored);
        // The write above reaches just the store, so the settings must be loaded again before the
        // field is checked. Values from earlier rows stay stored, which does no harm because a row
        // looks at its own field and overwrites its own name.
        PrintSettings::Instance()->Load();
        EXPECT_EQ(PrintSettings::Instance()->*c.field, c.loaded) << c.name << " " << c.stored;
    }

    const QString indexLine = QStringLiteral("Index Line");
    WriteProfileInt(indexLine, QStringLiteral("Position"), 5);
    WriteProfileInt(indexLine, QStringLiteral("Align"), 2);
    WriteProfileInt(indexLine, QStringLiteral("Height"), 20);
    // The index line has its own section and its own loader. Position 5 is refused and becomes 0,
    // Align 2 and Height 20 are kept, and the text, which was not written, gets its default.
    LoadIndexLineSettings();
    EXPECT_EQ(PrintSettings::Instance()->IndexLinePosition, 0);
    EXPECT_EQ(PrintSettings::Instance()->IndexLineAlign, 2);
    EXPECT_EQ(PrintSettings::Instance()->IndexLineHeight, 20);
    EXPECT_EQ(PrintSettings::Instance()->IndexLineText, QStringLiteral("@f @D @T @n @q @p"));
}

TEST(PrintSettingsLoad, OldSingleValuesFeedTheNewOnesAndGoOnSave)
{
    ScopedPrintSettings scoped;
    WriteProfileString(kPrint, QStringLiteral("IcmProfile"), QStringLiteral("old.icc"));
    // One old folder must reach three new fields: printer, VQP and bitmap. The PDF folder has a
    // value of its own here, and "/pdf" must win over "/out".
    WriteProfileString(kPrint, QStringLiteral("FilenamePath"), QStringLiteral("/out"));
    WriteProfileString(kPrint, QStringLiteral("FilenamePathPDF"), QStringLiteral("/pdf"));
    PrintSettings &s = *PrintSettings::Instance();
    s.Load();
    EXPECT_EQ(s.IcmProfileVQP, QStringLiteral("old.icc"));
    EXPECT_EQ(s.IcmProfileBitmap, QStringLiteral("old.icc"));
    EXPECT_EQ(s.FilenamePathPrinter, QStringLiteral("/out"));
    EXPECT_EQ(s.FilenamePathVQP, QStringLiteral("/out"));
    EXPECT_EQ(s.FilenamePathBitmap, QStringLiteral("/out"));
    EXPECT_EQ(s.FilenamePathPDF, QStringLiteral("/pdf"));

    // Save moves the settings to the new names: the two old values disappear from the store, and
    // what they held is found under names such as IcmProfileBitmap and FilenamePathVQP. A later
    // load therefore no longer depends on the old names.
    s.Save();
    EXPECT_FALSE(Stored(scoped, kPrint, QStringLiteral("IcmProfile")));
    EXPECT_FALSE(Stored(scoped, kPrint, QStringLiteral("FilenamePath")));
    EXPECT_EQ(GetProfileString(kPrint, QStringLiteral("IcmProfileBitmap")), QStringLiteral("old.icc"));
    EXPECT_EQ(GetProfileString(kPrint, QStringLiteral("FilenamePathVQP")), QStringLiteral("/out"));
}

TEST(PrintSettingsSave, ReadOnlyValuesSurviveAndTheRestRoundTrips)
{
    ScopedPrintSettings scoped;
    WriteProfileInt(kPrint, QStringLiteral("PrintDPI"), 600);
    WriteProfileInt(kPrint, QStringLiteral("PDF_On"), 1);
    WriteProfileInt(kPrint, QStringLiteral("BitmapQuality"), 90);
    // This text names no usable component, so the load leaves BmpDumpComponent unfilled, and
    // saving that unfilled component then removes "Current" from the store.
    WriteProfileString(QStringLiteral("Print\\BmpDump"), QStringLiteral("Current"), QStringLiteral("abc"));
    PrintSettings &s = *PrintSettings::Instance();
    s.Load();
    EXPECT_EQ(s.PrintDPI, 600);
    EXPECT_TRUE(s.PDF_On);
    EXPECT_FALSE(s.BmpDumpComponent.filled);

    // These three fields are read from the store but not written back. They get values that differ
    // from the stored ones, so if Save wrote them, the second load would give 100, false and 5
    // instead of 600, true and 90.
    s.PrintDPI = 100;
    s.PDF_On = false;
    s.BitmapQuality = 5;
    s.TargetType = PrintSettings::ToBitmapFiles;
    s.FilenamePre = QStringLiteral("S_");
    s.FilenameNextNo = 42;
    s.Mirror = true;
    s.BatchPrint = true;
    s.CopiesOne = false;
    s.CopiesExtra = 2;
    s.Sharpen.on = 1;
    s.Sharpen.kernel = 5;
    s.Sharpen.strength = 70;
    PRINTERDEVICE printer(QStringLiteral("Studio"));
    printer.SetDevModeBlock(SampleDevMode().ToBlock());
    printer.SetIcmProfile(QStringLiteral("studio.icc"));
    // The profile is set on the printer before this call because SetPrinter also brings it into
    // PrinterProfile, which is checked before anything is saved.
    s.SetPrinter(printer);
    EXPECT_EQ(s.PrinterProfile, QStringLiteral("studio.icc"));
    s.Save();
    EXPECT_FALSE(Stored(scoped, QStringLiteral("Print\\BmpDump"), QStringLiteral("Current")));

    // Loading again replaces the values in memory, so the checks below see what went through the
    // store and not what was assigned above.
    s.Load();
    EXPECT_EQ(s.PrintDPI, 600);
    EXPECT_TRUE(s.PDF_On);
    EXPECT_EQ(s.BitmapQuality, 90);
    EXPECT_EQ(s.TargetType, PrintSettings::ToBitmapFiles);
    EXPECT_EQ(s.FilenamePre, QStringLiteral("S_"));
    EXPECT_EQ(s.FilenameNextNo, 42);
    EXPECT_TRUE(s.Mirror);
    EXPECT_TRUE(s.BatchPrint);
    EXPECT_FALSE(s.CopiesOne);
    EXPECT_EQ(s.CopiesExtra, 2);
    EXPECT_EQ(s.Sharpen.on, 1);
    EXPECT_EQ(s.Sharpen.kernel, 5);
    EXPECT_EQ(s.Sharpen.strength, 70);
    EXPECT_EQ(s.Printer.GetName(), QStringLiteral("Studio"));
    // Must stop the test on null, because the next line dereferences the pointer.
    ASSERT_NE(s.Printer.GetDevMode(), nullptr);
    EXPECT_EQ(*s.Printer.GetDevMode(), SampleDevMode());
    EXPECT_EQ(s.PrinterProfile, QStringLiteral("studio.icc"));
}

TEST(PrintSettingsTargets, FolderAndProfileFollowTheTargetType)
{
    ScopedPrintSettings scoped;
    PrintSettings &s = *PrintSettings::Instance();
    for (int type = 0; type <= 5; ++type) {
        s.TargetType = type;
        // Both setters choose their field by the current TargetType, so the type has to be set
        // first. The type's number is part of the value, which makes a value that lands in another
        // target's field visible.
        s.SetFilenamePath(QStringLiteral("/f%1").arg(type));
        s.SetIcmProfile(QStringLiteral("p%1.icc").arg(type));
    }
    // An empty entry marks a type that keeps no such value, so what the setter was given is
    // dropped: types 3 and 5 have no folder, types 4 and 5 no profile. Reading back in a second
    // loop also catches a later type overwriting an earlier one.
    const QString folders[] = {"/f0", "/f1", "/f2", "", "/f4", ""};
    const QString profiles[] = {"p0.icc", "p1.icc", "p2.icc", "p3.icc", "", ""};
    for (int type = 0; type <= 5; ++type) {
        s.TargetType = type;
        EXPECT_EQ(s.GetFilenamePath(), folders[type]) << type;
        EXPECT_EQ(s.GetIcmProfile(), profiles[type]) << type;
    }
    EXPECT_EQ(s.Printer.GetChosenIcmProfile(), QStringLiteral("p0.icc"));
    // Colour management reaches the same values through its interface once they are loaded.
    IIcmPrintSettings &icm = GetIcmPrintSettings();
    // The cast is needed for a fair comparison, since a base interface can sit at another address
    // than the object itself. The type changes that follow show that the interface reads the live
    // settings and not a copy.
    EXPECT_EQ(&icm, static_cast<IIcmPrintSettings *>(&s));
    s.TargetType = PrintSettings::ToPrintJobFile;
    EXPECT_EQ(icm.GetIcmProfile(), QStringLiteral("p1.icc"));
    EXPECT_EQ(icm.CurrentTargetType(), PrintSettings::ToPrintJobFile);
    s.TargetType = PrintSettings::ToPrinter;
    s.Printer = PRINTERDEVICE(QStringLiteral("Studio"));
    EXPECT_EQ(icm.CurrentTargetName(), QStringLiteral("Studio"));
}

TEST(PrinterDeviceRecord, DevModeBlockRoundTripsAndBadBlocksLoadAsNone)
{
    ScopedPrintSettings scoped;
    const QString section = QStringLiteral("Report\\Printer");

    PRINTERDEVICE none(QStringLiteral("Office"));
    // Without device settings the record still writes DevMode, as an empty binary value, whereas a
    // missing colour profile leaves no value at all.
    none.Save(section, QString());
    const auto empty = Stored(scoped, section, QStringLiteral("DevMode"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->type(), SettingValue::Type::Binary);
    EXPECT_TRUE(empty->bytes().isEmpty());
    EXPECT_FALSE(Stored(scoped, section, QStringLiteral("ICMProfile")));
    PRINTERDEVICE loaded;
    // Filled beforehand so that the load has something to clear: an empty stored block must remove
    // the old settings, not leave them in place.
    loaded.SetDevModeBlock(SampleDevMode().ToBlock());
    loaded.Load(section, QString());
    EXPECT_EQ(loaded.GetName(), QStringLiteral("Office"));
    EXPECT_EQ(loaded.GetDevMode(), nullptr);
    EXPECT_EQ(loaded.GetDevModeSize(), 0);

    const QByteArray good = SampleDevMode().ToBlock();
    EXPECT_EQ(good.size(), DEVMODE::kFixedSize + 5);
    QByteArray otherVersion = good;
    otherVersion[0] = 2;
    QByteArray otherFixed = good;
    otherFixed[2] = 44;
    // The blocks fail in different ways: the last byte is missing, so the driver part is shorter
    // than the 5 bytes announced; just ten bytes are left; one byte at offset 0 or 2 differs while
    // the length is right; or there is a single byte.
    const QByteArray bad[] = {good.left(good.size() - 1), good.left(10), otherVersion, otherFixed, QByteArray("x")};
    for (const QByteArray &block : bad) {
        WriteProfileBinary(section, QStringLiteral("DevMode"), block);
        loaded.Load(section, QString());
        EXPECT_EQ(loaded.GetDevMode(), nullptr) << block.toHex().toStdString();
    }

    // The prefix is put before the value names, so two records can share a section. The unprefixed
    // DevMode still holds the last bad block, so a load that ignored the prefix would end with no
    // device settings.
    WriteProfileBinary(section, QStringLiteral("P_DevMode"), good);
    WriteProfileString(section, QStringLiteral("P_ICMProfile"), QStringLiteral("x.icc"));
    loaded.Load(section, QStringLiteral("P_"));
    ASSERT_NE(loaded.GetDevMode(), nullptr);
    EXPECT_EQ(*loaded.GetDevMode(), SampleDevMode());
    EXPECT_EQ(loaded.GetDevModeSize(), good.size());
    EXPECT_EQ(loaded.GetIcmProfile(), QStringLiteral("x.icc"));

    // A copy owns its own block.
    PRINTERDEVICE copy = loaded;
    loaded.SetDevModeBlock(QByteArray());
    ASSERT_NE(copy.GetDevMode(), nullptr);
    EXPECT_EQ(copy.GetDevModeBlock(), good);

    copy.ClearIcmProfile();
    // Saving a record without a profile deletes the "x.icc" stored earlier instead of leaving it
    // to be loaded again.
    copy.Save(section, QStringLiteral("P_"));
    EXPECT_FALSE(Stored(scoped, section, QStringLiteral("P_ICMProfile")));
}

TEST(PrinterDeviceRecord, DriverAnswersGoThroughTheHooks)
{
    ScopedPrintSettings scoped;
    PRINTERDEVICE printer(QStringLiteral("Studio"));
    // No driver layer: as for a printer the spooler does not know.
    EXPECT_FALSE(printer.EditProperties(nullptr));
    EXPECT_FALSE(printer.ValidateDevMode(nullptr));
    EXPECT_FALSE(printer.IsDriverZ());
    EXPECT_EQ(printer.GetIcmProfile(), QString());

    const QByteArray good = SampleDevMode().ToBlock();
    std::optional<QByteArray> answer;
    std::vector<bool> prompts;
    PRINTERDEVICE::DriverHooks hooks;
    // Stands in for the driver's dialog: it returns whatever "answer" holds at the time of the
    // call and notes whether a prompt was asked for. Both are captured by reference, so the test
    // can change the answer between calls.
    hooks.documentProperties = [&](const QString &, const QByteArray &, bool prompt,
                                   QWidget *) -> std::optional<QByteArray> {
        prompts.push_back(prompt);
        return answer;
    };
    hooks.deviceIcmProfile = [](const QString &name, const QByteArray &) { return name + QStringLiteral(".icc"); };
    const auto previous = PRINTERDEVICE::SetDriverHooks(hooks);

    answer = std::nullopt; // cancelled
    EXPECT_FALSE(printer.EditProperties(nullptr));
    EXPECT_EQ(printer.GetDevMode(), nullptr);
    answer = QByteArray("short"); // not a block: the settings stay
    EXPECT_FALSE(printer.ValidateDevMode(nullptr));
    answer = good;
    EXPECT_TRUE(printer.ValidateDevMode(nullptr));
    EXPECT_EQ(printer.GetDevModeBlock(), good);
    // EditProperties asks with a prompt and both ValidateDevMode calls without one. The calls made
    // before the hooks were set are not in the list.
    EXPECT_EQ(prompts, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(printer.GetIcmProfile(), QStringLiteral("Studio.icc"));
    // A profile set on the printer takes precedence over the driver's answer, "Studio.icc".
    printer.SetIcmProfile(QStringLiteral("own.icc"));
    EXPECT_EQ(printer.GetIcmProfile(), QStringLiteral("own.icc"));

    // The hooks are process-wide and refer to local variables of this test, so they must be gone
    // before it returns. The checks above are EXPECTs, so a failed one still reaches this line.
    PRINTERDEVICE::SetDriverHooks(previous);
}
