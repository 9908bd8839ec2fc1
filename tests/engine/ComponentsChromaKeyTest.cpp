/*
 * Drives the chroma key engine with a small drawn portrait and checks the alpha and colour of a
 * few known pixels. Colour samples go into the engine's adjusting calls, the engine's state is
 * written out as text, and that text is parsed and applied to the picture, so nearly every pixel
 * check also covers the text form. The calls build on the state left by earlier ones, which makes
 * their order within a test matter. Later tests force areas of the keyed picture and then run the
 * same keying through a bitmap, which depends on the component being registered.
 */
#include "engine/components/ChromaKeyEngine.h"
#include "engine/imaging/Bitmap.h"
#include "common/ComponentRegistry.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstring>

using namespace components;
using jvqImage::COLORREF;
using jvqImage::RGB;

namespace chromakey_test {

// A portrait against a green backdrop: a red disc, a green-tinted rim round it where the
// backdrop spills onto the subject, and a darker band of backdrop in shadow near the bottom.
constexpr QRgb Backdrop = qRgb(0, 200, 0);
// Red leads here and green has no excess, so the disc should stay opaque under a plain key.
constexpr QRgb Disc = qRgb(200, 30, 30);
// Green exceeds the other channels by 150, against 200 in the backdrop, so the rim falls between
// subject and backdrop and its alpha can move both ways.
constexpr QRgb Rim = qRgb(40, 190, 20);
// The backdrop's hue at three quarters of its brightness, far enough from the sampled green to
// stay partly visible until it is treated.
constexpr QRgb Band = qRgb(0, 150, 0);
// Each point must stay inside its region when the picture changes: RimAt is about 16.5 from the
// centre, between the radii 14 and 18, and BandAt lies in rows 55 to 59.
const QPoint BackdropAt(3, 3), CentreAt(32, 32), RimAt(48, 32), BandAt(30, 57);

QImage Fixture()
{
    QImage img(64, 64, QImage::Format_RGB888);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Measured from the pixel's middle, which makes the disc symmetric about (32, 32).
            const double r = std::hypot(x + 0.5 - 32, y + 0.5 - 32);
            QRgb c = r < 14 ? Disc : r < 18 ? Rim : Backdrop;
            // The band replaces backdrop pixels only, in columns 16 to 47, so it cannot cut into
            // the disc or the rim.
            if (c == Backdrop && y >= 55 && y < 60 && x >= 16 && x < 48)
                c = Band;
            img.setPixel(x, y, c);
        }
    return img;
}

// Qt keeps red in the high colour byte and COLORREF keeps it in the low one, so the channels must
// be repacked: the rim (40, 190, 20) becomes 0x14BE28.
COLORREF Ref(QRgb c) { return RGB(qRed(c), qGreen(c), qBlue(c)); }

// A two-dimensional VT_I4 array of colours, `columns` wide.
Variant Samples(const std::vector<COLORREF> &colours, std::uint32_t columns = 1)
{
    // Each bound is a count and a lower index of 0. The number of colours must be a multiple of
    // columns, because the copy below writes all of them: four colours with two columns give a 2
    // by 2 array.
    SafeArray array(VT_I4, {SAFEARRAYBOUND{columns, 0}, SAFEARRAYBOUND{std::uint32_t(colours.size() / columns), 0}});
    std::memcpy(array.Data().data(), colours.data(), colours.size() * 4);
    return Variant(std::move(array));
}

// Stands for a 2 by 2 patch picked from an evenly coloured spot.
Variant SamplesOf(QRgb c) { return Samples({Ref(c), Ref(c), Ref(c), Ref(c)}, 2); }

// Goes through the parameter text instead of the engine's state directly, so a setting that the
// text loses would show up as a wrong pixel.
QImage Keyed(IChromaKeyEngine &engine, const QImage &picture = Fixture())
{
    QString text;
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns an image.
    EXPECT_EQ(engine.GetParameterText(&text), S_OK);
    ChromaKeyState state;
    EXPECT_EQ(ChromaKeyStateFromText(text, &state), S_OK);
    return ApplyChromaKeyState(state, picture);
}

