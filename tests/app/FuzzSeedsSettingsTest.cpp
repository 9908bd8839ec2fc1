// The settings fuzzer's seed: the settings file the program writes when it saves the print
// settings (a printer with its device mode, a LUT list), the image export and import
// settings, the details import and export settings, the workspaces, the default price list
// and a frame's bar layout (tests/support/FuzzSeeds.h).
#include "shell/Workspaces.h"
#include "engine/components/Lut.h"
#include "exchange/DetailsExportSettings.h"
#include "exchange/DetailsImportSettings.h"
#include "export/ImageExportSettings.h"
#include "images/import/ImageFromDiskSettings.h"
#include "images/import/ImageFromHotSettings.h"
#include "orders/Packages.h"
#include "platform/printing/DevMode.h"
#include "platform/registry/SettingsStore.h"
#include "print/PrintSettings.h"
#include "shell/BarState.h"
#include "support/FuzzSeeds.h"
#include "tests/fuzz/fuzz_bar_frame.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Fills each kind of settings with small, recognisable values, saves them through an INI store in
// a temporary directory and hands the finished file's bytes to the fuzzer as a seed. SeedLut makes
// the LUTs for the print and export lists, with a different table for each channel. The scoped
// store has to be in place before the first Save, and the file is read only after the store has
// been flushed and its scope has closed.
LUT SeedLut(const QString &name, int offset)
{
    LUT lut;
    lut.name = name;
    lut.description = QStringLiteral("warmer");
    lut.SetChannelColour();
    const auto object = lut.GetObject();
    for (int channel = 0; channel < 4; ++channel) {
        components::LutTable table{};
        // The sum is capped before the cast, which would otherwise wrap. With offset 3 and channel
        // 2, entry 250 gives 255, and entry 251 gives 256, stored as 255 and not 0.
        for (int i = 0; i < 256; ++i)
            table[std::size_t(i)] = std::uint8_t(std::min(255, i + offset + channel));
        object->SetChannelTable(channel, table);
    }
    return lut;
}

TEST(FuzzSeeds, SettingsFileAsTheProgramSavesIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    {
        const ScopedAppSettings settings(MakeIniSettingsStore(path));

        PrintSettings print;
        DEVMODE mode;
        // dmFields tells which members of a DEVMODE hold values, so it names the three that are
        // set below.
        mode.dmFields = DEVMODE::DM_ORIENTATION | DEVMODE::DM_PAPERSIZE | DEVMODE::DM_COPIES;
        mode.dmOrientation = DEVMODE::DMORIENT_LANDSCAPE;
        mode.dmPaperSize = 1;
        mode.dmCopies = 2;
        mode.driverExtra = QByteArray("driver", 6);
        // The size must match the driver's private bytes that go with the structure, here the 6 of
        // "driver".
        mode.dmDriverExtra = std::uint16_t(mode.driverExtra.size());
        PRINTERDEVICE printer(QStringLiteral("Lab Printer"));
        // The block is built from mode at this call, so every member has to be set before it.
        printer.SetDevModeBlock(mode.ToBlock());
        print.SetPrinter(printer);
        print.LUTs.Add(SeedLut(QStringLiteral("Warm"), 3));
        print.Save();

        CImageExportSettings exportSettings;
        exportSettings.LUTs.Add(SeedLut(QStringLiteral("Export"), 5));
        exportSettings.Save();
        CImageFromDiskSettings().Save();
        CImagesFromHotSettings().Save();

        DetailsImportSettings &import = GetDetailsImportSettings();
        import = DetailsImportSettings();
        import.fieldMap.SetColumn(QStringLiteral("Last"), {0, 0, 1});
        import.fieldMap.SetColumn(QStringLiteral("First"), {1, 12, 0});
        import.order = {0, 0, 3};
        // The import settings are one shared object: they are cleared before filling, to start
        // from defaults, and again after the save, so later tests do not see these columns.
        SaveDetailsImportSettings();
        import = DetailsImportSettings();
        DetailsExportSettings &exportDetails = GetDetailsExportSettings();
        exportDetails = DetailsExportSettings();
        exportDetails.FieldMap.AddDetailField(QStringLiteral("Last"), 12);
        exportDetails.FieldMap.AddPseudoField(QStringLiteral("{order:code}"), 20);
        SaveDetailsExportSettings();
        exportDetails = DetailsExportSettings();

        CWorkspaces workspaces;
        WORKSPACE school;
        school.code = QStringLiteral("SCH");
        school.description = QStringLiteral("Schools");
        school.flags = WORKSPACE::UseDefaultTemplates;
        // One string holds two template folders, separated by a tab.
        school.templates = QStringLiteral("/templates/a\t/templates/b");
        workspaces.Add(school);
        // A workspace with nothing filled in puts an empty record beside the full one.
        workspaces.Add(WORKSPACE());
        workspaces.enabled = true;
        workspaces.Save();

        PACKAGES prices;
        prices.AddPortraitPack(QStringLiteral("12"), COleCurrency(5, 0));
        // The second argument counts ten-thousandths, so this price is 24.50.
        prices.AddPackage(QStringLiteral("Gold"), QStringLiteral("Gold pack"), COleCurrency(24, 5000));
        ASSERT_TRUE(SetDefaultPackages(prices));
        ResetDefaultPackagesForTests();

        const auto frame = fuzzsupport::MakeBarFrame();
        SaveBarState(*frame, QStringLiteral("Fuzz"), QStringLiteral("BarState"));
        // Writes pending values to disk while the store still exists; the bytes are read from the
        // file itself further down.
        ASSERT_TRUE(settings.store().Flush());
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Looks for a few section names in the raw bytes, so that a file lacking these parts does not
    // pass unnoticed as a seed.
    for (const char *section : {"Workspaces", "LUTs", "Fuzz"})
        EXPECT_TRUE(bytes.contains(section)) << section;
    fuzzseeds::Seed("fuzz_ini_settings", QStringLiteral("settings.ini"), bytes);
}

} // namespace
