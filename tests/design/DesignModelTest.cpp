// The design object model: kinds, versions, image hand-out and the unfeatured-text helpers.
#include "DesignFixtures.h"

#include "engine/imaging/TextObject.h"

using namespace design_fixtures;

namespace {

// Holds the expected answers for one kind. The flags are compared in order with UsesAbstractUnits,
// KindFlag, IsEmbeddedKind, HasMainImage and SupportsOrientationVersions. SupportsCutMarks has no
// column because the test derives it from embedded.
struct KindRow {
    int kind;
    bool abstractUnits, kindFlag, embedded, mainImage, versions;
};

// Tallies the events a design raises, by type, while it is attached. The tests compare running
// totals, so a call that should stay silent is proved by a count that doesn't move.
class EventCounter : public EventSink {
public:
    int twins = 0, closes = 0, news = 0, opens = 0, saves = 0;
    int32_t OnEvent(EventSource *, Event *e) override
    {
        twins += IsEventOf<DesignTwinChanged>(e);
        closes += IsEventOf<DesignFileCloseEvent>(e);
        news += IsEventOf<DesignFileNewEvent>(e);
        opens += IsEventOf<DesignFileOpenEvent>(e);
        saves += IsEventOf<DesignFileSaveEvent>(e);
        return 0;
    }
};

} // namespace

TEST(DesignKinds, FactoryAnswersEveryKindByTheTable)
{
    const KindRow rows[] = {
        {0, false, true, false, true, false}, {1, true, false, true, true, true},   {2, false, false, true, true, true},
        {4, false, false, false, true, true}, {5, false, false, false, true, true}, {6, true, false, true, true, false},
        {7, true, false, true, true, false},  {8, false, true, false, true, false}, {9, false, true, false, false, false},
        {10, false, false, false, false, false},
    };
    // One value below the range, the gap inside it and one above it: an unknown kind gives a null
    // pointer, not an exception.
    for (int kind : {-1, 3, 11})
        EXPECT_EQ(CreateDesignOfKind(kind), nullptr) << kind;
    for (const KindRow &r : rows) {
        SCOPED_TRACE(r.kind);
        auto d = CreateDesignOfKind(r.kind);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->GetKind(), r.kind);
        EXPECT_EQ(d->UsesAbstractUnits(), r.abstractUnits);
        EXPECT_EQ(d->KindFlag(), r.kindFlag);
        EXPECT_EQ(d->IsEmbeddedKind(), r.embedded);
        // Exactly one of the two holds for each kind in the table: kind 1 is embedded and takes no
        // cut marks, kind 5 takes cut marks and is not embedded.
        EXPECT_NE(d->IsEmbeddedKind(), d->SupportsCutMarks());
        EXPECT_EQ(d->HasMainImage(), r.mainImage);
        EXPECT_EQ(d->SupportsOrientationVersions(), r.versions);
        // Kind 5 alone has its own pair of names. The names are answered even where versions is
        // false, as for kind 0.
        EXPECT_EQ(d->GetVersion1Name(), r.kind == 5 ? QStringLiteral("Rotated") : QStringLiteral("Horizontal"));
        EXPECT_EQ(d->GetVersion2Name(), r.kind == 5 ? QStringLiteral("NonRotated") : QStringLiteral("Vertical"));
        EXPECT_TRUE(d->IsResizable());
        EXPECT_TRUE(d->IsEditable());
        EXPECT_FALSE(d->IsOpen());
    }
}

TEST(DesignKinds, BaseDesignImageCallsFailWithTheirLines)
{
    // Supplies the kind queries and cut marks but no image getters, so the calls below land in the
    // base class.
    class BareDesign : public CDesignInstance {
    public:
        int GetKind() const override { return 5; }
        bool UsesAbstractUnits() const override { return false; }
        bool KindFlag() const override { return false; }
        bool IsEmbeddedKind() const override { return false; }
        bool SupportsCutMarks() const override { return true; }
        const CUTMARKS &GetCutMarks() const override { return m_marks; }
        // GetCutMarks hands out a reference, so the set has to live as long as the design does.
        CUTMARKS m_marks;
    } bare;
    // All three getters fail with the same code, so the end of the message is what tells them
    // apart.
    const std::pair<std::function<void()>, const char *> calls[] = {
        {[&] { bare.GetCurrentImage(false); }, "Design(130)"},
        {[&] { bare.GetVersion1Image(false); }, "Design(131)"},
        {[&] { bare.GetVersion2Image(false); }, "Design(132)"},
    };
    for (const auto &[call, where] : calls) {
        // A call that threw nothing would leave hr at 0 and the message empty, and both checks
        // below would fail.
        const CaughtError e = Catch(call);
        EXPECT_EQ(e.hr, E_FAIL);
        EXPECT_TRUE(e.message.endsWith(QLatin1String(where))) << qPrintable(e.message);
    }
    // Unlike the three getters above, these two have a harmless base answer: no image and an empty
    // set.
    EXPECT_EQ(bare.GetDefaultImage(true), nullptr);
    EXPECT_TRUE(bare.GetExtraSizes().sizes.empty());
}

