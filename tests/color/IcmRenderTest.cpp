// The renderers on real engine objects: a 2 x 2 picture drawn through IcmDisplay, IcmPrint
// and IcmsRGB into 2 x 2 images, compared with lcms2's own transforms.

#include "ColorTestSupport.h"

#include "color/IcmRender.h"
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/Container.h"
#include "engine/imaging/PictureItem.h"

#include <QPainter>
#include <QPicture>
#include <QTemporaryDir>

#include <thread>


#include <algorithm>
#include <cmath>
#include <optional>

using namespace colortest;
using namespace jvqImage;

namespace {

// Three strongly coloured pixels and one muted one, so that a conversion between colour spaces
// leaves a visible difference in at least one channel.
const QRgb kPixels[4] = {qRgb(200, 30, 30), qRgb(30, 200, 30), qRgb(30, 30, 200), qRgb(128, 90, 60)};

QImage Source()
{
    QImage image(2, 2, QImage::Format_RGB888);
    // Index i goes to column i % 2 and row i / 2, so pixel 2 lands at (0, 1) and pixel 3 at (1,
    // 1).
    for (int i = 0; i < 4; ++i)
        image.setPixel(i % 2, i / 2, kPixels[i]);
    return image;
}

// A 2 x 2 inch page holding the picture stretched over it, drawn at one pixel per inch.
struct Page {
    std::shared_ptr<CompositeImage> root = CreateCompositeImage(TJvqSize(UNITS_INCH, 2, 2));
    std::shared_ptr<PictureItem> picture;
    TJvqMapping mapping{RECT{0, 0, 2, 2}};

    // Without a mark the picture carries no transform property at all. A mark of -2 ties its
    // pixels to the job's own profile.
    explicit Page(std::optional<int> mark)
    {
        auto bitmap = CreateBitmap();
        bitmap->SetImage(Source());
        picture = CreatePicture(bitmap);
        // Stretching maps the four source pixels one to one onto the 2 x 2 target. Any other
        // scaling would mix neighbours and spoil the comparison with the reference pixels.
        picture->SetFitMode(FIT_STRETCH);
        if (mark)
            picture->SetProperty(kIcmTransformProperty, Variant(std::int32_t(*mark)));
        root->Add(picture, "bitmap/0", Frame(UNITS_INCH, 1, 1, 2, 2), Placement{});
        mapping.SetFrameToRect(Frame(UNITS_INCH, 1, 1, 2, 2), RECT{0, 0, 2, 2});
    }
};

QImage Blank()
{
    QImage image(2, 2, QImage::Format_RGB32);
    // A new QImage has undefined contents. White also makes a page that was not drawn stand out
    // against the test colours.
    image.fill(Qt::white);
    return image;
}

// Renders the page through a renderer of type R made on the image's target.
template <class R>
QImage RenderWith(std::optional<int> mark, HRESULT *result = nullptr)
{
    Page page(mark);
    QImage image = Blank();
    QPainter painter(&image);
    IcmTarget target(&painter);
    {
        // The renderer lives in its own block so that it puts the target back while the painter is
        // still active, before painter.end().
        R renderer(target);
        // The result is only passed on, not checked. A caller that gives no pointer notices a
        // failed render through the pixels alone.
        const HRESULT hr =
            renderer.RenderImage(kIcmTransformProperty, page.root, page.mapping, Frame(), RenderOptions{}, 0);
        if (result)
            *result = hr;
    }
    painter.end();
    return image;
}

// What lcms2 itself makes of the pixels between two profiles.
QImage Reference(const icm::Profile &from, const icm::Profile &to, int intent = 0)
{
    // The transform works in place on RGB888 pixels. The result is then turned into RGB32, the
    // format of the rendered images, because images of different formats never compare equal.
    QImage pixels = Source();
    const icm::Transform transform = icm::Transform::Create(from, to, intent, QImage::Format_RGB888);
    // EXPECT rather than ASSERT, since ASSERT can only be used in functions that return void.
    EXPECT_TRUE(transform.IsValid());
    EXPECT_TRUE(icm::ApplyTransform(transform, pixels));
    return pixels.convertToFormat(QImage::Format_RGB32);
}

// Gives the largest difference of any single colour channel over the four pixels. For example
// (200, 30, 30) against (198, 33, 30) gives 3. Alpha is ignored, and both images must be at least
// 2 x 2.
int MaxDifference(const QImage &a, const QImage &b)
{
    int worst = 0;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

// The expected picture when no colour conversion takes place at all, in the same format as the
// rendered images so that it can be compared exactly.
QImage Unconverted()
{
    return Source().convertToFormat(QImage::Format_RGB32);
}

class IcmRender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        RegisterColourProfilePart();
        ASSERT_TRUE(doc.NewFile());
        // The renderers find the job's profile through the manager, so the job must be attached
        // before anything marked -2 is drawn.
        IcmManager::Instance().AttachToDocument(&doc);
        ColorManagementSettings &settings = ColorManagementSettings::Instance();
        settings.enabled = true;
        settings.softProofing = false;
        settings.intent = 0;
        // Fixes the display profile, so that the screen results do not depend on the monitor of
        // the machine running the tests.
        icm::SetDisplayProfileProviderForTesting([] { return FileBytes(kSystemFolder + "/colord/sRGB.icc"); });
    }

