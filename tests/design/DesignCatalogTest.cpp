// The template catalogues: scanning, first-title-wins, the folder watch and its rescans.
#include "DesignFixtures.h"

#include "common/PathUtils.h"
#include "design/DesignCatalog.h"
#include "DesignDamage.h"
#include "support/Deadline.h"

#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>

using namespace design_fixtures;

namespace {

// A clean catalogue state with a watch, counting DesignsChange, for one test.
class CatalogFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetTemplateFolderChoice();
        // The watch is handed the option, the default folders and where DesignsChange goes,
        // as the program's settings load hands its own.
        TEMPLATE_FOLDER_WATCH watch;
        // These functions read the fixture's members when they are called, so a test can change
        // monitor or defaults after SetUp and the next scan sees the new values.
        watch.monitor = [this] { return monitor; };
        watch.defaultFolders = [this] {
            // Called in the course of a scan, which makes it a place to record the working
            // directory the scan runs in.
            cwdDuringScan = QDir::currentPath();
            return defaults;
        };
        // Adds 1 for a DesignsChange and 0 for any other event.
        watch.fireEvent = [this](Event &e) { changes += IsEventOf<DesignsChange>(&e); };
        StartTemplateFolderWatch(std::move(watch));
    }
    void TearDown() override
    {
        // The watch holds functions that capture this fixture, so it has to stop before the
        // fixture's members go away.
        StopTemplateFolderWatch();
        ResetTemplateFolderChoice();
        SetTemplateBaseFolder(QString());
    }
    QString Folder(const QString &relative)
    {
        const QString path = root.filePath(relative);
        QDir().mkpath(path);
        return path;
    }
    // Saves a template of the given kind and, for a hidden one, patches the finished file, so the
    // catalogue meets the flag as stored data.
    void Make(const QString &path, int kind, const QString &description = QString(), bool hidden = false)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        SaveNewTemplate(kind, path, [&](CDesignTemplate &t) { t.description = description; });
        if (hidden) {
            std::shared_ptr<IStorage> s;
            ASSERT_TRUE(SUCCEEDED(StgOpenStorage(path, STGM_SHARE_EXCLUSIVE | STGM_READWRITE, s)));
            std::shared_ptr<IStream> h;
            ASSERT_TRUE(SUCCEEDED(s->OpenStream(QStringLiteral("@Header"), STGM_SHARE_EXCLUSIVE | STGM_READWRITE, h)));
            std::uint64_t pos = 0;
            // The flags are four bytes at offset 11 of the header stream. Writing 2, 0, 0, 0 over
            // them stores the little-endian value 2, which marks the template as hidden, and
            // leaves the rest of the stream alone.
            h->Seek(11, STREAM_SEEK_SET, &pos);
            const char flags[4] = {2, 0, 0, 0};
            std::uint32_t written = 0;
            h->Write(flags, 4, &written);
        }
    }
    // Walks the catalogue by position until one is no longer valid. Order 0 is the list order of
    // the scan and order 1 is the order by name; 2 is refused.
    static QStringList Titles(const CDesignCatalog &c, int order)
    {
        QStringList out;
        for (auto p = c.GetStartPosition(order); p.valid; p = c.GetNextPosition(p))
            out << p.GetName();
        return out;
    }
    // Waits for the first DesignsChange, then a while longer for any that would follow.
    bool WaitForChanges()
    {
        // The caller must set changes to 0 before it touches a file. Otherwise the count left by
        // an earlier scan ends this wait at once.
        const bool came = WaitUntil([this] { return changes > 0; }, std::chrono::seconds(10));
        // Without this extra 400 ms a test expecting exactly one change would pass before a second
        // one had time to arrive.
        const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
        // The 2 seconds are only an upper bound; the condition itself ends the wait after the 400
        // ms.
        WaitUntil([&] { return std::chrono::steady_clock::now() > settle; }, std::chrono::seconds(2));
        return came;
    }

    QTemporaryDir root;
    bool monitor = true;
    QStringList defaults;
    QString cwdDuringScan;
    // Counts since the last reset. The first scan adds to it as well, so tests zero it before the
    // step they measure.
    int changes = 0;
};

} // namespace

