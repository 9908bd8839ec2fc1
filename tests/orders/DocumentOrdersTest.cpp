// The job's orders, price list, payments and notes in the document: the operations with
// their events and modified flag, and the four members of the job file read back by a
// second document.
#include "common/Events.h"
#include "document/Document.h"
#include "document/JobMerge.h"
#include "document/JobServices.h"
#include "document/details/DetailsValues.h"
#include "common/MyException.h"
#include "orders/JobOrders.h"
#include <QFile>
#include "orders/Order.h"
#include "orders/OrderEvents.h"
#include "orders/Packages.h"
#include "orders/Payments.h"
#include "tests/support/EventLines.h"
#include "platform/registry/Profile.h"
#include "tests/document/FakeJobApplication.h"
#include "tests/document/JobTestSupport.h"

#include <QTemporaryDir>

#include <stdexcept>
#include <typeinfo>

#include <gtest/gtest.h>

using jobtest::Bytes;
using jobtest::FileBytes;
using jobtest::StreamBytes;

namespace {

// Turns each of the four order events into one text line, with the subject's id where the event
// carries one. Tests compare the whole list, so an event too many fails as surely as one missing.
struct OrderEventLog : EventLines {
    OrderEventLog()
    {
        Record<ItemOrderChangeEvent>([](ItemOrderChangeEvent &e) { return QStringLiteral("order ") + e.id; });
        Record<ItemPaymentChangeEvent>([](ItemPaymentChangeEvent &e) { return QStringLiteral("payment ") + e.id; });
        Record<PaymentAssumedChangeEvent>(QStringLiteral("assumed"));
        Record<PackagesChangeEvent>(QStringLiteral("packages"));
    }
};

// Replaces (or makes) the stream "storage/stream" of a job file.
void ReplaceInnerStream(const QString &file, const QString &storageName, const QString &name, const QByteArray &bytes)
{
    std::shared_ptr<IStorage> root;
    // The root is opened transacted, so nothing written below reaches the file until the root's
    // own Commit at the end. A failed ASSERT here leaves only this helper; the calling test runs
    // on.
    ASSERT_TRUE(SUCCEEDED(StgOpenStorage(file, STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root)));
    std::shared_ptr<IStorage> storage;
    // A job file may lack the storage, so a failed open is no error yet: the storage is made
    // instead.
    if (FAILED(root->OpenStorage(storageName, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, storage))) {
        ASSERT_TRUE(SUCCEEDED(root->CreateStorage(storageName, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, storage)));
    }
    std::shared_ptr<IStream> s;
    // STGM_CREATE replaces a stream of the same name, so short test bytes are not followed by the
    // tail of a longer old table.
    ASSERT_TRUE(SUCCEEDED(storage->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, s)));
    std::uint32_t written = 0;
    ASSERT_TRUE(SUCCEEDED(s->Write(bytes.constData(), std::uint32_t(bytes.size()), &written)));
    // Released from the inside out: the stream before its storage commits, the storage before the
    // root commits.
    s.reset();
    ASSERT_TRUE(SUCCEEDED(storage->Commit(STGC_DEFAULT)));
    storage.reset();
    ASSERT_TRUE(SUCCEEDED(root->Commit(STGC_DEFAULT)));
}

class DocumentOrders : public ::testing::Test
{
protected:
    // Order rules and the default price list belong to the whole program, not to a document, so
    // what an earlier test left must go first. It has to happen before NewFile, because a new job
    // copies the default packages.
    void SetUp() override
    {
        ORDER::ResetRules();
        WriteProfileBinary(QStringLiteral("General"), QStringLiteral("Packages"), QByteArray());
        ResetDefaultPackagesForTests();
        ASSERT_TRUE(dir.isValid());
        app.filesPath = dir.path();
        ASSERT_TRUE(doc.NewFile());
        // Each test starts with the flag off, so a set flag can only come from the test's own
        // changes.
        doc.SetModified(false);
    }
    // Undoes the program-wide state again, the store fault included, so that a test which ended
    // early does not make the following ones fail.
    void TearDown() override
    {
        ORDER::ResetRules();
        SetOrderStoreFaultForTests({});
        WriteProfileBinary(QStringLiteral("General"), QStringLiteral("Packages"), QByteArray());
        ResetDefaultPackagesForTests();
    }
    QString Path(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }
    // The document asks the application for the file name, so the answer is queued before
    // SaveFileAs. The path is returned even if the save failed, as EXPECT only records the
    // failure.
    QString SaveAs(CTheDocument &d, const char *name)
    {
        const QString path = Path(name);
        app.fileAnswers.push_back(path);
        EXPECT_TRUE(d.SaveFileAs());
        return path;
    }

    // Members are destroyed in reverse order: the document first, then the application it points
    // to, and the directory with the job files last.
    QTemporaryDir dir;
    FakeJobApplication app;
    CTheDocument doc{&app};
};