    // Changing the path alone is not enough: the manager must be told, or drawing could go on with
    // the profile held for the previous path.
    void UsePrinterProfile(const QString &path)
    {
        scope.print.profiles[0] = path;
        IcmManager::Instance().OnPrinterChanged();
    }
    // The cache remembers the job's profile, so it is invalidated after the new one is set. A
    // failed ASSERT leaves only this helper; the test itself carries on.
    void UseJobProfile(const QString &path)
    {
        ASSERT_TRUE(JobColour::Of(doc).SetEmbeddedProfileFromFile(path, false, 0));
        IcmCache::Instance().InvalidateDocument(0);
    }

    QTemporaryDir dir;
    ColourScope scope;
    HeadlessJobApplication app;
    // Keeps a pointer to app, so it must stay declared after it.
    CTheDocument doc{&app};
};

TEST_F(IcmRender, SwitchedOffDrawsPlainPixelsAndPutsTheTargetBack)
{
    ColorManagementSettings::Instance().enabled = false;
    Page page(-2);
    QImage plain = Blank();
    {
        QPainter painter(&plain);
        RenderImage(page.root, painter, page.mapping, Frame(), RenderOptions{}, 0);
    }
    QImage managed = Blank();
    QPainter painter(&managed);
    IcmTarget target(&painter);
    IcmColorSpace *space = nullptr;
    ASSERT_EQ(IcmCache::Instance().GetSRGBSpace(0, space), S_OK);
    IcmProfileRef profile;
    ASSERT_EQ(IcmCache::Instance().GetSRGBProfile(profile), S_OK);
    // The target gets values other than its defaults, so that the checks at the end can tell
    // restoring them from merely clearing them.
    target.SetIcmMode(ICM_ON);
    target.SetColorSpace(space);
    target.SetDeviceProfile(profile);
    {
        IcmDisplay renderer(target);
        ASSERT_EQ(renderer.RenderImage(kIcmTransformProperty, page.root, page.mapping, Frame(), RenderOptions{}, 0), S_OK);
        // ICM_QUERY returns the current mode without changing it. Though the target was set to
        // ICM_ON, the renderer holds it off for as long as it lives.
        EXPECT_EQ(target.SetIcmMode(ICM_QUERY), ICM_OFF);
    }
    painter.end();
    EXPECT_EQ(managed, plain);
    EXPECT_EQ(target.SetIcmMode(ICM_QUERY), ICM_ON);
    EXPECT_EQ(target.GetColorSpace(), space);
    EXPECT_EQ(target.GetDeviceProfile(), profile);
}