TEST_F(CatalogFixture, ScanOrderFirstTitleWinsAndFilesPassedOver)
{
    const QString main = Folder(QStringLiteral("main"));
    const QString one = Folder(QStringLiteral("one"));
    const QString two = Folder(QStringLiteral("two"));
    Make(main + "/Same.cpt", 5, QStringLiteral("from main"));
    // Loses its title to the file in the main folder, which is scanned first.
    Make(one + "/a/Same.cpt", 5, QStringLiteral("from one/a"));
    Make(one + "/b.cpt", 5, QStringLiteral("B"));
    Make(one + "/Deep.cpt", 5, QStringLiteral("deep at root of one"));
    Make(one + "/A/B/Deep2.cpt", 5);
    Make(one + "/A/inA.cpt", 5);
    // Differs from Deep.cpt only in case, so it counts as the same title and loses to folder one,
    // which is listed earlier.
    Make(two + "/deep.cpt", 5, QStringLiteral("two's"));
    Make(two + "/block.cst", 6);
    Make(two + "/board.cbt", 7);
    Make(two + "/strip.cpt", 8);
    // Written with the hidden flag set: a valid page template that must still stay out of the
    // catalogue.
    Make(two + "/hidden.cpt", 5, QString(), true);
    QFile foreign(two + "/notes.cpt");
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("not a template");
    foreign.close();
    // The second folder is padded with blanks. The block and board templates exist only there, so
    // finding them shows that the blanks are trimmed.
    defaults = {one, QStringLiteral("  ") + two + QStringLiteral(" ")};
    const QString cwd = QDir::currentPath();

    UseDefaultTemplateFolders(main);
    // One scan fills the page, block and board catalogues and reports a single change.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(cwdDuringScan, cwd) << "the scan never changes the working directory";
    EXPECT_EQ(QDir::currentPath(), cwd);
    const CDesignCatalog &pages = GetPageDesignCatalog();
    EXPECT_EQ(pages.GetDescription(QStringLiteral("same")), QStringLiteral("from main")) << "titles compare without case";
    EXPECT_EQ(pages.GetDescription(QStringLiteral("Deep")), QStringLiteral("deep at root of one"));
    // The folder is kept relative to the listed folder it was found under, so Deep2 answers A/B
    // and not a full path.
    EXPECT_EQ(pages.Find(QStringLiteral("Deep2"))->folder, QStringLiteral("A/B"));
    EXPECT_EQ(pages.GetDescription(QStringLiteral("Deep2")), QStringLiteral("Deep2")) << "no description: the title";
    // The file ending does not decide: strip.cpt has the page ending, but its kind keeps it out.
    EXPECT_FALSE(pages.Contains(QStringLiteral("strip"))) << "kind 8 is in no catalogue";
    EXPECT_FALSE(pages.Contains(QStringLiteral("hidden")));
    EXPECT_FALSE(pages.Contains(QStringLiteral("notes")));
    EXPECT_TRUE(GetBlockDesignCatalog().Contains(QStringLiteral("block")));
    EXPECT_TRUE(GetBoardDesignCatalog().Contains(QStringLiteral("board")));
    // Main folder first, then each listed folder depth first, entries in name order ignoring case.
    EXPECT_EQ(Titles(pages, 0), (QStringList{"Same", "Deep2", "inA", "b", "Deep"}))
        << qPrintable(Titles(pages, 0).join(','));

    // An empty name starts the walk and an empty answer ends it. The walk goes from A to A/B;
    // one/a is not met, as its only template lost its title to the main folder.
    EXPECT_EQ(pages.GetNextFolder(QString()), QStringLiteral("A"));
    EXPECT_EQ(pages.GetNextFolder(QStringLiteral("A")), QStringLiteral("A/B"));
    EXPECT_EQ(pages.GetNextFolder(QStringLiteral("A/B")), QString());

    // Unknown titles fail with the line of the question asked.
    CDesignCatalog &c = GetPageDesignCatalog();
    // Each call is paired with the ending its error message must have, which tells apart questions
    // that all fail with the same E_INVALIDARG.
    const std::pair<std::function<void()>, const char *> unknown[] = {
        {[&] { c.GetDescription(QStringLiteral("none")); }, "Designs(383)"},
        {[&] { c.HasOrientationVersions(QStringLiteral("none")); }, "Designs(288)"},
        {[&] { c.GetOrientedImage(QStringLiteral("none"), true, false); }, "Designs(307)"},
        {[&] { c.GetCurrentImage(QStringLiteral("none"), false); }, "Designs(339)"},
        {[&] { c.GetCutMarks(QStringLiteral("none")); }, "Designs(419)"},
        {[&] { c.GetExtraSizes(QStringLiteral("none")); }, "Designs(441)"},
        {[&] { c.GetStartPosition(2); }, "Designs(243)"},
    };
    for (const auto &[call, where] : unknown) {
        const CaughtError e = Catch(call);
        EXPECT_EQ(e.hr, E_INVALIDARG) << where;
        EXPECT_TRUE(e.message.endsWith(QLatin1String(where))) << qPrintable(e.message);
    }
    // A position that belongs to no catalogue is reported as a bad handle, not as an unknown
    // title.
    EXPECT_EQ(Catch([] { CDesignCatalog::POSITION().GetName(); }).hr, E_HANDLE);
    // A listed template answers with a copy of its image.
    const DesignImagePtr a = c.GetCurrentImage(QStringLiteral("b"), false);
    const DesignImagePtr b = c.GetCurrentImage(QStringLiteral("b"), false);
    EXPECT_NE(a, b);
    EXPECT_FALSE(c.HasOrientationVersions(QStringLiteral("b")));
}

