// Template files: the byte layout, the round trip, refusals of damaged files and saves that
// fail part-way.
#include "DesignDamage.h"
#include "DesignFixtures.h"

#include "engine/components/ImageCollection.h"

#include <QDirIterator>

#include <limits>

using namespace design_fixtures;

namespace {

// Returns the whole stream. A file that won't open and a stream that doesn't exist both give an
// empty array, the same as a stream without bytes, so callers can't tell these cases apart.
QByteArray ReadStreamBytes(const QString &path, const QString &name)
{
    std::shared_ptr<IStorage> root;
    if (FAILED(StgOpenStorage(path, STGM_SHARE_DENY_WRITE, root)))
        return {};
    std::shared_ptr<IStream> stream;
    if (FAILED(root->OpenStream(name, STGM_SHARE_EXCLUSIVE, stream)))
        return {};
    QByteArray out;
    char buffer[4096];
    std::uint32_t read = 0;
    // Reads in pieces of up to 4096 bytes until a read delivers nothing. A read that fails
    // part-way also ends the loop, and what came before it is returned.
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0)
        out.append(buffer, int(read));
    return out;
}

// Replaces a stream's bytes (or removes the element when mutate returns false).
void RewriteElement(const QString &path, const QString &name, const std::function<bool(QByteArray &)> &mutate)
{
    // The old bytes must be read before the exclusive open below. ReadStreamBytes opens the file
    // itself and has released it again by the time it returns; with the exclusive handle already
    // held, its own open would be refused.
    QByteArray bytes = ReadStreamBytes(path, name);
    std::shared_ptr<IStorage> root;
    // ASSERT macros return from the function they stand in, so a failure here ends this helper and
    // marks the test as failed, but the calling test carries on.
    ASSERT_TRUE(SUCCEEDED(StgOpenStorage(path, STGM_SHARE_EXCLUSIVE | STGM_READWRITE, root)));
    if (!mutate(bytes)) {
        ASSERT_TRUE(SUCCEEDED(root->DestroyElement(name)));
        return;
    }
    std::shared_ptr<IStream> stream;
    // STGM_CREATE replaces the existing stream, so a shortened array leaves no tail of the old
    // bytes behind.
    ASSERT_TRUE(SUCCEEDED(root->CreateStream(name, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, stream)));
    std::uint32_t written = 0;
    ASSERT_TRUE(SUCCEEDED(stream->Write(bytes.constData(), std::uint32_t(bytes.size()), &written)));
}

// Lists the pictures held in a template file. The names are sorted so that comparisons don't
// depend on storage order, and the list is empty when the file or its image storage can't be
// opened.
std::vector<QString> ImageNames(const QString &path)
{
    std::shared_ptr<IStorage> root, images;
    if (FAILED(StgOpenStorage(path, STGM_SHARE_DENY_WRITE, root))
        || FAILED(root->OpenStorage(QStringLiteral("@Images"), STGM_SHARE_EXCLUSIVE, images)))
        return {};
    components::ImageCollection collection;
    collection.Attach(images);
    auto names = collection.Names();
    std::sort(names.begin(), names.end());
    return names;
}

// The engine's collection, except that storing fails: a disk that fills up mid-save.
class FailingAddCollection : public CDesignImageCollection {
public:
    // The real collection is attached to the same storage, so lookups, removals and loads work on
    // actual file content and only storing a picture goes wrong.
    explicit FailingAddCollection(const std::shared_ptr<IStorage> &s) { m_real.Attach(s); }
    bool Has(const QString &name) const override { return m_real.Has(name); }
    // Throws the COM error for a full medium, so the save is broken off in the middle instead of
    // failing when the file is opened.
    void Add(const QString &, const std::shared_ptr<jvqImage::IFrameObject> &) override { ThrowComError(STG_E_MEDIUMFULL); }
    void Remove(const QString &name) override { m_real.Remove(name); }
    std::shared_ptr<jvqImage::IFrameObject> Load(const QString &name, components::CollectionLoad mode,
                                                 int arg) const override
    {
        return m_real.Load(name, mode, arg);
    }
    components::ImageCollection m_real;
};

// While an object of this class lives, every collection made through the factory is a failing one.
// Setting the factory returns the former one, and the destructor puts that back even when an
// assertion leaves the test early, so later saves work again.
class ScopedFailingCollection {
public:
    ScopedFailingCollection()
        : m_previous(SetDesignCollectionFactory([](const std::shared_ptr<IStorage> &s) {
              return std::unique_ptr<CDesignImageCollection>(new FailingAddCollection(s));
          }))
    {
    }
    ~ScopedFailingCollection() { SetDesignCollectionFactory(m_previous); }

private:
    DesignCollectionFactory m_previous;
};

