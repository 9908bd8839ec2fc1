/*
 * Tests how the program's options are read from the settings store, written back and edited
 * through a dialog. The first group puts raw values in the "Settings" section, runs Load or Save
 * on a COptions object, and checks either the members or the stored text. The second group runs
 * Edit on the shared GetOptions() object with a scripted dialog, and watches what follows an OK:
 * message boxes, a template rescan and an OptionsChange event. The last test follows a change of
 * units through to newly made page templates.
 */
#include "ShellTestSupport.h"

#include "app/Options.h"
#include "common/AppEvents.h"
#include "design/Design.h"
#include "design/DesignSizes.h"

namespace {

class OptionsTest : public ShellTest
{
protected:
    SettingsStore &Store() { return settings.store(); }
    // Reads the stored text directly from the store, past COptions, so a test can tell what Save
    // wrote from what Load would make of it.
    std::optional<QString> Text(const char *name) { return Store().String(QStringLiteral("Settings"), QLatin1String(name)); }
    std::optional<std::uint32_t> DWord(const char *name) { return Store().DWord(QStringLiteral("Settings"), QLatin1String(name)); }
};

TEST_F(OptionsTest, ViewSizeThatIsNotAPositiveNumberReadsEleven)
{
    // "abc" and "" hold no number, while "0" and "-3" are numbers but not positive; the four texts
    // end in the same fallback.
    for (const char *text : {"abc", "0", "-3", ""}) {
        Store().SetString(QStringLiteral("Settings"), QStringLiteral("ViewSizeWidth"), QLatin1String(text));
        COptions options;
        // Starting from 4 shows that the 11 is put there by Load and is not a value the object
        // already had.
        options.viewWidth = 4.0f;
        options.Load();
        EXPECT_FLOAT_EQ(options.viewWidth, 11.0f) << text;
    }
    Store().SetString(QStringLiteral("Settings"), QStringLiteral("ViewSizeWidth"), QStringLiteral("7.25"));
    COptions options;
    options.Load();
    EXPECT_FLOAT_EQ(options.viewWidth, 7.25f);
}

TEST_F(OptionsTest, ViewSizeIsStoredWithOneDecimal)
{
    COptions options;
    options.viewWidth = 8.5f;
    options.viewHeight = 11.0f;
    options.Save();
    // One decimal is written even for a whole number, so 11 is stored as "11.0" and not "11".
    EXPECT_EQ(Text("ViewSizeWidth"), QStringLiteral("8.5"));
    EXPECT_EQ(Text("ViewSizeHeight"), QStringLiteral("11.0"));
}

TEST_F(OptionsTest, OutOfRangeValuesReadAsZero)
{
    const QString s = QStringLiteral("Settings");
    // 7 is the first value past the range, since 6 is accepted at the end of this test.
    Store().SetDWord(s, QStringLiteral("ImagesFilter"), 7);
    Store().SetDWord(s, QStringLiteral("EditImageFormat"), 2);
    Store().SetDWord(s, QStringLiteral("ImagesCorrect3"), 13);
    // Stored as 0xFFFFFFFF, which becomes -1 when taken as a signed int, so a check of the upper
    // limit alone would let it through.
    Store().SetDWord(s, QStringLiteral("ImagesCorrect4"), std::uint32_t(-1));
    // 12 is the highest keypad action that is kept: it survives here, while the 13 stored for
    // digit 3 reads as 0.
    Store().SetDWord(s, QStringLiteral("ImagesCorrectDot"), 12);
    COptions options;
    options.Load();
    EXPECT_EQ(options.imagesFilter, 0);
    EXPECT_EQ(options.editorFormat, 0);
    EXPECT_EQ(options.keypadDigits[3], 0);
    EXPECT_EQ(options.keypadDigits[4], 0);
    EXPECT_EQ(options.keypadKeys[4], 12);
    // In range stays.
    Store().SetDWord(s, QStringLiteral("ImagesFilter"), 6);
    options.Load();
    EXPECT_EQ(options.imagesFilter, 6);
}

TEST_F(OptionsTest, KeypadDefaultsAndNoActionSurvivesARestart)
{
    COptions fresh;
    fresh.Load();
    EXPECT_EQ(fresh.keypadDigits, (std::array<int, 10>{8, 2, 4, 6, 1, 3, 5, 0, 10, 12}));
    EXPECT_EQ(fresh.keypadKeys, (std::array<int, 5>{9, 11, 0, 0, 7}));

    // KeypadNone is stored as 0, and the default of digit 0 is 8. If Load took a stored 0 for a
    // missing value, the restarted object would show 8 again.
    fresh.keypadDigits[0] = KeypadNone;
    fresh.keypadDigits[1] = KeypadRedUp;
    fresh.Save();
    EXPECT_EQ(DWord("ImagesCorrect0"), 0u);
    EXPECT_EQ(DWord("ImagesCorrect1"), 1u);

    COptions restarted;
    restarted.Load();
    EXPECT_EQ(restarted.keypadDigits[0], KeypadNone);
    EXPECT_EQ(restarted.keypadDigits[1], KeypadRedUp);
}

TEST_F(OptionsTest, ValuesTheProgramNeverWritesKeepWhatWasSet)
{
    const QString s = QStringLiteral("Settings");
    // The stored forms differ from what a save of the loaded members could give: 5 loads as a
    // plain true, and "%%x" loads as the single character '%'. A rewrite would therefore show in
    // the checks after Save.
    Store().SetDWord(s, QStringLiteral("FileOnNew"), 5);
    Store().SetString(s, QStringLiteral("PrintSectionChar"), QStringLiteral("%%x"));
    Store().SetString(s, QStringLiteral("PrintIndexChar"), QStringLiteral("!"));
    Store().SetDWord(s, QStringLiteral("MonitorTemplatePaths"), 0);
    COptions options;
    options.Load();
    EXPECT_TRUE(options.fileOnNew);
    EXPECT_EQ(options.printSectionChar, QLatin1Char('%'));
    EXPECT_EQ(options.printIndexChar, QLatin1Char('!'));
    EXPECT_FALSE(options.monitorTemplatePaths);

    // The members are changed before saving so that a Save that did write them would alter the
    // stored values.
    options.fileOnNew = false;
    options.printSectionChar = QLatin1Char('^');
    options.monitorTemplatePaths = true;
    options.Save();
    EXPECT_EQ(DWord("FileOnNew"), 5u);
    EXPECT_EQ(Text("PrintSectionChar"), QStringLiteral("%%x"));
    EXPECT_EQ(DWord("MonitorTemplatePaths"), 0u);
}

TEST_F(OptionsTest, EveryWrittenValueReadsBackTheSame)
{
    COptions options;
    options.metricUnits = true;
    options.editorProgram = QStringLiteral("/usr/bin/gimp");
    options.editorFormat = 1;
    options.showFileNames = true;
    options.showTagged = false;
    options.arrowKeysSelect = true;
    options.keypadKeys = {1, 2, 3, 4, 5};
    options.imagesFilterUsingPose = QStringLiteral("A;B");
    options.hasOrderedOrderPack = false;
    options.spillSuppressColor = 0x102030;
    options.filesPath = QStringLiteral("/jobs");
    options.Save();
    COptions read;
    read.Load();
    // The casts compare the two objects as OptionsMembers, the type the dialog edits. Four of the
    // values are then checked by name against what was set or saved.
    EXPECT_EQ(static_cast<const OptionsMembers &>(read), static_cast<const OptionsMembers &>(options));
    EXPECT_EQ(read.imagesFilterUsingPose, options.imagesFilterUsingPose);
    EXPECT_EQ(read.hasOrderedOrderPack, false);
    EXPECT_EQ(read.spillSuppressColor, 0x102030u);
    EXPECT_EQ(read.filesPath, QStringLiteral("/jobs"));
}

// Plays the user in the options dialog. Run notes the call and the page, lets edit change the
// members it was handed, and answers with accept. The edit runs even when accept is false, so a
// test can change values and then cancel.
class ScriptedOptionsDialog : public IOptionsDialog
{
public:
    bool Run(QWidget *, int page, OptionsMembers &members) override
    {
        ++runs;
        lastPage = page;
        if (edit)
            edit(members);
        return accept;
    }
    std::function<void(OptionsMembers &)> edit;
    bool accept = true;
    int runs = 0;
    // Stays -1 until Run is called, so a page number here also shows that the dialog ran.
    int lastPage = -1;
};

// Counts the OptionsChange events it receives; other events pass without being counted.
class OptionsChangeCounter : public EventSink
{
public:
    int32_t OnEvent(EventSource *, Event *event) override
    {
        if (IsEventOf<OptionsChange>(event))
            ++count;
        return 0;
    }
    int count = 0;
};

class OptionsEditTest : public OptionsTest
{
protected:
    OptionsEditTest() { AppEventSource().Attach(&changes); }
    // Works on the shared options object, so the tests look at GetOptions() afterwards for the
    // result.
    bool Edit(int page) { return GetOptions().Edit(dialog, nullptr, page, rescan); }
    ScriptedOptionsDialog dialog;
    int rescans = 0;
    TemplateFoldersRescan rescan = [this] { ++rescans; };
    OptionsChangeCounter changes;
};

TEST_F(OptionsEditTest, CancelChangesNothing)
{
    dialog.accept = false;
    // The search paths are changed too, although they lie outside the members passed in; a
    // cancelled edit must not start a rescan for them.
    dialog.edit = [](OptionsMembers &m) {
        m.metricUnits = true;
        m.correctionSpins = true;
        DesignsSearchPaths().push_back(QStringLiteral("/designs"));
    };
    // A copy by value of the OptionsMembers part, so the edit cannot change what it is later
    // compared with.
    const OptionsMembers before = GetOptions();
    EXPECT_FALSE(Edit(0));
    EXPECT_EQ(static_cast<const OptionsMembers &>(GetOptions()), before);
    EXPECT_EQ(rescans, 0);
    EXPECT_TRUE(dialogs.messageBoxes.empty());
    EXPECT_EQ(changes.count, 0);
}

TEST_F(OptionsEditTest, OkCopiesBackAndAnnouncesTheChange)
{
    dialog.edit = [](OptionsMembers &m) {
        m.metricUnits = true;
        m.viewWidth = 8.5f;
        m.keypadDigits[2] = KeypadSaturationDown;
    };
    EXPECT_TRUE(Edit(3));
    EXPECT_EQ(dialog.lastPage, 3);
    EXPECT_TRUE(GetOptions().metricUnits);
    EXPECT_FLOAT_EQ(GetOptions().viewWidth, 8.5f);
    EXPECT_EQ(GetOptions().keypadDigits[2], KeypadSaturationDown);
    // Only keypad and view changes: no restart message, no rescan.
    EXPECT_TRUE(dialogs.messageBoxes.empty());
    EXPECT_EQ(rescans, 0);
    EXPECT_EQ(changes.count, 1);
}

TEST_F(OptionsEditTest, SpinButtonChangeAsksForARestartOnce)
{
    // Flipping makes this a change whatever the value was; the last check also needs it to start
    // as false.
    dialog.edit = [](OptionsMembers &m) { m.correctionSpins = !m.correctionSpins; };
    EXPECT_TRUE(Edit(0));
    // ASSERT ends the test here on a wrong count, before element 0 is read.
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("You must restart the application for this to take effect."));
    EXPECT_TRUE(GetOptions().correctionSpins);
}

