// The document's composites: operations and their events, subjects and copies, page tweaks
// and the "#Composite" storage of the job file, read back by a second document.
#include "common/Events.h"
#include "composite/CompositesList.h"
#include "composite/JobComposites.h"
#include "tests/composite/CompositeTestSupport.h"
#include "composite/DocumentComposite.h"
#include "document/Document.h"
#include "document/details/DetailsValues.h"
#include "engine/imaging/Container.h"
#include "engine/imaging/PageKinds.h"
#include "tests/document/FakeJobApplication.h"
#include "tests/document/JobTestSupport.h"
#include "tests/document/TokenTestDoubles.h"
#include "tests/support/EventLines.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using compositetest::Texts;

namespace {

// Adds one line for each event in the order raised, so comparing the whole list checks order and
// repetition as well as presence.
struct CompositeEventLog : EventLines {
    CompositeEventLog()
    {
        Record<AddCompositeEvent>(QStringLiteral("add"));
        Record<RemoveCompositeEvent>(QStringLiteral("remove"));
        Record<CompositeChangedEvent>(QStringLiteral("changed"));
        Record<CompositeNameChangedEvent>(QStringLiteral("name"));
        Record<CompositeItemsChangedEvent>(QStringLiteral("items"));
    }
};

// The member order matters: doc takes the address of app, and composites refers to a part of doc,
// so each must be constructed after the one it depends on and destroyed before it.
class DocumentComposites : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        app.filesPath = dir.path();
        ASSERT_TRUE(doc.NewFile());
    }
    QString Path(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }
    // The path is queued as the application's answer before SaveFileAs asks for a file name. The
    // check is an EXPECT because the ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    QString SaveAs(CTheDocument &d, const char *name)
    {
        const QString path = Path(name);
        app.fileAnswers.push_back(path);
        EXPECT_TRUE(d.SaveFileAs());
        return path;
    }

    QTemporaryDir dir;
    FakeJobApplication app;
    CTheDocument doc{&app};
    JobComposites &composites = JobComposites::Of(doc);
};

// An empty 10 by 8 inch image. The tests use it both as the page and as a simple item to place on
// one.
std::shared_ptr<jvqImage::CompositeImage> PageImage()
{
    return jvqImage::CreateCompositeImage(jvqImage::TJvqSize(jvqImage::UNITS_INCH, 10, 8, 0));
}

// Only x varies, so a test can tell from cx alone which frame an item ended up with.
jvqImage::Frame FrameAt(double x) { return jvqImage::Frame(jvqImage::UNITS_INCH, x, 2, 3, 4, 15); }

} // namespace

TEST_F(DocumentComposites, AddRaisesItsEventsAndStartsFromTheDefaults)
{
    CompositeEventLog log;
    doc.Attach(&log);
    // A new document's modified state is cleared first, so the later check shows that adding the
    // composite set it.
    doc.SetModified(false);
    CItemsSet items(true);
    const QString key = composites.AddComposite(QStringLiteral("Class"), QString(), items);
    doc.Detach(&log);
    EXPECT_EQ(log.lines, (QStringList{"add", "changed", "items"}));
    EXPECT_TRUE(doc.IsModified());
    const COMPOSITE &c = composites.GetComposite(key);
    EXPECT_EQ(c.name, QStringLiteral("Class"));
    EXPECT_EQ(c.arrangement, 1);
    EXPECT_EQ(c.settings, COMPOSITE_SETTINGS());
    EXPECT_EQ(c.items, items);
    EXPECT_EQ(Texts(composites.GetCompositeKeys()), QStringList{key});
}