TEST_F(DocumentOrders, ChangesRaiseTheirEventsAndMarkTheJob)
{
    OrderEventLog log;
    doc.Attach(&log);
    // The cases run in order on one document and build on each other: "append" extends the A/P12
    // that "set" stored, and the rejected codes in between must have left it there.
    const struct
    {
        const char *name;
        std::function<void()> change;
        const char *event; // "" for none
        bool modified;
    } cases[] = {
        {"set", [&] { EXPECT_TRUE(JobOrders::Of(doc).SetOrderText(QStringLiteral("1"), QStringLiteral("A/P12"))); },
         "order 1", true},
        {"setRejected",
         [&] { EXPECT_FALSE(JobOrders::Of(doc).SetOrderText(QStringLiteral("1"), QStringLiteral("A/X"))); }, "", false},
        {"setRule",
         [&] { EXPECT_FALSE(JobOrders::Of(doc).SetOrderText(QStringLiteral("1"), QStringLiteral("$/P2X"))); }, "",
         false},
        {"append", [&] { EXPECT_TRUE(JobOrders::Of(doc).AppendOrderText(QStringLiteral("1"), QStringLiteral("/C"))); },
         "order 1", true},
        {"appendRejected",
         [&] { EXPECT_FALSE(JobOrders::Of(doc).AppendOrderText(QStringLiteral("1"), QStringLiteral("/"))); }, "",
         false},
        {"removeNone", [&] { JobOrders::Of(doc).RemoveOrder(QStringLiteral("2")); }, "order 2", true},
        {"paid", [&] { JobOrders::Of(doc).SetPaid(QStringLiteral("1"), true); }, "payment 1", true},
        {"comment", [&] { JobOrders::Of(doc).SetPaymentComment(QStringLiteral("1"), QStringLiteral("cash")); },
         "payment 1", true},
        {"assumed", [&] { JobOrders::Of(doc).SetPaymentAssumed(true); }, "assumed", true},
        {"notes", [&] { doc.SetNotes(QStringLiteral("Hi")); }, "", true},
        {"clearOrders", [&] { JobOrders::Of(doc).ClearOrders(); }, "", false},
    };
    // Log and flag are cleared before each change, so every case is judged alone. Removing an
    // order that does not exist still raises its event and marks the job, notes mark it without
    // any event logged here, and ClearOrders does neither.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        doc.SetModified(false);
        c.change();
        // The first character decides: an empty event name expects an empty list, any other
        // exactly one line.
        EXPECT_EQ(log.lines, *c.event ? QStringList{QString::fromUtf8(c.event)} : QStringList());
        EXPECT_EQ(doc.IsModified(), c.modified);
    }
    // The log is a local and dies before the fixture's document, so it is detached while both
    // still exist.
    doc.Detach(&log);
}