TEST_F(OptionsEditTest, ChangedDesignFoldersAreRescanned)
{
    // Set outside the dialog as the starting point; the first edit leaves it alone and so causes
    // no rescan.
    DesignsSearchPaths() = SEARCHPATHS{QStringLiteral("/d/Designs")};
    dialog.edit = [](OptionsMembers &) {};
    Edit(0);
    EXPECT_EQ(rescans, 0);
    // The path differs from the one before only in the case of one letter, and that already counts
    // as a change.
    dialog.edit = [](OptionsMembers &) { DesignsSearchPaths() = SEARCHPATHS{QStringLiteral("/d/designs")}; };
    Edit(0);
    EXPECT_EQ(rescans, 1);
    // Without the catalogues' rescan the new paths are still taken.
    dialog.edit = [](OptionsMembers &) { DesignsSearchPaths() = SEARCHPATHS{QStringLiteral("/e/designs")}; };
    // An empty rescan function is allowed: Edit still succeeds and keeps the new paths, and the
    // fixture's counter stays at 1.
    EXPECT_TRUE(GetOptions().Edit(dialog, nullptr, 0, TemplateFoldersRescan()));
    EXPECT_EQ(DesignsSearchPaths()[0], QStringLiteral("/e/designs"));
    EXPECT_EQ(rescans, 1);
}

} // namespace

