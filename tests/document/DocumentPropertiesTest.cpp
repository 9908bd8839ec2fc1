// The job's Properties command on the model (the sheet answered by an application double)
// and the print hook.
#include "FakeJobApplication.h"
#include "MatchTestSupport.h"

#include "document/Document.h"
#include "document/MatchEvents.h"
#include "document/PropertiesEvents.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// Answers the sheet with a function of the values it was opened on; no function cancels.
class PropertiesApp : public FakeJobApplication
{
public:
    // Stays empty until the sheet is asked for, so a test can tell a sheet that was shown and
    // cancelled from one never opened. It keeps the values from before the edit.
    std::optional<JobProperties> opened;
    std::function<void(JobProperties &)> edit;

    // Returning false stands for Cancel, true for OK. An edit that does nothing is therefore still
    // an OK, which the first test relies on.
    bool EditProperties(JobProperties &properties) override
    {
        // The copy has to come before the edit, because the edit works on the same object through
        // the reference and would overwrite the offered values.
        opened = properties;
        if (!edit)
            return false;
        edit(properties);
        return true;
    }
};

// Logs four kinds of event by name and passes over the rest, so an exact comparison of the log
// proves nothing about other events.
class Recorder : public EventSink
{
public:
    QStringList log;
    int32_t OnEvent(EventSource *, Event *e) override
    {
        if (IsEventOf<PropertiesChangeEvent>(e))
            log << QStringLiteral("PropertiesChange");
        else if (IsEventOf<PrimaryImageIsFirstChangeEvent>(e))
            log << QStringLiteral("PrimaryImageIsFirstChange");
        else if (IsEventOf<PostPrintEvent>(e))
            log << QStringLiteral("PostPrint");
        else if (IsEventOf<MatchMultipleBeginEvent>(e))
            log << QStringLiteral("MatchMultipleBegin");
        return 0;
    }
};

TEST(DocumentProperties, OkWithoutAChangeStillAnnouncesAndMarksModified)
{
    PropertiesApp app;
    app.edit = [](JobProperties &) {};
    CTheDocument doc(&app);
    // Sizes are held in bytes and shown in KB: 2048 * 1024 bytes must reach the sheet as 2048.
    // Being a whole number of KB, it also comes back unchanged.
    doc.SetStoredImageSize(2048 * 1024);
    doc.SetPreviewBitmapSize(512 * 1024);
    doc.SetWorkspaceCode(QStringLiteral("XYZ"));
    Recorder rec;
    doc.Attach(&rec);

    doc.OnProperties();
    ASSERT_TRUE(app.opened);
    EXPECT_EQ(app.opened->finalKB, 2048u);
    EXPECT_EQ(app.opened->draftKB, 512u);
    EXPECT_EQ(app.opened->workspaceCode, QStringLiteral("XYZ"));
    EXPECT_EQ(rec.log, QStringList({"PropertiesChange"}));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.StoredImageSize(), 2048u * 1024u);
    // A workspace code the list does not know, left as it was, leaves the catalogues alone.
    EXPECT_TRUE(app.catalogues.isEmpty());
}

TEST(DocumentProperties, CancelChangesNothing)
{
    PropertiesApp app;
    CTheDocument doc(&app);
    doc.SetImagesIndexed(true);
    Recorder rec;
    // Attached after the set-up, so that whatever SetImagesIndexed announces cannot get into the
    // log that must stay empty.
    doc.Attach(&rec);
    doc.OnProperties();
    EXPECT_TRUE(app.opened);
    EXPECT_TRUE(rec.log.isEmpty());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(doc.AreImagesIndexed());
}

TEST(DocumentProperties, PrimaryFirstChangeIsAnnouncedBeforeTheProperties)
{
    PropertiesApp app;
    app.edit = [](JobProperties &p) { p.primaryFirst = true; };
    CTheDocument doc(&app);
    Recorder rec;
    doc.Attach(&rec);
    doc.OnProperties();
    EXPECT_TRUE(doc.IsPrimaryImageFirst());
    // Comparing the whole list fixes both the order and the number of announcements: one for the
    // flag, then one for the properties as a whole.
    EXPECT_EQ(rec.log, QStringList({"PrimaryImageIsFirstChange", "PropertiesChange"}));
}

