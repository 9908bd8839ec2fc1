// The colour-space cache: shared entries and use counts, refused requests, deferred
// invalidation, printer profile limits and the job's record following the document.

#include "ColorTestSupport.h"

#include "color/IcmRender.h"

#include <QTemporaryDir>

using namespace colortest;

namespace {

// A job-profile source that counts how often the cache asks it for the id.
class CountingDocumentSpace : public IcmCache::ADocumentSpace
{
public:
    explicit CountingDocumentSpace(int id) : m_id(id) {}
    // The tests use ids 1, 0, 12 and -1, none of them the embedded id -2, so no profile bytes are
    // needed and an error is enough here.
    HRESULT Write(IcmProfileSink &) override { return E_UNEXPECTED; }
    int GetOwnerKey() override { return 0; }
    int GetSlot() override { return -2; }
    int GetProfileId() override
    {
        ++asked;
        return m_id;
    }
    int asked = 0;

private:
    int m_id;
};

// The cache is a singleton shared by the tests, so the exact entry counts below hold only when a
// test starts with an empty cache.
class IcmCacheTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir;
    ColourScope scope;
    IcmCache &cache = IcmCache::Instance();
};

TEST_F(IcmCacheTest, SRGBAndAJobInSRGBShareOneEntryCountedOncePerHolder)
{
    IcmColorSpace *srgb = nullptr;
    IcmColorSpace *job = nullptr;
    CountingDocumentSpace document(1);
    ASSERT_EQ(cache.GetSRGBSpace(1, srgb), S_OK);
    ASSERT_EQ(cache.GetDocumentSpace(document, 1, job), S_OK);
    EXPECT_EQ(srgb, job);
    EXPECT_TRUE(cache.SameEntryForSRGBAndDocument());
    EXPECT_EQ(cache.EntryCount(), 1);
    // The sRGB holder and the document each count one use of intent 1 on the shared entry, which
    // makes 2.
    EXPECT_EQ(cache.UseCount(1, 1), 2);

    // Asking again for the same intent adds no use; another intent has its own space.
    IcmColorSpace *again = nullptr;
    ASSERT_EQ(cache.GetDocumentSpace(document, 1, again), S_OK);
    ASSERT_EQ(cache.GetSRGBSpace(1, again), S_OK);
    EXPECT_EQ(cache.UseCount(1, 1), 2);
    IcmColorSpace *perceptual = nullptr;
    ASSERT_EQ(cache.GetSRGBSpace(0, perceptual), S_OK);
    EXPECT_NE(perceptual, srgb);
    EXPECT_EQ(cache.UseCount(1, 0), 1);
    // Two document requests asked for the id once: the first answer is remembered until the
    // document is invalidated.
    EXPECT_EQ(document.asked, 1);
}

TEST_F(IcmCacheTest, RefusedRequestsLeaveNothingBehind)
{
    // The value 1 is never dereferenced. It only shows that a refused request sets the caller's
    // pointer to null instead of leaving it alone.
    IcmColorSpace *space = reinterpret_cast<IcmColorSpace *>(1);
    EXPECT_EQ(cache.GetSRGBSpace(4, space), E_INVALIDARG);
    EXPECT_EQ(space, nullptr);
    CountingDocumentSpace unset(0);
    EXPECT_EQ(quint32(cache.GetDocumentSpace(unset, 0, space)), 0x80070903u);
    EXPECT_EQ(quint32(cache.GetDocumentSpace(unset, 0, space)), 0x80070903u);
    EXPECT_EQ(unset.asked, 2) << "an unknown id is not remembered";
    CountingDocumentSpace unknown(12);
    EXPECT_EQ(quint32(cache.GetDocumentSpace(unknown, 0, space)), 0x80070903u);
    // The id is unknown and the intent is out of range; the intent error wins. Intents 0 to 3 are
    // accepted in these tests, while -1 and 4 are not.
    EXPECT_EQ(cache.GetDocumentSpace(unknown, -1, space), E_INVALIDARG);
    EXPECT_EQ(cache.EntryCount(), 0);
}

TEST_F(IcmCacheTest, JobWithoutColourSpaceAnswersFalseWithoutAskingAgainUntilInvalidated)
{
    CountingDocumentSpace none(-1);
    // Each pass uses another intent (0, 1, 2), so one remembered "no colour space" answer must
    // serve all of them. Unlike id 0 above, id -1 is a valid answer and is kept.
    for (int i = 0; i < 3; ++i) {
        IcmColorSpace *space = reinterpret_cast<IcmColorSpace *>(1);
        EXPECT_EQ(cache.GetDocumentSpace(none, i, space), S_FALSE);
        EXPECT_EQ(space, nullptr);
    }
    EXPECT_EQ(none.asked, 1);
    EXPECT_TRUE(cache.InvalidateDocument(0));
    IcmColorSpace *space = nullptr;
    EXPECT_EQ(cache.GetDocumentSpace(none, 0, space), S_FALSE);
    EXPECT_EQ(none.asked, 2);
}

