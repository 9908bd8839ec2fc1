/*
 * Checks how CImageExportSettings passes between memory and the settings store, and which file
 * types are offered. Load and Save take no store argument, so a test installs one through
 * ScopedAppSettings before calling them. The save test installs a recorder around a memory store,
 * which lets it compare the order of writes and then read the same data back into a second object.
 */
#include "export/ImageExportSettings.h"

#include "platform/registry/SettingsStore.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kSection = QStringLiteral("Image Export");

// Records the order in which values are written.
class RecordingStore : public SettingsStore
{
public:
    // Everything except SetValue only forwards, so a Load through this wrapper sees exactly what a
    // Save left in the inner store.
    std::optional<SettingValue> Value(const QString &s, const QString &n) const override { return inner->Value(s, n); }
    bool SetValue(const QString &s, const QString &n, const SettingValue &v) override
    {
        // Noted before the write and whatever its result. An entry looks like "Image Export/Path";
        // nested sections use a backslash, so the slash marks where the value name starts.
        written << s + "/" + n;
        return inner->SetValue(s, n, v);
    }
    bool DeleteValue(const QString &s, const QString &n) override { return inner->DeleteValue(s, n); }
    QStringList ValueNames(const QString &s) const override { return inner->ValueNames(s); }
    QStringList SubSections(const QString &s) const override { return inner->SubSections(s); }
    bool SectionExists(const QString &s) const override { return inner->SectionExists(s); }
    bool CreateSection(const QString &s) override { return inner->CreateSection(s); }
    bool DeleteSection(const QString &s) override { return inner->DeleteSection(s); }

    std::shared_ptr<SettingsStore> inner = MakeMemorySettingsStore();
    QStringList written;
};

TEST(ImageExportSettings, MissingSectionReadsDefaultsAndBadValuesAreMended)
{
    ScopedAppSettings scoped;
    CImageExportSettings s;
    // Starting away from the defaults proves that Load overwrites members when the section is
    // missing. 3 is a listed type code, so its change to 10 is not the mending of a bad value.
    s.Type = 3;
    s.FilenameExt = "x";
    s.Load();
    EXPECT_EQ(s.FilenameExt, "jpg");
    EXPECT_EQ(s.Type, 10);
    EXPECT_EQ(s.Bits, 24);
    EXPECT_TRUE(s.SameSize);
    EXPECT_EQ(s.SizeX, 100);
    EXPECT_EQ(s.SizeY, 100);
    EXPECT_EQ(s.DPI, 75);
    EXPECT_EQ(s.Folder, 0);
    EXPECT_EQ(s.Sharpen.on, 0);
    EXPECT_EQ(s.Sharpen.kernel, 3);
    EXPECT_EQ(s.Sharpen.strength, 50);
    EXPECT_TRUE(s.Path.isEmpty());
    EXPECT_EQ(s.LUTs.GetCount(), 0);

    // Each value is just outside what is accepted: no file type has code 11, and folder 4 is one
    // above the 3 that passes below. Each falls back to its own default.
    scoped.store().SetValue(kSection, "Type", SettingValue::DWord(11));
    scoped.store().SetValue(kSection, "Bits", SettingValue::DWord(16));
    scoped.store().SetValue(kSection, "Folder", SettingValue::DWord(4));
    scoped.store().SetValue("Sharpen\\ImageExport", "Kernel", SettingValue::DWord(4));
    s.Load();
    EXPECT_EQ(s.Type, 10);
    EXPECT_EQ(s.Bits, 24);
    EXPECT_EQ(s.Folder, 0);
    EXPECT_EQ(s.Sharpen.kernel, 3);

    // Acceptable values must survive, or a Load that always returned defaults would pass the
    // checks above.
    scoped.store().SetValue(kSection, "Type", SettingValue::DWord(56));
    scoped.store().SetValue(kSection, "Bits", SettingValue::DWord(8));
    scoped.store().SetValue(kSection, "Folder", SettingValue::DWord(3));
    s.Load();
    EXPECT_EQ(s.Type, 56);
    EXPECT_EQ(s.Bits, 8);
    EXPECT_EQ(s.Folder, 3);
}

