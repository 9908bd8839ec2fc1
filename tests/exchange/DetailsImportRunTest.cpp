// One details import run on a fixture job: merge policies with labels, shared unique
// values and folder names, folder and miscellaneous rows, orders, and the bracket events
// on every way out.
#include "document/Document.h"
#include "document/DocumentFoldersEvents.h"
#include "exchange/DetailsImportRun.h"
#include "exchange/DetailsImportSettings.h"
#include "orders/Order.h"
#include "orders/Packages.h"
#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"
#include "platform/ui/DialogSeam.h"
#include "tests/document/FakeJobApplication.h"
#include "tests/support/ScriptNames.h"
#include "tests/support/EventLines.h"
#include "orders/JobOrders.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Import settings refer to fields by name, such as "Last Name", while the tests read values by
// these ids.
const QString kLast = QStringLiteral("{L}");
const QString kFirst = QStringLiteral("{F}");
const QString kId = QStringLiteral("{I}");

// Writes one line per event in the order of arrival. Events without a name of their own still
// leave the line "other", so a test can prove that nothing came before the begin events or after
// the end events.
struct ImportEventLog : EventLines {
    ImportEventLog()
    {
        Record<FolderMultipleBeginEvent>(QStringLiteral("FolderBegin"));
        Record<ItemMultipleBeginEvent>(QStringLiteral("ItemBegin"));
        Record<FolderMultipleEndEvent>(QStringLiteral("FolderEnd"));
        Record<ItemMultipleEndEvent>(QStringLiteral("ItemEnd"));
        RecordOthers(QStringLiteral("other"));
    }
};

// Each test gets a new job with three detail fields and import settings for a comma-separated row
// of last name, first name, ID, folder, label and order. Tests then change single settings and
// call Import.
class DetailsImportRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Order rules, the stored package list and the default packages live outside the fixture,
        // so they are reset here to keep an earlier test from deciding how order codes are read.
        ORDER::ResetRules();
        WriteProfileBinary(QStringLiteral("General"), QStringLiteral("Packages"), QByteArray());
        ResetDefaultPackagesForTests();
        ASSERT_TRUE(dir.isValid());
        app.filesPath = dir.path();
        ASSERT_TRUE(doc.NewFile());
        // This is a reference into the job, so the fields added below take effect at once.
        // Clearing first keeps the list to exactly these three.
        CDetailsFields &fields = doc.ItemFields();
        fields.RemoveAll();
        const struct {
            const QString &id;
            const char *name;
            std::int32_t special;
        } defs[] = {{kLast, "Last Name", DetailRoleLastName}, {kFirst, "First Name", DetailRoleFirstName},
                    {kId, "Student ID", DetailRoleNone}};
        for (const auto &d : defs) {
            CDetailsFields::FIELD f;
            f.id = d.id;
            f.name = QString::fromLatin1(d.name);
            f.special = d.special;
            fields.Add(f);
        }
        // Last, First, ID, folder, label, order.
        DetailsImportSettings &s = GetDetailsImportSettings();
        // Assigns through the reference, so the shared settings object itself starts again from
        // its defaults.
        s = DetailsImportSettings();
        s.fieldMap.SetColumn(QStringLiteral("Last Name"), {0, 0, 1});
        s.fieldMap.SetColumn(QStringLiteral("First Name"), {0, 0, 2});
        s.fieldMap.SetColumn(QStringLiteral("Student ID"), {0, 0, 3});
        s.item = {0, 0, 3};
        s.folder = {0, 0, 4};
        s.label = {0, 0, 5};
        s.order = {0, 0, 6};
        // Written in lower case although the field is called "Student ID". The tests that update
        // an existing subject thus also depend on the name being matched without regard to case.
        s.itemUniqueField = QStringLiteral("student id");
    }
    // The import settings and order rules outlive the fixture, so they are put back for whatever
    // test runs next in the process.
    void TearDown() override
    {
        GetDetailsImportSettings() = DetailsImportSettings();
        ORDER::ResetRules();
    }

    // The bytes reach the import undecoded, so a test chooses the encoding by the bytes it writes.
    // afterLine is handed on to the run, and an exception thrown from it comes out of this call.
    void Import(const char *text, const std::function<void()> &afterLine = {})
    {
        QByteArray bytes(text);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        RunDetailsImport(doc, buffer, afterLine);
    }

    // Sets no first name. The merge and twin tests rely on that gap to see whether an import fills
    // it.
    QString Subject(const char *last, const char *id, const char *label = "")
    {
        CDetailsValues values;
        values.SetValue(kLast, Variant(QString::fromLatin1(last)));
        values.SetValue(kId, Variant(QString::fromLatin1(id)));
        return doc.AddItem(QString(), QString::fromLatin1(label), values);
    }

    // A missing value and an empty text both come back as an empty string, so this cannot tell
    // them apart.
    QString Text(const QString &item, const QString &field) const
    {
        const Variant v = doc.GetItemValue(item, field);
        return v.IsEmpty() ? QString() : v.Text();
    }

    // Returns a copy of the list, so a loop over Items() may remove subjects as it goes.
    std::vector<QString> Items() const { return doc.GetItemIds().Items(); }
    std::vector<QString> Folders() const { return doc.GetFolderIds().Items(); }

    // The order of declaration matters: doc holds a pointer to app and so must be built after it
    // and destroyed before it.
    QTemporaryDir dir;
    FakeJobApplication app;
    CTheDocument doc{&app};
};