TEST_F(IcmCacheTest, InvalidationWaitsForTheLastRenderer)
{
    IcmColorSpace *space = nullptr;
    // Entering twice stands for two renderers at work. The first Leave must change nothing; only
    // the second, which brings the count to zero, carries out the release asked for in between.
    cache.Enter();
    cache.Enter();
    ASSERT_EQ(cache.GetSRGBSpace(2, space), S_OK);
    // False reports that the release was put off because somebody is still inside; pointers
    // already handed out must stay valid until then.
    EXPECT_FALSE(cache.ReleaseAllSpaces());
    EXPECT_FALSE(cache.ReleaseAll());
    // Still held: the same space comes back and its transform still works.
    IcmColorSpace *same = nullptr;
    ASSERT_EQ(cache.GetSRGBSpace(2, same), S_OK);
    EXPECT_EQ(same, space);
    IcmProfileRef display;
    ASSERT_EQ(cache.GetSRGBProfile(display), S_OK);
    EXPECT_NE(space->GetTransform(display, nullptr, QImage::Format_RGB32), nullptr);
    cache.Leave();
    EXPECT_EQ(cache.EntryCount(), 1);
    cache.Leave();
    EXPECT_EQ(cache.EntryCount(), 0);
    EXPECT_EQ(cache.BusyCount(), 0);
}

TEST_F(IcmCacheTest, PrinterProfileUpToFourMegabytesIsTakenLargerOrUnreadableIsRefused)
{
    const QByteArray srgb = FileBytes(kSystemFolder + "/sRGB.icc");
    ASSERT_FALSE(srgb.isEmpty());
    const QString exact = dir.filePath("exact.icc");
    const QString over = dir.filePath("over.icc");
    // Zero padding brings the same valid profile to exactly 4 * 1024 * 1024 = 4194304 bytes here
    // and to one byte more below, so size alone decides between the two files.
    ASSERT_TRUE(WriteFile(exact, srgb + QByteArray(4194304 - srgb.size(), '\0')));
    ASSERT_TRUE(WriteFile(over, srgb + QByteArray(4194305 - srgb.size(), '\0')));
    const struct {
        QString profile;
        quint32 hr;
    } cases[] = {
        {exact, 0},
        {over, 0x800708FDu},
        {dir.filePath("missing.icc"), 0x800708FDu},
        {dir.path(), 0x800708FDu},
        {QString(), 0x800708FDu},
    };
    // Besides the two sizes, the cases cover a missing file, a folder in place of a file and an
    // empty path. Both cache calls must give the same result for each.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.profile.toStdString());
        scope.print.profiles[0] = c.profile;
        IcmPrinter printer;
        IcmProfileRef profile;
        IcmColorSpace *space = nullptr;
        EXPECT_EQ(quint32(cache.GetPrinterProfile(printer, profile)), c.hr);
        EXPECT_EQ(quint32(cache.GetPrinterSpace(printer, 0, space)), c.hr);
        if (c.hr == 0) {
            ASSERT_TRUE(profile);
            EXPECT_EQ(profile->bytes.size(), 4194304);
            EXPECT_NE(space, nullptr);
            EXPECT_EQ(cache.EntryCount(), 1);
        } else {
            EXPECT_EQ(profile, nullptr);
            EXPECT_EQ(space, nullptr);
            EXPECT_EQ(cache.EntryCount(), 0) << "no entry from a refused profile";
        }
        // Each case has to start afresh, or the next path could be answered from what was kept for
        // this one. The printer is the only holder, so its entry goes too.
        EXPECT_TRUE(cache.InvalidatePrinter(0));
        EXPECT_EQ(cache.EntryCount(), 0);
    }
}

TEST_F(IcmCacheTest, DisablingReleasesEverythingAndClosingTheJobDropsItsRecord)
{
    // Declared before the document, which keeps a pointer to it and is destroyed first.
    HeadlessJobApplication app;
    RegisterColourProfilePart();
    CTheDocument doc(&app);
    ASSERT_TRUE(doc.NewFile());
    ASSERT_TRUE(JobColour::Of(doc).SetProfileId(2, false, 0));
    IcmManager::Instance().AttachToDocument(&doc);

    // Slot -2 stands for the job's own stored choice, here id 2. That differs from sRGB, so the
    // next two requests make two entries.
    IcmDocument job(-2);
    IcmColorSpace *space = nullptr;
    ASSERT_EQ(cache.GetDocumentSpace(job, 0, space), S_OK);
    ASSERT_EQ(cache.GetSRGBSpace(0, space), S_OK);
    EXPECT_EQ(cache.EntryCount(), 2);
    EXPECT_EQ(cache.UseCount(0, 0), 1);

    // Closing the job forgets its record and the entry only it used.
    doc.CloseFile();
    // -1 means there is no longer anything to count, unlike the 0 further down, where the entry is
    // still there but unused.
    EXPECT_EQ(cache.UseCount(0, 0), -1);
    EXPECT_EQ(cache.EntryCount(), 1);

    ColorManagementSettings::Instance().enabled = true;
    ASSERT_EQ(cache.GetSRGBSpace(3, space), S_OK);
    IcmManager::Instance().OnSettingsChanged();
    EXPECT_EQ(cache.EntryCount(), 1) << "a settings change keeps the entries";
    // The settings change drops the uses but not the entry, so 0 and not -1 is expected. Switching
    // colour management off then removes the entry as well.
    EXPECT_EQ(cache.UseCount(1, 3), 0);
    ColorManagementSettings::Instance().enabled = false;
    IcmManager::Instance().OnSettingsChanged();
    EXPECT_EQ(cache.EntryCount(), 0);
}

} // namespace