TEST_F(DocumentComposites, SettersRaiseTheirEventsAndUnknownKeysThrow)
{
    // The composite is added before the log is attached, which keeps the add events out of the
    // expected list.
    const QString key = composites.AddComposite(QStringLiteral("A"), QString(), CItemsSet());
    CompositeEventLog log;
    doc.Attach(&log);
    composites.SetCompositeName(key, QStringLiteral("B"));
    composites.SetCompositeFlags(key, 0x1003);
    composites.RemovePageTweaks(key); // none: nothing raised
    composites.RemoveComposite(key);
    doc.Detach(&log);
    // Renaming raises "changed" and then "name", setting the flags raises "changed" alone, and
    // removal raises only "remove".
    EXPECT_EQ(log.lines, (QStringList{"changed", "name", "changed", "remove"}));
    EXPECT_THROW(composites.GetCompositeName(key), CMyException);
    EXPECT_THROW(composites.RemoveComposite(key), CMyException);
}

TEST_F(DocumentComposites, EqualDesignsKeepTheTweaksAndOthersDropThem)
{
    const QString key = composites.AddComposite(QStringLiteral("A"), QString(), CItemsSet());
    COMPOSITE_DESIGNS designs;
    designs.pageTemplate = QStringLiteral("Page");
    composites.SetCompositeDesigns(key, designs);

    auto page = PageImage();
    page->Add(PageImage(), QStringLiteral("block/0"), FrameAt(1), jvqImage::Placement());
    // The third argument is the tweaked page of the first version and the fifth that of the
    // second. A null leaves that version without tweaks.
    composites.StorePageTweaks(key, nullptr, page, nullptr, nullptr);
    ASSERT_TRUE(composites.HasPageTweaks(key));

    composites.SetCompositeDesigns(key, designs);
    EXPECT_TRUE(composites.HasPageTweaks(key));
    // Only the case of one letter changes, yet the designs now count as different, so the stored
    // tweaks no longer belong to them and are dropped.
    designs.pageTemplate = QStringLiteral("page");
    composites.SetCompositeDesigns(key, designs);
    EXPECT_FALSE(composites.HasPageTweaks(key));
}

TEST_F(DocumentComposites, StoredTweaksAreAppliedByName)
{
    const QString key = composites.AddComposite(QStringLiteral("A"), QString(), CItemsSet());
    auto tweaked = PageImage();
    tweaked->Add(PageImage(), QStringLiteral("board/0"), FrameAt(7), jvqImage::Placement());
    // An item without a name cannot be matched to anything on a newly built page, so its frame
    // must not reach any item there.
    tweaked->Add(PageImage(), QString(), FrameAt(8), jvqImage::Placement());
    composites.StorePageTweaks(key, nullptr, nullptr, nullptr, tweaked);

    auto fresh = PageImage();
    fresh->Add(PageImage(), QStringLiteral("misc/0"), FrameAt(1), jvqImage::Placement());
    // "board/0" is item 1 here but was item 0 on the tweaked page. If tweaks were applied by
    // position, "misc/0" would wrongly move to 7.
    fresh->Add(PageImage(), QStringLiteral("board/0"), FrameAt(1), jvqImage::Placement());
    composites.ApplyPageTweaks(key, fresh, nullptr); // the first version has no tweaks
    EXPECT_EQ(fresh->GetItemFrame(1).cx, 1);
    composites.ApplyPageTweaks(key, nullptr, fresh);
    // "misc/0" has no stored frame and keeps its own x of 1, while "board/0" takes the stored 7.
    EXPECT_EQ(fresh->GetItemFrame(0).cx, 1);
    EXPECT_EQ(fresh->GetItemFrame(1).cx, 7);
    EXPECT_EQ(fresh->GetItemFrame(1).rotation, 15);
}