TEST_F(IcmRender, EmbeddedJobProfileMatchingThePrinterPrintsUnconverted)
{
    // The printer's profile is a copy of the job's with its description in capitals.
    const QString jobProfile = kSystemFolder + "/compatibleWithAdobeRGB1998.icc";
    QByteArray copy = FileBytes(jobProfile);
    const QByteArray description("Compatible with Adobe RGB (1998)");
    const int at = int(copy.indexOf(description));
    // indexOf gives -1 when the text is absent. Stopping here avoids replacing at a bad position
    // and testing with a file that is not the intended copy.
    ASSERT_GT(at, 0);
    // The capitals take exactly as many bytes as the original text, so the offsets and sizes
    // stored in the profile remain valid. The files now differ in bytes but have the same
    // description apart from case.
    copy.replace(at, description.size(), description.toUpper());
    const QString printerProfile = dir.filePath("printer.icc");
    ASSERT_TRUE(WriteFile(printerProfile, copy));
    UsePrinterProfile(printerProfile);
    UseJobProfile(jobProfile);

    EXPECT_TRUE(PrinterProfileMatchesJobProfile());
    // Exact equality shows that the conversion was skipped; even a conversion between two nearly
    // equal profiles could shift a value by one.
    EXPECT_EQ(RenderWith<IcmPrint>(-2), Unconverted());
    const QImage screen = RenderWith<IcmDisplay>(-2);
    EXPECT_LE(MaxDifference(screen, Reference(icm::Profile::FromFile(jobProfile),
                                              icm::Profile::FromFile(kSystemFolder + "/colord/sRGB.icc"))),
              1);
    // The tolerance of 1 above would mean little if the conversion hardly changed the colours.
    // This check proves that it moves some channel by more than 5.
    EXPECT_GT(MaxDifference(screen, Unconverted()), 5);
}

TEST_F(IcmRender, ProfilesWithoutReadableDescriptionsNeverMatch)
{
    // Both are version 4 profiles: their descriptions read empty.
    const QString jobProfile = kSystemFolder + "/colord/AdobeRGB1998.icc";
    const QString printerProfile = kSystemFolder + "/colord/sRGB.icc";
    UsePrinterProfile(printerProfile);
    UseJobProfile(jobProfile);
    // Two empty descriptions are equal as strings but say nothing about the profiles, so they must
    // not count as a match. Otherwise this job would print unconverted with the wrong colours.
    EXPECT_FALSE(PrinterProfileMatchesJobProfile());
    const QImage printed = RenderWith<IcmPrint>(-2);
    EXPECT_LE(MaxDifference(printed, Reference(icm::Profile::FromFile(jobProfile),
                                               icm::Profile::FromFile(printerProfile))),
              1);
    EXPECT_GT(MaxDifference(printed, Unconverted()), 5);
}

TEST_F(IcmRender, JobWithoutColourSpaceIsInThePrintersSpace)
{
    const QString printerProfile = kSystemFolder + "/compatibleWithAdobeRGB1998.icc";
    UsePrinterProfile(printerProfile);
    // Id -1 means the job has no colour space, so its pixels are taken to be in the printer's RGB
    // space already.
    ASSERT_TRUE(JobColour::Of(doc).SetProfileId(-1, false, 0));
    IcmCache::Instance().InvalidateDocument(0);

    const QImage screen = RenderWith<IcmDisplay>(-2);
    // The screen therefore needs a conversion from the printer profile to the display profile.
    // Printing would convert the printer's space into itself, so the pixels must pass through
    // untouched.
    EXPECT_LE(MaxDifference(screen, Reference(icm::Profile::FromFile(printerProfile),
                                              icm::Profile::FromFile(kSystemFolder + "/colord/sRGB.icc"))),
              1);
    EXPECT_GT(MaxDifference(screen, Unconverted()), 5);
    EXPECT_EQ(RenderWith<IcmPrint>(-2), Unconverted());
    EXPECT_EQ(RenderWith<IcmsRGB>(-2), Unconverted());
}

TEST_F(IcmRender, SoftProofingBuildsOneProofingTransformAndRestoresTheTarget)
{
    UsePrinterProfile(kSystemFolder + "/compatibleWithAdobeRGB1998.icc");
    ColorManagementSettings::Instance().softProofing = true;
    // Two separate pages with unmarked pictures, so the second draw can only save work by reusing
    // a transform kept outside the page.
    Page first(std::nullopt);
    Page second(std::nullopt);
    QImage image = Blank();
    QPainter painter(&image);
    IcmTarget target(&painter);
    // The counter runs on across tests, so only the difference from this starting value is
    // meaningful.
    const std::uint64_t before = IcmCache::TransformsBuilt();
    {
        IcmDisplay renderer(target);
        ASSERT_EQ(renderer.RenderImage(QString(), first.root, first.mapping, Frame(), RenderOptions{}, 0), S_OK);
        EXPECT_TRUE(target.GetProofProfile());
        ASSERT_EQ(renderer.RenderImage(QString(), second.root, second.mapping, Frame(), RenderOptions{}, 0), S_OK);
    }
    EXPECT_EQ(IcmCache::TransformsBuilt() - before, 1u);
    // The proof profile, colour space, device profile and mode belong to the renderer's lifetime.
    // Once it is destroyed the target is back in the state it had before.
    EXPECT_FALSE(target.GetProofProfile());
    EXPECT_EQ(target.GetColorSpace(), nullptr);
    EXPECT_EQ(target.GetDeviceProfile(), nullptr);
    EXPECT_EQ(target.SetIcmMode(ICM_QUERY), ICM_OFF);
    painter.end();
    EXPECT_GT(MaxDifference(image, Unconverted()), 0);
}

