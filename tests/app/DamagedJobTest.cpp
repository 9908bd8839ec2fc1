// A job the program saved, damaged one element at a time (dropped, renamed, replaced by the
// other kind, cut to nothing or to half), or one link of its directory at a time: every damage
// is refused, opens read only naming what the job lacks, or opens for writing and a save keeps
// everything the job held. And the program's own File Open shows what a damaged job lacks.
#include "ShellTestSupport.h"
#include "WholeJob.h"

#include "app/JobPartsSetup.h"
#include "common/Archive.h"
#include "composite/JobComposites.h"
#include "design/JobGraphics.h"
#include "document/Document.h"
#include "document/DocumentStrings.h"
#include "images/JobBackgrounds.h"
#include "orders/JobOrders.h"
#include "orders/Order.h"
#include "orders/Payments.h"
#include "platform/registry/SettingsStore.h"
#include "platform/storage/CfbFormat.h"
#include "platform/storage/Storage.h"
#include "support/FuzzSeedsCompound.h"
#include "support/StoredBytes.h"
#include "tests/document/FakeJobApplication.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

// An image's pixels (its storage in "@Images-Individual" and the bitmaps in it), and a mask's,
// background's or graphic's picture, are written when it is added and never by a save: a damaged
// one stays as the file holds it, and the part says so where it loads them.
bool KeptAsItIs(const QString &path)
{
    for (const char *pictures : {"@Masks/-", "@Backgrounds/-", "@Graphics/-"})
        if (path.startsWith(QLatin1String(pictures)))
            return true;
    return path.startsWith(QLatin1String("@Images-Individual/")) && path != QLatin1String("@Images-Individual/@List") &&
           path != QLatin1String("@Images-Individual/@ICM");
}

bool Within(const QString &stream, const QString &element)
{
    return stream == element || stream.startsWith(element + QLatin1Char('/'));
}

// One entry of a compound file's directory: the element's path, and where in the file its left
// and right sibling links are stored.
struct DirEntry {
    QString path;
    std::uint32_t leftAt = 0;
    std::uint32_t rightAt = 0;
};

// The directory of the compound file in bytes, walked from the root's tree (a file small
// enough for its allocation table to be named in the header).
std::vector<DirEntry> Directory(const QByteArray &file)
{
    using namespace qv::cfb;
    const auto *data = reinterpret_cast<const std::uint8_t *>(file.constData());
    const auto size = std::uint64_t(file.size());
    std::vector<DirEntry> out;
    if (size < 512)
        return out;
    const std::uint32_t sectorSize = 1u << Get16(data + 0x1E);
    const auto sectorAt = [&](std::uint32_t sector) { return std::uint64_t(sector + 1) * sectorSize; };
    std::vector<std::uint32_t> fat;
    for (std::uint32_t i = 0; i < HeaderDifatCount; ++i) {
        const std::uint32_t fatSector = Get32(data + 0x4C + 4 * i);
        if (fatSector > MAXREGSECT || sectorAt(fatSector) + sectorSize > size)
            break;
        for (std::uint32_t k = 0; k < sectorSize / 4; ++k)
            fat.push_back(Get32(data + sectorAt(fatSector) + 4 * k));
    }
    std::vector<std::uint64_t> entryAt;
    for (std::uint32_t sector = Get32(data + 0x30);
         sector <= MAXREGSECT && sector < fat.size() && entryAt.size() < 4096; sector = fat[sector])
        for (std::uint32_t k = 0; k < sectorSize / DirEntrySize; ++k)
            if (sectorAt(sector) + (k + 1) * DirEntrySize <= size)
                entryAt.push_back(sectorAt(sector) + k * DirEntrySize);
    const std::function<void(std::uint32_t, const QString &, int)> walk = [&](std::uint32_t id, const QString &within,
                                                                              int depth) {
        if (id >= entryAt.size() || depth > 64)
            return;
        const std::uint8_t *e = data + entryAt[id];
        const int nameBytes = std::min<int>(Get16(e + 0x40), 64);
        QString name;
        for (int i = 0; i + 1 < nameBytes - 1; i += 2)
            name += QChar(Get16(e + i));
        const QString path = within + name;
        out.push_back({path, std::uint32_t(entryAt[id] + 0x44), std::uint32_t(entryAt[id] + 0x48)});
        walk(Get32(e + 0x44), within, depth + 1);
        walk(Get32(e + 0x48), within, depth + 1);
        if (e[0x42] == TypeStorage)
            walk(Get32(e + 0x4C), path + QLatin1Char('/'), depth + 1);
    };
    if (!entryAt.empty())
        walk(Get32(data + entryAt[0] + 0x4C), QString(), 0);
    return out;
}