TEST_F(DocumentComposites, TheJobKeepsOneCompositesPartThatCloseAndNewReset)
{
    EXPECT_EQ(&doc.Part<JobComposites>(), &composites);
    const CTheDocument &readOnly = doc;
    EXPECT_EQ(&JobComposites::Of(readOnly), &composites);

    const QString folder = doc.AddFolder(QString(), QStringLiteral("Class 1"), CDetailsValues());
    const QString key = composites.AddComposite(QStringLiteral("Class photo"), folder, CItemsSet(true));
    auto tweaked = PageImage();
    tweaked->Add(PageImage(), QStringLiteral("block/0"), FrameAt(4), jvqImage::Placement());
    composites.StorePageTweaks(key, nullptr, tweaked, nullptr, nullptr);
    const QString path = SaveAs(doc, "life.vqk");

    // Close empties the part; the job keeps the same one.
    ASSERT_TRUE(doc.CloseFile());
    // The address must stay the same through close, open and new, because callers such as this
    // fixture hold on to the reference. Only the contents are reset.
    EXPECT_EQ(&JobComposites::Of(doc), &composites);
    EXPECT_TRUE(composites.GetCompositeKeys().empty());
    EXPECT_FALSE(composites.CompositeExists(key));
    EXPECT_FALSE(composites.HasPageTweaks(key));

    // Open fills that same part from the file, the folder link from the job's details.
    ASSERT_TRUE(doc.OpenFile(path, true));
    EXPECT_EQ(&JobComposites::Of(doc), &composites);
    EXPECT_EQ(Texts(composites.GetCompositeKeys()), QStringList{key});
    // The full name is the folder path followed directly by the composite's name, with no
    // separator between them.
    EXPECT_EQ(composites.GetCompositeFullName(key), QStringLiteral("Class 1Class photo"));
    EXPECT_TRUE(composites.HasPageTweaks(key));

    // New, with that job still open, starts without its composites.
    ASSERT_TRUE(doc.NewFile());
    // NewFile is called without a close before it, so it must clear the composites and tweaks of
    // the open job by itself.
    EXPECT_EQ(&JobComposites::Of(doc), &composites);
    EXPECT_TRUE(composites.GetCompositeKeys().empty());
    EXPECT_FALSE(composites.HasPageTweaks(key));

    // Each job has its own.
    CTheDocument other(&app);
    EXPECT_NE(&JobComposites::Of(other), &composites);
    composites.AddComposite(QStringLiteral("Mine"), QString(), CItemsSet());
    EXPECT_TRUE(JobComposites::Of(other).GetCompositeKeys().empty());
}

TEST_F(DocumentComposites, SubjectsCopiesAndTheFullName)
{
    const QString a = doc.AddFolder(QString(), QStringLiteral("A"), CDetailsValues());
    const QString b = doc.AddFolder(a, QStringLiteral("B"), CDetailsValues());
    const QString other = doc.AddFolder(QString(), QStringLiteral("Other"), CDetailsValues());
    QStringList inB, inOther;
    for (int i = 0; i < 3; ++i)
        inB << doc.AddItem(b, QString(), CDetailsValues());
    for (int i = 0; i < 2; ++i)
        inOther << doc.AddItem(other, QString(), CDetailsValues());

    // Everything but the folder "Other" and one subject of B, which also gets no copy.
    CItemsSet items(true);
    items.foldersOut.Add(other);
    items.itemsOut.Add(inB[2]);
    items.itemsIn.Add(QStringLiteral("gone")); // no longer in the job: dropped
    // This subject stays in the composite and is only left out of the copy count, unlike inB[2],
    // which is excluded altogether.
    items.noCopyItems.ids.GetForWrite().insert(inB[1]);
    items.extraCopies = 3;
    const QString key = composites.AddComposite(QStringLiteral("C"), b, items);

    const COMPOSITE_SUBJECTS subjects = composites.GetCompositeSubjects(key);
    QStringList expected{inB[0], inB[1]};
    // The ids are assigned by the document, so creation order need not be id order. Sorting with
    // ObjectIDLess gives the order in which the subject list returns them.
    std::sort(expected.begin(), expected.end(), [](const QString &x, const QString &y) { return ObjectIDLess()(x, y); });
    EXPECT_EQ(Texts(subjects.subjects), expected);
    EXPECT_EQ(Texts(subjects.unmatched), expected) << "no subject has an image";
    EXPECT_EQ(Texts(subjects.noCopy), QStringList{inB[1]});

    COMPOSITE_COPIES copies;
    // Two subjects remain, inB[0] and inB[1]. The second takes no copy, so the count is 1 for the
    // first plus 3 extra, which makes 4.
    EXPECT_EQ(composites.CountCompositeCopies(key, &copies), 1 + 3);
    EXPECT_EQ(copies.other, 4);

    auto orders = std::make_shared<tokentest::FakeOrders>();
    orders->orders[inB[0]].composites = 5;
    doc.SetOrdersService(orders);
    items.copiesFromOrder = true;
    composites.SetCompositeItemsSet(key, items);
    // With copies taken from orders, inB[0] counts its 5 ordered composites in place of 1, inB[1]
    // still adds nothing, and the 3 extra copies bring the total to 8.
    EXPECT_EQ(composites.CountCompositeCopies(key), 5 + 3);

    EXPECT_EQ(composites.GetCompositeFolderPath(key), QStringLiteral("A, B"));
    EXPECT_EQ(composites.GetCompositeFullName(key), QStringLiteral("A, BC"));
    // Removing the folder does not remove the composite. It stays under its key and simply has no
    // folder any more.
    doc.RemoveFolder(b);
    EXPECT_TRUE(composites.GetCompositeFolder(key).isEmpty());
}

