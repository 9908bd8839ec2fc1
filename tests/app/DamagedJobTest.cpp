// A job the program saved, damaged one element at a time (dropped, renamed, replaced by the
// other kind, cut to nothing or to half): every damage is refused, opens read only naming what
// the job lacks, or opens for writing and a save keeps everything the job held. And the
// program's own File Open shows what a damaged job lacks.
#include "ShellTestSupport.h"
#include "WholeJob.h"

#include "app/JobPartsSetup.h"
#include "document/Document.h"
#include "document/DocumentStrings.h"
#include "orders/JobOrders.h"
#include "orders/Order.h"
#include "orders/Payments.h"
#include "platform/registry/SettingsStore.h"
#include "platform/storage/Storage.h"
#include "support/FuzzSeedsCompound.h"
#include "support/StoredBytes.h"
#include "tests/document/FakeJobApplication.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace damagedjob {
namespace {

struct Element {
    QString path;
    bool storage = false;
    std::uint64_t size = 0;
};

void ListElements(IStorage &storage, const QString &prefix, std::vector<Element> &out)
{
    std::vector<STATSTG> kids;
    ASSERT_TRUE(SUCCEEDED(storage.EnumElements(kids)));
    for (const STATSTG &kid : kids) {
        const QString path = prefix + kid.name;
        out.push_back({path, kid.type != STGTY_STREAM, kid.size});
        if (kid.type == STGTY_STREAM)
            continue;
        std::shared_ptr<IStorage> sub;
        ASSERT_TRUE(SUCCEEDED(storage.OpenStorage(kid.name, STGM_READ | STGM_SHARE_EXCLUSIVE, sub)));
        ListElements(*sub, path + QLatin1Char('/'), out);
    }
}

std::vector<Element> Elements(const QString &file)
{
    std::shared_ptr<IStorage> root;
    std::vector<Element> out;
    EXPECT_TRUE(SUCCEEDED(StgOpenStorage(file, STGM_READ | STGM_SHARE_DENY_WRITE, root)));
    if (root)
        ListElements(*root, QString(), out);
    return out;
}

// Every stream of the file by its path.
std::map<QString, QByteArray> Streams(const QString &file)
{
    std::shared_ptr<IStorage> root;
    std::map<QString, QByteArray> out;
    EXPECT_TRUE(SUCCEEDED(StgOpenStorage(file, STGM_READ | STGM_SHARE_DENY_WRITE, root)));
    if (root)
        fuzzseeds::CollectStreams(*root, QString(), out);
    return out;
}

// Runs change on the storage that holds the element at path (its name passed along), then
// commits every storage on the way back to the root.
void ChangeAt(const QString &file, const QString &path,
              const std::function<HRESULT(IStorage &parent, const QString &name)> &change)
{
    std::shared_ptr<IStorage> root;
    ASSERT_TRUE(SUCCEEDED(StgOpenStorage(file, STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root)));
    const QStringList names = path.split(QLatin1Char('/'));
    std::vector<std::shared_ptr<IStorage>> chain{root};
    for (int i = 0; i + 1 < names.size(); ++i) {
        std::shared_ptr<IStorage> sub;
        ASSERT_TRUE(SUCCEEDED(chain.back()->OpenStorage(names[i], STGM_READWRITE | STGM_SHARE_EXCLUSIVE, sub)));
        chain.push_back(sub);
    }
    ASSERT_TRUE(SUCCEEDED(change(*chain.back(), names.back())));
    while (!chain.empty()) {
        ASSERT_TRUE(SUCCEEDED(chain.back()->Commit(STGC_DEFAULT)));
        chain.pop_back();
    }
}

HRESULT WriteStream(IStorage &parent, const QString &name, const QByteArray &bytes)
{
    std::shared_ptr<IStream> s;
    HRESULT hr = parent.CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, s);
    std::uint32_t written = 0;
    if (SUCCEEDED(hr) && !bytes.isEmpty())
        hr = s->Write(bytes.constData(), std::uint32_t(bytes.size()), &written);
    return hr;
}