// Keys the whole fixture anew on each call, so the answer reflects the engine's settings at that
// moment.
int AlphaAt(IChromaKeyEngine &engine, QPoint at) { return qAlpha(Keyed(engine).pixel(at)); }

std::shared_ptr<jvqImage::IBitmap> FixtureBitmap()
{
    auto bitmap = jvqImage::CreateBitmap();
    bitmap->SetImage(Fixture());
    return bitmap;
}

// The text serves as a snapshot of all stored settings; comparing two of them shows whether a call
// changed anything.
QString TextOf(IChromaKeyEngine &engine)
{
    QString text;
    EXPECT_EQ(engine.GetParameterText(&text), S_OK);
    return text;
}

// Registration is set up and undone around each test. One test unregisters by itself, so the call
// in TearDown must also work when nothing is registered any more.
class ChromaKeyEngineTest : public ::testing::Test
{
protected:
    void SetUp() override { RegisterChromaKeyComponent(); }
    void TearDown() override { UnregisterChromaKeyComponent(); }
};

TEST_F(ChromaKeyEngineTest, SampledOrAutomaticBackdropKeysTheFixture)
{
    ChromaKeyEngine sampled;
    ASSERT_EQ(sampled.SelectBackgroundColor(SamplesOf(Backdrop)), S_OK);
    ChromaKeyEngine automatic;
    ASSERT_EQ(automatic.AutoCompute(FixtureBitmap(), 0, 0), S_OK);
    // Both ways of finding the backdrop must give the same picture of the subject: clear backdrop,
    // solid disc, and a rim and a shadow band that are not fully removed.
    for (ChromaKeyEngine *engine : {&sampled, &automatic}) {
        const QImage keyed = Keyed(*engine);
        EXPECT_EQ(qAlpha(keyed.pixel(BackdropAt)), 0);
        EXPECT_EQ(qAlpha(keyed.pixel(CentreAt)), 255);
        EXPECT_GT(qAlpha(keyed.pixel(RimAt)), 0);
        EXPECT_LT(qAlpha(keyed.pixel(RimAt)), 255);
        EXPECT_GT(qAlpha(keyed.pixel(BandAt)), 0);
    }
    EXPECT_EQ(sampled.State().backdrop, Ref(Backdrop));
    // The automatic search has to find the exact backdrop colour although the band, rim and disc
    // are in the picture too.
    EXPECT_EQ(automatic.State().backdrop, Ref(Backdrop));
}

TEST_F(ChromaKeyEngineTest, HigherBackgroundFactorLowersTheShadowBand)
{
    ChromaKeyEngine plain, stronger;
    ASSERT_EQ(plain.AutoCompute(FixtureBitmap(), 0, 0), S_OK);
    // The two engines differ in the background factor alone, so the lower alpha in the band can
    // come from nothing else.
    ASSERT_EQ(stronger.AutoCompute(FixtureBitmap(), 0.3f, 0), S_OK);
    EXPECT_LT(AlphaAt(stronger, BandAt), AlphaAt(plain, BandAt));
    EXPECT_EQ(plain.AutoCompute(nullptr, 0, 0), E_POINTER);
}

TEST_F(ChromaKeyEngineTest, CleaningForcesTheBandTransparentAndTheRimOpaque)
{
    ChromaKeyEngine engine;
    ASSERT_EQ(engine.SelectBackgroundColor(SamplesOf(Backdrop)), S_OK);
    ASSERT_EQ(engine.CleanBackground(SamplesOf(Band)), S_OK);
    EXPECT_EQ(AlphaAt(engine, BandAt), 0);
    ASSERT_EQ(engine.CleanForeground(SamplesOf(Rim)), S_OK);
    EXPECT_EQ(AlphaAt(engine, RimAt), 255);
    // Checked again because the foreground colour joins the same list; it must not displace the
    // background entry for the band.
    EXPECT_EQ(AlphaAt(engine, BandAt), 0);
    EXPECT_EQ(AlphaAt(engine, CentreAt), 255);
    // The sponge takes a listed colour off again.
    ASSERT_EQ(engine.MatteSponge(SamplesOf(Rim)), S_OK);
    EXPECT_LT(AlphaAt(engine, RimAt), 255);
    // The sponge removes just the colour it is given, so the band's entry still holds.
    EXPECT_EQ(AlphaAt(engine, BandAt), 0);
}