TEST_F(DetailsImportRunTest, MergePoliciesWithLabels)
{
    struct Case {
        int policy;
        const char *last;
        const char *first;
        const char *label;
    };
    // Every case starts with Old, no first name and "old label", then reads New, Ann and "new
    // label". Policy 0 keeps everything, 1 and 3 take the row, and 2 fills only what is empty: Ann
    // goes in, while Old and its label stay.
    const Case cases[] = {
        {0, "Old", "", "old label"},
        {1, "New", "Ann", "new label"},
        {2, "Old", "Ann", "old label"},
        {3, "New", "Ann", "new label"},
    };
    for (const Case &c : cases) {
        // Removes the previous case's subject, so that key 7 fits just the one created next.
        for (const QString &item : Items())
            doc.RemoveItem(item);
        const QString item = Subject("Old", "7", "old label");
        GetDetailsImportSettings().different = c.policy;
        Import("New,Ann,7,,new label\n");
        // The same single id shows that the row updated the subject and did not add a second one.
        ASSERT_EQ(Items(), std::vector<QString>{item}) << "policy " << c.policy;
        EXPECT_EQ(Text(item, kLast), QString::fromLatin1(c.last)) << "policy " << c.policy;
        EXPECT_EQ(Text(item, kFirst), QString::fromLatin1(c.first)) << "policy " << c.policy;
        EXPECT_EQ(doc.GetItemLabel(item), QString::fromLatin1(c.label)) << "policy " << c.policy;
    }

    // Policy 1 with an empty label cell clears the label; without a Label column it stays.
    GetDetailsImportSettings().different = 1;
    const QString item = Items().front();
    Import("New,Ann,7,,\n");
    EXPECT_EQ(doc.GetItemLabel(item), QString());
    // The import just before emptied the label, so it is set again to give the next one something
    // to keep.
    doc.SetItemLabel(item, QStringLiteral("kept"));
    // An all-zero column means the file has no such column, so "other" in the fifth cell is not
    // read as a label.
    GetDetailsImportSettings().label = {};
    Import("New,Ann,7,,other\n");
    EXPECT_EQ(doc.GetItemLabel(item), QStringLiteral("kept"));
}