enum class Damage { Drop, Rename, OtherKind, CutToZero, CutToHalf };

const char *DamageName(Damage d)
{
    switch (d) {
    case Damage::Drop:
        return "dropped";
    case Damage::Rename:
        return "renamed";
    case Damage::OtherKind:
        return "of the other kind";
    case Damage::CutToZero:
        return "cut to nothing";
    case Damage::CutToHalf:
        return "cut to half";
    }
    return "";
}

void Apply(const QString &file, const Element &e, Damage d)
{
    const QByteArray bytes = e.storage ? QByteArray() : storedbytes::StreamBytes(file, e.path);
    ChangeAt(file, e.path, [&](IStorage &parent, const QString &name) -> HRESULT {
        switch (d) {
        case Damage::Drop:
            return parent.DestroyElement(name);
        case Damage::Rename: {
            QString renamed = name;
            renamed.back() = renamed.back() == QLatin1Char('Z') ? QLatin1Char('Y') : QLatin1Char('Z');
            return parent.RenameElement(name, renamed);
        }
        case Damage::OtherKind: {
            const HRESULT hr = parent.DestroyElement(name);
            if (FAILED(hr))
                return hr;
            if (e.storage)
                return WriteStream(parent, name, QByteArray("\x00\x01", 2));
            std::shared_ptr<IStorage> made;
            return parent.CreateStorage(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, made);
        }
        case Damage::CutToZero:
            return WriteStream(parent, name, QByteArray());
        case Damage::CutToHalf:
            return WriteStream(parent, name, bytes.left(bytes.size() / 2));
        }
        return E_FAIL;
    });
}

// Elements whose loss nothing else in the job shows, and which a job without them holds
// rightly: a save cannot tell them from a job that never had them. The notes are written once
// they are set; the colour profile once one is embedded; a link stream once its table holds a
// link (the folder tree and the subjects' folders, which the rest of the job proves, are not
// among them).
bool MayBeLost(const QString &path)
{
    if (path == QLatin1String("@Notes") || path == QLatin1String("@Images-Individual/@ICM"))
        return true;
    return path.startsWith(QLatin1String("@Details/@Folders/@Links#")) &&
           path != QLatin1String("@Details/@Folders/@Links#Subjects");
}

// An image's pixels (its storage in "@Images-Individual" and the bitmaps in it) are written
// when it is imported and never by a save: a damaged one stays as the file holds it, and the
// images part says so where it loads them.
bool KeptAsItIs(const QString &path)
{
    return path.startsWith(QLatin1String("@Images-Individual/")) && path != QLatin1String("@Images-Individual/@List") &&
           path != QLatin1String("@Images-Individual/@ICM");
}

bool Within(const QString &stream, const QString &element)
{
    return stream == element || stream.startsWith(element + QLatin1Char('/'));
}

class DamagedJob : public ::testing::Test
{
protected:
    DamagedJob()
    {
        RegisterShellJobParts();
        RegisterOrdersJobParts();
        ORDER::ResetRules();
        app.filesPath = dir.path();
    }
    ~DamagedJob() override { ORDER::ResetRules(); }

    // The job of WholeJob.h with payment marks and a comment too, saved by the program.
    QString SaveWholeJob()
    {
        CTheDocument doc(&app);
        EXPECT_TRUE(doc.NewFile());
        wholejob::Ids ids;
        wholejob::Fill(doc, ids);
        JobOrders::Of(doc).SetPaid(ids.ann, true);
        JobOrders::Of(doc).SetPaymentComment(ids.dora, QStringLiteral("cash"));
        const QString path = dir.filePath(QStringLiteral("whole.vqk"));
        app.fileAnswers.push_back(path);
        EXPECT_TRUE(doc.SaveFileAs());
        EXPECT_TRUE(doc.CloseFile());
        return path;
    }