TEST_F(ChromaKeyEngineTest, ColourListKeepsTheNewestSixteen)
{
    ChromaKeyEngine engine;
    // Eighteen different reds from 0 to 170 are added, two more than fit. The reds 0 and 10 drop
    // out, leaving 20 as the oldest at the front and 170 as the newest at the back.
    for (int i = 0; i < ChromaKeyMaxColours + 2; ++i)
        ASSERT_EQ(engine.CleanBackground(Samples({RGB(i * 10, 0, 0)})), S_OK);
    ASSERT_EQ(engine.State().colours.size(), std::size_t(ChromaKeyMaxColours));
    EXPECT_EQ(engine.State().colours.front().colour, RGB(20, 0, 0));
    EXPECT_EQ(engine.State().colours.back().colour, RGB(170, 0, 0));
}

TEST_F(ChromaKeyEngineTest, MatteSpillAndDetailAmountsMoveTheRim)
{
    ChromaKeyEngine engine;
    ASSERT_EQ(engine.SelectBackgroundColor(SamplesOf(Backdrop)), S_OK);
    const int before = AlphaAt(engine, RimAt);
    ASSERT_EQ(engine.AdjustMatte(SamplesOf(Rim), true), S_OK);
    EXPECT_GT(AlphaAt(engine, RimAt), before);
    ASSERT_EQ(engine.AdjustMatte(SamplesOf(Rim), false), S_OK);
    // After one step up, two steps down must end below the starting alpha, not merely return to
    // it.
    ASSERT_EQ(engine.AdjustMatte(SamplesOf(Rim), false), S_OK);
    EXPECT_LT(AlphaAt(engine, RimAt), before);
    EXPECT_EQ(AlphaAt(engine, BackdropAt), 0);

    // Measures how far green stands above the stronger of red and blue in the keyed rim, which is
    // the tint that spill removal takes away; alpha plays no part in it.
    const auto greenExcess = [&] {
        const QRgb p = Keyed(engine).pixel(RimAt);
        return qGreen(p) - std::max(qRed(p), qBlue(p));
    };
    const int excess = greenExcess();
    ASSERT_EQ(engine.AdjustSpill(SamplesOf(Rim), true), S_OK);
    EXPECT_LT(greenExcess(), excess);
    ASSERT_EQ(engine.SpillSponge(SamplesOf(Rim)), S_OK);
    // Exact equality: the sponge takes the spill adjustment back completely and leaves the matte
    // steps made above alone.
    EXPECT_EQ(greenExcess(), excess);

    // A fresh engine, because the first one's matte has been moved. The value in before still
    // applies, since it was taken after the same single sample call.
    ChromaKeyEngine detail;
    ASSERT_EQ(detail.SelectBackgroundColor(SamplesOf(Backdrop)), S_OK);
    ASSERT_EQ(detail.AdjustDetail(SamplesOf(Rim), true), S_OK);
    EXPECT_GT(AlphaAt(detail, RimAt), before);
    // Restoring detail on the band brings it nearer opaque; making the rim transparent widens the ramp.
    ChromaKeyEngine widen;
    ASSERT_EQ(widen.SelectBackgroundColor(SamplesOf(Backdrop)), S_OK);
    ASSERT_EQ(widen.MakeForegroundTransparent(SamplesOf(Disc)), S_OK);
    // The centre was fully opaque under the plain key, so any value below 255 comes from this
    // call.
    EXPECT_LT(AlphaAt(widen, CentreAt), 255);
    EXPECT_EQ(widen.RestoreDetail(SamplesOf(Band)), S_OK);
    EXPECT_LT(widen.State().inner, 26.7);
}