TEST(DocumentProperties, SizesGoInKBAndComeBackAsWholeKB)
{
    struct Case
    {
        std::uint32_t storedBytes;
        std::uint32_t shownKB;
        std::uint32_t answeredKB;
        std::uint32_t storedAfter;
    };
    // In the second row 1500 / 1024 gives 1, and 1 * 1024 stores 1024, so OK without a change can
    // still shrink a size. In the third, 4194303 * 1024 = 4294966272 is the largest whole number
    // of KB that fits in 32 bits; one KB more would wrap to 0.
    const Case cases[] = {
        {0, 0, 1024, 1048576},          // "adjust to" with the offered 1024
        {1500, 1, 1, 1024},             // part of a KB is dropped
        {4194303u * 1024u, 4194303, 4194303, 4194303u * 1024u},
        {4096, 4, 0, 0},                // "keep original size"
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.storedBytes);
        PropertiesApp app;
        app.edit = [&](JobProperties &p) { p.finalKB = c.answeredKB; };
        CTheDocument doc(&app);
        doc.SetStoredImageSize(c.storedBytes);
        doc.OnProperties();
        EXPECT_EQ(app.opened->finalKB, c.shownKB);
        EXPECT_EQ(doc.StoredImageSize(), c.storedAfter);
    }
}