TEST_F(DetailsImportRunTest, UniqueValuesFoldersAndRowClasses)
{
    // Two subjects share the ID 5 and two folders share the name Room, so neither key nor folder
    // name points to a single target.
    const QString twinA = Subject("A", "5");
    const QString twinB = Subject("B", "5");
    const QString roomA = doc.AddFolder(QString(), QStringLiteral("Room"), {});
    const QString roomB = doc.AddFolder(QString(), QStringLiteral("Room"), {});
    GetDetailsImportSettings().different = 3;

    Import("Twin,Tom,5,Gym,,A/P12\n"   // updates both twins; no row subject, so no order
           "Kid,Ann,9,Room,lbl,\n"      // new subject filed in both rooms, home the root
           "Kid2,Bo,,Hall,,\n"          // Hall created
           "Kid3,Cy,,Hall,,\n"          // Hall used again
           "folder,,,Stage,,\n"         // folder row: folder made, no subject
           "Blink,,,Misc,,\n");         // miscellaneous row: nothing
    EXPECT_EQ(Text(twinA, kFirst), QStringLiteral("Tom"));
    EXPECT_EQ(Text(twinB, kFirst), QStringLiteral("Tom"));
    // The row carried the code A/P12, but it fits two subjects, so the order goes to neither.
    EXPECT_FALSE(JobOrders::Of(doc).HasOrder(twinA));
    EXPECT_FALSE(JobOrders::Of(doc).HasOrder(twinB));
    EXPECT_TRUE(doc.GetItemFolderIds(twinA).Items().empty()) << "an existing subject is not filed anew";

    const std::vector<QString> items = Items();
    // The two twins plus Kid, Kid2 and Kid3; the folder and miscellaneous rows add no subject. New
    // subjects follow in file order, so Kid is at index 2.
    ASSERT_EQ(items.size(), 5u);
    const QString kid = items[2];
    EXPECT_EQ(Text(kid, kLast), QStringLiteral("Kid"));
    EXPECT_EQ(doc.GetItemLabel(kid), QStringLiteral("lbl"));
    // The empty id stands for the root. With two folders of that name neither becomes the home,
    // though Kid is filed in both.
    EXPECT_EQ(doc.GetItemHomeFolder(kid), QString());
    const std::vector<QString> kidFolders = doc.GetItemFolderIds(kid).Items();
    EXPECT_EQ(std::set<QString>(kidFolders.begin(), kidFolders.end()), (std::set<QString>{roomA, roomB}));

    std::vector<QString> names;
    for (const QString &f : Folders())
        names.push_back(doc.GetFolderName(f));
    // Folders are listed in the order they were made. Gym comes from the twins' row, which creates
    // its folder without filing them there; Hall appears once despite two rows, and Misc not at
    // all.
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("Room"), QStringLiteral("Room"), QStringLiteral("Gym"),
                                           QStringLiteral("Hall"), QStringLiteral("Stage")}));
    const QString hall = Folders()[3];
    // Only one folder is called Hall, so here it does become the home, unlike the doubled Room.
    EXPECT_EQ(doc.GetItemHomeFolder(items[3]), hall);
    EXPECT_EQ(doc.GetItemHomeFolder(items[4]), hall);
    EXPECT_EQ(doc.GetFolderItemIds(hall).Items().size(), 2u);
}

TEST_F(DetailsImportRunTest, SameKeyInOneFileUpdatesWithoutAUniqueField)
{
    // With an empty or unknown field name the key is not compared with subjects already in the
    // job. The first row therefore adds a subject beside the existing 7, and the second row, with
    // the same key, updates that new one.
    for (const char *unique : {"", "No Such Field"}) {
        for (const QString &item : Items())
            doc.RemoveItem(item);
        const QString existing = Subject("Old", "7");
        GetDetailsImportSettings().itemUniqueField = QString::fromLatin1(unique);
        GetDetailsImportSettings().different = 3;
        Import("First,Ann,7,,,\nSecond,Bo,7,,,\n");
        const std::vector<QString> items = Items();
        ASSERT_EQ(items.size(), 2u) << unique;
        EXPECT_EQ(Text(existing, kLast), QStringLiteral("Old")) << unique;
        EXPECT_EQ(Text(items[1], kLast), QStringLiteral("Second")) << unique;
    }
}