TEST(DesignVersions, ViewingTemplateHandsOutFreshEditImagesAndCachesShownOnes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.cpt"));
    SaveNewTemplate(5, path);
    auto viewed = OpenDesignFile(DESIGN_PATH{1, path}, false);
    const DesignImagePtr shown1 = viewed->GetCurrentImage(false);
    const DesignImagePtr shown2 = viewed->GetCurrentImage(false);
    // Comparing the pointers tests identity: a second image with equal content would not pass.
    EXPECT_EQ(shown1, shown2) << "images for showing are cached";
    const DesignImagePtr edit1 = viewed->GetCurrentImage(true);
    const DesignImagePtr edit2 = viewed->GetCurrentImage(true);
    EXPECT_NE(edit1, edit2);
    EXPECT_NE(edit1, shown1);
    EXPECT_EQ(viewed->GetCurrentImage(false), shown1) << "the cache is untouched by edit requests";
}

TEST(DesignVersions, MakeOpenDiscardAndTheirEvents)
{
    auto d = CreateDesignOfKind(5);
    EventCounter events;
    d->Attach(&events);
    // This failed call must raise no event either, since the twin count is still expected to be 1
    // after the successful call below.
    EXPECT_EQ(Catch([&] { d->MakeOrientationVersions(); }).hr, E_POINTER) << "no default image yet";
    ASSERT_TRUE(d->New());
    // Cleared so that the modified flag checked below can only come from making the versions.
    d->SetModifiedFlag(false);
    d->MakeOrientationVersions();
    EXPECT_TRUE(d->HasOrientationVersions());
    EXPECT_TRUE(d->IsVersion1Open());
    EXPECT_TRUE(d->IsModified());
    EXPECT_EQ(events.twins, 1);
    d->OpenVersion1();
    EXPECT_EQ(events.twins, 1) << "version 1 was open already";
    d->OpenVersion2();
    d->OpenVersion2();
    // Two calls add one event: the first switches from version 1 to 2, the second finds version 2
    // open already.
    EXPECT_EQ(events.twins, 2);
    EXPECT_TRUE(d->IsVersion2Open());
    // Taken before the discard, while the version still exists, so that the default image can be
    // compared with it afterwards.
    const DesignImagePtr second = d->GetVersion2Image(true);
    d->DiscardVersionsKeepSecond();
    EXPECT_FALSE(d->HasOrientationVersions());
    // Version 0 means that neither version is current, the state after a discard.
    EXPECT_EQ(d->CurrentVersion(), 0);
    EXPECT_EQ(events.twins, 3);
    const DesignImagePtr kept = d->GetDefaultImage(true);
    EXPECT_NE(kept, second) << "the default image is a duplicate";
    EXPECT_EQ(kept->GetSize().width, second->GetSize().width);
    // The sink is declared after the design and so is destroyed first. Detaching keeps the design
    // from holding the address of a dead object.
    d->Detach(&events);
}

TEST(DesignVersions, DiscardingNeverLoadedVersionFailsAndKeepsVersions)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("v.cpt"));
    // The edit runs between New and SaveAs, so the versions are already there when the file is
    // written.
    SaveNewTemplate(5, path, [](CDesignTemplate &t) { t.MakeOrientationVersions(); });
    auto opened = OpenDesignFile(DESIGN_PATH{1, path}, true);
    ASSERT_TRUE(opened->HasOrientationVersions());
    EXPECT_TRUE(opened->IsVersion1Open()) << "a file with versions opens on version 1";

    // Loaded by a template that shows its second version, only that version's picture is
    // read: the first was never loaded and cannot be kept.
    auto d = CreateDesignOfKind(5);
    ASSERT_TRUE(d->New());
    d->MakeOrientationVersions();
    // Must come before Load, because the version showing at that moment decides which picture is
    // read from the file.
    d->OpenVersion2();
    d->Load(DESIGN_PATH{1, path}, true);
    // Load keeps version 2 showing, whereas the same file opened afresh above starts on version 1.
    ASSERT_TRUE(d->IsVersion2Open());
    // Cleared so that the check after the failed discard shows it left the design unmodified as
    // well as keeping its versions.
    d->SetModifiedFlag(false);
    const CaughtError e = Catch([&] { d->DiscardVersionsKeepFirst(); });
    EXPECT_EQ(e.hr, E_POINTER);
    EXPECT_TRUE(d->HasOrientationVersions());
    EXPECT_FALSE(d->IsModified());
    // Called for its effect, not its result: asking for version 1 loads it, and the discard that
    // just failed then succeeds.
    d->GetVersion1Image(true);
    d->DiscardVersionsKeepFirst();
    EXPECT_FALSE(d->HasOrientationVersions());
}