TEST_F(DocumentOrders, OrdersAreStoredParsedAndDescribed)
{
    const QString s = QStringLiteral("S");
    EXPECT_FALSE(JobOrders::Of(doc).HasOrder(s));
    EXPECT_EQ(JobOrders::Of(doc).FormatOrder(s), QString());
    EXPECT_TRUE(JobOrders::Of(doc).SetOrderText(s, QString()));
    EXPECT_TRUE(JobOrders::Of(doc).HasOrder(s)) << "an empty code stores an empty order";
    // An empty order is not the same as no order: HasOrder is true although there are no entries.
    // Code that tests only the count would mix up the two.
    EXPECT_EQ(JobOrders::Of(doc).GetOrder(s).GetCount(), 0);

    // The order dialog's Enter at once gives an empty code: the subject gets an empty order.
    EXPECT_TRUE(JobOrders::Of(doc).AppendOrderText(QStringLiteral("E"), QString()));
    EXPECT_TRUE(JobOrders::Of(doc).HasOrder(QStringLiteral("E")));
    EXPECT_EQ(JobOrders::Of(doc).GetOrder(QStringLiteral("E")).GetCount(), 0);

    // The + form changes what is stored instead of adding an entry. Here Y goes to the pack of the
    // last entry, giving P13%Y, while P12 in the first entry stays as it was.
    EXPECT_TRUE(JobOrders::Of(doc).SetOrderText(s, QStringLiteral("A/P12//B/P13")));
    EXPECT_TRUE(JobOrders::Of(doc).AppendOrderText(s, QStringLiteral("+/P2Y")));
    EXPECT_EQ(JobOrders::Of(doc).GetOrderText(s), QStringLiteral("A/P12//B/P13%Y"));
    // With no order to change, the + form is refused and must not leave an empty order behind,
    // unlike the empty code above, which creates one.
    EXPECT_FALSE(JobOrders::Of(doc).AppendOrderText(QStringLiteral("none"), QStringLiteral("+/P2Y")));
    EXPECT_FALSE(JobOrders::Of(doc).HasOrder(QStringLiteral("none")));
    // Refused for an order without a composite; the text must be the same afterwards, not half
    // changed.
    EXPECT_FALSE(JobOrders::Of(doc).AppendOrderText(s, QStringLiteral("+/C1Y")));
    EXPECT_EQ(JobOrders::Of(doc).GetOrderText(s), QStringLiteral("A/P12//B/P13%Y"));

    // A rule set through one subject applies to every later parse.
    EXPECT_FALSE(JobOrders::Of(doc).SetOrderText(s, QStringLiteral("$/P2X")));
    EXPECT_EQ(JobOrders::Of(doc).GetOrderText(s), QStringLiteral("A/P12//B/P13%Y")) << "the rule form stores nothing";
    EXPECT_TRUE(JobOrders::Of(doc).SetOrderText(QStringLiteral("T"), QStringLiteral("/P12.2/C/G.3")));
    // The rule given through subject S put the X on T's pack: /P12.2 became /P12%X.2, with the
    // quantity kept behind it.
    EXPECT_EQ(JobOrders::Of(doc).GetOrderText(QStringLiteral("T")), QStringLiteral("/P12%X.2/C/G.3"));
    // /C has no quantity and counts as one copy; /G.3 counts as three.
    EXPECT_EQ(JobOrders::Of(doc).GetOrderCompositeCopies(QStringLiteral("T")), 1);
    EXPECT_EQ(JobOrders::Of(doc).GetOrderGroupCopies(QStringLiteral("T")), 3);

    JobOrders::Of(doc).GetPackages().AddPortraitPack(QStringLiteral("12"), COleCurrency(5, 0));
    JobOrders::Of(doc).GetPackages().SetTraditionalGroupPrice(COleCurrency(1, 0));
    // Two packs at 5 and three group pictures at 1 make 2 x 5 + 3 x 1 = 13. The composite has been
    // given no price here and adds nothing.
    EXPECT_EQ(JobOrders::Of(doc).GetOrderTotal(QStringLiteral("T")), COleCurrency(13, 0));
    // The description shows the % of the code text as a middle dot (0xB7) and leaves out the
    // quantity when it is one, as for the composite.
    EXPECT_EQ(JobOrders::Of(doc).DescribeOrder(QStringLiteral("T")),
              QStringLiteral("Portrait Pack 12") + QChar(0xB7)
                  + QStringLiteral("X x 2 / Composite Group / Traditional Group x 3"));

    // The seams the tokens and the merge use answer from the same tables.
    IJobOrders *service = doc.GetOrdersService();
    ASSERT_NE(service, nullptr);
    EXPECT_TRUE(service->HasOrder(QStringLiteral("T")));
    EXPECT_EQ(service->GetOrderText(QStringLiteral("T")), QStringLiteral("/P12%X.2/C/G.3"));
    EXPECT_EQ(service->CountCopies(QStringLiteral("T"), OrderTraditionalGroup), 3);
    // The edits are a second interface of the same service object, so the cast must succeed, and
    // what is set through it must show up in JobOrders and in the service alike.
    auto *edits = dynamic_cast<IJobOrderEdits *>(service);
    ASSERT_NE(edits, nullptr);
    EXPECT_TRUE(edits->SetOrderText(QStringLiteral("U"), QStringLiteral("A")));
    EXPECT_TRUE(JobOrders::Of(doc).HasOrder(QStringLiteral("U")));
    edits->SetPaid(QStringLiteral("U"), false);
    EXPECT_FALSE(service->IsPaid(QStringLiteral("U")));
}

// Orders the program can hold and whose code text does not read back as the same order.
struct HeldOrder
{
    const char *name;
    std::vector<const char *> codes; // SetOrderText, then AppendOrderText for the rest
};

// A merge that passed orders on as code text and parsed them again would change every one of
// these, so they tell a true copy from a copy by text.
const HeldOrder kHeldOrders[] = {
    {"slash from the percent form", {"/P", "%P%1/2"}},
    {"dot from the percent form", {"A/P12//B/P", "%P%X.3"}},
    {"package plus then items", {"+", "/P1"}},
    {"package dollar then an entry", {"$", "B"}},
    {"empty entries", {"////"}},
    {"empty last entry", {"A", "//"}},
    {"group codes", {"/Cclass/Gteam.4"}},
};

// Builds the order in the given document and returns a copy of it, which later changes to the
// document do not touch. The first code replaces what the subject had, the rest are appended: "A"
// and then "//" leaves A followed by an empty entry.
ORDER HoldOrder(CTheDocument &d, const QString &id, const HeldOrder &held)
{
    for (std::size_t i = 0; i < held.codes.size(); ++i) {
        const QString code = QString::fromUtf8(held.codes[i]);
        EXPECT_TRUE(i == 0 ? JobOrders::Of(d).SetOrderText(id, code) : JobOrders::Of(d).AppendOrderText(id, code))
            << code.toStdString();
    }
    return JobOrders::Of(d).GetOrder(id);
}