// Counts the save events a template raises. The check's result is added as 0 or 1, so other events
// leave the count alone.
class SaveEvents : public EventSink {
public:
    int saves = 0;
    int32_t OnEvent(EventSource *, Event *e) override
    {
        saves += IsEventOf<DesignFileSaveEvent>(e);
        return 0;
    }
};

// Builds a set with one mark for each offset, all with the same two flags. Two calls with equal
// offsets give equal sets, which lets the tests use it both to set marks and to state the expected
// ones.
CUTMARKS MarksAt(std::initializer_list<double> offsets)
{
    CUTMARKS set;
    for (double o : offsets)
        set.marks.push_back(CUTMARK{o, true, false});
    return set;
}

} // namespace

TEST(DesignFileLayout, HeaderBytesVersionsAndSaveCount)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.cpt"));
    auto design = SaveNewTemplate(5, path);
    const QByteArray header = ReadStreamBytes(path, QStringLiteral("@Header"));
    const QByteArray guid = GuidToBytes(design->GetDesignId());
    // Pins the header byte for byte. Other tests rely on these offsets: bytes 5 and 6 hold the
    // version, low byte first, byte 7 the template kind, bytes 11 to 14 the orientation versions
    // value, and the design's GUID starts at 15.
    EXPECT_EQ(header.toHex(' ').toStdString(), (QByteArray::fromHex("40717A744000010500000000000000") + guid
                                  + QByteArray::fromHex("0100000000000000")).toHex(' ').toStdString());
    EXPECT_EQ(ReadStreamBytes(path, QStringLiteral("@Attributes")).toHex().toStdString(), std::string("0001"));

    design->priceCode = QStringLiteral("P");
    ASSERT_TRUE(design->Save(nullptr));
    // The version grows with the content. Bytes 10 01, low byte first, are 0x0110, used once there
    // is a price code; adding a size code raises it to 0x0120, seen below as 20 01.
    EXPECT_EQ(ReadStreamBytes(path, QStringLiteral("@Header")).mid(5, 2).toHex().toStdString(), std::string("1001"));
    design->sizeCode = QStringLiteral("S");
    ASSERT_TRUE(design->Save(nullptr));
    EXPECT_EQ(ReadStreamBytes(path, QStringLiteral("@Header")).mid(5, 2).toHex().toStdString(), std::string("2001"));
    EXPECT_EQ(design->GetSaveCount(), 3u) << "two Saves after the first add two";
    auto reopened = OpenDesignFile(DESIGN_PATH{1, path}, false);
    EXPECT_EQ(reopened->GetSaveCount(), 3u);
    EXPECT_EQ(reopened->priceCode, QStringLiteral("P"));
    EXPECT_EQ(reopened->sizeCode, QStringLiteral("S"));
    EXPECT_EQ(reopened->GetDesignId(), design->GetDesignId());

    // A 0x0110 header followed by more bytes: the price code is read, the rest ignored.
    RewriteElement(path, QStringLiteral("@Header"), [](QByteArray &b) {
        // Byte 5 goes from 0x20 back to 0x10, while the size code's bytes stay in the stream. A
        // reader that goes by the version must stop after the price code, so the size code comes
        // back empty although "S" is still there.
        b[5] = char(0x10);
        return true;
    });
    DESIGN_HEADER h;
    ReadDesignHeaderFromPath(h, path);
    EXPECT_EQ(h.priceCode, QStringLiteral("P"));
    EXPECT_EQ(h.sizeCode, QString());
}

TEST(DesignFileLayout, IndependentReaderSeesTheStreamsAndOptionalOnesOnlyOnceChanged)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.cpt"));
    auto design = SaveNewTemplate(5, path);
    QStringList entries = OleEntries(path);
    EXPECT_TRUE(entries.contains(QStringLiteral("@Header"))) << qPrintable(entries.join(','));
    EXPECT_TRUE(entries.contains(QStringLiteral("@Attributes")));
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const QString &e) { return e.startsWith("@Images/"); }));
    // A first save without cut marks or extra sizes leaves both of these streams out of the file.
    EXPECT_FALSE(entries.contains(QStringLiteral("@CutMarks")));
    EXPECT_FALSE(entries.contains(QStringLiteral("@ExtraSizes")));
    EXPECT_EQ(OleStream(path, QStringLiteral("@Attributes")).toHex().toStdString(), std::string("0001"));

    // Setting the marks and the sizes makes the next plain Save write the two streams.
    design->SetCutMarks(MarksAt({2}));
    EXTRA_SIZES sizes;
    sizes.sizes.push_back(PAGE_SIZE{jvqImage::TJvqSize(3, 10, 8), 1});
    design->SetExtraSizes(sizes);
    ASSERT_TRUE(design->Save(nullptr));
    entries = OleEntries(path);
    EXPECT_TRUE(entries.contains(QStringLiteral("@CutMarks")));
    EXPECT_TRUE(entries.contains(QStringLiteral("@ExtraSizes")));
    auto back = OpenDesignFile(DESIGN_PATH{1, path}, false);
    EXPECT_TRUE(back->GetCutMarks() == design->GetCutMarks());
    EXPECT_TRUE(back->GetExtraSizes() == sizes);
}

