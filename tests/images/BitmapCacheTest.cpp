// The bitmap cache: budget and entry limit, eviction order, and the processing calls it
// makes on the engine (through a recording double).

#include "images/BitmapCache.h"

#include <QString>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace jvqImage;
using Bitmap = std::shared_ptr<IBitmap>;

namespace {

using Log = std::vector<std::string>;

// Every call that processing makes lands in a log shared by all bitmaps of one test; a
// call whose name starts with an entry of failOn fails as the engine does (ComError).
class FakeBitmap : public IBitmap,
                   public ISettings,
                   public ISaturation,
                   public IChromaKeyText,
                   public IChromaKeyAreas,
                   public IBitmapProperties {
public:
    // The default 10x10 size is estimated at 10 * 10 * 3 = 300 bytes, the unit behind most of the
    // Used() figures below.
    FakeBitmap(std::shared_ptr<Log> log, std::string name, int w = 10, int h = 10)
        : m_log(std::move(log)), m_name(std::move(name)), width(w), height(h)
    {
    }

    std::shared_ptr<Log> m_log;
    std::string m_name;
    int width, height;
    bool jpeg = false, transparent = false;
    std::vector<std::string> failOn;

    // The call is logged before it can fail, so a failed step still shows in the log. rfind(f, 0)
    // == 0 is a prefix test: "rotate" matches "rotate 0.25" whatever the angle.
    void Call(const std::string &what)
    {
        m_log->push_back(m_name + " " + what);
        for (const auto &f : failOn)
            if (what.rfind(f, 0) == 0)
                ThrowComError(E_FAIL, QString(), QString(), IID_IBitmap);
    }

    int GetWidth() override { return width; }
    int GetHeight() override { return height; }
    void Reset(int f) override { Call("reset " + std::to_string(f)); }
    void Create(int, int, int, int) override { Call("create"); }
    HRESULT LoadPackedDib(const std::uint8_t *, std::size_t) override { return E_NOTIMPL; }
    QByteArray GetPackedDib() override { return {}; }
    // The cast requires the source to be a FakeBitmap too. The size is taken over after Call, so a
    // failing copy leaves it alone, and a processed copy is estimated at the size of its source.
    void LoadFrom(const std::shared_ptr<IBitmap> &s) override
    {
        Call("copy " + static_cast<FakeBitmap &>(*s).m_name);
        width = s->GetWidth();
        height = s->GetHeight();
    }
    void LoadRect(const std::shared_ptr<IBitmap> &, const QRect &) override { Call("loadrect"); }
    HRESULT LoadFile(const QString &, int) override { return E_NOTIMPL; }
    HRESULT LoadFileOfSize(const QString &, QSize, int) override { return E_NOTIMPL; }
    HRESULT LoadFileScaled(const QString &, int) override { return E_NOTIMPL; }
    void SaveFile(const QString &, int, int, int) override { Call("save"); }
    void Resize(int w, int h, int b) override { Call("resize " + std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(b)); width = w; height = h; }
    void Resample(int w, int h, int b) override { Call("resample " + std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(b)); width = w; height = h; }
    void FitToBytes(qint64) override { Call("fit"); }
    // Nine significant digits tell any two float values apart, so the expected text must be
    // formatted in the same way.
    void Rotate(float t) override { Call("rotate " + QString::number(double(t), 'g', 9).toStdString()); }
    void ReduceColors() override { Call("reduce"); }
    void RemoveTransparency() override { Call("removetransparency"); }
    void HueKey(float a, float b, float c, float d, float e) override
    {
        Call("huekey " + QString("%1 %2 %3 %4 %5").arg(a).arg(b).arg(c).arg(d).arg(e).toStdString());
    }
    void MakeColorTransparent(COLORREF) override { Call("colorkey"); }
    void SetMask(const std::shared_ptr<IBitmap> &) override { Call("setmask"); }
    void PrepareMask() override { Call("preparemask"); }
    std::shared_ptr<IBitmap> GetMaskBitmap() override { return nullptr; }
    void Process(const std::shared_ptr<IBitmapProcess> &, int) override { Call("process"); }
    void SetProgress(int, std::intptr_t) override {}
    void Advise(const std::shared_ptr<IBitmapEvents> &) override {}
    void Unadvise(const std::shared_ptr<IBitmapEvents> &) override {}
    void SetStreamOptions(int, int) override {}
    void SaveToStream(IStream *, int) override {}
    void LoadFromStream(IStream *, int) override {}
    void SaveToStreamAs(IStream *, int, int, int) override {}
    QPainter *GetDC() override { return nullptr; }
    void ReleaseDC(QPainter *) override {}
    void Draw(QPainter &, const QRectF &, const QRectF &) override {}
    QImage GetImage() override { return {}; }
    void SetImage(const QImage &) override {}
    // The settings are not logged, so the tests can check when the curves are applied but not with
    // which values.
    HRESULT ApplySettings(const Variant &) override
    {
        Call("curves");
        return S_OK;
    }
    void SetSaturation(float f) override { Call("saturation " + QString::number(double(f)).toStdString()); }
    void ApplyChromaKeyText(const QString &p) override { Call("keytext " + p.toStdString()); }
    void ApplyChromaKeyAreas(const QString &a, const QString &b, float t) override
    {
        Call("keyareas [" + a.toStdString() + "][" + b.toStdString() + "] " + QString::number(double(t)).toStdString());
    }
    bool HoldsJpegSource() override { return jpeg; }
    bool HasTransparency() override { return transparent; }
};

// The shared log, hand-driven clock and bitmap factory of one test. The cache's callbacks capture
// this, so the fixture must be declared before its cache and must stay where it is.
struct Fixture
{
    std::shared_ptr<Log> log = std::make_shared<Log>();
    // Time moves only when a test changes this, so each entry's stamp is known exactly.
    std::uint64_t now = 1;
    int made = 0;
    std::vector<std::string> failOnMade; // given to every bitmap the cache makes