TEST_F(CatalogFixture, RelativeFolderResolvesBesideTheProgramFolderAndLinksAreNotFollowedTwice)
{
    EXPECT_EQ(TemplateBaseFolder(), GetPathFolder(GetModuleFolder()));
    // The folder is made beside the program's own, outside the temporary directory, so a unique
    // name keeps it from meeting a real folder or another run.
    const QString name = QStringLiteral("Designs-") + QUuid::createUuid().toString(QUuid::Id128);
    const QString beside = QDir(TemplateBaseFolder()).filePath(name);
    ASSERT_TRUE(QDir().mkpath(beside));
    Make(beside + "/rel.cpt", 5);
    // A link inside the folder that leads back to the folder. A scan that kept following it would
    // go round without end or meet rel.cpt again under loop.
    ASSERT_TRUE(QFile::link(beside, beside + "/loop"));
    defaults = {name};
    // With no main folder only the listed defaults are scanned, here one relative name that has to
    // resolve against the base folder.
    UseDefaultTemplateFolders(QString());
    // The answers are taken first and the folder removed before they are checked, so a failed
    // check does not leave it behind.
    const bool listed = GetPageDesignCatalog().Contains(QStringLiteral("rel"));
    const QString folder = listed ? GetPageDesignCatalog().Find(QStringLiteral("rel"))->folder : QStringLiteral("?");
    QDir(beside).removeRecursively();
    EXPECT_TRUE(listed);
    // Empty because the file lies directly in the listed folder. A path through the link would
    // show up here as loop.
    EXPECT_EQ(folder, QString());
    EXPECT_EQ(GetPageDesignCatalog().Count(), 1u);
}