TEST_F(IcmRender, RefusedKindsTargetsAndQuestions)
{
    QImage image = Blank();
    QPainter painter(&image);
    IcmTarget target(&painter);
    auto bitmap = CreateBitmap();
    bitmap->SetImage(Source());
    {
        IcmDisplay display(target);
        // Kinds 3 and -1 are refused before anything is drawn, while 0 with the same remaining
        // arguments is accepted below. So the kind is what gets refused.
        EXPECT_EQ(display.DrawImage(3, bitmap, QRectF(0, 0, 2, 2), QRectF(0, 0, 2, 2), 0xCC0020), E_INVALIDARG);
        EXPECT_EQ(display.DrawImage(-1, bitmap, QRectF(0, 0, 2, 2), QRectF(0, 0, 2, 2), 0xCC0020), E_INVALIDARG);
        EXPECT_EQ(display.DrawImage(0, bitmap, QRectF(0, 0, 2, 2), QRectF(0, 0, 2, 2), 0xCC0020), S_OK);
    }
    {
        IcmsRGB srgb(target);
        IcmProfileRef profile;
        IcmColorSpace *space = nullptr;
        // This renderer offers neither a proof profile nor a default colour space, and says so
        // with E_NOTIMPL instead of S_OK and a null result.
        EXPECT_EQ(srgb.GetProofProfile(profile), E_NOTIMPL);
        EXPECT_EQ(srgb.GetDefaultColorSpace(space), E_NOTIMPL);
    }
    painter.end();

    // A picture recording is no raster device.
    QPicture picture;
    // QPicture stores painter commands and has no pixels to convert. Such a target is marked as
    // refused, and both ways of drawing on it must fail even with valid arguments.
    QPainter recorder(&picture);
    IcmTarget refused(&recorder);
    EXPECT_EQ(refused.GetKind(), IcmTarget::Refused);
    IcmDisplay display(refused);
    Page page(std::nullopt);
    EXPECT_EQ(display.DrawImage(0, bitmap, QRectF(0, 0, 2, 2), QRectF(0, 0, 2, 2), 0xCC0020), E_FAIL);
    EXPECT_EQ(display.RenderImage(QString(), page.root, page.mapping, Frame(), RenderOptions{}, 0), E_FAIL);
    recorder.end();
}

TEST_F(IcmRender, EmbeddedAdobeRGBOnScreenMatchesLcmsAndTheBuiltinSpace)
{
    const QString adobe = kSystemFolder + "/colord/AdobeRGB1998.icc";
    const QImage reference =
        Reference(icm::Profile::FromFile(adobe), icm::Profile::FromFile(kSystemFolder + "/colord/sRGB.icc"));
    UseJobProfile(adobe);
    const QImage embedded = RenderWith<IcmDisplay>(-2);
    EXPECT_LE(MaxDifference(embedded, reference), 1);

    // Two threads drawing the same job at once agree with each other and with the above.
    QImage fromThreads[2];
    // Each thread has its own page, image and painter, but both share the cache and the job's
    // profile. They write to different array elements, and both are joined before the images are
    // read.
    std::thread a([&] { fromThreads[0] = RenderWith<IcmDisplay>(-2); });
    std::thread b([&] { fromThreads[1] = RenderWith<IcmDisplay>(-2); });
    a.join();
    b.join();
    EXPECT_EQ(fromThreads[0], embedded);
    EXPECT_EQ(fromThreads[1], embedded);

    ASSERT_TRUE(JobColour::Of(doc).SetProfileId(2, false, 0));
    IcmCache::Instance().InvalidateDocument(0);
    // The job now names a built-in space instead of the file. The two definitions need not agree
    // to the last digit, so the tolerance is 2 rather than 1.
    EXPECT_LE(MaxDifference(RenderWith<IcmDisplay>(-2), reference), 2);
}