TEST_F(DocumentComposites, CopiesFromOrdersStopAtTheEndOfTheRange)
{
    const QString folder = doc.AddFolder(QString(), QStringLiteral("A"), CDetailsValues());
    const QString first = doc.AddItem(folder, QString(), CDetailsValues());
    const QString second = doc.AddItem(folder, QString(), CDetailsValues());
    auto orders = std::make_shared<tokentest::FakeOrders>();
    // The first order alone fills the 32-bit range, so the 2 of the second and the 3 extra copies
    // would overflow. The sum has to stop at 2147483647 and not wrap to a negative number.
    orders->orders[first].composites = std::numeric_limits<std::int32_t>::max();
    orders->orders[second].composites = 2;
    doc.SetOrdersService(orders);
    CItemsSet items(true);
    items.copiesFromOrder = true;
    items.extraCopies = 3;
    const QString key = composites.AddComposite(QStringLiteral("C"), folder, items);
    COMPOSITE_COPIES copies;
    EXPECT_EQ(composites.CountCompositeCopies(key, &copies), std::numeric_limits<std::int32_t>::max());
}

TEST_F(DocumentComposites, ThreeCompositesSaveAndReopenEqual)
{
    // Each of the three sets uses different optional parts: labels, subjects without copies, and
    // extra copies with copies from orders. Reopening therefore exercises several forms of the
    // items record.
    CItemsSet labels;
    labels.itemsIn.Add(QStringLiteral("s1"));
    labels.labels.Set(QStringLiteral("s1"), QStringLiteral("Staff"));
    CItemsSet noCopy(true);
    noCopy.noCopyItems.ids.GetForWrite().insert(QStringLiteral("s2"));
    CItemsSet extra;
    extra.extraCopies = 3;
    extra.copiesFromOrder = true;
    const QString k1 = composites.AddComposite(QStringLiteral("Labels"), QString(), labels);
    const QString k2 = composites.AddComposite(QStringLiteral("No copy"), QString(), noCopy);
    const QString k3 = composites.AddComposite(QStringLiteral("Extra"), QString(), extra);
    COMPOSITE_DESIGNS sized;
    sized.pageTemplate = QStringLiteral("Page");
    sized.pageSize = QStringLiteral("21589:27939:1");
    composites.SetCompositeDesigns(k3, sized);
    auto first = PageImage();
    first->Add(PageImage(), QStringLiteral("block/0"), FrameAt(1), jvqImage::Placement());
    auto second = PageImage();
    second->Add(PageImage(), QStringLiteral("board/0"), FrameAt(2), jvqImage::Placement());
    // Both versions of k3 receive a tweaked page, with a different item and x in each, so mixing
    // them up on reload would show.
    composites.StorePageTweaks(k3, nullptr, first, nullptr, second);

    const QString path = SaveAs(doc, "three.vqk");
    // The document is closed before the tests read the file's streams directly, so that the saved
    // state is what they see.
    ASSERT_TRUE(doc.CloseFile());
    const QByteArray list = jobtest::StreamBytes(path, QStringLiteral("#Composite/@List"));
    const QByteArray itemsVersion = QByteArray::fromHex("1002"); // extra copies with copies from order
    // The items record's own version 00 01 is followed directly by the word 10 02, which is 0x0210
    // low byte first. Searching for the pair avoids depending on the offset inside the stream.
    EXPECT_TRUE(list.contains(QByteArray::fromHex("0001") + itemsVersion)) << list.toHex().constData();

    // An independent reader lists both streams.
    QProcess olefile;
    // Needs python3 at this path with the olefile module installed. The script prints one stream
    // path on each line, with the storage and stream names joined by a slash.
    olefile.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral("-c"),
                   QStringLiteral("import olefile,sys; print('\\n'.join('/'.join(e) for e in "
                                  "olefile.OleFileIO(sys.argv[1]).listdir()))"),
                   path});
    ASSERT_TRUE(olefile.waitForFinished(30000));
    const QString listed = QString::fromUtf8(olefile.readAllStandardOutput());
    EXPECT_TRUE(listed.contains(QStringLiteral("#Composite/@List"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("#Composite/@Tweaks"))) << listed.toStdString();

    CTheDocument reopened(&app);
    ASSERT_TRUE(reopened.OpenFile(path, false));
    JobComposites &reopenedComposites = JobComposites::Of(reopened);
    EXPECT_EQ(reopenedComposites.GetComposite(k1).items, labels);
    EXPECT_EQ(reopenedComposites.GetComposite(k2).items, noCopy);
    EXPECT_EQ(reopenedComposites.GetComposite(k3).items, extra);
    EXPECT_EQ(reopenedComposites.GetComposite(k3).designs, sized);
    EXPECT_EQ(reopenedComposites.GetCompositeName(k2), QStringLiteral("No copy"));
    auto probe = PageImage();
    probe->Add(PageImage(), QStringLiteral("board/0"), FrameAt(9), jvqImage::Placement());
    reopenedComposites.ApplyPageTweaks(k3, nullptr, probe);
    // The probe starts at 9, and 2 is the x stored for the second version, so the frame was read
    // from the file and applied by name.
    EXPECT_EQ(probe->GetItemFrame(0).cx, 2);

    // Without tweaks the next save removes "@Tweaks".
    reopenedComposites.RemovePageTweaks(k3);
    // k3 was the only composite with tweaks. Saving must delete the stream left by the earlier
    // save, or the removed tweaks would come back at the next open.
    ASSERT_TRUE(reopened.SaveFile());
    ASSERT_TRUE(reopened.CloseFile());
    EXPECT_TRUE(jobtest::StreamBytes(path, QStringLiteral("#Composite/@Tweaks")).isNull());
    EXPECT_FALSE(jobtest::StreamBytes(path, QStringLiteral("#Composite/@List")).isNull());
}