TEST_F(DocumentOrders, MergeCopiesEveryOrderWhole)
{
    CTheDocument other{&app};
    ASSERT_TRUE(other.NewFile());
    // The three choices for a subject that already has an order here: keep ours, take theirs, or
    // put theirs behind ours.
    const MERGE_SETTINGS choices[] = {MERGE_SETTINGS::FromValues(0, MERGE_SETTINGS::OrderIfNone),
                                      MERGE_SETTINGS::FromValues(0, MERGE_SETTINGS::OrderReplace),
                                      MERGE_SETTINGS::FromValues(0, MERGE_SETTINGS::OrderAppend)};
    // Both documents live through all passes, seven orders by three choices. Each pass adds new
    // subjects, so results of earlier passes do not get in the way.
    for (const HeldOrder &held : kHeldOrders) {
        for (const MERGE_SETTINGS &settings : choices) {
            SCOPED_TRACE(std::string(held.name) + " / order choice " + std::to_string(settings.order));
            // A subject only the other job has, and one both have (ours with its own order).
            CItemsList::ITEM theirs;
            theirs.id = other.AddItem(QString(), QString(), CDetailsValues());
            CItemsList::ITEM shared;
            shared.id = other.AddItem(QString(), QString(), CDetailsValues());
            // Inserting the item under the id the other job gave it is what makes the subject a
            // shared one.
            doc.InsertItem(shared, QString());
            const ORDER order = HoldOrder(other, theirs.id, held);
            HoldOrder(other, shared.id, held);
            ASSERT_TRUE(JobOrders::Of(doc).SetOrderText(shared.id, QStringLiteral("K/P5")));
            // Taken before the merge, as the merge may replace the stored order.
            const ORDER ours = JobOrders::Of(doc).GetOrder(shared.id);
            // A rule in force must not rewrite what the other job holds.
            EXPECT_FALSE(JobOrders::Of(doc).SetOrderText(QStringLiteral("rule"), QStringLiteral("$/P1R")));

            MERGE_MAPS maps;
            doc.MergeSubject(other, theirs.id, maps, true, settings);
            doc.MergeSubject(other, shared.id, maps, true, settings);
            // Rules hold for every document, so without this reset the rule would still be in
            // force when the next pass builds its orders.
            ORDER::ResetRules();

            // Without an order of ours to respect, all three choices must give the whole copy.
            EXPECT_EQ(JobOrders::Of(doc).GetOrder(theirs.id), order);
            // OrderIfNone leaves ours, OrderReplace gives theirs, and OrderAppend adds their
            // entries one by one behind K/P5, empty entries included.
            ORDER expected = settings.order == MERGE_SETTINGS::OrderReplace ? order : ours;
            if (settings.order == MERGE_SETTINGS::OrderAppend)
                for (const ORDER::ENTRY &entry : order.Entries())
                    expected.Add(entry);
            EXPECT_EQ(JobOrders::Of(doc).GetOrder(shared.id), expected);
        }
    }
}

TEST_F(DocumentOrders, AFailedStoreIsReportedAndChangesNothing)
{
    const QString s = QStringLiteral("S");
    ASSERT_TRUE(JobOrders::Of(doc).SetOrderText(s, QStringLiteral("A")));
    OrderEventLog log;
    doc.Attach(&log);
    doc.SetModified(false);
    // From here every attempt to store an order throws. The calls must turn the exception into
    // false, not let it through to their caller.
    SetOrderStoreFaultForTests([] { throw std::bad_alloc(); });
    EXPECT_FALSE(JobOrders::Of(doc).SetOrderText(s, QStringLiteral("B")));
    EXPECT_FALSE(JobOrders::Of(doc).AppendOrderText(s, QStringLiteral("/C")));
    // A subject without an order is tried too: the failure must not leave an empty order under the
    // new id.
    EXPECT_FALSE(JobOrders::Of(doc).SetOrderText(QStringLiteral("new"), QStringLiteral("C")));
    SetOrderStoreFaultForTests({});
    EXPECT_EQ(JobOrders::Of(doc).GetOrderText(s), QStringLiteral("A"));
    EXPECT_FALSE(JobOrders::Of(doc).HasOrder(QStringLiteral("new")));
    // Event and flag may only follow a store that succeeded; otherwise views would refresh, and
    // the job ask to be saved, for nothing.
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_FALSE(doc.IsModified());
    doc.Detach(&log);
}

TEST_F(DocumentOrders, PackagesDialogAnnouncesOnlyOk)
{
    OrderEventLog log;
    doc.Attach(&log);
    bool answer = false;
    // The editor captures the answer by reference, so the same one first acts as Cancel and later
    // as OK. It changes the table only when it answers OK.
    const PackagesEditor editor = [&](PACKAGES &table, QWidget *) {
        if (answer)
            table.AddPackage(QStringLiteral("A"), QStringLiteral("Basic"), COleCurrency(1, 0));
        return answer;
    };
    JobOrders::Of(doc).EditPackages(editor, nullptr);
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_FALSE(doc.IsModified());
    JobOrders::Of(doc).EditPackages(PackagesEditor(), nullptr);
    EXPECT_TRUE(log.lines.isEmpty()) << "without an editor nothing changes";
    EXPECT_FALSE(doc.IsModified());
    answer = true;
    JobOrders::Of(doc).EditPackages(editor, nullptr);
    EXPECT_EQ(log.lines, QStringList{QStringLiteral("packages")});
    EXPECT_TRUE(doc.IsModified());
    // Stored as A and found as a: package codes are looked up without regard to case.
    EXPECT_TRUE(JobOrders::Of(doc).GetPackages().HasPackage(QStringLiteral("a")));
    doc.Detach(&log);
}