    CBitmapCache Cache(std::uint32_t limit)
    {
        return CBitmapCache(
            limit, [this] { return now; },
            [this]() -> Bitmap {
                // Names count up in order of creation, so "made1" and "made2" in the log tell
                // which bitmap a step ran on. failOn is copied here, so a later change of
                // failOnMade affects only bitmaps made afterwards.
                auto b = std::make_shared<FakeBitmap>(log, "made" + std::to_string(++made));
                b->failOn = failOnMade;
                return b;
            });
    }
    std::shared_ptr<FakeBitmap> Source(int w = 10, int h = 10)
    {
        return std::make_shared<FakeBitmap>(log, "source", w, h);
    }
};

const COLORCORRECT kNoColor{};
const CHROMAKEY kNoKey{};

// The result follows the order of the candidates, not age or eviction order, so expected lists
// must be written in that same order.
std::vector<std::string> Keys(const CBitmapCache &cache, std::initializer_list<const char *> candidates)
{
    std::vector<std::string> present;
    for (const char *k : candidates)
        if (cache.Contains(k))
            present.push_back(k);
    return present;
}

TEST(BitmapCache, EntryLimitEvictsTheOldestForANewKeyOnly)
{
    Fixture f;
    CBitmapCache cache = f.Cache(3);
    // The stamps become C 1, A 2, B 3. The insertion order differs from the alphabetical one, so
    // age and key order cannot be confused.
    for (const char *k : {"C", "A", "B"}) {
        cache.Add(k, f.Source(), kNoColor, kNoKey, 0);
        ++f.now;
    }
    // A refreshed key never evicts, and its stamp moves on.
    cache.Add("C", f.Source(), kNoColor, kNoKey, 0);
    ++f.now;
    // C now has stamp 4, which leaves A, at 2, as the oldest when D arrives.
    EXPECT_EQ(Keys(cache, {"A", "B", "C", "D"}), (std::vector<std::string>{"A", "B", "C"}));
    cache.Add("D", f.Source(), kNoColor, kNoKey, 0);
    EXPECT_EQ(Keys(cache, {"A", "B", "C", "D"}), (std::vector<std::string>{"B", "C", "D"}));
    EXPECT_EQ(cache.Used(), 3u * 300u);

    // A use through Get stamps too.
    ++f.now;
    // This moves B from stamp 3 to 6, so E evicts C, at 4, although B was added before C's
    // refresh.
    cache.Get("B", true);
    ++f.now;
    cache.Add("E", f.Source(), kNoColor, kNoKey, 0);
    EXPECT_EQ(Keys(cache, {"B", "C", "D", "E"}), (std::vector<std::string>{"B", "D", "E"}));
}

// The clock stands still, so all entries share stamp 1. The key "a" goes although "b" was added
// first, which makes the choice independent of insertion order.
TEST(BitmapCache, EqualStampsEvictTheSmallerKey)
{
    Fixture f;
    CBitmapCache cache = f.Cache(2);
    cache.Add("b", f.Source(), kNoColor, kNoKey, 0);
    cache.Add("a", f.Source(), kNoColor, kNoKey, 0);
    cache.Add("c", f.Source(), kNoColor, kNoKey, 0);
    EXPECT_EQ(Keys(cache, {"a", "b", "c"}), (std::vector<std::string>{"b", "c"}));
}

TEST(BitmapCache, StampsPastThirtyTwoBitsKeepTheirOrder)
{
    Fixture f;
    CBitmapCache cache = f.Cache(2);
    // The two stamps are 32 ticks apart across the 32-bit boundary. If they were cut to 32 bits,
    // "new" would look older than "old" and be evicted in its place.
    f.now = 0xFFFFFFF0ull;
    cache.Add("old", f.Source(), kNoColor, kNoKey, 0);
    f.now = 0x100000010ull; // a 32-bit tick count would have wrapped to 0x10 here
    cache.Add("new", f.Source(), kNoColor, kNoKey, 0);
    f.now += 5;
    cache.Add("newest", f.Source(), kNoColor, kNoKey, 0);
    EXPECT_EQ(Keys(cache, {"old", "new", "newest"}), (std::vector<std::string>{"new", "newest"}));
}

TEST(BitmapCache, ByteBudgetKeepsOneOversizedEntryAlone)
{
    Fixture f;
    // The entry limit is far above the number of entries used here, so evictions can come only
    // from the byte budget of 33,554,432.
    CBitmapCache cache = f.Cache(32);
    EXPECT_EQ(cache.Budget(), 33554432u);
    cache.Add("small", f.Source(100, 100), kNoColor, kNoKey, 0);
    ++f.now;
    const auto big = f.Source(4000, 3000); // 36,000,000 bytes
    cache.Add("big", big, kNoColor, kNoKey, 0);
    // The big bitmap exceeds the budget by itself. Everything else is evicted for it, but the
    // entry just added stays.
    EXPECT_EQ(Keys(cache, {"small", "big"}), (std::vector<std::string>{"big"}));
    EXPECT_EQ(cache.Used(), 36000000u);
    ++f.now;
    cache.Add("next", f.Source(100, 100), kNoColor, kNoKey, 0);
    // Together the two would take 36,030,000 bytes, so the older big one goes and 100 * 100 * 3 =
    // 30,000 remain.
    EXPECT_EQ(Keys(cache, {"big", "next"}), (std::vector<std::string>{"next"}));
    EXPECT_EQ(cache.Used(), 30000u);
}

TEST(BitmapCache, EstimateCountsJpegSourceAndTransparency)
{
    Fixture f;
    auto b = f.Source(1000, 1000);
    // The base estimate is three bytes per pixel: 1000 * 1000 * 3.
    EXPECT_EQ(EstimateBitmapBytes(b), 3000000u);
    b->jpeg = true;
    EXPECT_EQ(EstimateBitmapBytes(b), 3000000u + 0x80000u);
    b->transparent = true;
    // Transparency scales the whole sum, JPEG share included: 3,524,288 * 4 / 3 = 4,699,050 in
    // integer arithmetic.
    EXPECT_EQ(EstimateBitmapBytes(b), (3000000u + 0x80000u) * 4 / 3);
    auto small = f.Source(10, 10);
    small->jpeg = true;
    // For a small bitmap the JPEG share is not the full 0x80000: 300 bytes of pixels gain just
    // another 300.
    EXPECT_EQ(EstimateBitmapBytes(small), 600u);
    EXPECT_EQ(EstimateBitmapBytes(nullptr), 0u);
}

TEST(BitmapCache, WithoutAdjustmentsGetReturnsTheSource)
{
    Fixture f;
    CBitmapCache cache = f.Cache(4);
    const auto source = f.Source();
    cache.Add("k", source, kNoColor, kNoKey, 0);
    // With no colour, key or rotation to apply, both variants are the source pointer itself.
    // Nothing is made, and the source is not counted a second time.
    EXPECT_EQ(cache.Get("k", false), source);
    EXPECT_EQ(cache.Get("k", true), source);
    EXPECT_EQ(cache.GetSource("k"), source);
    EXPECT_EQ(cache.Used(), 300u);
    EXPECT_EQ(f.made, 0);
    EXPECT_EQ(cache.Get("absent", false), nullptr);
    EXPECT_EQ(cache.GetSource("absent"), nullptr);
}

TEST(BitmapCache, ProcessingOrderAndASecondGetBuildsNothing)
{
    Fixture f;
    CBitmapCache cache = f.Cache(4);
    COLORCORRECT cc;
    cc.intensity = 5;
    cc.saturation = 10;
    CHROMAKEY key;
    // The key and the colour correction are both set, so the keyed and the plain variant differ
    // and each needs its own bitmap.
    key.enabled = 1;
    key.baseColor = 1;
    key.hueOffset = -130; // (120 - 130) % 360 = -10
    // The range wraps as well: 370 % 360 = 10, which reaches the engine as 10/360.
    key.range1 = 370;
    key.range2 = 20;
    cache.Add("k", f.Source(), cc, key, -5);
    // The first Get builds both variants, so the second one adds no calls. The flag true asks for
    // the bitmap without the chroma key.
    const Bitmap keyed = cache.Get("k", false);
    const Bitmap plain = cache.Get("k", true);
    EXPECT_EQ(static_cast<FakeBitmap &>(*keyed).m_name, "made2");
    EXPECT_EQ(static_cast<FakeBitmap &>(*plain).m_name, "made1");
    // The plain bitmap is rotated first and the keyed one copied from it, so the rotation is done
    // once. Curves and saturation come after the hue key, so the key works on uncorrected colours.
    // A rotation of -5 is passed as -5/3600 of a turn.
    const Log expected = {
        "made1 reset 0",
        "made1 copy source",
        "made1 rotate " + QString::number(double(-5.0f / 3600.0f), 'g', 9).toStdString(),
        "made2 reset 0",
        "made2 copy made1",
        "made2 huekey " + QString("%1 %2 %3 %4 %5").arg(-10.0f / 360.0f).arg(10.0f / 360.0f).arg(20.0f / 360.0f).arg(0.05f).arg(0.2f).toStdString(),
        "made1 curves",
        "made1 saturation 0.2",
        "made2 curves",
        "made2 saturation 0.2",
    };
    EXPECT_EQ(*f.log, expected);
    // The source takes 300 bytes and the two processed bitmaps 300 each.
    EXPECT_EQ(cache.Used(), 300u + 600u);
    cache.Get("k", false);
    EXPECT_EQ(f.made, 2);
    EXPECT_EQ(f.log->size(), expected.size());

    // A change of a parameter drops the processed bitmaps; the next Get builds again.
    cache.SetRotation("k", 0);
    // Only the source is still counted. Colour and key remain set, so the next Get makes both
    // variants again, even when just the plain one is asked for.
    EXPECT_EQ(cache.Used(), 300u);
    cache.Get("k", true);
    EXPECT_EQ(f.made, 4);
}

// Each case states whether the keyed variant is a bitmap of its own (made2) or the same as the
// plain one (made1), and which key calls reach the engine.
TEST(BitmapCache, ChromaKeyVariants)
{
    struct Case {
        const char *name;
        CHROMAKEY key;
        std::int32_t rotation;
        bool keyedVariant;
        std::vector<std::string> keyCalls;
    };
    CHROMAKEY hueNoBase;
    // The key is enabled but no base colour is set, so no hue key call is made. Its case has
    // rotation 10, so made1 is still needed.
    hueNoBase.enabled = 1;
    CHROMAKEY textOnly;
    textOnly.enabled = 1;
    textOnly.mode = 1;
    textOnly.parameters = "p=1";
    CHROMAKEY withAreas = textOnly;
    // One area becomes " 1 10 20 30 40" in the first list, with a leading space, and the second
    // list stays empty. Rotation 900 is passed on as 900/3600 - 1 = -0.75.
    withAreas.areas1 = {{1, 10, 20, 30, 40}};
    // Text and areas are still filled in, so this case shows that enabled alone switches the key
    // off.
    CHROMAKEY disabled = withAreas;
    disabled.enabled = 0;
    const Case cases[] = {
        {"hue key without base colour", hueNoBase, 10, false, {}},
        {"text only", textOnly, 0, true, {"made2 keytext p=1"}},
        {"areas", withAreas, 900, true,
         {"made2 keytext p=1", "made2 keyareas [ 1 10 20 30 40][] " + QString::number(double(float(900.0 / 3600.0 - 1.0))).toStdString()}},
        {"disabled", disabled, 10, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case restarts the numbering at made1 and empties the log.
        Fixture f;
        CBitmapCache cache = f.Cache(4);
        cache.Add("k", f.Source(), kNoColor, c.key, c.rotation);
        const Bitmap keyed = cache.Get("k", false);
        ASSERT_TRUE(keyed);
        EXPECT_EQ(static_cast<FakeBitmap &>(*keyed).m_name, c.keyedVariant ? "made2" : "made1");
        EXPECT_EQ(f.made, c.keyedVariant ? 2 : 1);
        std::vector<std::string> keyCalls;
        // Two patterns are needed: " key" finds keytext and keyareas after the bitmap's name,
        // while in "huekey" no space stands before "key".
        for (const auto &call : *f.log)
            if (call.find(" key") != std::string::npos || call.find("huekey") != std::string::npos)
                keyCalls.push_back(call);
        EXPECT_EQ(keyCalls, c.keyCalls);
    }
}

TEST(BitmapCache, AFailedEngineStepYieldsNullAndTriesAgain)
{
    Fixture f;
    CBitmapCache cache = f.Cache(4);
    f.failOnMade = {"rotate"};
    // Rotation 5 forces processing; without an adjustment Get would return the source and never
    // reach the failing step.
    cache.Add("k", f.Source(), kNoColor, kNoKey, 5);
    EXPECT_EQ(cache.Get("k", false), nullptr);
    EXPECT_TRUE(cache.Contains("k"));
    // The failed bitmap is not counted and the entry keeps its source, so a later Get can start
    // over.
    EXPECT_EQ(cache.Used(), 300u);
    f.failOnMade.clear();
    EXPECT_TRUE(cache.Get("k", false));
    // The retry uses a fresh bitmap, made2, rather than going on with the half-processed made1.
    EXPECT_EQ(f.made, 2);

    // A factory that makes nothing: null, no exception.
    CBitmapCache none(4, [] { return std::uint64_t(1); }, [] { return Bitmap(); });
    none.Add("k", f.Source(), kNoColor, kNoKey, 5);
    // The rotation makes a new bitmap necessary, so the null from the factory is what comes back,
    // not the source.
    EXPECT_EQ(none.Get("k", true), nullptr);
}

TEST(BitmapCache, HandedOutBitmapOutlivesItsEvictedEntry)
{
    Fixture f;
    CBitmapCache cache = f.Cache(4);
    cache.Add("a", f.Source(3000, 3000), kNoColor, kNoKey, 10); // 27,000,000 and as much processed
    ++f.now;
    cache.Add("b", f.Source(10, 10), kNoColor, kNoKey, 0);
    ++f.now;
    Bitmap got;
    // This stamps a with 3 while b keeps 2. The source and the processed bitmap of a come to
    // 54,000,000 bytes, so b is evicted and a stays as the entry in use.
    cache.GetProcessed(&got, "a", true);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->GetWidth(), 3000);
    // Building a's bitmap went over the budget; b was used less recently than a and went.
    EXPECT_EQ(Keys(cache, {"a", "b"}), (std::vector<std::string>{"a"}));
    // The cache gives up its references here, but got holds its own share, so the bitmap lives on.
    cache.Remove("a");
    EXPECT_EQ(cache.Used(), 0u);
    EXPECT_EQ(got->GetWidth(), 3000);
    // Removing an unknown key and clearing an already empty cache must both do nothing.
    cache.Remove("absent");
    cache.RemoveAll();
    EXPECT_EQ(cache.Count(), 0u);
}

} // namespace