enum class Outcome { Refused, Named, Whole };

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
        // Every link table holds a link and every optional part something: a subject's label,
        // a group, the folder's picture, a composite in the folder, a mask, a background and a
        // graphic.
        doc.SetItemRelationship(ids.ann, ids.grade5, QStringLiteral("front"));
        doc.Collections().groups.SetOwner(QStringLiteral("G1"), ids.grade5);
        const ID_LIST filed = doc.Collections().imagesFolder.GetMembers(ids.grade5);
        EXPECT_FALSE(filed.empty());
        const QString image = filed.empty() ? QString() : filed.At(0);
        doc.Collections().folderImage.Set(ids.grade5, image);
        EXPECT_FALSE(JobComposites::Of(doc).AddComposite(QStringLiteral("Class"), ids.grade5, CItemsSet()).isEmpty());
        const auto picture = [] {
            auto bitmap = jvqImage::CreateBitmap();
            bitmap->SetImage(imaging_fixtures::Gradient(6, 6));
            return bitmap;
        };
        JobBackgrounds &pictures = JobBackgrounds::Of(doc);
        pictures.SetImageMaskName(image, pictures.AddMask(picture(), QStringLiteral("mask.png")));
        pictures.SetImageBackgroundName(image, pictures.AddBackground(picture(), QStringLiteral("sky.png")));
        GRAPHIC_IMAGES logo;
        logo.kind = GraphicKindBitmap;
        logo.bitmap = picture();
        JobGraphics::Of(doc).UpdateGraphic(QStringLiteral("LOGO"), logo, QString());
        const QString path = dir.filePath(QStringLiteral("whole.vqk"));
        app.fileAnswers.push_back(path);
        EXPECT_TRUE(doc.SaveFileAs());
        EXPECT_TRUE(doc.CloseFile());
        return path;
    }

    // Opens the damaged job at file, whose elements at the paths lost are damaged or gone, and
    // checks what came of it: refused in words with the file as it was; read only, naming one of
    // them, with nothing written; or for writing without a word, and a save keeps every stream of
    // the whole job (wholeStreams) but an image's, which stays as the file held it.
    Outcome OpenDamaged(const QString &file, const QStringList &lost, const std::map<QString, QByteArray> &wholeStreams)
    {
        const QByteArray damaged = storedbytes::FileBytes(file);
        const std::map<QString, QByteArray> damagedStreams = Streams(file);
        app.boxes.clear();
        app.errors.clear();
        const auto isLost = [&](const QString &path) {
            return std::any_of(lost.begin(), lost.end(), [&](const QString &l) { return Within(path, l); });
        };

        CTheDocument doc(&app);
        const bool opened = doc.OpenDocumentFile(file);
        if (!opened || !doc.IsOpen()) {
            EXPECT_FALSE(doc.IsOpen());
            EXPECT_EQ(app.errors.size(), 1) << app.errors.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(storedbytes::FileBytes(file), damaged);
            return Outcome::Refused;
        }
        if (doc.IsReadOnly()) {
            EXPECT_FALSE(doc.MissingParts().isEmpty());
            EXPECT_FALSE(app.boxes.isEmpty());
            const QString box = app.boxes.value(0);
            EXPECT_TRUE(box.startsWith(DocumentString(DocStr::DamagedReadOnly).section(QLatin1Char('%'), 0, 0)))
                << box.toStdString();
            EXPECT_TRUE(std::any_of(lost.begin(), lost.end(), [&](const QString &l) {
                return box.contains(QLatin1Char('(') + l + QLatin1Char(')'));
            })) << box.toStdString();
            doc.SetModified(false);
            EXPECT_TRUE(doc.CloseFile());
            EXPECT_EQ(storedbytes::FileBytes(file), damaged);
            return Outcome::Named;
        }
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
            const auto found = saved.find(path);
            if (isLost(path) && KeptAsItIs(path)) {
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
        return Outcome::Whole;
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
    // settings), every link table and the parts a save writes only when the job has them are among
    // them.
    for (const char *path :
         {"@Attributes", "@Orders/@Table", "@Packages/@Table", "@Payments/@Table", "@Details/@Match/@Table",
          "@Details/@Folders/@Links", "@Details/@Folders/@Links#ImagesFolder", "@Details/@Folders/@Links#FolderImage",
          "@Details/@Folders/@Links#Subjects", "@Details/@Folders/@Links#SubjectsHome",
          "@Details/@Folders/@Links#SubjectsRelationships", "@Details/@Folders/@Links#Groups",
          "@Details/@Folders/@Links#Composites", "@Notes", "@Images-Individual/@ICM", "#Composite/@List"})
        EXPECT_TRUE(wholeStreams.count(QString::fromLatin1(path))) << path;
    const auto within = [&](const char *storage) {
        return std::count_if(elements.begin(), elements.end(),
                             [&](const Element &e) { return e.path.startsWith(QLatin1String(storage)); });
    };
    EXPECT_GT(within("@Masks/"), 2);
    EXPECT_GT(within("@Backgrounds/"), 2);
    EXPECT_GT(within("@Graphics/"), 2);

    std::map<Outcome, int> outcomes;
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
        SCOPED_TRACE(
            (what + QStringLiteral(" ") + QString::fromLatin1(element ? DamageName(damage) : "")).toStdString());
        QFile::remove(file);
        ASSERT_TRUE(QFile::copy(whole, file));
        if (element) {
            ASSERT_NO_FATAL_FAILURE(Apply(file, *element, damage));
        }
        const Outcome outcome = OpenDamaged(file, element ? QStringList{element->path} : QStringList(), wholeStreams);
        ++outcomes[outcome];
        EXPECT_TRUE(element != nullptr || outcome == Outcome::Whole) << "the whole job was not taken whole";
    }
    // Each outcome occurs: the table reaches all three.
    EXPECT_GT(outcomes[Outcome::Refused], 0);
    EXPECT_GT(outcomes[Outcome::Named], 0);
    EXPECT_GT(outcomes[Outcome::Whole], 1);
}