// A persisted object of odd length keeps its exact bytes in the design image and through the
// template file.
TEST(DesignUnfeaturedText, OddLengthBytesSurviveTheTemplateFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("odd.cpt"));
    auto text = jvqImage::CreateTextObject();
    text->SetText(QStringLiteral("Odd"));
    // The saved object has an even length, as the assertion below confirms by finding the sum odd.
    // A string type made for two-byte characters could round such a length, so one extra byte
    // exposes any loss.
    const QByteArray odd = text->SaveToBytes() + QByteArray("X");
    ASSERT_EQ(odd.size() % 2, 1);
    SaveNewTemplate(5, path, [&](CDesignTemplate &t) {
        t.GetDefaultImage(true)->SetProperty(QStringLiteral("unfeatured-text"), Variant::ByteBstr(odd));
    });
    auto back = OpenDesignFile(DESIGN_PATH{1, path}, false);
    const DesignImagePtr image = back->GetDefaultImage(false);
    EXPECT_EQ(image->GetProperty(QStringLiteral("unfeatured-text")).BstrBytes(), odd);
    // The extra byte is kept in storage but does not disturb reading the text.
    EXPECT_EQ(GetUnfeaturedTextObject(image)->GetText(0, -1), QStringLiteral("Odd"));
}

TEST(DesignUnfeaturedText, DefaultObjectSetGetAndRemove)
{
    auto image = jvqImage::CreateCompositeImage(jvqImage::TJvqSize(jvqImage::UNITS_INCH, 10, 8));
    // The new image has had no text stored on it, and the helper answers with a default object,
    // not null.
    auto text = GetUnfeaturedTextObject(image);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(0, -1), QStringLiteral("Unfeatured: [@name|, ]."));
    // The expected record is 96 bytes: 8 from the hex text and 24 zeros, then the face name with
    // two bytes for each character, padded with zeros.
    QByteArray expected = QByteArray::fromHex("6000000000010000") + QByteArray(24, '\0');
    // Each character goes in low byte first. The 15 characters of the name take 30 bytes and bring
    // the record to 62.
    for (QChar c : QStringLiteral("Times New Roman"))
        expected.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    // Fills the rest of the record, here 96 - 62 = 34 bytes.
    expected.append(QByteArray(96 - expected.size(), '\0'));
    EXPECT_EQ(DefaultUnfeaturedFontRecord().ToBytes().toHex().toStdString(), expected.toHex().toStdString());
    EXPECT_EQ(text->GetFont().Face(), QStringLiteral("Times New Roman"));
    EXPECT_EQ(text->GetFont().height, 256);

    // Set then get gives the same persisted bytes.
    for (const QString &content : {QStringLiteral("A"), QStringLiteral("Ab"), QStringLiteral("Names: [@name]")}) {
        SCOPED_TRACE(qPrintable(content));
        auto mine = jvqImage::CreateTextObject();
        mine->SetText(content);
        // Each round overwrites the property set by the round before, so the checks also cover
        // replacing a stored object.
        SetUnfeaturedTextObject(image, mine);
        const Variant stored = image->GetProperty(QStringLiteral("unfeatured-text"));
        EXPECT_EQ(stored.Type(), VT_BSTR);
        EXPECT_EQ(stored.BstrBytes(), mine->SaveToBytes());
        auto back = GetUnfeaturedTextObject(image);
        EXPECT_EQ(back->SaveToBytes(), mine->SaveToBytes());
        EXPECT_EQ(back->GetText(0, -1), content);
    }
    // A stored value of another type yields an empty object.
    image->SetProperty(QStringLiteral("unfeatured-text"), Variant(std::int32_t(5)));
    // A wrong type is not treated like a missing value: it gives empty text, not the default
    // sentence seen at the start.
    EXPECT_EQ(GetUnfeaturedTextObject(image)->GetText(0, -1), QString());
    // Null removes the property altogether; no empty object is stored in its place.
    SetUnfeaturedTextObject(image, nullptr);
    EXPECT_TRUE(image->GetProperty(QStringLiteral("unfeatured-text")).IsEmpty());
}