TEST_F(ChromaKeyEngineTest, SpillReplacementModes)
{
    ChromaKeyEngine engine;
    // A value that is no mode, so a call that reports success without writing its result is
    // noticed.
    std::int32_t mode = -5;
    ASSERT_EQ(engine.GetSpillReplaceMode(&mode), S_OK);
    EXPECT_EQ(mode, 0);
    struct Case { std::function<HRESULT()> set; std::int32_t mode; };
    // Setting a colour gives mode 1 both for a real colour and for -1, which is accepted as a
    // special value. The case with 0x102030 comes last because the check after the loop needs that
    // colour to be the stored one.
    const Case cases[] = {
        {[&] { return engine.SetSpillReplaceComplement(); }, 0},
        {[&] { return engine.SetSpillReplaceColor(-1); }, 1},
        {[&] { return engine.SetSpillReplaceDefocus(); }, 2},
        {[&] { return engine.SetSpillReplaceColor(0x102030); }, 1},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(c.set(), S_OK);
        ASSERT_EQ(engine.GetSpillReplaceMode(&mode), S_OK);
        EXPECT_EQ(mode, c.mode);
    }
    // One above 0xFFFFFF, the largest three-byte colour. The refused call must leave the earlier
    // colour in place.
    EXPECT_EQ(engine.SetSpillReplaceColor(0x1000000), E_INVALIDARG);
    EXPECT_EQ(engine.State().solid, 0x102030);

    // With spill taken out, each mode gives the rim its own colour.
    ASSERT_EQ(engine.SelectBackgroundColor(SamplesOf(Backdrop)), S_OK);
    // Five steps take out enough green for the replacement colour to show in the rim. The spill
    // amount then stays fixed, so the pictures below differ by replacement mode alone.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(engine.AdjustSpill(SamplesOf(Rim), true), S_OK);
    ASSERT_EQ(engine.SetSpillReplaceColor(Ref(qRgb(0, 0, 255))), S_OK);
    const QRgb solid = Keyed(engine).pixel(RimAt);
    ASSERT_EQ(engine.SetSpillReplaceComplement(), S_OK);
    const QRgb complement = Keyed(engine).pixel(RimAt);
    ASSERT_EQ(engine.SetSpillReplaceColor(-1), S_OK);
    const QRgb grey = Keyed(engine).pixel(RimAt);
    ASSERT_EQ(engine.SetSpillReplaceDefocus(), S_OK);
    const QImage defocused = Keyed(engine);
    ASSERT_EQ(engine.SetSpillReplaceComplement(), S_OK);
    const QImage complemented = Keyed(engine);
    // Beside the red disc the defocused rim takes on some of the disc's red; alone among its
    // own kind it keeps the complement's colour.
    EXPECT_GT(qRed(defocused.pixel(46, 32)), qRed(complemented.pixel(46, 32)));
    EXPECT_EQ(defocused.pixel(32, 48), complemented.pixel(32, 48));
    // The mode changes the colour of a pixel but not its opacity.
    EXPECT_EQ(qAlpha(defocused.pixel(46, 32)), qAlpha(complemented.pixel(46, 32)));
    EXPECT_GT(qBlue(solid), qBlue(complement));
    // The picture taken with -1 is closer to neutral: its red and green lie nearer together than
    // with the complement.
    EXPECT_LT(std::abs(qRed(grey) - qGreen(grey)), std::abs(qRed(complement) - qGreen(complement)));
}