TEST(DesignFileVersions, ImagesFollowTheVersionsThroughSaveAndSaveAs)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("v.cpt"));
    SaveNewTemplate(5, path, [](CDesignTemplate &t) { t.MakeOrientationVersions(); });
    // With orientation versions the file holds one picture for each orientation and none called
    // "Default".
    EXPECT_EQ(ImageNames(path), (std::vector<QString>{QStringLiteral("NonRotated"), QStringLiteral("Rotated")}));
    // The four bytes from offset 11 are a little-endian number: 1 for a file with orientation
    // versions and 0 for one without, as the check after the discard shows.
    EXPECT_EQ(ReadStreamBytes(path, QStringLiteral("@Header")).mid(11, 4).toHex().toStdString(), std::string("01000000"));

    // Save As elsewhere without loading an image: the images are copied from the old file and
    // both optional streams are written.
    auto design = OpenDesignFile(DESIGN_PATH{1, path}, true);
    const QString copy = dir.filePath(QStringLiteral("copy.cpt"));
    {
        ui::RecordingDialogs dialogs;
        ui::ScopedDialogs scope(dialogs);
        // Queues the answer to the file dialog that SaveAs is about to open, so no real dialog
        // appears.
        AnswerFileDialog(dialogs, copy);
        ASSERT_TRUE(design->SaveAs(nullptr));
        EXPECT_TRUE(dialogs.messageBoxes.empty());
    }
    EXPECT_EQ(design->GetPathName(), copy);
    EXPECT_EQ(ImageNames(copy), ImageNames(path));
    const QStringList entries = OleEntries(copy);
    // No cut marks or extra sizes were ever set here, and a plain first save would leave both
    // streams out. Save As writes them all the same.
    EXPECT_TRUE(entries.contains(QStringLiteral("@CutMarks")) && entries.contains(QStringLiteral("@ExtraSizes")));
    auto fromCopy = OpenDesignFile(DESIGN_PATH{1, copy}, false);
    EXPECT_TRUE(fromCopy->HasOrientationVersions());
    EXPECT_NE(fromCopy->GetVersion2Image(false), nullptr);

    // After a discard only "Default" remains.
    design->GetVersion1Image(true);
    // The design's path has been the copy since Save As, so the save below changes the copy and
    // not the original file.
    design->DiscardVersionsKeepFirst();
    ASSERT_TRUE(design->Save(nullptr));
    // Save must also remove the two orientation pictures; left in place beside "Default", they
    // would contradict the header's 0.
    EXPECT_EQ(ImageNames(copy), std::vector<QString>{QStringLiteral("Default")});
    EXPECT_EQ(ReadStreamBytes(copy, QStringLiteral("@Header")).mid(11, 4).toHex().toStdString(), std::string("00000000"));
    EXPECT_FALSE(OpenDesignFile(DESIGN_PATH{1, copy}, false)->HasOrientationVersions());
}

TEST(DesignFileSharing, FileIsFreeBetweenReadsAndRefusedWhileHeldExclusively)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.cpt"));
    SaveNewTemplate(5, path);
    auto viewed = OpenDesignFile(DESIGN_PATH{1, path}, false);
    // The picture is read from the file on demand, and the file must be released again as soon as
    // that is done.
    ASSERT_NE(viewed->GetCurrentImage(false), nullptr);
    std::shared_ptr<IStorage> other;
    // An exclusive open succeeds only when no other handle is left, so it proves that the viewed
    // design holds none. The handle stays open to the end of the test and causes the two refusals
    // below.
    ASSERT_TRUE(SUCCEEDED(StgOpenStorage(path, STGM_SHARE_EXCLUSIVE | STGM_READWRITE, other)))
        << "nothing keeps the file open between reads";
    // Asking with true needs the file again, although the picture has already been fetched with
    // false, and so it runs into the exclusive handle.
    const CaughtError e = Catch([&] { viewed->GetCurrentImage(true); });
    EXPECT_EQ(e.hr, E_CANNOT_OPEN_FILE);
    // The number at the end of the message names the place that refused. The tests compare it so
    // that a refusal for some other reason doesn't count as a pass.
    EXPECT_TRUE(e.message.endsWith(QLatin1String("DesignFile(563)"))) << qPrintable(e.message);
    EXPECT_EQ(Catch([&] { OpenDesignFile(DESIGN_PATH{1, path}, true); }).hr, E_CANNOT_OPEN_FILE);
}

