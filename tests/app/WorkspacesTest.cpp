/*
 * Checks how workspaces are kept in the settings: a count, one section for each workspace numbered
 * from 1, and a versioned binary record for its details. The tests write profile values, load them
 * into a list, or save a list and look at the store, with ScopedAppSettings supplying the settings
 * for each. They also cover lookup by code, what a copy shares with its source, and the named
 * start-up and exit routines. Those routines work on process-wide objects, so their tests reset
 * them at the end.
 */
#include "shell/Workspaces.h"
#include "app/Options.h"
#include "print/PrintSettings.h"

#include "app/AppSettings.h"
#include "controls/FileDialogs.h"

#include "common/Archive.h"
#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"

#include <gtest/gtest.h>

namespace {

// The id is derived from the name: "Surname" gets "Surname-id".
CDetailsFields::FIELD WsField(const char *name)
{
    CDetailsFields::FIELD f;
    f.id = QString::fromLatin1(name) + QStringLiteral("-id");
    f.name = QString::fromLatin1(name);
    return f;
}

// Gives the record exactly as it would be stored, beginning with a two-byte version word, low byte
// first, which the tests below inspect and alter.
QByteArray WsDetailsBytes(const DETAILSDEF &definition)
{
    jvq::TArchiveMemory ar;
    WriteWorkspaceDetailsDef(ar, definition);
    return ar.ToByteArray();
}

TEST(WorkspacesLoad, CountMissingZeroOrNegativeLoadsNoneButReadsEnabled)
{
    for (const std::optional<int> count : {std::optional<int>(), std::optional<int>(0), std::optional<int>(-3)}) {
        // 999 merely labels the case where no count is stored.
        SCOPED_TRACE(count ? *count : 999);
        ScopedAppSettings settings;
        WriteProfileInt(QStringLiteral("Workspaces"), QStringLiteral("Enabled"), 1);
        if (count)
            WriteProfileInt(QStringLiteral("Workspaces"), QStringLiteral("Count"), *count);
        WriteProfileString(WorkspaceSection(1), QStringLiteral("Code"), QStringLiteral("A"));
        CWorkspaces list;
        // A leftover record shows that Load empties the list even when there is nothing to read.
        // Section 1 exists too, but the count decides, not the sections present.
        list.Add(WORKSPACE());
        list.Load();
        EXPECT_TRUE(list.enabled);
        EXPECT_TRUE(list.List().empty());
    }
}

TEST(WorkspacesLoad, MissingSectionLoadsWithStartingValues)
{
    ScopedAppSettings settings;
    // The count promises three sections but section 2 is never written. It still takes its place
    // in the list, so THREE stays third.
    WriteProfileInt(QStringLiteral("Workspaces"), QStringLiteral("Count"), 3);
    WriteProfileString(WorkspaceSection(1), QStringLiteral("Code"), QStringLiteral("ONE"));
    WriteProfileInt(WorkspaceSection(1), QStringLiteral("Flags"), 2);
    WriteProfileString(WorkspaceSection(3), QStringLiteral("Code"), QStringLiteral("THREE"));
    CWorkspaces list;
    list.Load();
    ASSERT_EQ(list.List().size(), 3u);
    auto it = list.List().begin();
    EXPECT_EQ(it->code, QStringLiteral("ONE"));
    EXPECT_EQ(it->flags, 2);
    ++it;
    EXPECT_EQ(it->code, QString());
    // A missing flags value means that every default is used, hence 7.
    EXPECT_EQ(it->flags, 7);
    EXPECT_TRUE(it->aspectRatios.guides.GetForRead().empty()) << "not the application's default guides";
    EXPECT_EQ(it->aspectRatios.headGuide, CAspectRatios::HEADGUIDE());
    EXPECT_EQ(it->details.itemFields.GetCount(), 0);
    ++it;
    EXPECT_EQ(it->code, QStringLiteral("THREE"));
}

TEST(WorkspacesSave, ThreeOverFiveRewritesAndDeletesTheSurplusWithSubkeys)
{
    ScopedAppSettings settings;
    WriteProfileInt(QStringLiteral("Workspaces"), QStringLiteral("Count"), 5);
    for (int i = 1; i <= 5; ++i) {
        WriteProfileString(WorkspaceSection(i), QStringLiteral("Code"), QStringLiteral("OLD%1").arg(i));
        WriteProfileString(WorkspaceSection(i), QStringLiteral("Stray"), QStringLiteral("x"));
    }
    // A section nested below a surplus one, to show that deleting goes all the way down.
    WriteProfileString(WorkspaceSection(5) + QStringLiteral("\\Deeper"), QStringLiteral("V"), QStringLiteral("y"));
    CWorkspaces list;
    // Deliberately not in alphabetical order: saving keeps the order of the list.
    for (const char *code : {"C", "A", "B"}) {
        WORKSPACE w;
        w.code = QString::fromLatin1(code);
        w.description = QStringLiteral("about ") + w.code;
        // The tab between the two paths has to survive the round trip.
        w.templates = QStringLiteral("/t1\t/t2");
        list.Add(w);
    }
    list.Save();
    EXPECT_EQ(GetProfileInt(QStringLiteral("Workspaces"), QStringLiteral("Count"), -1), 3);
    EXPECT_EQ(GetProfileString(WorkspaceSection(1), QStringLiteral("Code")), QStringLiteral("C"));
    EXPECT_EQ(GetProfileString(WorkspaceSection(3), QStringLiteral("Code")), QStringLiteral("B"));
    EXPECT_FALSE(settings.store().SectionExists(WorkspaceSection(4)));
    EXPECT_FALSE(settings.store().SectionExists(WorkspaceSection(5)));
    EXPECT_FALSE(settings.store().SectionExists(WorkspaceSection(5) + QStringLiteral("\\Deeper")));

    // Reading into a fresh list proves that the values came from the store and not from memory.
    CWorkspaces again;
    again.Load();
    ASSERT_EQ(again.List().size(), 3u);
    EXPECT_EQ(again.List().front().description, QStringLiteral("about C"));
    EXPECT_EQ(again.List().front().templates, QStringLiteral("/t1\t/t2"));

    // Removing every workspace writes a count of 0 and deletes the rest.
    again.RemoveAll();
    again.Save();
    EXPECT_EQ(GetProfileInt(QStringLiteral("Workspaces"), QStringLiteral("Count"), -1), 0);
    EXPECT_FALSE(settings.store().SectionExists(WorkspaceSection(1)));
}

TEST(WorkspaceDetailsRecord, VersionWordDecidesWhatIsRead)
{
    DETAILSDEF definition;
    definition.itemFields.Add(WsField("Surname"));
    definition.itemTags.pairs[1].text = QStringLiteral("<Surname>");
    QByteArray bytes = WsDetailsBytes(definition);
    // The low byte comes first, so 00 01 is version 0x0100.
    ASSERT_EQ(quint8(bytes[0]), 0x00);
    ASSERT_EQ(quint8(bytes[1]), 0x01) << "default image tags: version 0x0100 even with subject tags set";

    // 0x01FF reads as major version 1.
    bytes[0] = char(0xFF);
    {
        // The high byte alone picks the layout, so a changed low byte still reads back the same
        // fields and tags.
        jvq::TArchiveMemory ar(bytes);
        DETAILSDEF read;
        ReadWorkspaceDetailsDef(ar, read);
        EXPECT_TRUE(read.itemFields.IsSameAs(definition.itemFields));
        EXPECT_EQ(read.itemTags, definition.itemTags);
    }
    // 0x0300 is refused, and a workspace holding it keeps an empty definition.
    bytes[0] = 0x00;
    bytes[1] = 0x03;
    {
        jvq::TArchiveMemory ar(bytes);
        DETAILSDEF read;
        try {
            ReadWorkspaceDetailsDef(ar, read);
            // Reached only if the read returned normally, which would mean that the version had
            // been accepted.
            ADD_FAILURE() << "no exception";
        } catch (const jvq::TArchiveException &e) {
            EXPECT_EQ(e.kind(), jvq::TArchiveException::BadSchema);
        }
    }
    // Now the same refused bytes go through the settings. There the failure is a false return
    // instead of an exception, and Load keeps the workspace with its code.
    ScopedAppSettings settings;
    WriteProfileInt(QStringLiteral("Workspaces"), QStringLiteral("Count"), 1);
    WriteProfileString(WorkspaceSection(1), QStringLiteral("Code"), QStringLiteral("W"));
    WriteProfileBinary(WorkspaceSection(1), QStringLiteral("DetailFields"), bytes);
    DETAILSDEF empty;
    EXPECT_FALSE(GetProfileDetailsDef(WorkspaceSection(1), QStringLiteral("DetailFields"), empty));
    CWorkspaces list;
    list.Load();
    ASSERT_EQ(list.List().size(), 1u);
    EXPECT_EQ(list.List().front().code, QStringLiteral("W"));
    EXPECT_EQ(list.List().front().details.itemFields.GetCount(), 0);

    // A short value: EndOfFile.
    jvq::TArchiveMemory one(QByteArray(1, '\x01'));
    DETAILSDEF read;
    try {
        // One byte can't hold the two-byte version word, so the read fails before any version is
        // judged.
        ReadWorkspaceDetailsDef(one, read);
        ADD_FAILURE() << "no exception";
    } catch (const jvq::TArchiveException &e) {
        EXPECT_EQ(e.kind(), jvq::TArchiveException::EndOfFile);
    }
}

TEST(WorkspaceDetailsRecord, NonDefaultImageTagsWriteEightPartsAndReadBack)
{
    DETAILSDEF definition;
    definition.imageFields.Add(WsField("Pose"));
    definition.imageTags.pairs[2].useDefault = 1;
    definition.imageTags.pairs[1].text = QStringLiteral("<Pose>");
    DETAILSDEF plain = definition;
    // The same definition with default image tags, so the difference in size comes from the tags
    // alone.
    plain.imageTags = CDetailsTags();
    const QByteArray eight = WsDetailsBytes(definition);
    const QByteArray seven = WsDetailsBytes(plain);
    // A high byte of 2 marks the longer layout, used once the image tags differ from their
    // defaults.
    EXPECT_EQ(quint8(eight[1]), 0x02);
    EXPECT_GT(eight.size(), seven.size());
    jvq::TArchiveMemory ar(eight);
    DETAILSDEF read;
    ReadWorkspaceDetailsDef(ar, read);
    EXPECT_EQ(read.imageTags, definition.imageTags);
    EXPECT_TRUE(read.imageFields.IsSameAs(definition.imageFields));
}

TEST(WorkspacesIndex, CodesFoldAsciiCaseAndFindGivesTheLastAdded)
{
    ScopedAppSettings settings;
    WriteProfileInt(QStringLiteral("Workspaces"), QStringLiteral("Count"), 2);
    WriteProfileString(WorkspaceSection(1), QStringLiteral("Code"), QStringLiteral("ABC"));
    WriteProfileString(WorkspaceSection(1), QStringLiteral("Description"), QStringLiteral("first"));
    WriteProfileString(WorkspaceSection(2), QStringLiteral("Code"), QStringLiteral("abc"));
    WriteProfileString(WorkspaceSection(2), QStringLiteral("Description"), QStringLiteral("second"));
    CWorkspaces list;
    list.Load();
    // Loading doesn't drop duplicates: both records stay in the list, and lookup by code gives the
    // later one.
    EXPECT_EQ(list.List().size(), 2u);
    EXPECT_TRUE(list.Contains(QStringLiteral("ABC")));
    EXPECT_TRUE(list.Contains(QStringLiteral("aBc")));
    ASSERT_NE(list.Find(QStringLiteral("ABC")), nullptr);
    EXPECT_EQ(list.Find(QStringLiteral("ABC"))->description, QStringLiteral("second"));
    EXPECT_EQ(list.Find(QStringLiteral("XYZ")), nullptr);
    // The whole code must match; the beginning of one isn't enough.
    EXPECT_FALSE(list.Contains(QStringLiteral("AB")));
    // Only ASCII letters fold, as the C library compares.
    EXPECT_NE(CompareWorkspaceCodes(QStringLiteral("\u00C9"), QStringLiteral("\u00E9")), 0);
    EXPECT_EQ(CompareWorkspaceCodes(QStringLiteral("Zz"), QStringLiteral("zZ")), 0);
    // 'A' is 0x41, below '_' at 0x5F, but folded to 'a' it is 0x61 and sorts after it.
    EXPECT_GT(CompareWorkspaceCodes(QStringLiteral("A"), QStringLiteral("_")), 0) << "letters fold to lower case, after '_'";
}

TEST(WorkspaceProfileRecords, AFailedWriteKeepsTheStoredBytes)
{
    ScopedAppSettings settings;
    const QString section = WorkspaceSection(1);
    CAspectRatios ratios;
    ratios.AddDefaultGuides();
    ASSERT_TRUE(WriteProfileAspectRatios(section, QStringLiteral("AspectRatios"), ratios));
    const QByteArray before = *GetProfileBinary(section, QStringLiteral("AspectRatios"));
    // The writer fails after putting six bytes into the archive. They must not reach the store,
    // and the exception must come out as a false return.
    const bool written = WriteProfileRecordOrKeep(section, QStringLiteral("AspectRatios"), [](jvq::Archive &ar) {
        ar.WriteUInt16(0x0100);
        ar.WriteInt32(42);
        throw jvq::TArchiveException(jvq::TArchiveException::Generic);
    });
    EXPECT_FALSE(written);
    EXPECT_EQ(*GetProfileBinary(section, QStringLiteral("AspectRatios")), before);
    CAspectRatios read;
    // The record still decodes to the same ratios, so it is whole as well as unchanged.
    EXPECT_TRUE(GetProfileAspectRatios(section, QStringLiteral("AspectRatios"), read));
    EXPECT_EQ(read, ratios);
}

TEST(WorkspaceCopy, CopyHasItsOwnGuideListAndSharesFieldLists)
{
    WORKSPACE a;
    a.aspectRatios.AddDefaultGuides();
    a.details.itemFields.Add(WsField("Surname"));
    // Guides are copied into a separate body with equal contents, so editing a copy's guides
    // leaves the source alone. The item field list shares its body with the source right after the
    // copy.
    WORKSPACE b(a);
    EXPECT_FALSE(b.aspectRatios.guides.SharesBodyWith(a.aspectRatios.guides));
    EXPECT_EQ(b.aspectRatios.guides, a.aspectRatios.guides);
    EXPECT_TRUE(b.details.itemFields.SharesBodyWith(a.details.itemFields));
}

TEST(WorkspacesSettingsSlots, StartUpLoadsAndExitSavesWorkspacesAndMergeChoices)
{
    ScopedAppSettings settings;
    WriteProfileInt(QStringLiteral("Workspaces"), QStringLiteral("Count"), 1);
    WriteProfileString(WorkspaceSection(1), QStringLiteral("Code"), QStringLiteral("K"));
    WriteProfileInt(QStringLiteral("File Merge"), QStringLiteral("Order"), 2);
    // Routines are looked up by name and run directly, in place of a real program start.
    FindSettingsSlot("CWorkspaces::Load")->routine();
    FindSettingsSlot("LoadFileMergeSettings")->routine();
    EXPECT_TRUE(GetWorkspaces().Contains(QStringLiteral("k")));
    EXPECT_EQ(GetFileMergeSettings().order, 2);
    // Memory is changed after loading, so the values checked below can only have been written by
    // the save routines.
    GetWorkspaces().RemoveAll();
    GetFileMergeSettings().order = 1;
    FindSettingsSlot("CWorkspaces::Save")->routine();
    FindSettingsSlot("SaveFileMergeSettings")->routine();
    EXPECT_EQ(GetProfileInt(QStringLiteral("Workspaces"), QStringLiteral("Count"), -1), 0);
    EXPECT_EQ(GetProfileInt(QStringLiteral("File Merge"), QStringLiteral("Order"), -1), 1);
    GetFileMergeSettings() = FileMergeSettings{};
}


// The print settings come in at start-up, with the index-line characters of the options, and
// go out at exit.
TEST(PrintSettingsSlots, StartUpLoadsAndExitSavesThePrintSettings)
{
    ScopedAppSettings settings;
    WriteProfileInt(QStringLiteral("Print"), QStringLiteral("Align"), 5);
    // Must be set before the index-line routine runs, since that is what carries the character
    // from the options into the print settings.
    GetOptions().printIndexChar = QLatin1Char('%');
    FindSettingsSlot("PrintSettings::Load")->routine();
    FindSettingsSlot("LoadIndexLineSettings")->routine();
    PrintSettings *print = PrintSettings::Instance();
    EXPECT_EQ(print->Align, 5);
    EXPECT_EQ(print->PrintIndexChar, QLatin1Char('%'));
    // A value different from the stored 5, so that finding 7 proves the save took place.
    print->Align = 7;
    FindSettingsSlot("PrintSettings::Save")->routine();
    FindSettingsSlot("SaveIndexLineSettings")->routine();
    EXPECT_EQ(GetProfileInt(QStringLiteral("Print"), QStringLiteral("Align"), -1), 7);
    // Both objects live on after this test, so the altered values are not left in them.
    print->Align = 1;
    GetOptions().printIndexChar = QLatin1Char('#');
}

} // namespace