TEST(ImageExportSettings, SaveWritesLoadOrderWithListsLastAndRoundTrips)
{
    // Kept here as well as handed to the scope, so that the recorded names can be read after Save.
    auto store = std::make_shared<RecordingStore>();
    ScopedAppSettings scoped(store);
    CImageExportSettings s;
    s.Path = "/out";
    s.OriginalFilename = true;
    s.Folder = 2;
    s.Field = "GRADE";
    s.FilenamePre = "a";
    s.FilenamePost = "b";
    // An empty extension has to come back empty and not turn into the default "jpg".
    s.FilenameExt = "";
    s.Type = 1;
    s.Bits = 8;
    s.SameSize = false;
    s.SizeX = 300;
    s.SizeY = 200;
    s.DPI = 300;
    s.LUT = "warm";
    s.Sharpen = {1, 5, 70};
    s.DoSelected = true;
    s.DoFiltered = true;
    s.DoOff = true;
    s.TransparencyUse = true;
    s.TransparencyColor = 0x0000FF;
    s.Save();

    QStringList names;
    for (const QString &w : store->written) {
        // Leaves out the LUT and sharpening sections; the extra 1 skips the slash, so "Image
        // Export/Path" gives "Path".
        if (w.startsWith(kSection + "/"))
            names << w.mid(kSection.size() + 1);
    }
    EXPECT_EQ(names, (QStringList{"Path", "OriginalFilename", "Folder", "Field", "FilenamePre", "FilenamePost",
                                  "FilenameExt", "Type", "Bits", "SameSize", "SizeX", "SizeY", "DPI", "LUT",
                                  "DoSelected", "DoFiltered", "DoOff", "TransparencyUse", "TransparencyColor"}));
    // back() needs a non-empty list, so the test stops here if nothing was written.
    ASSERT_FALSE(store->written.isEmpty());
    EXPECT_TRUE(store->written.back().startsWith("Sharpen\\ImageExport/")) << store->written.back().toStdString();
    EXPECT_TRUE(store->written.contains("LUTs/ImageExport"));

    // A new object, so the values set above can reach it only through the store.
    CImageExportSettings r;
    r.Load();
    EXPECT_EQ(r.Path, s.Path);
    EXPECT_EQ(r.OriginalFilename, s.OriginalFilename);
    EXPECT_EQ(r.Folder, s.Folder);
    EXPECT_EQ(r.Field, s.Field);
    EXPECT_EQ(r.FilenamePre, s.FilenamePre);
    EXPECT_EQ(r.FilenamePost, s.FilenamePost);
    EXPECT_EQ(r.FilenameExt, s.FilenameExt);
    EXPECT_EQ(r.Type, s.Type);
    EXPECT_EQ(r.Bits, s.Bits);
    EXPECT_EQ(r.SameSize, s.SameSize);
    EXPECT_EQ(r.SizeX, s.SizeX);
    EXPECT_EQ(r.SizeY, s.SizeY);
    EXPECT_EQ(r.DPI, s.DPI);
    EXPECT_EQ(r.LUT, s.LUT);
    EXPECT_EQ(r.Sharpen, s.Sharpen);
    EXPECT_EQ(r.DoSelected, s.DoSelected);
    EXPECT_EQ(r.DoFiltered, s.DoFiltered);
    EXPECT_EQ(r.DoOff, s.DoOff);
    EXPECT_EQ(r.TransparencyUse, s.TransparencyUse);
    EXPECT_EQ(r.TransparencyColor, s.TransparencyColor);
}

TEST(ImageExportSettings, FileTypesInListOrder)
{
    QStringList got;
    for (const ImageExportFileType &t : ImageExportFileTypes())
        got << QString("%1=%2").arg(t.text).arg(t.code);
    EXPECT_EQ(got, (QStringList{"JPEG (JPG)=10", "PNG (PNG)=75", "TIFF (TIF)=3", "TARGA (TGA)=4",
                                "Windows bitmap (BMP)=6", "PCX (PCX)=1", "MacPict (PCT)=56"}));
}

} // namespace