TEST(DesignFileRefusals, DamagedAndForeignFilesAreRefusedWithTheirLines)
{
    QTemporaryDir dir;
    // One way of damaging a file for each row, with the place expected to refuse it. An openAsKind
    // of -1 opens by the kind found in the header; any other value loads the file into an existing
    // template of that kind.
    struct Row {
        const char *name;
        int kind;
        bool versions;
        std::function<void(const QString &)> damage;
        int openAsKind; // -1: OpenDesignFile by the header's kind
        const char *where;
    };
    auto header = [](std::function<void(QByteArray &)> f) {
        // Turns a change to the header bytes into a function that takes a path. Returning true
        // tells RewriteElement to write the stream back instead of deleting it. The change is
        // captured by value because the returned function outlives this call.
        return [f](const QString &p) { RewriteElement(p, QStringLiteral("@Header"), [f](QByteArray &b) { f(b); return true; }); };
    };
    // The header and the pictures must agree: byte 11 set to 1 over a "Default" picture is
    // refused, and so is 0 over two orientation pictures. A value of 2 is refused both when
    // opening by the header's kind and when loading into a page template. The last row damages
    // nothing; there the file is simply of another kind.
    const Row rows[] = {
        {"magic", 5, false, header([](QByteArray &b) { b[0] = 'X'; }), -1, "DesignFile(636)"},
        {"short magic", 5, false, header([](QByteArray &b) { b.truncate(3); }), -1, "DesignFile(636)"},
        {"major 2", 5, false, header([](QByteArray &b) { b[6] = 2; }), -1, "DesignFile(640)"},
        {"versions claimed, Default held", 5, false, header([](QByteArray &b) { b[11] = 1; }), -1, "DesignFile(380)"},
        {"no versions claimed, versions held", 5, true, header([](QByteArray &b) { b[11] = 0; }), -1, "DesignFile(374)"},
        {"hidden", 5, false, header([](QByteArray &b) { b[11] = 2; }), -1, "DesignFile(317)"},
        {"hidden, loaded by its kind", 5, false, header([](QByteArray &b) { b[11] = 2; }), 5, "DesignFile(317)"},
        {"kind 3", 5, false, header([](QByteArray &b) { b[7] = 3; }), -1, "DesignFile(326)"},
        {"block through the page kind", 6, false, [](const QString &) {}, 5, "DesignFile(352)"},
    };
    int n = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const QString path = dir.filePath(QStringLiteral("t%1.cpt").arg(n++));
        SaveNewTemplate(r.kind, path, [&](CDesignTemplate &t) {
            if (r.versions)
                t.MakeOrientationVersions();
        });
        r.damage(path);
        CaughtError e;
        if (r.openAsKind < 0) {
            e = Catch([&] { OpenDesignFile(DESIGN_PATH{1, path}, true); });
        } else {
            // Loading into a template that already has content checks that a refused load is all
            // or nothing: description, id and file path must all stay as they were.
            auto t = CreateDesignOfKind(r.openAsKind);
            ASSERT_TRUE(t->New());
            t->description = QStringLiteral("mine");
            const GUID id = t->GetDesignId();
            e = Catch([&] { t->Load(DESIGN_PATH{1, path}, true); });
            EXPECT_EQ(t->description, QStringLiteral("mine")) << "the template is unchanged";
            EXPECT_EQ(t->GetDesignId(), id);
            // The template must not be tied to the refused file, or a later Save could write to
            // it.
            EXPECT_EQ(t->GetFile().valid, 0);
        }
        EXPECT_EQ(e.hr, E_FILE_INVALID);
        EXPECT_TRUE(e.message.endsWith(QLatin1String(r.where))) << qPrintable(e.message);
    }
}

TEST(DesignFileRefusals, OpenOfKindWithAllFilesRefusesAnotherKind)
{
    QTemporaryDir dir;
    const QString block = dir.filePath(QStringLiteral("b.cst"));
    SaveNewTemplate(6, block);
    const QByteArray before = FileBytes(block);
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scope(dialogs);
    // The answer names a block template although a page layout template is asked for, so the
    // refusal has to come from the file's content and not from the dialog's filter.
    AnswerFileDialog(dialogs, block);
    // Here the refusal doesn't reach the caller as an exception: the user sees one message box and
    // the result is null.
    EXPECT_EQ(OpenDesignOfKind(5, nullptr, true), nullptr);
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text,
              QStringLiteral("The template file \"%1\" holds a template of another kind. DesignFile(352)").arg(block));
    EXPECT_EQ(FileBytes(block), before);
}