// One sibling link of the directory set to none takes the element it led to with every element
// below that one in the tree (a storage with all it holds): a job whose "@Usage" goes with its
// notes and masks must not open as one that never had them. Each link of the root's elements and
// of every part's storage, cut in turn.
TEST_F(DamagedJob, EveryCutDirectoryLinkIsRefusedOrNamedOrLosesNothing)
{
    const QString whole = SaveWholeJob();
    const std::map<QString, QByteArray> wholeStreams = Streams(whole);
    const std::vector<Element> wholeElements = Elements(whole);
    const QByteArray bytes = storedbytes::FileBytes(whole);
    const std::vector<DirEntry> entries = Directory(bytes);
    ASSERT_FALSE(entries.empty());

    std::map<Outcome, int> outcomes;
    int usageCut = 0;
    const QString file = dir.filePath(QStringLiteral("cut.vqk"));
    for (const DirEntry &entry : entries) {
        // The elements of the root and of the parts' storages, not those deeper (inside an image's
        // storage, a folder list's).
        if (entry.path.count(QLatin1Char('/')) > 1)
            continue;
        for (const std::uint32_t at : {entry.leftAt, entry.rightAt}) {
            if (qv::cfb::Get32(reinterpret_cast<const std::uint8_t *>(bytes.constData()) + at) == qv::cfb::NOSTREAM)
                continue;
            SCOPED_TRACE(
                QStringLiteral("%1 %2 link").arg(entry.path, at == entry.leftAt ? "left" : "right").toStdString());
            QByteArray cut = bytes;
            qv::cfb::Put32(reinterpret_cast<std::uint8_t *>(cut.data()) + at, qv::cfb::NOSTREAM);
            QFile::remove(file);
            {
                QFile out(file);
                ASSERT_TRUE(out.open(QIODevice::WriteOnly));
                ASSERT_EQ(out.write(cut), cut.size());
            }
            // What the cut took: every element the directory no longer reaches.
            const std::vector<Element> left = Elements(file);
            QStringList lost;
            for (const Element &e : wholeElements)
                if (std::none_of(left.begin(), left.end(), [&](const Element &l) { return l.path == e.path; }))
                    lost << e.path;
            ASSERT_FALSE(lost.isEmpty());
            usageCut += lost.contains(QStringLiteral("@Usage")) ? 1 : 0;
            ++outcomes[OpenDamaged(file, lost, wholeStreams)];
        }
    }
    EXPECT_GT(usageCut, 0) << "no cut took the usage records";
    EXPECT_GT(outcomes[Outcome::Named], 0);
}