TEST_F(ChromaKeyEngineTest, FineTuneAnswersTheKeyedColourAndAdjustsByItsAmounts)
{
    ChromaKeyEngine engine;
    ASSERT_EQ(engine.SelectBackgroundColor(SamplesOf(Backdrop)), S_OK);
    const QString text = TextOf(engine);
    const QRgb expected = Keyed(engine).pixel(RimAt);
    std::int32_t colour = 0;
    float opacity = 0;
    // With all three amounts at 0 the call only answers a question: it returns what keying a
    // picture would give for this colour and, as the text shows, stores nothing.
    ASSERT_EQ(engine.FineTuneColor(Variant(std::int32_t(Ref(Rim))), 0, 0, 0, &colour, &opacity), S_OK);
    EXPECT_EQ(COLORREF(colour), RGB(qRed(expected), qGreen(expected), qBlue(expected)));
    // Opacity is alpha scaled to the range 0 to 1, so an alpha of 51 would be 0.2.
    EXPECT_FLOAT_EQ(opacity, float(qAlpha(expected) / 255.0));
    EXPECT_EQ(TextOf(engine), text);

    float lower = 0;
    // A nonzero amount is kept in the engine as well as used for the answer, hence the changed
    // text.
    ASSERT_EQ(engine.FineTuneColor(Variant(std::int32_t(Ref(Rim))), 0, 0.5f, 0, &colour, &lower), S_OK);
    EXPECT_LT(lower, opacity);
    EXPECT_NE(TextOf(engine), text);
    EXPECT_EQ(engine.FineTuneColor(Variant(QStringLiteral("red")), 0, 0, 0, &colour, &lower), E_INVALIDARG);
}

TEST_F(ChromaKeyEngineTest, TextRoundTripsAndEqualCallsGiveEqualResults)
{
    ChromaKeyEngine a, b;
    // An engine that has not been given a backdrop has empty text; setting empty text further down
    // brings an engine back to this state.
    EXPECT_EQ(TextOf(a), QString());
    for (ChromaKeyEngine *e : {&a, &b}) {
        ASSERT_EQ(e->AutoCompute(FixtureBitmap(), 0.1f, 0.2f), S_OK);
        ASSERT_EQ(e->CleanForeground(SamplesOf(Rim)), S_OK);
        ASSERT_EQ(e->AdjustSpill(SamplesOf(Rim), true), S_OK);
        ASSERT_EQ(e->SetSpillReplaceDefocus(), S_OK);
    }
    const QString text = TextOf(a);
    // The backdrop is written as six hex digits: the green level 200 is C8.
    EXPECT_TRUE(text.startsWith(QLatin1String("QCK1;bg=00C800;inner=")));
    EXPECT_EQ(TextOf(b), text);
    // The same calls on two engines must give equal text and equal pixels, so keying may not
    // depend on anything outside the settings.
    EXPECT_EQ(Keyed(a), Keyed(b));

    ChromaKeyEngine c;
    ASSERT_EQ(c.SetParameterText(text), S_OK);
    EXPECT_EQ(TextOf(c), text);
    EXPECT_EQ(Keyed(c), Keyed(a));
    ASSERT_EQ(c.SetParameterText(QString()), S_OK);
    EXPECT_EQ(TextOf(c), QString());

    QString other = text;
    other.replace(QLatin1String("QCK1"), QLatin1String("QCK2"));
    QString swapped = text;
    swapped.replace(QLatin1String("inner="), QLatin1String("outer=")); // keys out of order
    // Each text has one defect: a changed tag, a key out of order, a missing remainder, a mode
    // above 2, a colour of four digits, a trailing separator, and two that exceed the length limit
    // by one. The replacements work on copies because QString changes in place.
    const QString refused[] = {
        other,
        swapped,
        QStringLiteral("QCK1;bg=00C800"),
        QString(text).replace(QLatin1String("mode=2"), QLatin1String("mode=3")),
        QString(text).replace(QLatin1String("bg=00C800"), QLatin1String("bg=00C8")),
        text + QLatin1Char(';'),
        QString(ChromaKeyMaxTextLength + 1, QLatin1Char('x')),
        text + QString(ChromaKeyMaxTextLength + 1 - text.size(), QLatin1Char(' ')),
    };
    for (const QString &t : refused) {
        EXPECT_EQ(a.SetParameterText(t), E_INVALIDARG) << t.left(80).toStdString();
        // A refused text must not be applied in part; the engine keeps the settings it had before.
        EXPECT_EQ(TextOf(a), text);
    }
}