// OK with millimetres: the page templates made from then on measure in millimetres and their
// cut marks count in them, at once and not only after the next start; inches again likewise.
TEST_F(OptionsEditTest, NewTemplatesFollowTheUnitsAtOnce)
{
    ResetDesignDefaultSizes();
    LoadDesignDefaultSizes();
    // Makes a new template on each call, because the units are taken when it is made. A null page
    // is reported and gives 0 instead of being dereferenced. EXPECT is used because googletest's
    // ASSERT macros cannot stand in a function that returns a value.
    const auto madeUnits = [] {
        const std::shared_ptr<CDesignTemplate> page = NewDesignOfKind(5);
        EXPECT_NE(page, nullptr);
        const int imageUnits = page ? page->GetDefaultImage(true)->GetSize().units : 0;
        const int marksUnits = page ? page->GetCutMarks().units : 0;
        EXPECT_EQ(imageUnits, marksUnits);
        return imageUnits;
    };
    EXPECT_EQ(madeUnits(), jvqImage::UNITS_INCH);
    // Going from inches to millimetres and back makes both passes a real change from the units
    // before them.
    for (const bool metric : {true, false}) {
        dialog.edit = [metric](OptionsMembers &m) { m.metricUnits = metric; };
        ASSERT_TRUE(Edit(1));
        EXPECT_EQ(madeUnits(), metric ? jvqImage::UNITS_MM : jvqImage::UNITS_INCH) << "metric " << metric;
    }
    ResetDesignDefaultSizes();
}