    ScopedAppSettings settings;
    QTemporaryDir dir;
    FakeJobApplication app;
};

TEST_F(DamagedJob, EveryDamageIsRefusedOrNamedOrLosesNothing)
{
    const QString whole = SaveWholeJob();
    const std::map<QString, QByteArray> wholeStreams = Streams(whole);
    const std::vector<Element> elements = Elements(whole);
    ASSERT_GT(elements.size(), 20u);
    // The parts whose silent loss costs the most (orders, payments, prices, match rows, the job's own
    // settings, the folder links) are among them.
    for (const char *path : {"@Attributes", "@Orders/@Table", "@Packages/@Table", "@Payments/@Table",
                             "@Details/@Match/@Table", "@Details/@Folders/@Links", "@Details/@Folders/@Links#Subjects"})
        EXPECT_TRUE(wholeStreams.count(QString::fromLatin1(path))) << path;

    int refused = 0;
    int named = 0;
    int whole_ = 0;
    const QString file = dir.filePath(QStringLiteral("damaged.vqk"));
    // The undamaged job first: it opens for writing and its save keeps every stream.
    std::vector<std::pair<const Element *, Damage>> cases{{nullptr, Damage::Drop}};
    for (const Element &e : elements)
        for (Damage d : {Damage::Drop, Damage::Rename, Damage::OtherKind, Damage::CutToZero, Damage::CutToHalf})
            if (!e.storage || d == Damage::Drop || d == Damage::Rename || d == Damage::OtherKind)
                if (!(d == Damage::CutToHalf && e.size < 2) && !(d == Damage::CutToZero && e.size == 0))
                    cases.emplace_back(&e, d);

    for (const auto &[element, damage] : cases) {
        const QString what = element ? element->path : QStringLiteral("(nothing)");
        SCOPED_TRACE((what + QStringLiteral(" ") + QString::fromLatin1(element ? DamageName(damage) : "")).toStdString());
        QFile::remove(file);
        ASSERT_TRUE(QFile::copy(whole, file));
        if (element) {
            ASSERT_NO_FATAL_FAILURE(Apply(file, *element, damage));
        }
        const QByteArray damaged = storedbytes::FileBytes(file);
        const std::map<QString, QByteArray> damagedStreams = Streams(file);
        app.boxes.clear();
        app.errors.clear();

        CTheDocument doc(&app);
        const bool opened = doc.OpenDocumentFile(file);
        if (!opened || !doc.IsOpen()) {
            // Refused, in words, and the file as it was.
            ++refused;
            EXPECT_FALSE(doc.IsOpen());
            EXPECT_EQ(app.errors.size(), 1) << app.errors.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(storedbytes::FileBytes(file), damaged);
            EXPECT_TRUE(element != nullptr) << "the whole job was refused";
            continue;
        }
        if (doc.IsReadOnly()) {
            // Read only, saying what the job lacks, and nothing written.
            ++named;
            ASSERT_TRUE(element != nullptr) << "the whole job opened read only";
            EXPECT_FALSE(doc.MissingParts().isEmpty());
            ASSERT_FALSE(app.boxes.isEmpty());
            EXPECT_TRUE(app.boxes[0].startsWith(DocumentString(DocStr::DamagedReadOnly).section(QLatin1Char('%'), 0, 0)))
                << app.boxes[0].toStdString();
            EXPECT_TRUE(app.boxes[0].contains(QLatin1Char('(') + element->path + QLatin1Char(')')))
                << app.boxes[0].toStdString();
            doc.SetModified(false);
            EXPECT_TRUE(doc.CloseFile());
            EXPECT_EQ(storedbytes::FileBytes(file), damaged);
            continue;
        }
        // For writing, without a word about damage; a save keeps every stream the job held but
        // those whose loss nothing in the job shows.
        ++whole_;
        EXPECT_TRUE(doc.MissingParts().isEmpty());
        // The job's notes are shown on every open (unless the damage took them); nothing else is.
        QStringList boxes = app.boxes;
        boxes.removeAll(QStringLiteral("notes: Retakes on Friday"));
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
        doc.SetModified(true);
        EXPECT_NO_THROW(EXPECT_TRUE(doc.SaveFile()));
        EXPECT_TRUE(doc.CloseFile());
        const std::map<QString, QByteArray> saved = Streams(file);
        for (const auto &[path, bytes] : wholeStreams) {
            if (path == QLatin1String("@Header") || path == QLatin1String("@Usage"))
                continue;
            if (element && Within(path, element->path) && MayBeLost(element->path))
                continue;
            const auto found = saved.find(path);
            if (element && Within(path, element->path) && KeptAsItIs(path)) {
                const auto before = damagedStreams.find(path);
                EXPECT_EQ(found == saved.end(), before == damagedStreams.end()) << path.toStdString();
                if (found != saved.end() && before != damagedStreams.end()) {
                    EXPECT_TRUE(found->second == before->second) << "the save changed " << path.toStdString();
                }
                continue;
            }
            EXPECT_TRUE(found != saved.end()) << "the save lost " << path.toStdString();
            if (found != saved.end()) {
                EXPECT_TRUE(found->second == bytes) << "the save changed " << path.toStdString();
            }
        }
    }
    // Each outcome occurs: the table reaches all three.
    EXPECT_GT(refused, 0);
    EXPECT_GT(named, 0);
    EXPECT_GT(whole_, 1);
}