TEST_F(CatalogFixture, RenameIsOneChangeAndDescriptionChangeMovesOnlyByName)
{
    const QString main = Folder(QStringLiteral("main"));
    // The descriptions run against the file names, so the order by name (c, b, a) cannot be
    // mistaken for the list order (a, b, c).
    Make(main + "/a.cpt", 5, QStringLiteral("Zulu"));
    Make(main + "/b.cpt", 5, QStringLiteral("Mike"));
    Make(main + "/c.cpt", 5, QStringLiteral("Alpha"));
    UseDefaultTemplateFolders(main);
    ASSERT_TRUE(IsTemplateFolderWatchRunning());
    changes = 0;
    // A rename takes one directory entry away and adds another, so it can raise several notices
    // for a single act.
    ASSERT_TRUE(QFile::rename(main + "/b.cpt", main + "/renamed.cpt"));
    ASSERT_TRUE(WaitForChanges());
    EXPECT_EQ(changes, 1) << "a burst of notices is one rescan";
    const CDesignCatalog &pages = GetPageDesignCatalog();
    EXPECT_FALSE(pages.Contains(QStringLiteral("b")));
    EXPECT_TRUE(pages.Contains(QStringLiteral("renamed")));

    // A copy of the titles. The reference pages shows the live catalogue and will already have
    // changed when the two are compared.
    const QStringList listBefore = Titles(pages, 0);
    changes = 0;
    auto t = OpenDesignFile(DESIGN_PATH{1, main + "/a.cpt"}, true);
    t->description = QStringLiteral("Aardvark");
    ASSERT_TRUE(t->Save(nullptr));
    // Lets go of the template before waiting, so the rescan does not meet a file this test still
    // holds.
    t.reset();
    ASSERT_TRUE(WaitForChanges());
    EXPECT_EQ(Titles(pages, 0), listBefore) << "list order is kept";
    // Order 1 goes by description: Zulu had put a last, Aardvark puts it first.
    EXPECT_EQ(Titles(pages, 1).first(), QStringLiteral("a")) << "by name it moved first";
    EXPECT_EQ(pages.GetDescription(QStringLiteral("a")), QStringLiteral("Aardvark"));
}

TEST_F(CatalogFixture, DeletingTheHolderListsTheShadowedFile)
{
    const QString one = Folder(QStringLiteral("one"));
    const QString two = Folder(QStringLiteral("two"));
    Make(one + "/T.cpt", 5, QStringLiteral("first"));
    Make(two + "/T.cpt", 5, QStringLiteral("second"));
    // The order of this list decides which T.cpt holds the title.
    defaults = {one, two};
    UseDefaultTemplateFolders(QString());
    EXPECT_EQ(GetPageDesignCatalog().GetDescription(QStringLiteral("T")), QStringLiteral("first"));
    changes = 0;
    ASSERT_TRUE(QFile::remove(one + "/T.cpt"));
    ASSERT_TRUE(WaitForChanges());
    // Dropping the deleted entry is not enough: the rescan must also find the file in folder two
    // that had been passed over.
    ASSERT_TRUE(GetPageDesignCatalog().Contains(QStringLiteral("T"))) << "the title does not vanish";
    EXPECT_EQ(GetPageDesignCatalog().GetDescription(QStringLiteral("T")), QStringLiteral("second"));
}