TEST_F(DocumentOrders, MembersReadBackInASecondDocument)
{
    doc.SetNotes(QStringLiteral("Hi"));
    ASSERT_TRUE(JobOrders::Of(doc).SetOrderText(QStringLiteral("10"), QStringLiteral("A/P12%X.2/C//G.3")));
    // An order without entries must survive the file as well; HasOrder on the second document
    // checks it.
    ASSERT_TRUE(JobOrders::Of(doc).SetOrderText(QStringLiteral("9"), QString()));
    // B goes in before A on purpose: the list must come back in the order it was entered, not
    // sorted by code.
    JobOrders::Of(doc).GetPackages().AddPackage(QStringLiteral("B"), QStringLiteral("Second"), COleCurrency(2, 0));
    JobOrders::Of(doc).GetPackages().AddPackage(QStringLiteral("A"), QStringLiteral("First"), COleCurrency(1, 0));
    // The second number counts ten-thousandths, so this price is 12.3456 and shows whether all
    // four decimals are kept.
    JobOrders::Of(doc).GetPackages().AddPortraitPack(QStringLiteral("12"), COleCurrency(12, 3456));
    JobOrders::Of(doc).SetPaymentAssumed(true);
    // Payment is assumed for the job, but subject 10 is marked unpaid by itself; after reading
    // back, its own mark must still win.
    JobOrders::Of(doc).SetPaid(QStringLiteral("10"), false);
    JobOrders::Of(doc).SetPaymentComment(QStringLiteral("10"), QStringLiteral("owes"));
    const QString path = SaveAs(doc, "orders.vqk");
    // Copies are taken before CloseFile, which empties the document's orders, packages and
    // payments.
    const ORDERS orders = JobOrders::Of(doc).GetOrders();
    const PACKAGES packages = JobOrders::Of(doc).GetPackages();
    const PAYMENTS payments = JobOrders::Of(doc).GetPayments();
    ASSERT_TRUE(doc.CloseFile());

    // The version 0x0100 with its low byte first, the length 2, then the text. Each table below
    // starts with two such versions, one for the table and one for its records.
    EXPECT_EQ(StreamBytes(path, QStringLiteral("@Notes")), Bytes({0x00, 0x01, 0x02, 'H', 'i'}));
    for (const char *table : {"@Orders/@Table", "@Packages/@Table", "@Payments/@Table"})
        EXPECT_TRUE(StreamBytes(path, QString::fromUtf8(table)).startsWith(Bytes({0x00, 0x01, 0x00, 0x01}))) << table;

    CTheDocument second(&app);
    ASSERT_TRUE(second.OpenFile(path, true));
    EXPECT_EQ(second.GetNotes(), QStringLiteral("Hi"));
    // Reading is not a change. If it counted as one, the next save would rewrite notes that nobody
    // had touched.
    EXPECT_FALSE(second.NotesChanged());
    EXPECT_EQ(JobOrders::Of(second).GetOrders(), orders);
    EXPECT_TRUE(JobOrders::Of(second).HasOrder(QStringLiteral("9")));
    EXPECT_EQ(JobOrders::Of(second).GetPackages(), packages);
    EXPECT_EQ(JobOrders::Of(second).GetPackages().Packages().front().code, QStringLiteral("B"));
    EXPECT_EQ(JobOrders::Of(second).GetPayments(), payments);
    EXPECT_FALSE(JobOrders::Of(second).IsPaid(QStringLiteral("10")));
    EXPECT_EQ(JobOrders::Of(second).GetPaymentComment(QStringLiteral("10")), QStringLiteral("owes"));
}