TEST_F(DocumentComposites, AnEmptyJobWritesAnEmptyListAndNoTweaks)
{
    const QString path = SaveAs(doc, "empty.vqk");
    ASSERT_TRUE(doc.CloseFile());
    // The stream has its own version word 00 01 in front of the list, which is itself the six
    // bytes of version 1 and count 0.
    EXPECT_EQ(jobtest::StreamBytes(path, QStringLiteral("#Composite/@List")), QByteArray::fromHex("0001000100000000"));
    EXPECT_TRUE(jobtest::StreamBytes(path, QStringLiteral("#Composite/@Tweaks")).isNull());
}

// A stream of another version is refused: skipping it would let the next save write the
// job without its composites. The open fails and the file is left as it was.
TEST_F(DocumentComposites, AListOrTweaksStreamOfAnotherVersionFailsTheOpen)
{
    composites.AddComposite(QStringLiteral("Kept"), QString(), CItemsSet());
    const QString path = SaveAs(doc, "newer.vqk");
    ASSERT_TRUE(doc.CloseFile());
    for (const char *stream : {"@List", "@Tweaks"}) {
        {
            std::shared_ptr<IStorage> root, sub;
            ASSERT_TRUE(SUCCEEDED(StgOpenStorage(path, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root)));
            ASSERT_TRUE(SUCCEEDED(root->OpenStorage(QStringLiteral("#Composite"),
                                                    STGM_READWRITE | STGM_SHARE_EXCLUSIVE, sub)));
            std::shared_ptr<IStream> s;
            // STGM_CREATE replaces the existing "@List" and also allows "@Tweaks" to be made,
            // which this job does not have because no tweaks were stored.
            ASSERT_TRUE(SUCCEEDED(sub->CreateStream(QString::fromUtf8(stream),
                                                    STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, s)));
            // The leading word 00 02 is 0x0200, an unknown major. What follows has the form of an
            // empty list, so the content gives no other reason to refuse it.
            const QByteArray bytes = QByteArray::fromHex("0002000100000000");
            std::uint32_t written = 0;
            ASSERT_TRUE(SUCCEEDED(s->Write(bytes.constData(), std::uint32_t(bytes.size()), &written)));
            s.reset();
            // Commits go from the inside out: the sub-storage into the root, then the root into
            // the file. The enclosing block then releases the exclusive handles before the file is
            // read and opened below.
            ASSERT_TRUE(SUCCEEDED(sub->Commit(STGC_DEFAULT)));
            ASSERT_TRUE(SUCCEEDED(root->Commit(STGC_DEFAULT)));
        }
        const QByteArray before = jobtest::FileBytes(path);
        CTheDocument reader(&app);
        // Clearing the earlier messages ensures that the last error checked belongs to this open.
        app.errors.clear();
        EXPECT_FALSE(reader.OpenDocumentFile(path)) << stream;
        ASSERT_FALSE(app.errors.isEmpty()) << stream;
        EXPECT_TRUE(app.errors.back().contains(QStringLiteral("more recent version"))) << app.errors.back().toStdString();
        // A refused open must not touch the file. The bytes were taken after the stream was
        // replaced, so any write by the reader would show.
        EXPECT_EQ(jobtest::FileBytes(path), before) << stream;
    }
}