TEST(DesignFileDamage, DamagedAttributesAloneOpenInFullAndAreWrittenAgain)
{
    QTemporaryDir dir;
    EXTRA_SIZES sizes;
    sizes.sizes.push_back(PAGE_SIZE{jvqImage::TJvqSize(3, 10, 8), 1});
    // A row whose damage returns false has the attributes stream deleted; the others write back an
    // empty, shortened or altered one.
    const struct {
        const char *name;
        bool versions;
        std::function<bool(QByteArray &)> damage;
    } rows[] = {
        {"missing", false, [](QByteArray &) { return false; }},
        {"missing, with versions", true, [](QByteArray &) { return false; }},
        {"empty", true, [](QByteArray &b) { b.clear(); return true; }},
        {"one byte", false, [](QByteArray &b) { b.truncate(1); return true; }},
        {"major 0x7f", true, [](QByteArray &b) { b[1] = 0x7f; return true; }},
    };
    int n = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        const QString path = dir.filePath(QStringLiteral("a%1.cpt").arg(n++));
        SaveNewTemplate(5, path, [&](CDesignTemplate &t) {
            // Every file carries marks and sizes, so anything lost because of the damaged
            // attributes would show up in the comparisons below.
            t.SetCutMarks(MarksAt({1, 2}));
            t.SetExtraSizes(sizes);
            if (r.versions)
                t.MakeOrientationVersions();
        });
        RewriteElement(path, QStringLiteral("@Attributes"), r.damage);
        ui::RecordingDialogs dialogs;
        ui::ScopedDialogs scope(dialogs);
        std::shared_ptr<CDesignTemplate> t;
        // Damage limited to the attributes must neither throw nor bring up a message, and the
        // orientation versions must still be recognised.
        const CaughtError e = Catch([&] { t = OpenDesignFile(DESIGN_PATH{1, path}, true); });
        ASSERT_FALSE(e.thrown) << qPrintable(e.message);
        EXPECT_TRUE(dialogs.messageBoxes.empty());
        EXPECT_EQ(t->HasOrientationVersions(), r.versions);
        EXPECT_TRUE(t->GetCutMarks() == MarksAt({1, 2}));
        EXPECT_TRUE(t->GetExtraSizes() == sizes);

        // Save As writes every part anew, the attributes included; nothing is lost.
        const QString copy = dir.filePath(QStringLiteral("copy%1.cpt").arg(n));
        // n has already been raised for this row, so the copy of a0.cpt is copy1.cpt.
        AnswerFileDialog(dialogs, copy);
        ASSERT_TRUE(t->SaveAs(nullptr));
        // The copy has the same attribute bytes as a freshly saved template, whatever state the
        // source's attributes were in.
        EXPECT_EQ(ReadStreamBytes(copy, QStringLiteral("@Attributes")).toHex().toStdString(), std::string("0001"));
        auto back = OpenDesignFile(DESIGN_PATH{1, copy}, false);
        EXPECT_TRUE(back->GetCutMarks() == MarksAt({1, 2}));
        EXPECT_TRUE(back->GetExtraSizes() == sizes);
        EXPECT_EQ(back->HasOrientationVersions(), r.versions);
        EXPECT_TRUE(dialogs.messageBoxes.empty());
    }
}