TEST_F(DocumentOrders, SavesRewriteTheTablesAndCutThem)
{
    // A long code makes a long table, so the save without the order has something to cut off.
    ASSERT_TRUE(
        JobOrders::Of(doc).SetOrderText(QStringLiteral("1"), QStringLiteral("LONG PACKAGE NAME/P1234567890.99")));
    const QString path = SaveAs(doc, "cut.vqk");
    ASSERT_TRUE(doc.CloseFile());
    const QByteArray longer = StreamBytes(path, QStringLiteral("@Orders/@Table"));

    ASSERT_TRUE(doc.OpenFile(path, false));
    JobOrders::Of(doc).RemoveOrder(QStringLiteral("1"));
    ASSERT_TRUE(doc.SaveFile());
    ASSERT_TRUE(doc.CloseFile());
    const QByteArray first = StreamBytes(path, QStringLiteral("@Orders/@Table"));
    // Only the two versions and a four-byte count of zero may remain, with no leftover bytes of
    // the long order behind them.
    EXPECT_EQ(first, Bytes({0x00, 0x01, 0x00, 0x01, 0, 0, 0, 0}));
    EXPECT_LT(first.size(), longer.size());
    const QByteArray packages = StreamBytes(path, QStringLiteral("@Packages/@Table"));
    const QByteArray payments = StreamBytes(path, QStringLiteral("@Payments/@Table"));
    EXPECT_EQ(payments, Bytes({0x00, 0x01, 0x00, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}));

    ASSERT_TRUE(doc.OpenFile(path, false));
    // Nothing has changed, so the flag is set by hand before saving; the three tables must come
    // out byte for byte the same.
    doc.SetModified(true);
    ASSERT_TRUE(doc.SaveFile());
    ASSERT_TRUE(doc.CloseFile());
    EXPECT_EQ(StreamBytes(path, QStringLiteral("@Orders/@Table")), first);
    EXPECT_EQ(StreamBytes(path, QStringLiteral("@Packages/@Table")), packages);
    EXPECT_EQ(StreamBytes(path, QStringLiteral("@Payments/@Table")), payments);
}

TEST_F(DocumentOrders, UnchangedNotesAreLeftAloneAndCopiedBySaveAs)
{
    doc.SetNotes(QStringLiteral("Hi"));
    const QString path = SaveAs(doc, "notes.vqk");
    ASSERT_TRUE(doc.CloseFile());
    // Bytes that a rewrite would change: the same text in the UTF-16 form.
    const QByteArray wide = Bytes({0x00, 0x01, 0xFF, 0xFE, 0xFF, 0x02, 'H', 0, 'i', 0});
    jobtest::ReplaceStream(path, QStringLiteral("@Notes"), wide);

    CTheDocument reader(&app);
    ASSERT_TRUE(reader.OpenFile(path, false));
    EXPECT_EQ(reader.GetNotes(), QStringLiteral("Hi"));
    // An order is changed so that the save has real work to do while the notes stay untouched.
    // SaveFile must then leave their stream in place, and SaveAs must carry it over as it is.
    ASSERT_TRUE(JobOrders::Of(reader).SetOrderText(QStringLiteral("1"), QStringLiteral("A")));
    ASSERT_TRUE(reader.SaveFile());
    const QString copy = SaveAs(reader, "copy.vqk");
    ASSERT_TRUE(reader.CloseFile());
    EXPECT_EQ(StreamBytes(path, QStringLiteral("@Notes")), wide);
    EXPECT_EQ(StreamBytes(copy, QStringLiteral("@Notes")), wide);

    CTheDocument again(&app);
    ASSERT_TRUE(again.OpenFile(copy, true));
    EXPECT_EQ(again.GetNotes(), QStringLiteral("Hi"));
    EXPECT_TRUE(JobOrders::Of(again).HasOrder(QStringLiteral("1")));
}

TEST_F(DocumentOrders, AJobWithoutTheMembersGetsTheDefaults)
{
    // A price list of its own kind, so that the defaults cannot be mistaken for an empty list.
    PACKAGES defaults;
    defaults.AddPackage(QStringLiteral("D"), QStringLiteral("Default"), COleCurrency(4, 0));
    ASSERT_TRUE(SetDefaultPackages(defaults));

    CTheDocument writer(&app);
    ASSERT_TRUE(writer.NewFile());
    EXPECT_EQ(JobOrders::Of(writer).GetPackages(), defaults) << "New copies the defaults";
    // With empty operations for the four parts the writer has nothing to save for them, which
    // gives a job file without these members.
    for (JobPart part : {JobPart::Notes, JobPart::Orders, JobPart::Packages, JobPart::Payments})
        writer.SetPart(part, JobPartOps{});
    const QString path = SaveAs(writer, "bare.vqk");
    ASSERT_TRUE(writer.CloseFile());
    // Null, not merely empty: the stream does not exist at all.
    ASSERT_TRUE(StreamBytes(path, QStringLiteral("@Orders/@Table")).isNull());

    CTheDocument reader(&app);
    ASSERT_TRUE(reader.OpenFile(path, true));
    EXPECT_EQ(reader.GetNotes(), QString());
    EXPECT_EQ(JobOrders::Of(reader).GetOrders().GetCount(), 0u);
    EXPECT_FALSE(JobOrders::Of(reader).IsPaymentAssumed());
    // Missing packages fall back to the program's defaults, while missing notes, orders and
    // payments simply come up empty.
    EXPECT_EQ(JobOrders::Of(reader).GetPackages(), defaults);
}