// A page features a subject through a main block or a free picture placeholder, also one
// nested in a group; blocks areas, the list and attribute-bound holders do not count.
TEST(CompositeFeaturesSubject, TheTemplateObjectsThatMakeAPagePerSubject)
{
    using namespace jvqImage;
    // Puts the objects on a page, or on an inner image that is added to the page as "group" when
    // nested is set. Without nesting, target and page are the same image.
    auto with = [](std::vector<std::shared_ptr<IFrameObject>> objects, bool nested = false) {
        auto page = PageImage();
        auto target = nested ? PageImage() : page;
        for (const auto &o : objects)
            target->Add(o, QString(), FrameAt(1), Placement());
        if (nested)
            page->Add(target, QStringLiteral("group"), FrameAt(1), Placement());
        return page;
    };
    // Areas and holders appear both as counting and non-counting kinds, so the decision has to go
    // by the kind and not by the object's type. The last case needs a search that descends into
    // groups.
    struct Case
    {
        const char *what;
        std::shared_ptr<CompositeImage> page;
        bool features;
    } cases[] = {
        {"empty", with({}), false},
        {"blocks area and list", with({CreateArea(AreaKind::SubjectBlocks), CreateArea(AreaKind::UnfeaturedList)}), false},
        {"attribute-bound holder", with({CreateHolder(HolderKind::Labeled)}), false},
        {"main block", with({CreateArea(AreaKind::SubjectBlocks), CreateArea(AreaKind::MainSubjectBlock)}), true},
        {"picture placeholder", with({CreateHolder(HolderKind::Hole)}), true},
        {"placeholder in a group", with({CreateHolder(HolderKind::Placeholder)}, true), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PageImageFeaturesSubject(c.page), c.features) << c.what;
}

TEST_F(DocumentComposites, ATemplateNotInTheCatalogueFeaturesNoSubject)
{
    const QString key = composites.AddComposite(QStringLiteral("A"), QString(), CItemsSet(true));
    COMPOSITE_DESIGNS designs;
    designs.pageTemplate = QStringLiteral("No such page");
    composites.SetCompositeDesigns(key, designs);
    // A page template that cannot be found is an ordinary negative answer here and not an
    // exception, unlike an unknown composite key.
    EXPECT_FALSE(composites.CompositeFeaturesSubject(key));
}

TEST(CompositeTweaksRecord, RoundTripAndRefusals)
{
    COMPOSITE_TWEAKS tweaks;
    tweaks[QStringLiteral("K")].first[QStringLiteral("block/0")] = FrameAt(1);
    tweaks[QStringLiteral("K")].second[QStringLiteral("board/0")] = FrameAt(2);
    // Indexing the map is enough to create the entry for "L", so the map holds two composites
    // while the record must count only one.
    tweaks[QStringLiteral("L")]; // no frames: not written
    jvq::TArchiveMemory out(256);
    WriteCompositeTweaks(out, tweaks);
    const QByteArray bytes = out.ToByteArray();
    // Version 00 01, then the count 01 00 00 00. The count has to leave out "L" as well, or a
    // reader would look for a second entry that was never written.
    EXPECT_EQ(bytes.left(6), QByteArray::fromHex("000101000000"));
    {
        jvq::TArchiveMemory in(bytes);
        COMPOSITE_TWEAKS back;
        ReadCompositeTweaks(in, back);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_TRUE(back[QStringLiteral("K")] == tweaks[QStringLiteral("K")]);
    }
    // Both count cases use ff ff ff 7f, which is 2147483647. The first has 64 bytes behind it, far
    // too few, and the second places the count after a complete key "K" with nothing behind it.
    struct Case
    {
        const char *what;
        QByteArray bytes;
        int kind;
        const char *source;
    } cases[] = {
        {"tweaks of another major", QByteArray::fromHex("000200000000"), jvq::TArchiveException::BadSchema,
         "DocumentComposite(620)"},
        {"a count the bytes cannot hold", QByteArray::fromHex("0001ffffff7f") + QByteArray(64, '\0'),
         jvq::TArchiveException::EndOfFile, ""},
        {"a frame count the bytes cannot hold", QByteArray::fromHex("000101000000" "0001014b" "00" "ffffff7f"),
         jvq::TArchiveException::EndOfFile, ""},
    };
    for (const Case &c : cases) {
        jvq::TArchiveMemory in(c.bytes);
        COMPOSITE_TWEAKS back;
        try {
            ReadCompositeTweaks(in, back);
            ADD_FAILURE() << c.what;
        } catch (const jvq::TArchiveException &e) {
            EXPECT_EQ(e.kind(), c.kind) << c.what;
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.source))) << c.what << ": " << e.what();
        }
        // In the frame count case the key has already been read when the refusal comes. The
        // caller's map must still be empty, so no entry with missing frames is left behind.
        EXPECT_TRUE(back.empty()) << c.what;
    }
}