TEST(DesignFileDamage, AnyOtherDamagedPartRefusesTheOpenAsDamaged)
{
    QTemporaryDir dir;
    using namespace design_damage;
    // Makes a damage function for a named stream. Name and change are captured by value, as the
    // function runs later from the table.
    auto stream = [](const char *name, std::function<void(QByteArray &)> f) {
        return [name, f](const QString &p) {
            RewriteElement(p, QString::fromLatin1(name), [f](QByteArray &b) { f(b); return true; });
        };
    };
    // Each row spoils one part other than the attributes: a stream cut short, an unsupported major
    // version, no image storage at all, or bad numbers inside the picture. The last three rows
    // share one place because they all concern the picture's content.
    const struct {
        const char *name;
        std::function<void(const QString &)> damage;
        const char *where;
    } rows[] = {
        {"cut marks cut short", stream("@CutMarks", [](QByteArray &b) { b.chop(3); }), "DesignFile(721)"},
        {"cut marks of major 2", stream("@CutMarks", [](QByteArray &b) { b[1] = 2; }), "DesignFile(721)"},
        {"extra sizes cut short", stream("@ExtraSizes", [](QByteArray &b) { b.chop(5); }), "DesignFile(722)"},
        {"no images", [](const QString &p) {
             // Deletes the whole image storage; what remains is still a readable compound file, so
             // it is the template code that has to notice the loss.
             std::shared_ptr<IStorage> root;
             ASSERT_TRUE(SUCCEEDED(StgOpenStorage(p, STGM_SHARE_EXCLUSIVE | STGM_READWRITE, root)));
             ASSERT_TRUE(SUCCEEDED(root->DestroyElement(QStringLiteral("@Images"))));
         }, "DesignFile(720)"},
        {"character count 0x7fffffff",
         [](const QString &p) { ASSERT_TRUE(DamageCharacterCount(p, QStringLiteral("Damage here"))); },
         "DesignFile(723)"},
        {"frame centre NaN",
         [](const QString &p) { ASSERT_TRUE(ReplaceDouble(p, 3.375, std::numeric_limits<double>::quiet_NaN())); },
         "DesignFile(723)"},
        {"frame centre infinite",
         [](const QString &p) { ASSERT_TRUE(ReplaceDouble(p, 3.375, std::numeric_limits<double>::infinity())); },
         "DesignFile(723)"},
    };
    int n = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        const QString path = dir.filePath(QStringLiteral("d%1.cpt").arg(n++));
        SaveNewTemplate(5, path, [](CDesignTemplate &t) {
            t.SetCutMarks(MarksAt({1, 2}));
            EXTRA_SIZES sizes;
            sizes.sizes.push_back(PAGE_SIZE{jvqImage::TJvqSize(3, 10, 8), 1});
            t.SetExtraSizes(sizes);
            // This text box is what the picture rows look for: "Damage here" leads to the
            // character count, and 3.375 is the centre value replaced by NaN or infinity. It can
            // be matched exactly because 3.375 has an exact binary form.
            AddText(t.GetDefaultImage(true), QStringLiteral("Damage here"), 3.375, 2.5);
        });
        r.damage(path);
        // Taken after the damage, so the comparison at the end shows whether the refused opens and
        // the refused load wrote anything to the file.
        const QByteArray before = FileBytes(path);

        // Opened for editing and for viewing alike; the file stays as it was.
        for (bool forEdit : {true, false}) {
            const CaughtError e = Catch([&] { OpenDesignFile(DESIGN_PATH{1, path}, forEdit); });
            EXPECT_EQ(e.hr, E_FILE_INVALID) << qPrintable(e.message);
            EXPECT_TRUE(e.message.endsWith(QLatin1String(r.where))) << qPrintable(e.message);
        }
        // A template loaded over stays what it was.
        auto t = CreateDesignOfKind(5);
        ASSERT_TRUE(t->New());
        // The pointer itself is kept, so a load that swapped the picture for an equal new one
        // before failing would be caught too.
        const auto image = t->GetDefaultImage(true);
        EXPECT_TRUE(Catch([&] { t->Load(DESIGN_PATH{1, path}, true); }).thrown);
        EXPECT_EQ(t->GetDefaultImage(true), image);
        EXPECT_EQ(t->GetFile().valid, 0);
        EXPECT_EQ(FileBytes(path), before);
    }
}

TEST(DesignFileDamage, DoublyDamagedFileThatOpensStillOpensAfterSave)
{
    // Attributes gone and the second orientation's picture damaged: the template opens
    // showing the first; Save keeps the second as it is, Save As refuses rather than drop it.
    QTemporaryDir dir;
    using namespace design_damage;
    const QString path = dir.filePath(QStringLiteral("v.cpt"));
    SaveNewTemplate(5, path, [](CDesignTemplate &t) {
        t.MakeOrientationVersions();
        // Each orientation gets its own text, so the damage below can be aimed at the second
        // picture alone and the first can be recognised by its single object.
        AddText(t.GetVersion1Image(true), QStringLiteral("First"), 3, 2);
        AddText(t.GetVersion2Image(true), QStringLiteral("Second"), 3, 2);
        t.SetCutMarks(MarksAt({4}));
    });
    // Damaged attributes alone are tolerated and a damaged picture alone refuses the open. This
    // file has both, and must open on its good orientation.
    RewriteElement(path, QStringLiteral("@Attributes"), [](QByteArray &) { return false; });
    ASSERT_TRUE(DamageCharacterCount(path, QStringLiteral("Second")));

    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scope(dialogs);
    // The second round opens what the first one saved. A Save that turned a file which opens into
    // one that is refused would fail there.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto t = OpenDesignFile(DESIGN_PATH{1, path}, true);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->HasOrientationVersions());
        EXPECT_TRUE(t->IsVersion1Open());
        EXPECT_EQ(t->GetVersion1Image(true)->GetCount(), 1);
        EXPECT_TRUE(t->GetCutMarks() == MarksAt({4}));
        // The damaged picture causes an error only when it is asked for, not when the template is
        // opened.
        EXPECT_TRUE(Catch([&] { t->GetVersion2Image(true); }).thrown);
        // The round edits nothing, so the flag is set by hand before saving.
        t->SetModifiedFlag(true);
        ASSERT_TRUE(t->Save(nullptr));
        EXPECT_TRUE(dialogs.messageBoxes.empty());
    }
    auto t = OpenDesignFile(DESIGN_PATH{1, path}, true);
    const QString copy = dir.filePath(QStringLiteral("copy.cpt"));
    AnswerFileDialog(dialogs, copy);
    // A copy would need the second picture, which can't be read, so Save As gives up with one
    // message. No target file may be left behind and the template must keep its old path.
    EXPECT_FALSE(t->SaveAs(nullptr));
    EXPECT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_EQ(t->GetPathName(), path);
}

