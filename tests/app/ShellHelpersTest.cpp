/*
 * Checks small shell helpers (default font, sharpen profiles, the placement record) against the
 * fixture's settings, and the state of commands in a started CTamonEXE. The tests that start the
 * program move an environment into it, call InitInstance before they use the main frame, and
 * finish with ExitInstance.
 */
#include "ShellTestSupport.h"
#include "platform/ui/ScreenPlacement.h"

#include <QFontDatabase>

namespace {

class ShellHelpersTest : public ShellTest
{
};

TEST_F(ShellHelpersTest, DefaultFontNameIsTheSettingOrTheFirstInstalledFace)
{
    // Read before this test stores a name, so the result is an installed family or the fixed last
    // resort.
    const QString fallback = GetDefaultFontName();
    const QStringList families = QFontDatabase::families();
    EXPECT_TRUE(families.contains(fallback, Qt::CaseInsensitive) || fallback == QStringLiteral("Microsoft Sans Serif")) << fallback.toStdString();
    // Depends on the machine: the exact name is checked only where the first face is installed and
    // the second is not.
    if (families.contains(QStringLiteral("Liberation Sans")) && !families.contains(QStringLiteral("Microsoft Sans Serif"))) {
        EXPECT_EQ(fallback, QStringLiteral("Liberation Sans"));
    }
    settings.store().SetString(QStringLiteral("Settings"), QStringLiteral("DefaultFontName"), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(GetDefaultFontName(), QStringLiteral("DejaVu Serif"));
    // Reading it never writes it back.
    SaveAllSettings();
    EXPECT_EQ(settings.store().String(QStringLiteral("Settings"), QStringLiteral("DefaultFontName")), QStringLiteral("DejaVu Serif"));
}

TEST_F(ShellHelpersTest, SharpenProfilesLiveInTheirOwnSections)
{
    EXPECT_EQ(MakeSharpenSection(QStringLiteral("Sharpen"), QStringLiteral("Print")), QStringLiteral("Sharpen\\Print"));
    SharpenValues values;
    values.on = 1;
    values.kernel = 5;
    values.strength = 70;
    SaveSharpenProfile(QStringLiteral("ImportFromDisk"), values);
    // The profile was saved under its bare name; saving put it below the Sharpen section.
    EXPECT_EQ(settings.store().DWord(QStringLiteral("Sharpen\\ImportFromDisk"), QStringLiteral("Kernel")), 5u);
    SharpenValues read;
    LoadSharpenProfile(QStringLiteral("ImportFromDisk"), read);
    EXPECT_EQ(read, values);
    SharpenValues other;
    // Nothing was saved under this name, so the values just stored for the other profile must not
    // show up here.
    LoadSharpenProfile(QStringLiteral("Print"), other);
    EXPECT_EQ(other.on, 0);
}

TEST_F(ShellHelpersTest, PlacementRecordLayout)
{
    WindowPlacement placement;
    // The record is eleven four-byte fields: three single values, two points and a rectangle, 44
    // bytes in all. The rectangle therefore starts at byte 28.
    placement.length = 44;
    placement.flags = 2;
    placement.showCmd = 3;
    placement.minX = -1;
    placement.maxY = 7;
    // The stored right and bottom are left plus width and top plus height: 10 + 300 = 310 (0x136)
    // and 20 + 200 = 220 (0xdc). QRect::right() would give 309.
    placement.SetNormalRect(QRect(10, 20, 300, 200));
    const QByteArray bytes = placement.ToBytes();
    ASSERT_EQ(bytes.size(), 44);
    // Fields are little-endian, so 44 becomes 2c000000 and the -1 of minX becomes ffffffff.
    const QByteArray expectedStart = QByteArray::fromHex("2c000000" "02000000" "03000000" "ffffffff");
    EXPECT_EQ(bytes.left(16), expectedStart);
    // Normal rectangle: left, top, right, bottom.
    EXPECT_EQ(bytes.mid(28), QByteArray::fromHex("0a000000" "14000000" "36010000" "dc000000"));
    WindowPlacement read;
    ASSERT_TRUE(read.FromBytes(bytes));
    EXPECT_EQ(read, placement);
    EXPECT_EQ(read.NormalRect(), ui::WindowEdges::Of(QRect(10, 20, 300, 200)));
    // Only the exact length is accepted: 40 bytes fail, and so do 45.
    EXPECT_FALSE(read.FromBytes(bytes.left(40)));
    EXPECT_FALSE(read.FromBytes(bytes + '\0'));
}

TEST_F(ShellHelpersTest, StartsWithTheRealJobDocument)
{
    auto env = Environment();
    // Must be set before the environment is moved into the program on the next line.
    env.makeDocument = MakeJobShellDocumentFactory(PrintServices());
    CTamonEXE app(std::move(env));
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app.MainFrame()->windowTitle(), QStringLiteral("Quorvantelle - <untitled>"));
    // A job is open: its commands are enabled, and the aspect-ratio editor is reachable.
    EXPECT_TRUE(QueryCommand(*app.MainFrame(), CTheDocument::ID_FILE_SAVE).enabled);
    EXPECT_TRUE(QueryCommand(*app.MainFrame(), CTheDocument::ID_ASPECT_RATIOS).enabled);
    // Closing an unmodified job ends the program without questions.
    EXPECT_TRUE(app.MainFrame()->close());
    EXPECT_TRUE(dialogs.messageBoxes.empty());
    app.ExitInstance();
    // Checked after ExitInstance, once the program has finished with its settings.
    EXPECT_EQ(settings.store().DWord(QStringLiteral("Window State"), QStringLiteral("LastMode")), 2u);
}

TEST_F(ShellHelpersTest, CommandsOfMissingFeaturesAreGreyed)
{
    auto env = Environment();
    CTamonEXE app(std::move(env));
    ASSERT_TRUE(app.InitInstance());
    for (int id : {ID_COLOR_MANAGEMENT, ID_PACKAGES})
        EXPECT_FALSE(QueryCommand(*app.MainFrame(), id).enabled) << id;
    // Options and workspaces are the shell's own dialogs.
    EXPECT_TRUE(QueryCommand(*app.MainFrame(), ID_OPTIONS).enabled);
    EXPECT_TRUE(QueryCommand(*app.MainFrame(), ID_WORKSPACES).enabled);
    app.ExitInstance();
}

} // namespace