TEST_F(DetailsImportRunTest, AFileSavedWithTheUtf8MarkReadsItsFirstValueAndItsLetters)
{
    // If the mark were taken as text, the first last name would begin with an invisible U+FEFF and
    // fail the comparison.
    Import("\xEF\xBB\xBFZo\xC3\xAB,Ann,7,,,\nM\xC3\xBCller,Bo,8,,,\n");
    const std::vector<QString> items = Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(Text(items[0], kLast), QString::fromUtf8("Zoë"));
    EXPECT_EQ(Text(items[1], kLast), QString::fromUtf8("Müller"));
}

// A class list saved as UTF-8 without the mark (as school systems export them) imports every
// name exactly, folders too; a Windows-1252 list still reads as Windows-1252.
TEST_F(DetailsImportRunTest, AUtf8ListWithoutTheMarkImportsEveryNameExactly)
{
    const QString folder = scriptnames::U("\u041a\u043b\u0430\u0441\u0441 5");
    QString list;
    int id = 0;
    // The running number gives every row its own key; a repeated one would update the earlier
    // subject and the count below would fall short. Label and order cells stay empty.
    for (const scriptnames::NAME_ROW &row : scriptnames::Rows())
        list += row.last + u',' + row.first + u',' + QString::number(++id) + u',' + folder + QStringLiteral(",,\r\n");
    Import(list.toUtf8().constData());
    const std::vector<QString> items = Items();
    ASSERT_EQ(items.size(), scriptnames::Rows().size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(Text(items[i], kLast), scriptnames::Rows()[i].last) << scriptnames::Rows()[i].script;
        EXPECT_EQ(Text(items[i], kFirst), scriptnames::Rows()[i].first) << scriptnames::Rows()[i].script;
        EXPECT_EQ(doc.GetFolderName(doc.GetItemHomeFolder(items[i])), folder);
    }
}

TEST_F(DetailsImportRunTest, AWindows1252ListStillReadsAsWindows1252)
{
    // The literal is split after \xED because the following "a" is a hex digit and would be read
    // as part of the escape. Followed by a plain letter, that byte is not valid UTF-8 either, so
    // the text cannot pass for it.
    Import("Garc\xED" "a,Zo\xEB,1,Cl\xE4sse,,\nM\xFCller,\x80uro,2,,,\n");
    const std::vector<QString> items = Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(Text(items[0], kLast), scriptnames::U("Garc\u00eda"));
    EXPECT_EQ(Text(items[0], kFirst), scriptnames::U("Zo\u00eb"));
    EXPECT_EQ(doc.GetFolderName(doc.GetItemHomeFolder(items[0])), scriptnames::U("Cl\u00e4sse"));
    EXPECT_EQ(Text(items[1], kLast), scriptnames::U("M\u00fcller"));
    // Byte 80 is the euro sign in Windows-1252 but a control character in Latin-1, so this tells
    // the two encodings apart.
    EXPECT_EQ(Text(items[1], kFirst), scriptnames::U("\u20acuro"));
}

TEST_F(DetailsImportRunTest, OrdersSetRemovedOrLeft)
{
    const QString item = Subject("Kid", "3");
    Import("Kid,,3,,,A/P12\n");
    EXPECT_TRUE(JobOrders::Of(doc).HasOrder(item));
    Import("Kid,,3,,,A/X\n"); // rejected by the grammar: order as it was
    EXPECT_TRUE(JobOrders::Of(doc).HasOrder(item));
    // The same blank order cell is imported twice: with 0 the order stays, with 1 the blank
    // removes it.
    GetDetailsImportSettings().importOrder = 0;
    Import("Kid,,3,,,\n");
    EXPECT_TRUE(JobOrders::Of(doc).HasOrder(item));
    GetDetailsImportSettings().importOrder = 1;
    Import("Kid,,3,,,\n");
    EXPECT_FALSE(JobOrders::Of(doc).HasOrder(item));
}