TEST(DesignFileRefusals, WriteProtectedFileOpensReadOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ro.cpt"));
    SaveNewTemplate(5, path);
    // Write permission is taken away from everyone, the owner included.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    // The superuser writes to files without write permission; an immutable file it cannot.
    struct Immutable {
        QString path;
        bool set = false;
        // Takes the immutable attribute off again on every way out of the test. This object is
        // declared after the temporary folder and so is destroyed before it, while the folder can
        // still delete the file.
        ~Immutable()
        {
            if (set)
                QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
        }
    } immutable{path};
    std::shared_ptr<IStorage> probe;
    // If this open succeeds, the permissions don't bind the current user, and the file has to be
    // protected by the immutable attribute instead.
    if (SUCCEEDED(StgOpenStorage(path, STGM_SHARE_EXCLUSIVE | STGM_READWRITE, probe))) {
        // The first probe must be let go before the second one. Its exclusive handle would make
        // the next open fail, and that would look like working protection.
        probe.reset();
        immutable.set = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
        // Probes again in case chattr reported success without effect. When the file can still be
        // written the test is skipped, since it would prove nothing.
        if (!immutable.set || SUCCEEDED(StgOpenStorage(path, STGM_SHARE_EXCLUSIVE | STGM_READWRITE, probe)))
            GTEST_SKIP() << "no way to write-protect a file for this user here";
    }
    const QByteArray before = FileBytes(path);
    auto t = OpenDesignFile(DESIGN_PATH{1, path}, true);
    // Opening for editing doesn't fail on a protected file but falls back to read-only; the
    // refusal comes at Save, with one message and an untouched file.
    EXPECT_TRUE(t->IsReadOnly());
    EXPECT_NE(t->GetDefaultImage(true), nullptr) << "images still load";
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scope(dialogs);
    t->description = QStringLiteral("changed");
    EXPECT_FALSE(t->Save(nullptr));
    EXPECT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(FileBytes(path), before);
}

TEST(DesignFileSaveFailure, FailedPartKeepsFileModifiedFlagAndRaisesNoEvent)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.cpt"));
    // The file starts with a mark at 1, while the template later gets 3 and 4. Whichever set is
    // read back tells whether the old or the new content is in the file.
    SaveNewTemplate(5, path, [](CDesignTemplate &t) { t.SetCutMarks(MarksAt({1})); });
    auto t = OpenDesignFile(DESIGN_PATH{1, path}, true);
    const std::uint32_t count = t->GetSaveCount();
    // With its picture loaded the template has something to store, and storing is the step at
    // which FailingAddCollection throws.
    t->GetDefaultImage(true);
    t->SetCutMarks(MarksAt({3, 4}));
    t->description = QStringLiteral("changed");
    SaveEvents events;
    t->Attach(&events);
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scope(dialogs);
    {
        // The inner scope restores the normal factory before the second Save, which has to
        // succeed.
        ScopedFailingCollection failing;
        EXPECT_FALSE(t->Save(nullptr));
    }
    EXPECT_EQ(dialogs.messageBoxes.size(), 1u);
    // The changes are still unsaved, so the flag must stay set, listeners must hear of no save,
    // and the save count must not go up.
    EXPECT_TRUE(t->IsModified());
    EXPECT_EQ(events.saves, 0);
    EXPECT_EQ(t->GetSaveCount(), count);
    // Reads the file afresh. The old marks, the empty description and the old count together show
    // that no part of the failed save got into it.
    auto reopened = OpenDesignFile(DESIGN_PATH{1, path}, false);
    EXPECT_TRUE(reopened->GetCutMarks() == MarksAt({1})) << "the file keeps its last saved content";
    EXPECT_EQ(reopened->description, QString());
    EXPECT_EQ(reopened->GetSaveCount(), count);
    // The next good save writes what the failed one could not.
    ASSERT_TRUE(t->Save(nullptr));
    // One event after two attempts: only the save that succeeded raised it.
    EXPECT_EQ(events.saves, 1);
    EXPECT_TRUE(OpenDesignFile(DESIGN_PATH{1, path}, false)->GetCutMarks() == MarksAt({3, 4}));
    // The sink is declared after the template and so is destroyed first; detaching keeps the
    // template from holding a pointer to it.
    t->Detach(&events);
}