TEST_F(CatalogFixture, NoWatchWhenMonitoringIsOffAndNothingAfterStop)
{
    const QString main = Folder(QStringLiteral("main"));
    Make(main + "/a.cpt", 5);
    monitor = false;
    UseDefaultTemplateFolders(main);
    // The option governs only the watch; the folders are scanned either way.
    EXPECT_TRUE(GetPageDesignCatalog().Contains(QStringLiteral("a")));
    EXPECT_FALSE(IsTemplateFolderWatchRunning());

    monitor = true;
    // The option is asked again on a rescan, so turning it on takes effect without choosing the
    // folders anew.
    RescanDefaultTemplateFolders();
    EXPECT_TRUE(IsTemplateFolderWatchRunning());
    StopTemplateFolderWatch();
    // Stopping the watch also empties the catalogue, not just the notices.
    EXPECT_EQ(GetPageDesignCatalog().Count(), 0u);
    changes = 0;
    Make(main + "/b.cpt", 5);
    // After a stop neither a rescan nor a late folder notice may fill the catalogue again,
    // although a new file is there to be found.
    EXPECT_FALSE(RescanTemplateFolders(true));
    EXPECT_EQ(OnTemplateFolderChanged(), 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    // Gives a notice still on its way 200 ms to arrive before the counts are checked.
    WaitUntil([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_EQ(GetPageDesignCatalog().Count(), 0u);
    EXPECT_EQ(changes, 0);
}

TEST_F(CatalogFixture, TemplateThatCannotBeOpenedIsAnEmptyHandle)
{
    const QString main = Folder(QStringLiteral("main"));
    Make(main + "/gone.cpt", 5);
    CUTMARKS marks;
    marks.marks.push_back(CUTMARK{1, true, false});
    Make(main + "/marked.cpt", 5);
    {
        // The block ends the template's life before the folder is scanned.
        auto t = OpenDesignFile(DESIGN_PATH{1, main + "/marked.cpt"}, true);
        t->SetCutMarks(marks);
        ASSERT_TRUE(t->Save(nullptr));
    }
    UseDefaultTemplateFolders(main);
    CDesignCatalog &c = GetPageDesignCatalog();
    EXPECT_TRUE(c.GetCutMarks(QStringLiteral("marked")) == marks);
    // The file is damaged after the scan listed it.
    QFile damaged(main + "/gone.cpt");
    // Truncating keeps the name in place but leaves seven bytes that cannot be opened as a
    // template.
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("damaged");
    damaged.close();
    const CaughtError e = Catch([&] { c.HasOrientationVersions(QStringLiteral("gone")); });
    // The title must still be listed at this point: an unlisted one would give E_INVALIDARG.
    // E_POINTER says that the entry was found but opening its file gave nothing.
    EXPECT_EQ(e.hr, E_POINTER);
    EXPECT_TRUE(e.message.endsWith(QLatin1String("SmartPtr(132)"))) << qPrintable(e.message);
    EXPECT_EQ(Catch([&] { c.GetCurrentImage(QStringLiteral("gone"), false); }).hr, E_POINTER);
    // These two questions answer a listed but unreadable template with an empty result, while the
    // two above raise an error. For an unlisted title all four raise one.
    EXPECT_TRUE(c.GetCutMarks(QStringLiteral("gone")).IsEmpty());
    EXPECT_TRUE(c.GetExtraSizes(QStringLiteral("gone")).sizes.empty());
}

TEST_F(CatalogFixture, ATemplateRewrittenInPlaceIsReadAgain)
{
    const QString main = Folder(QStringLiteral("main"));
    const QString path = main + "/p.cpt";
    Make(path, 5, QStringLiteral("Plain"));
    UseDefaultTemplateFolders(main);
    CDesignCatalog &pages = GetPageDesignCatalog();
    // The starting point of the counts below. Title and description stay the same throughout, so
    // only the number of objects in the image shows which bytes the catalogue read.
    ASSERT_EQ(pages.GetCurrentImage(QStringLiteral("p"), false)->GetCount(), 0);

    // Saved again from the designer of another instance: one text more, same description.
    changes = 0;
    {
        auto other = OpenDesignFile(DESIGN_PATH{1, path}, true);
        design_damage::AddText(other->GetCurrentImage(true), QStringLiteral("Added"), 3, 2);
        ASSERT_TRUE(other->Save(nullptr));
    }
    ASSERT_TRUE(WaitForChanges());
    EXPECT_EQ(pages.GetCurrentImage(QStringLiteral("p"), false)->GetCount(), 1);

    // Copied over: another template's bytes written into the same file.
    const QString elsewhere = root.filePath(QStringLiteral("two.cpt"));
    Make(elsewhere, 5, QStringLiteral("Plain"));
    {
        auto two = OpenDesignFile(DESIGN_PATH{1, elsewhere}, true);
        design_damage::AddText(two->GetCurrentImage(true), QStringLiteral("One"), 3, 2);
        design_damage::AddText(two->GetCurrentImage(true), QStringLiteral("Two"), 3, 4);
        ASSERT_TRUE(two->Save(nullptr));
    }
    QFile source(elsewhere);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // Kept for the rest of the test: these bytes hold two texts, so a count of 2 later means that
    // they were read again.
    const QByteArray bytes = source.readAll();
    changes = 0;
    QFile target(path);
    // Truncating and writing keeps the same file, unlike a delete or a rename, so the folder's
    // list of names does not change.
    ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(target.write(bytes), bytes.size());
    target.close();
    ASSERT_TRUE(WaitForChanges());
    EXPECT_EQ(pages.GetCurrentImage(QStringLiteral("p"), false)->GetCount(), 2);

    // Copied over with its times kept: new bytes under the write time the catalogue read last.
    {
        auto back = OpenDesignFile(DESIGN_PATH{1, path}, true);
        // Brings the count from 2 to 1, so that writing the two-text bytes back can be told from
        // what is there now.
        back->GetCurrentImage(true)->RemoveAt(0);
        ASSERT_TRUE(back->Save(nullptr));
    }
    ASSERT_TRUE(WaitForChanges());
    ASSERT_EQ(pages.GetCurrentImage(QStringLiteral("p"), false)->GetCount(), 1);
    struct stat known;
    // Taken after the rescan, so these are the times of the file as the catalogue last read it.
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &known), 0);
    changes = 0;
    ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(target.write(bytes), bytes.size());
    target.close();
    // utimensat takes the access time first and the modification time second.
    const struct timespec times[2] = {known.st_atim, known.st_mtim};
    // Puts the old write time back on the new bytes. A catalogue that compared write times alone
    // would keep answering 1.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    ASSERT_TRUE(WaitForChanges());
    EXPECT_EQ(pages.GetCurrentImage(QStringLiteral("p"), false)->GetCount(), 2);

    // Copied over with bytes that are no template: it leaves the catalogue, and comes back
    // when a template is written there again.
    changes = 0;
    ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(target.write(QByteArray(1000, '\x5a')), 1000);
    target.close();
    ASSERT_TRUE(WaitForChanges());
    EXPECT_FALSE(pages.Contains(QStringLiteral("p")));
    changes = 0;
    ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(target.write(bytes), bytes.size());
    target.close();
    ASSERT_TRUE(WaitForChanges());
    ASSERT_TRUE(pages.Contains(QStringLiteral("p")));
    EXPECT_EQ(pages.GetCurrentImage(QStringLiteral("p"), false)->GetCount(), 2);
}

// A file that no longer reads stays out of the catalogue and out of the known files, so each
// scan reads it again and it comes back as soon as it reads; the folders still tell that a
// file of that title is there, which a title that is nowhere, or that reads as a template of
// another kind or a hidden one, does not.
TEST_F(CatalogFixture, AnUnreadableFileIsReadAgainByEveryScanAndFoundByItsTitle)
{
    monitor = false; // the scans below are the test's own
    const QString main = Folder(QStringLiteral("main"));
    // Lies one level down, so the search by title has to go into subfolders as well.
    const QString path = Folder(QStringLiteral("main/Sub")) + "/Broken.cpt";
    Make(path, 5);
    Make(main + "/Block.cst", 6);
    Make(main + "/Hidden.cpt", 5, QString(), true);
    UseDefaultTemplateFolders(main);
    CDesignCatalog &pages = GetPageDesignCatalog();
    ASSERT_TRUE(pages.Contains(QStringLiteral("Broken")));
    // The search reports only files that fail to read, so a template that is listed gives no path.
    EXPECT_TRUE(FindUnreadableTemplateFile(QStringLiteral("Broken")).isEmpty());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    // Opened without truncating, so only the first 512 bytes are overwritten and the rest stays.
    // Putting those 512 back is then enough to mend the file.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(QByteArray(512, '\0')), 512); // the compound file's header is gone
    file.close();
    // True means that the scan changed the catalogue; here the broken file drops out.
    EXPECT_TRUE(RescanTemplateFolders(false));
    EXPECT_FALSE(pages.Contains(QStringLiteral("Broken")));
    EXPECT_FALSE(RescanTemplateFolders(false)) << "read again and still left out, with nothing to change";
    // The title is matched without case and the answer is the full path of the file.
    EXPECT_EQ(FindUnreadableTemplateFile(QStringLiteral("broken")), path);
    for (const char *title : {"Block", "Hidden", "Nowhere", ""})
        EXPECT_TRUE(FindUnreadableTemplateFile(QString::fromLatin1(title)).isEmpty()) << title;

    // Mended in place: the next scan lists it again.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_EQ(file.write(bytes.left(512)), 512);
    file.close();
    EXPECT_TRUE(RescanTemplateFolders(false));
    EXPECT_TRUE(pages.Contains(QStringLiteral("Broken")));
    EXPECT_TRUE(FindUnreadableTemplateFile(QStringLiteral("Broken")).isEmpty());
}