TEST_F(ChromaKeyEngineTest, SampleReadersTakeValuesAndTwoDimensionalArrays)
{
    std::vector<COLORREF> colours;
    EXPECT_EQ(ChromaKeySampleColours(Variant(std::int32_t(0x102030)), &colours), S_OK);
    EXPECT_EQ(colours, std::vector<COLORREF>{0x102030});
    auto shared = std::make_shared<SafeArray>(VT_I4, std::vector<SAFEARRAYBOUND>{{2, 0}, {1, 0}});
    const std::int32_t two[] = {0x10, 0x20};
    std::memcpy(shared->Data().data(), two, 8);
    // The array is passed by reference here. The result must hold these two colours alone, so the
    // reader replaces what the vector held from the call before.
    EXPECT_EQ(ChromaKeySampleColours(Variant::ArrayRef(shared), &colours), S_OK);
    EXPECT_EQ(colours, (std::vector<COLORREF>{0x10, 0x20}));
    SafeArray three(VT_I4, {{1, 0}, {1, 0}, {1, 0}});
    EXPECT_EQ(ChromaKeySampleColours(Variant(std::move(three)), &colours), E_INVALIDARG);
    EXPECT_EQ(ChromaKeySampleColours(Variant(QStringLiteral("x")), &colours), E_INVALIDARG);
    ChromaKeyEngine engine;
    EXPECT_EQ(engine.SelectBackgroundColor(Variant(QStringLiteral("x"))), E_INVALIDARG);
    // A sample that cannot be read leaves a new engine without settings.
    EXPECT_EQ(TextOf(engine), QString());
}

TEST_F(ChromaKeyEngineTest, AreasForceAlphaInsideTurnedShapes)
{
    ChromaKeyEngine engine;
    ASSERT_EQ(engine.SelectBackgroundColor(SamplesOf(Backdrop)), S_OK);
    const QImage keyed = Keyed(engine);

    QImage protect = keyed;
    // An area is a kind followed by left, top, right and bottom in thousandths of the picture. On
    // 64 pixels, 250 to 750 is 16 to 48, so pixel 17 is inside and pixel 15 outside. The first
    // list forces pixels opaque, the second transparent.
    ASSERT_EQ(ApplyChromaKeyAreas(protect, QStringLiteral(" 0 250 250 750 750"), QString(), 0), S_OK);
    EXPECT_EQ(qAlpha(protect.pixel(17, 17)), 255); // backdrop inside the square
    EXPECT_EQ(qAlpha(protect.pixel(15, 15)), 0);   // just outside it
    EXPECT_EQ(qAlpha(protect.pixel(BackdropAt)), 0);

    QImage garbage = keyed;
    ASSERT_EQ(ApplyChromaKeyAreas(garbage, QString(), QStringLiteral(" 1 300 300 700 700"), 0), S_OK);
    EXPECT_EQ(qAlpha(garbage.pixel(CentreAt)), 0);
    // The area ends at 700 thousandths, which is 44.8, so the rim point at column 48 keeps its
    // alpha.
    EXPECT_EQ(qAlpha(garbage.pixel(RimAt)), qAlpha(keyed.pixel(RimAt)));

    // A long thin rectangle turned a fraction of a turn; the same turn less a whole one
    // lands on the same pixels, and a quarter turn makes it stand upright.
    const QString bar = QStringLiteral(" 0 100 450 900 550");
    QImage a = keyed, b = keyed, quarter = keyed;
    // The turn is counted in whole turns: 5/3600 is half a degree.
    ASSERT_EQ(ApplyChromaKeyAreas(a, bar, QString(), 5.0f / 3600.0f), S_OK);
    ASSERT_EQ(ApplyChromaKeyAreas(b, bar, QString(), 5.0f / 3600.0f - 1.0f), S_OK);
    EXPECT_EQ(a, b);
    // Unturned, the bar covers about columns 6 to 57 and rows 29 to 35. A quarter turn about the
    // middle swaps the two, so (32, 10) falls inside and (10, 32) outside.
    ASSERT_EQ(ApplyChromaKeyAreas(quarter, bar, QString(), 0.25f), S_OK);
    EXPECT_EQ(qAlpha(quarter.pixel(32, 10)), 255);
    EXPECT_EQ(qAlpha(quarter.pixel(10, 32)), 0);

    QImage untouched = keyed;
    // One number short of a full area, and below it a kind that is not accepted. Both must be
    // refused before any pixel is changed.
    EXPECT_EQ(ApplyChromaKeyAreas(untouched, QStringLiteral(" 0 1 2 3"), QString(), 0), E_INVALIDARG);
    EXPECT_EQ(ApplyChromaKeyAreas(untouched, QStringLiteral(" 7 1 2 3 4"), QString(), 0), E_INVALIDARG);
    EXPECT_EQ(untouched, keyed);

    const QImage matte = ChromaKeyMatte(keyed);
    EXPECT_EQ(qGray(matte.pixel(BackdropAt)), 0);
    EXPECT_EQ(qGray(matte.pixel(CentreAt)), 255);
    // The matte shows alpha as grey, so partly transparent pixels keep their exact level.
    EXPECT_EQ(qGray(matte.pixel(RimAt)), qAlpha(keyed.pixel(RimAt)));
}