TEST_F(DocumentOrders, NewerOrDamagedMembersFailTheOpen)
{
    const QString tooNew =
        QStringLiteral("Cannot open file as it was created in a more recent version of the application.");
    const QString invalid = QStringLiteral("Cannot open file as it is invalid.");
    // Versions are stored low byte first, so 00 02 is 0x0200, above the 0x0100 written here, and
    // counts as too new in either version field. "ordersShort" promises five records and holds
    // none; "packagesDuplicate" holds a1 and A1, which are one code when case is ignored.
    const struct
    {
        const char *name;
        const char *storage; // nullptr: the root stream "@Notes"
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"notes0200", nullptr, Bytes({0x00, 0x02, 0x00}), tooNew},
        {"orders0200", "@Orders", Bytes({0x00, 0x02, 0x00, 0x01, 0, 0, 0, 0}), tooNew},
        {"ordersRecord0200", "@Orders", Bytes({0x00, 0x01, 0x00, 0x02, 0, 0, 0, 0}), tooNew},
        {"packages0200", "@Packages", Bytes({0x00, 0x02}), tooNew},
        {"payments0200", "@Payments", Bytes({0x00, 0x02}), tooNew},
        {"paymentsRecord0200", "@Payments", Bytes({0x00, 0x01, 0x00, 0x02}), tooNew},
        {"ordersShort", "@Orders", Bytes({0x00, 0x01, 0x00, 0x01, 5, 0, 0, 0}), invalid},
        {"packagesDuplicate", "@Packages",
         Bytes({0x00, 0x01, 0x00, 0x01, 2, 0, 0, 0, 2, 'a', '1', 0, 0, 2, 'A', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         invalid},
    };
    const QString good = SaveAs(doc, "good.vqk");
    doc.CloseFile();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(c.name);
        // Each case damages its own copy, so the good file stays whole for the next one.
        ASSERT_TRUE(QFile::copy(good, path));
        if (c.storage)
            ReplaceInnerStream(path, QString::fromUtf8(c.storage), QStringLiteral("@Table"), c.bytes);
        else
            jobtest::ReplaceStream(path, QStringLiteral("@Notes"), c.bytes);
        // Read after the damage is done, so the comparison at the end shows only what the failed
        // open itself did to the file.
        const QByteArray before = FileBytes(path);
        CTheDocument reader(&app);
        // The open must throw; coming back normally is the failure. The message is compared too,
        // since a newer file and a damaged one are told apart only by it.
        try {
            reader.OpenFile(path, false);
            ADD_FAILURE() << "opened";
        } catch (const CMyException &e) {
            EXPECT_EQ(e.message(), c.message);
        }
        // A failed open must leave the document closed, not holding the members read before the
        // bad one.
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_EQ(FileBytes(path), before);
    }
}

} // namespace

namespace {

// The notes dialog answered from a script: OK with a text, or Cancel.
class NotesAnsweringApp : public FakeJobApplication
{
public:
    bool ok = true;
    QString answer;
    QStringList shown;
    // Notes the text and the mode before answering, so the log holds what the dialog was given. On
    // Cancel the text is left as it came in.
    bool ShowNotes(QString &notes, bool editable) override
    {
        shown << (editable ? QStringLiteral("edit: ") : QStringLiteral("view: ")) + notes;
        if (ok)
            notes = answer;
        return ok;
    }
};

TEST(DocumentNotesCommand, OkStoresTheTextEvenUnchangedCancelNothing)
{
    QTemporaryDir dir;
    NotesAnsweringApp app;
    app.filesPath = dir.path();
    CTheDocument doc(&app);
    ASSERT_TRUE(doc.NewFile());
    // Given false, SetNotes stores the text without counting it as a change, as the NotesChanged
    // check after Cancel shows.
    doc.SetNotes(QStringLiteral("old"), false);
    doc.SetModified(false);

    app.ok = false;
    JobOrders::Of(doc).OnNotes();
    EXPECT_EQ(app.shown, QStringList{QStringLiteral("edit: old")});
    EXPECT_FALSE(doc.IsModified());
    EXPECT_FALSE(doc.NotesChanged());

    app.ok = true;
    // The same text again: a command that compared old and new text would leave the job unmarked
    // here.
    app.answer = QStringLiteral("old");
    JobOrders::Of(doc).OnNotes();
    EXPECT_TRUE(doc.IsModified()) << "OK stores the text also when it is unchanged";
    EXPECT_TRUE(doc.NotesChanged());
    app.answer = QStringLiteral("new");
    JobOrders::Of(doc).OnNotes();
    EXPECT_EQ(doc.GetNotes(), QStringLiteral("new"));
}

} // namespace