TEST(DesignFileSaveFailure, FailedSaveAsLeavesTargetAndNoTemporaryFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target.cpt"));
    SaveNewTemplate(5, target);
    const QByteArray before = FileBytes(target);
    // Two ways into Save As: a new template that has no file yet, and one opened from another
    // file. Both aim at a target that already exists.
    for (bool firstSave : {true, false}) {
        SCOPED_TRACE(firstSave ? "first save" : "save as from another file");
        std::shared_ptr<CDesignTemplate> t;
        if (firstSave) {
            t = CreateDesignOfKind(5);
            t->New();
        } else {
            const QString source = dir.filePath(QStringLiteral("source.cpt"));
            SaveNewTemplate(5, source);
            t = OpenDesignFile(DESIGN_PATH{1, source}, true);
            // Loads the picture so that it has to be stored through the failing collection;
            // pictures that aren't loaded are copied from the old file.
            t->GetDefaultImage(true);
        }
        t->SetModifiedFlag();
        ui::RecordingDialogs dialogs;
        ui::ScopedDialogs scope(dialogs);
        AnswerFileDialog(dialogs, target);
        {
            ScopedFailingCollection failing;
            EXPECT_FALSE(t->SaveAs(nullptr));
        }
        EXPECT_EQ(dialogs.messageBoxes.size(), 1u);
        EXPECT_TRUE(t->IsModified());
        // After the failure the template must not take the target as its own path, or a later Save
        // would overwrite that file.
        EXPECT_NE(t->GetPathName(), target);
        EXPECT_EQ(FileBytes(target), before);
        // Hidden files are listed as well, so a leftover temporary file with a leading dot can't
        // go unnoticed. The source file belongs to the test itself and is taken out, which must
        // leave just the target.
        QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        files.removeAll(QStringLiteral("source.cpt"));
        EXPECT_EQ(files, QStringList{QStringLiteral("target.cpt")});
    }
}

TEST(DesignFileDialog, FiltersSuffixesAndRememberedFolderAndFilter)
{
    // The dialog's folder and filter are remembered beyond a single call, so they are cleared here
    // and again at the end to keep this test and others independent of each other.
    ResetTemplateFileDialogMemory();
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scope(dialogs);
    // Kind -1 stands for all templates, and kinds 5, 6 and 7 offer their own suffix. Kind 9
    // matches none of these and is left with the all-files filter and no default suffix.
    const struct {
        int kind;
        const char *filter;
        const char *suffix;
    } rows[] = {
        {-1, "All templates (*.cpt *.cst *.cbt);;Page layout templates (*.cpt);;Subject block templates (*.cst);;"
             "Board templates (*.cbt);;All Files (*)", ""},
        {5, "Page layout templates (*.cpt);;All Files (*)", "cpt"},
        {6, "Subject block templates (*.cst);;All Files (*)", "cst"},
        {7, "Board templates (*.cbt);;All Files (*)", "cbt"},
        {9, "All Files (*)", ""},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.kind);
        DESIGN_PATH out;
        // An answer without a value means that the dialog was cancelled.
        dialogs.fileAnswers.push_back(std::nullopt);
        EXPECT_FALSE(ShowTemplateFileDialog(nullptr, QStringLiteral("Open file"), r.kind, false, out));
        // The reference points into the list of recorded requests and is fetched anew in each
        // round, because adding the next request may move the elements.
        const ui::FileDialogRequest &req = dialogs.fileDialogs.back();
        EXPECT_EQ(req.filter, QString::fromLatin1(r.filter));
        EXPECT_EQ(req.defaultSuffix, QString::fromLatin1(r.suffix));
        EXPECT_EQ(req.mode, ui::FileDialogRequest::OpenFile);
        // After a cancel the path must stay marked as not valid.
        EXPECT_EQ(out.valid, 0);
    }
    // With nothing remembered yet, the first filter in the list is preselected.
    EXPECT_EQ(dialogs.fileDialogs[0].selectedFilter, QStringLiteral("All templates (*.cpt *.cst *.cbt)"));

    ui::FileDialogResult chosen;
    chosen.files << QStringLiteral("/some/folder/x.cst");
    chosen.selectedFilter = QStringLiteral("Subject block templates (*.cst)");
    // Only an accepted choice is remembered. This one supplies the folder and the filter that the
    // next dialog should start with.
    dialogs.fileAnswers.push_back(chosen);
    DESIGN_PATH out;
    ASSERT_TRUE(ShowTemplateFileDialog(nullptr, QStringLiteral("Save file"), -1, true, out));
    EXPECT_EQ(dialogs.fileDialogs.back().mode, ui::FileDialogRequest::SaveFile);
    EXPECT_EQ(out.valid, 1);
    EXPECT_EQ(out.path, QStringLiteral("/some/folder/x.cst"));
    dialogs.fileAnswers.push_back(std::nullopt);
    // The memory is shared between the two modes: the choice was made in a save dialog, yet this
    // open dialog starts from it. The folder is kept with its trailing slash and without the file
    // name.
    ShowTemplateFileDialog(nullptr, QStringLiteral("Open file"), -1, false, out);
    EXPECT_EQ(dialogs.fileDialogs.back().directory, QStringLiteral("/some/folder/"));
    EXPECT_EQ(dialogs.fileDialogs.back().selectedFilter, QStringLiteral("Subject block templates (*.cst)"));
    ResetTemplateFileDialogMemory();
}