// The usage records of a job file, as read.
struct Records {
    CTheDocument::USAGE creation;
    CTheDocument::USAGE last;
};

Records ReadRecords(const QString &file)
{
    Records r;
    jvq::TArchiveMemory ar(storedbytes::StreamBytes(file, QStringLiteral("@Usage")));
    EXPECT_EQ(ar.ReadUInt16(), 0x0100);
    r.creation.Read(ar);
    r.last.Read(ar);
    return r;
}

void WriteRecords(const QString &file, const Records &r)
{
    jvq::TArchiveMemory ar;
    jvq::WriteVersion(ar, 0x0100);
    r.creation.Write(ar);
    r.last.Write(ar);
    const QByteArray bytes = ar.ToByteArray();
    ASSERT_NO_FATAL_FAILURE(ChangeAt(file, QStringLiteral("@Usage"), [&](IStorage &parent, const QString &name) {
        return WriteStream(parent, name, bytes);
    }));
}

// The header's reserved word zeroed, as other writers and earlier versions of this program write it.
void ClearHeaderWord(const QString &file)
{
    QByteArray header = storedbytes::StreamBytes(file, QStringLiteral("@Header"));
    ASSERT_GE(header.size(), 26);
    header[24] = 0;
    header[25] = 0;
    ASSERT_NO_FATAL_FAILURE(ChangeAt(file, QStringLiteral("@Header"), [&](IStorage &parent, const QString &name) {
        return WriteStream(parent, name, header);
    }));
}

// What the save's record lists is what the file holds after it, not what the save wrote: notes
// and a profile that did not change are not written again and stay listed; a link table that
// became empty keeps its stream and stays listed; a job without notes, profile or links lists
// none of them and opens for writing.
TEST_F(DamagedJob, TheLastSaveListsWhatTheFileHoldsNotWhatItRewrote)
{
    const QString whole = SaveWholeJob();
    {
        CTheDocument doc(&app);
        ASSERT_TRUE(doc.OpenFile(whole, false));
        ASSERT_FALSE(doc.IsReadOnly());
        doc.Collections().groups.RemoveAll();
        doc.AddItem(QString(), QStringLiteral("late"), CDetailsValues());
        ASSERT_TRUE(doc.SaveFile());
        doc.CloseFile();
    }
    const std::uint32_t held = ReadRecords(whole).last.HeldElements();
    for (const SavedElement e :
         {SavedElement::Notes, SavedElement::Profile, SavedElement::Groups, SavedElement::SubjectsHome,
          SavedElement::SubjectsRelationships, SavedElement::FolderImage, SavedElement::CompositesFolder,
          SavedElement::Masks, SavedElement::Backgrounds, SavedElement::Graphics, SavedElement::Composites})
        EXPECT_NE(held & (1u << std::uint32_t(e)), 0u) << std::uint32_t(e);
    EXPECT_EQ(held & (1u << std::uint32_t(SavedElement::ProfileOldPlace)), 0u);

    struct Case {
        const char *path;
        const char *lacks;
    };
    for (const Case &c : {Case{"@Notes", "the job's notes (@Notes)"},
                          Case{"@Images-Individual/@ICM", "the job's colour profile (@Images-Individual/@ICM)"},
                          Case{"@Details/@Folders/@Links#Groups", "the groups (@Details/@Folders/@Links#Groups)"}}) {
        SCOPED_TRACE(c.path);
        const QString file = dir.filePath(QStringLiteral("dropped.vqk"));
        QFile::remove(file);
        ASSERT_TRUE(QFile::copy(whole, file));
        ASSERT_NO_FATAL_FAILURE(ChangeAt(file, QString::fromLatin1(c.path), [](IStorage &parent, const QString &name) {
            return parent.DestroyElement(name);
        }));
        CTheDocument doc(&app);
        ASSERT_TRUE(doc.OpenFile(file, false));
        EXPECT_TRUE(doc.IsReadOnly());
        EXPECT_EQ(doc.MissingParts(), QStringList{QString::fromLatin1(c.lacks)});
        doc.CloseFile();
    }

    // A job with nothing of them.
    const QString bare = dir.filePath(QStringLiteral("bare.vqk"));
    {
        CTheDocument doc(&app);
        ASSERT_TRUE(doc.NewFile());
        doc.AddFolder(QString(), QStringLiteral("Grade 1"), CDetailsValues());
        app.fileAnswers.push_back(bare);
        ASSERT_TRUE(doc.SaveFileAs());
        doc.CloseFile();
    }
    const std::uint32_t bareHeld = ReadRecords(bare).last.HeldElements();
    EXPECT_NE(bareHeld & (1u << std::uint32_t(SavedElement::FolderTree)), 0u);
    for (const SavedElement e : {SavedElement::Notes, SavedElement::Profile, SavedElement::Groups,
                                 SavedElement::SubjectsHome, SavedElement::ImagesFolder})
        EXPECT_EQ(bareHeld & (1u << std::uint32_t(e)), 0u) << std::uint32_t(e);
    CTheDocument doc(&app);
    ASSERT_TRUE(doc.OpenFile(bare, false));
    EXPECT_FALSE(doc.IsReadOnly());
    EXPECT_TRUE(doc.MissingParts().isEmpty());
    doc.CloseFile();
}