namespace {

TEST_F(DocumentOrders, HasOrderedReadsTheJobsOrders)
{
    HAS_ORDERED_OPTIONS options;
    options.hasOrderedOrder = true;
    options.pack = true;
    options.packIgnore = QStringLiteral("99; 98");
    // The options are captured by reference and asked for anew, so switching composite on below
    // takes effect without setting them again.
    doc.SetHasOrderedOptions([&options] { return options; });
    ASSERT_TRUE(JobOrders::Of(doc).SetOrderText(QStringLiteral("P"), QStringLiteral("/P12")));
    ASSERT_TRUE(JobOrders::Of(doc).SetOrderText(QStringLiteral("I"), QStringLiteral("/P99.2")));
    ASSERT_TRUE(JobOrders::Of(doc).SetOrderText(QStringLiteral("C"), QStringLiteral("/C")));
    ASSERT_TRUE(JobOrders::Of(doc).SetOrderText(QStringLiteral("E"), QString()));
    EXPECT_TRUE(doc.ItemHasOrdered(QStringLiteral("P")));
    EXPECT_FALSE(doc.ItemHasOrdered(QStringLiteral("I"))) << "an ignored portrait pack";
    // A composite does not count until its option is on, and an empty order never counts, although
    // HasOrder would be true for it.
    EXPECT_FALSE(doc.ItemHasOrdered(QStringLiteral("C")));
    EXPECT_FALSE(doc.ItemHasOrdered(QStringLiteral("E")));
    EXPECT_FALSE(doc.ItemHasOrdered(QStringLiteral("none")));
    options.composite = true;
    EXPECT_TRUE(doc.ItemHasOrdered(QStringLiteral("C")));
}

TEST_F(DocumentOrders, TheJobKeepsOneOrdersPartThatCloseAndNewReset)
{
    PACKAGES defaults;
    defaults.AddPackage(QStringLiteral("D"), QStringLiteral("Default"), COleCurrency(4, 0));
    ASSERT_TRUE(SetDefaultPackages(defaults));
    const QString one = QStringLiteral("1");

    // This reference is kept across Close, Open and New. The test holds only if the document
    // empties and refills the part in place instead of making a new one.
    JobOrders &orders = JobOrders::Of(doc);
    EXPECT_EQ(&doc.Part<JobOrders>(), &orders);
    const CTheDocument &readOnly = doc;
    EXPECT_EQ(&JobOrders::Of(readOnly), &orders);

    // What a caller changes through the part is what the job's orders service (tokens, subject
    // order, merge) answers and what the file keeps.
    ASSERT_TRUE(orders.SetOrderText(one, QStringLiteral("A/P12")));
    orders.SetPaid(one, true);
    orders.GetPackages().AddPortraitPack(QStringLiteral("12"), COleCurrency(5, 0));
    // The service pointer is fetched once and used again after the close, so it too must stay
    // valid and then answer from the emptied tables.
    IJobOrders *service = doc.GetOrdersService();
    ASSERT_NE(service, nullptr);
    EXPECT_TRUE(service->HasOrder(one));
    EXPECT_TRUE(service->IsPaid(one));
    const QString path = SaveAs(doc, "life.vqk");

    // Close empties the part; the job keeps the same one.
    ASSERT_TRUE(doc.CloseFile());
    EXPECT_EQ(&JobOrders::Of(doc), &orders);
    EXPECT_EQ(orders.GetOrders().GetCount(), 0u);
    EXPECT_FALSE(orders.IsPaid(one));
    EXPECT_FALSE(orders.GetPackages().HasPortraitPack(QStringLiteral("12")));
    EXPECT_FALSE(service->HasOrder(one));

    // Open fills that same part from the file.
    ASSERT_TRUE(doc.OpenFile(path, true));
    EXPECT_EQ(&JobOrders::Of(doc), &orders);
    EXPECT_TRUE(orders.HasOrder(one));
    EXPECT_TRUE(orders.IsPaid(one));
    EXPECT_TRUE(orders.GetPackages().HasPortraitPack(QStringLiteral("12")));
    ASSERT_TRUE(doc.CloseFile());

    // New starts it from the program's price list, without the last job's orders.
    ASSERT_TRUE(doc.NewFile());
    EXPECT_EQ(&JobOrders::Of(doc), &orders);
    EXPECT_FALSE(orders.HasOrder(one));
    EXPECT_FALSE(orders.IsPaid(one));
    // Equal to the defaults also means that the pack 12 added to the last job's list is gone.
    EXPECT_EQ(orders.GetPackages(), defaults);

    // Each job has its own.
    CTheDocument other(&app);
    EXPECT_NE(&JobOrders::Of(other), &orders);
    EXPECT_FALSE(JobOrders::Of(other).HasOrder(one));
}

TEST_F(DocumentOrders, AJobWhoseTableLacksTheOrdersPartHasNone)
{
    // The part comes from the registration alone: a job built from a table without it has
    // no orders part and no orders service.
    CTheDocument bare(&app);
    // Parts are found by their type. The count is checked first, as otherwise the test would pass
    // even if the part had never been registered.
    ASSERT_EQ(bare.Parts().objects.count(typeid(JobOrders)), 1u) << "linking the orders registers the part";
    bare.Parts().objects.clear();
    // Asking for the part itself throws, while asking for the service gives null, so callers of
    // GetOrdersService must test the pointer.
    EXPECT_THROW(JobOrders::Of(bare), std::logic_error);
    EXPECT_EQ(bare.GetOrdersService(), nullptr);
}

} // namespace