TEST_F(DetailsImportRunTest, OnlyImportOrderOneTouchesOrders)
{
    // "ImportOrder" is kept as stored: any value but 1 (a 2 from another version, a negative
    // number) leaves every order alone, for existing and for new subjects.
    ScopedAppSettings store;
    // Stores the fixture's column layout first, so that each later load brings it back with
    // nothing but ImportOrder changed.
    SaveDetailsImportSettings();
    const struct {
        int importOrder;
        const char *afterCode; // the existing subject's order after a line with a code
        const char *afterBlank; // ... and after a line with a blank order cell
        bool newGetsOrder;
    } cases[] = {
        {1, "B/P7", "", true},
        {0, "A/P12", "A/P12", false},
        {2, "A/P12", "A/P12", false},
        {-1, "A/P12", "A/P12", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.importOrder);
        // Subjects of earlier cases stay in the job, so each case builds its own keys, such as K2
        // and N2 for the value 2.
        const QByteArray kid = "K" + QByteArray::number(c.importOrder);
        const QByteArray fresh = "N" + QByteArray::number(c.importOrder);
        const QString item = Subject("Kid", kid.constData());
        ASSERT_TRUE(JobOrders::Of(doc).SetOrderText(item, QStringLiteral("A/P12")));
        // The value goes through the stored profile and a load, not straight into the settings, to
        // show that 2 and -1 are neither clamped nor replaced on the way.
        WriteProfileInt(QStringLiteral("Details Import"), QStringLiteral("ImportOrder"), c.importOrder);
        LoadDetailsImportSettings();
        ASSERT_EQ(GetDetailsImportSettings().importOrder, c.importOrder);
        // The first row meets a subject that has A/P12, the second makes a new one. With
        // ImportOrder 1 the code B/P7 replaces the old order and is not added to it.
        Import("Kid,," + kid + ",,,B/P7\nNew,," + fresh + ",,,C/P1\n");
        EXPECT_EQ(JobOrders::Of(doc).GetOrderText(item).toStdString(), c.afterCode);
        Import("Kid,," + kid + ",,,\n");
        EXPECT_EQ(JobOrders::Of(doc).GetOrderText(item).toStdString(), c.afterBlank);
        // An empty expected text means no order at all, so in the first case the blank cell must
        // have removed it.
        EXPECT_EQ(JobOrders::Of(doc).HasOrder(item), c.afterBlank[0] != 0);
        const std::vector<QString> items = Items();
        ASSERT_FALSE(items.empty());
        // The subject made in this case is the last in the list; the ID check below confirms that
        // it is the right one.
        EXPECT_EQ(JobOrders::Of(doc).HasOrder(items.back()), c.newGetsOrder);
        EXPECT_EQ(Text(items.back(), kId), QString::fromLatin1(fresh));
    }
}

TEST_F(DetailsImportRunTest, BracketEventsOnEveryWayOut)
{
    ImportEventLog log;
    doc.Attach(&log);
    Import("A,,1,,,\nB,,2,,,\n");
    // With at least four lines, the first two and the last two compared below cannot overlap.
    ASSERT_GE(log.lines.size(), 4);
    EXPECT_EQ(log.lines.mid(0, 2), (QStringList{QStringLiteral("FolderBegin"), QStringLiteral("ItemBegin")}));
    EXPECT_EQ(log.lines.mid(log.lines.size() - 2),
              (QStringList{QStringLiteral("FolderEnd"), QStringLiteral("ItemEnd")}));
    EXPECT_EQ(log.lines.count(QStringLiteral("ItemEnd")), 1);

    // An error once line 3 is applied ends the run: what was applied stays, line 4 is not
    // read, and the end events still come once, last.
    for (const QString &item : Items())
        doc.RemoveItem(item);
    // Cleared after the removals, so events they may cause are not counted as part of the next
    // run.
    log.lines.clear();
    int lines = 0;
    // The callback runs after each applied line and throws on its third call, so A, B and C are in
    // the job and D is never read.
    EXPECT_THROW(Import("A,,1,,,\nB,,2,,,\nC,,3,,,\nD,,4,,,\n",
                        [&lines] {
                            if (++lines == 3)
                                throw std::runtime_error("stop");
                        }),
                 std::runtime_error);
    EXPECT_EQ(Items().size(), 3u);
    EXPECT_EQ(log.lines.mid(log.lines.size() - 2),
              (QStringList{QStringLiteral("FolderEnd"), QStringLiteral("ItemEnd")}));
    EXPECT_EQ(log.lines.count(QStringLiteral("FolderEnd")), 1);
    EXPECT_EQ(log.lines.count(QStringLiteral("FolderBegin")), 1);
    // The log is a local and the job outlives it, so it must be detached before the test returns.
    doc.Detach(&log);
}