// Only the last save's record, written by this program and whole, proves what the file holds: a
// record another writer made with the reserved bytes kept as read, a record of an earlier version
// of this program and a proof in the creation record alone leave a job that lacks the subjects'
// home folders opening as it is.
TEST_F(DamagedJob, OnlyTheLastSaveRecordOfThisProgramProvesWhatTheFileHolds)
{
    const QString whole = SaveWholeJob();
    const QString lacking = dir.filePath(QStringLiteral("lacking.vqk"));
    ASSERT_TRUE(QFile::copy(whole, lacking));
    ASSERT_NO_FATAL_FAILURE(
        ChangeAt(lacking, QStringLiteral("@Details/@Folders/@Links#SubjectsHome"),
                 [](IStorage &parent, const QString &name) { return parent.DestroyElement(name); }));
    const Records saved = ReadRecords(lacking);
    ASSERT_TRUE(saved.last.ListsHeld());

    // The reserved bytes of a record of an earlier version: the program's mark alone.
    const std::array<std::uint8_t, 16> earlierMark = {0x7b, 0x3e, 0x91, 0xc4, 0x5a, 0x0d, 0x4f, 0x62,
                                                      0xb8, 0x17, 0xe2, 0xa9, 0x6c, 0x35, 0xd0, 0xf1};
    struct Case {
        const char *name;
        std::function<void(Records &)> change;
        bool headerWord;
        bool readOnly;
    };
    const std::vector<Case> cases{
        {"as saved", [](Records &) {}, true, true},
        {"as saved, the header's word zero", [](Records &) {}, false, true},
        {"another writer kept the reserved bytes",
         [](Records &r) {
             r.last.version = QStringLiteral("9.0");
             r.last.date += 1.5;
         },
         true, false},
        {"an earlier version's record",
         [&](Records &r) {
             r.creation.reserved2 = earlierMark;
             r.last.reserved2 = earlierMark;
         },
         false, false},
        {"the proof in the creation record only",
         [](Records &r) {
             r.creation = r.last;
             r.last.reserved1 = 0;
             r.last.reserved2.fill(0);
         },
         true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("case.vqk"));
        QFile::remove(file);
        ASSERT_TRUE(QFile::copy(lacking, file));
        Records records = saved;
        c.change(records);
        ASSERT_NO_FATAL_FAILURE(WriteRecords(file, records));
        if (!c.headerWord) {
            ASSERT_NO_FATAL_FAILURE(ClearHeaderWord(file));
        }
        CTheDocument doc(&app);
        ASSERT_TRUE(doc.OpenFile(file, false));
        EXPECT_EQ(doc.IsReadOnly(), c.readOnly);
        EXPECT_EQ(doc.MissingParts(), c.readOnly ? QStringList{QStringLiteral(
                                          "the subjects' home folders (@Details/@Folders/@Links#SubjectsHome)")}
                                                 : QStringList());
        doc.CloseFile();
    }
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