TEST_F(ChromaKeyEngineTest, BitmapsKeyThroughTheRegisteredKeyer)
{
    auto engine = CreateChromaKeyEngine();
    ASSERT_TRUE(engine);
    ASSERT_EQ(engine->SelectBackgroundColor(SamplesOf(Backdrop)), S_OK);
    const QString text = TextOf(*engine);

    auto bitmap = FixtureBitmap();
    auto keyText = QueryInterface<jvqImage::IChromaKeyText>(bitmap);
    auto keyAreas = QueryInterface<jvqImage::IChromaKeyAreas>(bitmap);
    // The bitmap offers these two interfaces while the component is registered, as the end of the
    // test shows, so they must be asked for before it is unregistered.
    ASSERT_TRUE(keyText && keyAreas);
    keyText->ApplyChromaKeyText(text);
    // The bitmap keeps the keying result as a separate mask, where black is transparent and white
    // is opaque.
    auto mask = bitmap->GetMaskBitmap();
    ASSERT_TRUE(mask);
    EXPECT_EQ(qGray(mask->GetImage().pixel(BackdropAt)), 0);
    EXPECT_EQ(qGray(mask->GetImage().pixel(CentreAt)), 255);

    // The opaque strip covers the top tenth, about 6 rows, and so takes in the backdrop point at
    // (3, 3); the other area clears the middle of the disc. This reverses both earlier mask
    // values.
    keyAreas->ApplyChromaKeyAreas(QStringLiteral(" 0 0 0 1000 100"), QStringLiteral(" 1 300 300 700 700"), 0);
    // Fetched again, so the checks do not depend on whether the earlier mask object was changed or
    // replaced.
    mask = bitmap->GetMaskBitmap();
    EXPECT_EQ(qGray(mask->GetImage().pixel(BackdropAt)), 255);
    EXPECT_EQ(qGray(mask->GetImage().pixel(CentreAt)), 0);

    const QImage before = bitmap->GetMaskBitmap()->GetImage();
    // The bitmap interfaces report bad text by throwing where the engine returns an error code.
    // The mask must survive both failures unchanged.
    EXPECT_THROW(keyText->ApplyChromaKeyText(QStringLiteral("QCK9;")), ComError);
    EXPECT_THROW(keyAreas->ApplyChromaKeyAreas(QStringLiteral("1 2"), QString(), 0), ComError);
    EXPECT_EQ(bitmap->GetMaskBitmap()->GetImage(), before);

    UnregisterChromaKeyComponent();
    EXPECT_FALSE(CreateChromaKeyEngine());
    // Asked of a new bitmap, created after the component was taken away.
    EXPECT_FALSE(QueryInterface<jvqImage::IChromaKeyText>(jvqImage::CreateBitmap()));
}

} // namespace chromakey_test