// The program's File Open (Ctrl+O and the file dialog) on a job this program saved whose
// orders table was renamed: the job opens read only, and the box says it lacks the table.
class DamagedJobOpen : public ProgramShellTest
{
protected:
    // The order rules the order code reads are process-wide, and File Open makes the job's
    // folder (a temporary one here) the current folder of the process.
    DamagedJobOpen() { ORDER::ResetRules(); }
    ~DamagedJobOpen() override
    {
        StopProgram();
        ORDER::ResetRules();
        QDir::setCurrent(m_current);
    }

private:
    const QString m_current = QDir::currentPath();
};

TEST_F(DamagedJobOpen, FileOpenOfAJobWithItsOrdersTableRenamedOpensReadOnlyNamingIt)
{
    StartProgram();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("orders.vqk"));
    {
        HeadlessJobApplication headless;
        headless.filesPath = folder.path();
        CTheDocument maker(&headless);
        ASSERT_TRUE(maker.NewFile());
        const QString ann = maker.AddItem(QString(), QStringLiteral("Ann"), CDetailsValues());
        ASSERT_TRUE(JobOrders::Of(maker).SetOrderText(ann, QStringLiteral("B")));
        headless.nextSavePath = path;
        ASSERT_TRUE(maker.SaveFile());
        maker.CloseFile();
    }
    ASSERT_NO_FATAL_FAILURE(ChangeAt(path, QStringLiteral("@Orders/@Table"), [](IStorage &parent, const QString &name) {
        return parent.RenameElement(name, QStringLiteral("@Tables"));
    }));
    const QByteArray damaged = storedbytes::FileBytes(path);

    dialogs.messageBoxes.clear();
    dialogs.fileAnswers.push_back(ui::FileDialogResult{{path}, {}});
    frame->activateWindow();
    QApplication::setActiveWindow(frame);
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : frame->ActiveFrame();
    QTest::keyClick(target, Qt::Key_O, Qt::ControlModifier);

    ASSERT_TRUE(doc->IsOpen());
    EXPECT_EQ(doc->GetPathName(), path);
    EXPECT_TRUE(doc->IsReadOnly());
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text,
              DocumentString(DocStr::DamagedReadOnly).arg(QStringLiteral("the orders table (@Orders/@Table)")));
    doc->SetModified(false);
    EXPECT_TRUE(doc->CloseFile());
    EXPECT_EQ(storedbytes::FileBytes(path), damaged);
}

} // namespace
} // namespace damagedjob