// The rows of the match table must follow their images: image 9 is matched with S, becomes number
// 2, and its row has to keep S under the new number.
TEST(DocumentProperties, SwitchingToSequentialNumbersRenumbersImagesAndRows)
{
    PropertiesApp app;
    app.edit = [](JobProperties &p) { p.imagesIndexed = false; };
    CTheDocument doc(&app);
    auto images = std::make_shared<matchtest::FakeMatchImages>(doc);
    images->images = {{7, QStringLiteral("G")}, {9, QStringLiteral("I")}};
    doc.SetImageLookup(images);
    doc.ResetMatchTable();
    doc.MatchWithSubject(doc.GetMatchIdForImage(QStringLiteral("@9")), QStringLiteral("S"));
    // Indexing has to be on before the sheet opens, as only then is the answer false a switch that
    // renumbers.
    doc.SetImagesIndexed(true);
    Recorder rec;
    doc.Attach(&rec);

    doc.OnProperties();
    EXPECT_FALSE(doc.AreImagesIndexed());
    EXPECT_EQ(images->GetImageNumbers(), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(doc.GetMatchImageId(doc.GetMatchIdForImage(QStringLiteral("@1"))), QStringLiteral("G"));
    const QString second = doc.GetMatchIdForImage(QStringLiteral("@2"));
    EXPECT_EQ(doc.GetMatchImageId(second), QStringLiteral("I"));
    EXPECT_EQ(doc.GetMatchedSubjectId(second), QStringLiteral("S"));
    // Only the first entry is checked: the renumbering opens a multiple match change before any
    // other logged event goes out.
    EXPECT_EQ(rec.log.front(), QStringLiteral("MatchMultipleBegin"));

    // The other way nothing is renumbered.
    images->images = {{7, QStringLiteral("G")}, {9, QStringLiteral("I")}};
    // The image list was replaced directly, so the table is rebuilt to give numbers 7 and 9 rows
    // again.
    doc.ResetMatchTable();
    rec.log.clear();
    app.edit = [](JobProperties &p) { p.imagesIndexed = true; };
    doc.OnProperties();
    EXPECT_TRUE(doc.AreImagesIndexed());
    EXPECT_EQ(images->GetImageNumbers(), (std::vector<std::int32_t>{7, 9}));
    EXPECT_TRUE(doc.HasMatchForImage(QStringLiteral("@9")));
    // The exact list also shows that no multiple match change was begun this time.
    EXPECT_EQ(rec.log, QStringList({"PropertiesChange"}));
}

TEST(DocumentProperties, AChangedWorkspacePointsTheCataloguesAtItsTemplates)
{
    struct Case
    {
        const char *code;
        const char *catalogues;
    };
    const Case cases[] = {
        {"", "default|"},
        {"DEF", "default|"},               // flag 4: the default template folders
        {"OWN", "workspace|OWN|/t/own|"},  // its own template setting
        {"GONE", "default|"},              // not in the list any more
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        PropertiesApp app;
        JobWorkspace def;
        def.flags = JobWorkspace::UseDefaultTemplateFolders;
        // This workspace has a path of its own as well as the flag, so the case shows that the
        // flag wins over the path.
        def.templatePath = QStringLiteral("/t/def");
        JobWorkspace own;
        own.templatePath = QStringLiteral("/t/own");
        app.workspaces = {{QStringLiteral("DEF"), def}, {QStringLiteral("OWN"), own}};
        app.edit = [&](JobProperties &p) { p.workspaceCode = QString::fromLatin1(c.code); };
        CTheDocument doc(&app);
        // "OLD" differs from each code under test, so each case counts as a change. An unchanged
        // code would leave the catalogues alone, as the first test shows.
        doc.SetWorkspaceCode(QStringLiteral("OLD"));
        doc.OnProperties();
        // The chosen code is stored even when the list does not hold it, as with "GONE"; only the
        // catalogues fall back to the default.
        EXPECT_EQ(doc.WorkspaceCode(), QString::fromLatin1(c.code));
        EXPECT_EQ(app.catalogues, QStringList({QString::fromLatin1(c.catalogues)}));
    }
}

TEST(DocumentProperties, AFailingRenumberIsReportedAndTheJobKeepsItsSettings)
{
    class Failing : public matchtest::FakeMatchImages
    {
    public:
        using FakeMatchImages::FakeMatchImages;
        // Stands in for an image store that fails in the middle of OnProperties, after the sheet
        // was answered with OK.
        void RenumberImagesByPosition() override { throw std::runtime_error("renumber failed"); }
    };
    PropertiesApp app;
    // Two answers are changed, so that the test can see whether the draft size gets through
    // although the renumbering failed.
    app.edit = [](JobProperties &p) {
        p.imagesIndexed = false;
        p.draftKB = 7;
    };
    CTheDocument doc(&app);
    doc.SetImageLookup(std::make_shared<Failing>(doc));
    doc.SetImagesIndexed(true);
    doc.SetPreviewBitmapSize(1024);
    doc.OnProperties();
    // The exception does not leave OnProperties; its text reaches the user through the
    // application's error report.
    EXPECT_EQ(app.errors, QStringList({"renumber failed"}));
    EXPECT_TRUE(doc.AreImagesIndexed());
    EXPECT_EQ(doc.PreviewBitmapSize(), 1024u);
    EXPECT_FALSE(doc.IsModified());
}

TEST(DocumentProperties, AfterPrintEmptiesThePrintCachesThenAnnounces)
{
    QStringList log;
    CTheDocument doc;
    Recorder rec;
    doc.Attach(&rec);
    doc.SetPrintCache(CTheDocument::PrintCache::Graphics, [&](CTheDocument &) { log << QStringLiteral("graphics"); });
    // Writes down how many events the recorder had seen when this cache was cleared. "masks 0"
    // thus proves that PostPrint came after the clearing.
    doc.SetPrintCache(CTheDocument::PrintCache::FullSizeMasks,
                      [&](CTheDocument &) { log << QStringLiteral("masks %1").arg(rec.log.size()); });
    doc.AfterPrint();
    EXPECT_EQ(log, QStringList({"graphics", "masks 0"}));
    EXPECT_EQ(rec.log, QStringList({"PostPrint"}));
    EXPECT_FALSE(doc.IsModified());

    // A document without its own clearers uses the ones registered for the program.
    CTheDocument other;
    CTheDocument::RegisterPrintCache(CTheDocument::PrintCache::FullSizeMasks,
                                     [&](CTheDocument &d) { log << (&d == &other ? "registered" : "wrong"); });
    other.AfterPrint();
    // The registration outlives this test, while its function refers to the local log and
    // document. Registering an empty function takes it away before those are destroyed.
    CTheDocument::RegisterPrintCache(CTheDocument::PrintCache::FullSizeMasks, {});
    EXPECT_EQ(log.back(), QStringLiteral("registered"));
}

} // namespace