TEST_F(IcmRender, CmykPrinterProfileShowsAndPrintsWhatThePrinterMakes)
{
    // The usual kind of printer profile: the page goes through it onto the RGB surface, on
    // paper and on screen, instead of drawing nothing or printing unconverted.
    const QByteArray bytes = cmyk::PrinterProfile();
    ASSERT_FALSE(bytes.isEmpty());
    const QString printer = dir.filePath("dull-cmyk.icc");
    ASSERT_TRUE(WriteFile(printer, bytes));
    UsePrinterProfile(printer);
    ASSERT_TRUE(JobColour::Of(doc).SetProfileId(-1, false, 0));
    IcmCache::Instance().InvalidateDocument(0);
    const QImage expected = cmyk::Printed(bytes, 0, Source());
    // The tolerance used below is 4. With the expected colours more than 15 away from the source,
    // unconverted output cannot pass by accident.
    ASSERT_GT(MaxDifference(expected, Unconverted()), 15) << "the test printer must change colours";

    // Starts as a failure, so that S_OK afterwards must have come from the renderer.
    HRESULT hr = E_FAIL;
    const QImage printed = RenderWith<IcmPrint>(std::nullopt, &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_LE(MaxDifference(printed, expected), 4);

    // A bitmap drawn on its own (the images view, a print-job page) shows too.
    QImage drawn = Blank();
    {
        QPainter painter(&drawn);
        IcmTarget target(&painter);
        IcmPrint renderer(target);
        auto bitmap = CreateBitmap();
        bitmap->SetImage(Source());
        EXPECT_EQ(renderer.DrawImage(0, bitmap, QRectF(0, 0, 2, 2), QRectF(0, 0, 2, 2), 0xCC0020), S_OK);
    }
    EXPECT_LE(MaxDifference(drawn, expected), 4);

    // On screen, soft proofing against it; a job without a colour space is taken as sRGB,
    // since RGB pixels cannot be in the printer's CMYK space.
    ColorManagementSettings::Instance().softProofing = true;
    EXPECT_LE(MaxDifference(RenderWith<IcmDisplay>(-2, &hr), expected), 4);
    EXPECT_EQ(hr, S_OK);
    IcmColorSpace *srgb = nullptr;
    // This pointer is used again at the end of the test, after the printer profile has been
    // replaced, so that change must leave the sRGB space alive.
    ASSERT_EQ(IcmCache::Instance().GetSRGBSpace(0, srgb), S_OK);
    ColorManagementSettings::Instance().softProofing = false;
    // With proofing off the printer no longer takes part: the page goes straight from sRGB to the
    // display profile.
    EXPECT_LE(MaxDifference(RenderWith<IcmDisplay>(-2, &hr),
                            Reference(srgb->Profile(), icm::Profile::FromFile(kSystemFolder + "/colord/sRGB.icc"))),
              1);
    EXPECT_EQ(hr, S_OK);

    // An RGB printer profile keeps the plain conversion into it.
    const QString rgbPrinter = kSystemFolder + "/compatibleWithAdobeRGB1998.icc";
    UsePrinterProfile(rgbPrinter);
    EXPECT_LE(MaxDifference(RenderWith<IcmPrint>(std::nullopt),
                            Reference(srgb->Profile(), icm::Profile::FromFile(rgbPrinter))),
              1);
}

TEST(IcmDisplayProfile, OffscreenTheDisplayIsSRGB)
{
    ColourScope scope;
    IcmProfileRef display;
    ASSERT_EQ(IcmCache::Instance().GetDisplayProfile(display), S_OK);
    ASSERT_TRUE(display);
    EXPECT_EQ(display->profile.Description(), icm::Profile::Srgb().Description());
    const std::vector<double> colorants = display->profile.Colorants();
    const std::vector<double> srgb = icm::Profile::Srgb().Colorants();
    // Checked with ASSERT because the loop indexes both lists up to the length of the second.
    ASSERT_EQ(colorants.size(), srgb.size());
    for (std::size_t i = 0; i < srgb.size(); ++i)
        EXPECT_NEAR(colorants[i], srgb[i], 1e-4) << i;
}

} // namespace