TEST_F(DetailsImportRunTest, AFileThatCannotBeOpenedIsReportedAndChangesNothing)
{
    // Message boxes are recorded here instead of being shown, so the test can run unattended and
    // read their text.
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scoped(dialogs);
    ImportEventLog log;
    doc.Attach(&log);
    // The folder "gone" does not exist, so opening must fail whatever rights the test runs with.
    const QString missing = dir.filePath(QStringLiteral("gone/list.txt"));
    EXPECT_FALSE(ImportDetailsFile(doc, missing));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_TRUE(dialogs.messageBoxes[0].text.startsWith(QStringLiteral("Cannot open file.\n\n") + missing + "\n"))
        << dialogs.messageBoxes[0].text.toStdString();
    // The 20 covers the fixed part: 19 characters up to the blank line and the line break after
    // the path. Anything longer means a reason was added.
    EXPECT_GT(dialogs.messageBoxes[0].text.size(), missing.size() + 20) << "the system's message follows";
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_TRUE(Items().empty());
    // The file's folder is remembered, with its trailing slash, even though the import failed.
    EXPECT_EQ(GetDetailsImportSettings().path, dir.filePath(QStringLiteral("gone/")));

    const QString path = dir.filePath(QStringLiteral("list.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Kid,Ann,1,,,\r\n");
    file.close();
    EXPECT_TRUE(ImportDetailsFile(doc, path));
    // Still the one box from the failed attempt: a successful import shows none.
    EXPECT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(Items().size(), 1u);
    EXPECT_EQ(GetDetailsImportSettings().path, dir.path() + QLatin1Char('/'));
    doc.Detach(&log);
}

TEST_F(DetailsImportRunTest, APipeIsRefusedWithoutWaitingForAWriter)
{
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scoped(dialogs);
    const QString pipe = dir.filePath(QStringLiteral("list.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // A writer that comes only if the import sits waiting in the pipe's opening: it lets
    // that opening go on (so the test ends either way) and says so.
    std::atomic<bool> importWaited{false};
    // Opening a pipe for writing with O_NONBLOCK fails while nobody has it open for reading. A
    // successful open therefore proves that the import opened the pipe. The loop tries every 20 ms
    // and gives up after three seconds.
    std::thread writer([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < deadline) {
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                importWaited = true;
                // One whole row, written without the terminating zero, after which the pipe is
                // closed, so a waiting import reaches the end of its input and returns.
                const char line[] = "Kid,Ann,1,,,\r\n";
                (void)!::write(fd, line, sizeof line - 1);
                ::close(fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const bool imported = ImportDetailsFile(doc, pipe);
    // Must come before any check that can leave the test, since the thread uses locals by
    // reference and destroying a thread that was not joined ends the program. When the pipe is
    // refused as expected, this waits out the writer's three seconds.
    writer.join();
    EXPECT_FALSE(importWaited) << "the import blocked on the pipe";
    EXPECT_FALSE(imported);
    EXPECT_TRUE(Items().empty());
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_TRUE(dialogs.messageBoxes[0].text.startsWith(QStringLiteral("Cannot open file.\n\n") + pipe + "\n"))
        << dialogs.messageBoxes[0].text.toStdString();
}

} // namespace
