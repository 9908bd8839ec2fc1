#include "platform/com/ProcessWide.h"
#include "platform/icm/Icm.h"
#include "platform/icm/ProfileCheck.h"
#include "support/CmykProfile.h"
#include "support/DamagedProfiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <lcms2.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

const QString kSystemFolder = "/usr/share/color/icc";

// A profile made on the fly carries the second it was made in its header (bytes 24 to 35), so two
// makings of the same profile differ when a second boundary falls between them.
QByteArray WithoutMakingTime(QByteArray profile)
{
    if (profile.size() >= 36)
        profile.replace(24, 12, QByteArray(12, '\0'));
    return profile;
}

QByteArray ReadFileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Starts from the default colour folders, display profile and support, and puts back what was
// there before when the test ends, whatever the test set meanwhile.
struct IcmOverrides {
    ScopedProcessWide<QStringList> folders{icm::SetColorFoldersForTesting, QStringList()};
    ScopedProcessWide<std::function<QByteArray()>> display{icm::SetDisplayProfileProviderForTesting,
                                                           std::function<QByteArray()>()};
    ScopedProcessWide<bool> supported{icm::SetIcmSupportedForTesting, true};
};

TEST(IcmPathTest, SyntaxAndFolderRules)
{
    IcmOverrides restore;
    struct Row {
        QString path;
        int kind;
        QString normalised;
    };
    for (const Row &row : std::vector<Row>{{"/usr/share/color/icc/x.icc", -1, "/usr/share/color/icc/x.icc"},
                                           {"colord/sRGB.icc", 1, "colord/sRGB.icc"},
                                           {"//a//b/", -1, "/a/b"},
                                           {"", 1, ""},
                                           {"a///b//", 1, "a/b"}}) {
        SCOPED_TRACE(row.path.toStdString());
        QString p = row.path;
        EXPECT_EQ(icm::CheckPathSyntax(p, true, true), row.kind);
        EXPECT_EQ(p, row.normalised);
    }

    icm::SetColorFoldersForTesting({});
    QString inside = "/usr/share/color/icc/x.icc";
    ASSERT_TRUE(icm::MakeColorPathRelative(inside));
    EXPECT_EQ(inside, "x.icc");
    QString lookalike = "/usr/share/color/icc2/x.icc";
    ASSERT_TRUE(icm::MakeColorPathRelative(lookalike));
    EXPECT_EQ(lookalike, "/usr/share/color/icc2/x.icc");
    QString doubled = "//usr//share/color/icc//colord/sRGB.icc";
    ASSERT_TRUE(icm::MakeColorPathRelative(doubled));
    EXPECT_EQ(doubled, "colord/sRGB.icc");

    // A file in the user's folder becomes relative and resolves back to that folder, the
    // first of the three; a missing file resolves into the first folder.
    QTemporaryDir home;
    const QString user = home.filePath(".local/share/icc");
    const QString system = home.filePath("system");
    ASSERT_TRUE(QDir().mkpath(user) && QDir().mkpath(system));
    icm::SetColorFoldersForTesting({user, home.filePath(".color/icc"), system});
    QFile(user + "/a.icc").open(QIODevice::WriteOnly);
    QFile(system + "/b.icc").open(QIODevice::WriteOnly);
    QString a = user + "/a.icc";
    ASSERT_TRUE(icm::MakeColorPathRelative(a));
    EXPECT_EQ(a, "a.icc");
    ASSERT_TRUE(icm::MakeColorPathAbsolute(a));
    EXPECT_EQ(a, user + "/a.icc");
    QString b = "b.icc";
    ASSERT_TRUE(icm::MakeColorPathAbsolute(b));
    EXPECT_EQ(b, system + "/b.icc");
    QString missing = "c.icc";
    ASSERT_TRUE(icm::MakeColorPathAbsolute(missing));
    EXPECT_EQ(missing, user + "/c.icc");
    QString absolute = "/elsewhere/d.icc";
    ASSERT_TRUE(icm::MakeColorPathAbsolute(absolute));
    EXPECT_EQ(absolute, "/elsewhere/d.icc");
}

TEST(IcmPathTest, EnumerationTakesBothExtensionsAnyCaseAndFirstFolderWins)
{
    IcmOverrides restore;
    QTemporaryDir root;
    const QString first = root.filePath("first");
    const QString second = root.filePath("second");
    ASSERT_TRUE(QDir().mkpath(first + "/sub") && QDir().mkpath(second) && QDir().mkpath(root.filePath("linked")));
    for (const QString &f : {first + "/one.ICC", first + "/sub/two.icm", first + "/notes.txt", second + "/one.ICC",
                             second + "/three.Icm", root.filePath("linked/hidden.icc")})
        QFile(f).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(root.filePath("linked"), second + "/link"));
    icm::SetColorFoldersForTesting({first, second});
    std::vector<std::pair<QString, QString>> got;
    for (const auto &p : icm::EnumColorProfiles())
        got.emplace_back(p.name, p.path);
    const std::vector<std::pair<QString, QString>> expected = {
        {"one.ICC", first + "/one.ICC"}, {"sub/two.icm", first + "/sub/two.icm"}, {"three.Icm", second + "/three.Icm"}};
    EXPECT_EQ(got, expected);
}

TEST(IcmTransformTest, ConvertsEachLayoutLikeLittleCmsAndKeepsAlpha)
{
    const icm::Profile adobe = icm::Profile::FromFile(kSystemFolder + "/colord/AdobeRGB1998.icc");
    const icm::Profile srgb = icm::Profile::FromFile(kSystemFolder + "/colord/sRGB.icc");
    ASSERT_TRUE(adobe.IsValid() && srgb.IsValid());

    // The reference: lcms2 on plain RGB triples.
    cmsHPROFILE refIn = cmsOpenProfileFromFile((kSystemFolder + "/colord/AdobeRGB1998.icc").toUtf8(), "r");
    cmsHPROFILE refOut = cmsOpenProfileFromFile((kSystemFolder + "/colord/sRGB.icc").toUtf8(), "r");
    cmsHTRANSFORM ref = cmsCreateTransform(refIn, TYPE_RGB_8, refOut, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(ref, nullptr);
    const std::vector<QRgb> colours = {qRgba(200, 30, 40, 255), qRgba(10, 220, 90, 128), qRgba(0, 0, 255, 0),
                                       qRgba(128, 128, 128, 7)};
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGB888,
                                  QImage::Format_ARGB32_Premultiplied}) {
        SCOPED_TRACE(int(format));
        QImage image(2, 2, QImage::Format_ARGB32);
        for (int i = 0; i < 4; ++i)
            image.setPixel(i % 2, i / 2, colours[i]);
        image = image.convertToFormat(format == QImage::Format_ARGB32_Premultiplied ? QImage::Format_ARGB32 : format);
        const QImage before = image;
        const icm::Transform t =
            icm::Transform::Create(adobe, srgb, icm::kIntentRelativeColorimetric, icm::Transform::WorkingFormat(format));
        ASSERT_TRUE(t.IsValid());
        ASSERT_TRUE(icm::ApplyTransform(t, image));
        for (int i = 0; i < 4; ++i) {
            const QRgb in = before.pixel(i % 2, i / 2);
            const QRgb out = image.pixel(i % 2, i / 2);
            const quint8 rgb[3] = {quint8(qRed(in)), quint8(qGreen(in)), quint8(qBlue(in))};
            quint8 expected[3];
            cmsDoTransform(ref, rgb, expected, 1);
            EXPECT_EQ(qRed(out), expected[0]);
            EXPECT_EQ(qGreen(out), expected[1]);
            EXPECT_EQ(qBlue(out), expected[2]);
            EXPECT_EQ(qAlpha(out), qAlpha(in));
        }
    }
    cmsDeleteTransform(ref);
    cmsCloseProfile(refIn);
    cmsCloseProfile(refOut);
}

TEST(IcmTransformTest, RefusedInputsGiveInvalidTransforms)
{
    const icm::Profile srgb = icm::Profile::Srgb();
    const icm::Profile cmyk = icm::Profile::FromBytes(testsupport::CmykOutputProfile());
    ASSERT_TRUE(cmyk.IsValid());
    ASSERT_EQ(cmyk.ColorSpace(), "CMYK");
    EXPECT_FALSE(icm::Profile::FromBytes("not a profile").IsValid());
    EXPECT_FALSE(icm::Transform::Create(srgb, srgb, 4, QImage::Format_RGB32).IsValid());
    EXPECT_FALSE(icm::Transform::Create(srgb, srgb, 0, QImage::Format_Indexed8).IsValid());
    EXPECT_FALSE(icm::Transform::Create(srgb, icm::Profile(), 0, QImage::Format_RGB32).IsValid());
    // An RGB layout cannot feed a CMYK profile, but a CMYK printer can be proofed on screen.
    EXPECT_FALSE(icm::Transform::Create(cmyk, srgb, 0, QImage::Format_RGB32).IsValid());
    EXPECT_TRUE(icm::Transform::CreateProofing(srgb, srgb, cmyk, 0, QImage::Format_RGB32).IsValid());
    EXPECT_FALSE(icm::Transform::CreateProofing(srgb, srgb, icm::Profile(), 0, QImage::Format_RGB32).IsValid());
}

TEST(IcmDisplayTest, OffscreenIsSrgbAndTheSourceIsInjectable)
{
    IcmOverrides restore;
    const QByteArray srgb = icm::Profile::Srgb().Bytes();
    EXPECT_EQ(WithoutMakingTime(icm::DisplayProfileBytes()), WithoutMakingTime(srgb));
    const QByteArray adobe = ReadFileBytes(kSystemFolder + "/colord/AdobeRGB1998.icc");
    icm::SetDisplayProfileProviderForTesting([adobe] { return adobe; });
    EXPECT_EQ(icm::DisplayProfileBytes(), adobe);
    icm::SetDisplayProfileProviderForTesting([] { return QByteArray("garbage"); });
    EXPECT_EQ(WithoutMakingTime(icm::DisplayProfileBytes()), WithoutMakingTime(srgb));

    EXPECT_TRUE(icm::IsIcmSupported());
    icm::SetIcmSupportedForTesting(false);
    EXPECT_FALSE(icm::IsIcmSupported());
}

TEST(IcmProfileTest, MatrixShaperKeepsItsColorantsThroughBytes)
{
    const icm::CalibratedDescription d = {2.2f, 2.2f, 2.2f, 0.4361f, 0.2225f, 0.0139f,
                                          0.3851f, 0.7169f, 0.0971f, 0.1431f, 0.0606f, 0.7141f};
    const icm::Profile made = icm::Profile::MatrixShaper(d);
    ASSERT_TRUE(made.IsValid());
    const icm::Profile reread = icm::Profile::FromBytes(made.Bytes());
    ASSERT_TRUE(reread.IsValid());
    EXPECT_EQ(reread.ColorSpace(), "RGB ");
    EXPECT_EQ(reread.DeviceClass(), "mntr");
    const std::vector<double> c = reread.Colorants();
    ASSERT_EQ(c.size(), 9u);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(c[i], d[3 + i], 1e-4);
}

// Profiles of a few hundred bytes whose tables, curves or lists are declared far larger than
// the bytes hold (Little CMS would allocate and fill hundreds of megabytes for each transform
// built from them) are refused as damaged, with the tag named, before Little CMS reads them;
// the display's profile falls back to sRGB for them as for any unreadable one.
TEST(IcmProfileTest, ProfilesWhoseCountsDescribeMoreThanTheirBytesAreRefusedAsDamaged)
{
    IcmOverrides restore;
    const QByteArray sound = icm::Profile::Srgb().Bytes();
    ASSERT_EQ(icm::CheckProfileBytes(sound), QString());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto damaged = testsupport::DamagedProfiles(sound);
    ASSERT_FALSE(damaged.empty());
    for (const testsupport::DamagedProfile &d : damaged) {
        SCOPED_TRACE(d.name);
        EXPECT_LT(d.bytes.size(), sound.size() + 200);
        QString error;
        EXPECT_FALSE(icm::Profile::FromBytes(d.bytes, &error).IsValid());
        EXPECT_TRUE(error.startsWith(QStringLiteral("The colour profile is damaged: "))) << error.toStdString();
        EXPECT_EQ(icm::CheckProfileBytes(d.bytes), error);
        if (d.tag && *d.tag) {
            EXPECT_TRUE(error.contains(QStringLiteral("tag \"%1\"").arg(QLatin1String(d.tag)))) << error.toStdString();
        }
        const QString path = dir.filePath(QStringLiteral("damaged.icc"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(d.bytes), d.bytes.size());
        file.close();
        EXPECT_FALSE(icm::Profile::FromFile(path).IsValid());
        const QByteArray bytes = d.bytes;
        icm::SetDisplayProfileProviderForTesting([bytes] { return bytes; });
        EXPECT_EQ(WithoutMakingTime(icm::DisplayProfileBytes()), WithoutMakingTime(sound));
    }
}

// Every profile the system ships (icc-profiles-free, colord-data, Ghostscript's), and those the
// program makes itself, pass the check and still read and transform.
TEST(IcmProfileTest, ShippedAndMadeProfilesPassTheCheckAndStillRead)
{
    const icm::Profile srgb = icm::Profile::Srgb();
    std::vector<std::pair<QString, QByteArray>> profiles;
    for (const char *required : {"sRGB.icc", "colord/sRGB.icc", "colord/AdobeRGB1998.icc", "LCMSLABI.ICM"})
        ASSERT_TRUE(QFile::exists(kSystemFolder + "/" + required)) << required << " is not installed";
    QDirIterator it(kSystemFolder, {"*.icc", "*.icm", "*.ICC", "*.ICM"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        profiles.emplace_back(path, ReadFileBytes(path));
    }
    EXPECT_GE(profiles.size(), 40u);
    profiles.emplace_back(QStringLiteral("sRGB made"), srgb.Bytes());
    profiles.emplace_back(QStringLiteral("CMYK made"), testsupport::CmykOutputProfile());
    const icm::CalibratedDescription d = {1.8f, 1.8f, 1.8f, 0.4361f, 0.2225f, 0.0139f,
                                          0.3851f, 0.7169f, 0.0971f, 0.1431f, 0.0606f, 0.7141f};
    profiles.emplace_back(QStringLiteral("calibrated made"), icm::Profile::MatrixShaper(d).Bytes());
    for (const auto &[name, bytes] : profiles) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(icm::CheckProfileBytes(bytes), QString());
        QString error;
        const icm::Profile profile = icm::Profile::FromBytes(bytes, &error);
        ASSERT_TRUE(profile.IsValid()) << error.toStdString();
        if (profile.ColorSpace() == "RGB ") {
            EXPECT_TRUE(icm::Transform::Create(profile, srgb, icm::kIntentPerceptual, QImage::Format_RGB32).IsValid());
        } else if (profile.ColorSpace() == "CMYK") {
            EXPECT_TRUE(icm::Transform::CreateProofing(srgb, srgb, profile, icm::kIntentPerceptual,
                                                       QImage::Format_RGB32)
                            .IsValid());
        }
    }
}


// Profiles whose parts are named over and over: every entry of a multi-process tag naming one
// element, every channel of a curve set one curve, many tags of one place and different sizes
// over one such tag. Each count is held by the bytes, but a reader that reads a part at each
// naming does work to the square (or cube) of the size: Little CMS took seconds on ten
// kilobytes, and the check itself more than ten seconds on a hundred. They are refused, and
// the check walks no more than about one entry, channel or segment a byte.
TEST(IcmProfileTest, PartsNamedOverAndOverAreRefusedAfterWorkBoundedByTheBytes)
{
    const QByteArray sound = icm::Profile::Srgb().Bytes();
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *tag;
    };
    const Case cases[] = {
        {"entries all naming one element",
         testsupport::WithExtraTag(sound, "D2B0", testsupport::ProcessElementsSharingOneElement(1000, 1000, 300)),
         "D2B0"},
        {"one element read for each entry",
         testsupport::WithExtraTag(sound, "D2B0", testsupport::ProcessElementsSharingOneElement(200, 3, 300)), "D2B0"},
        {"channels all naming one curve",
         testsupport::WithExtraTag(sound, "D2B1", testsupport::ProcessElementsSharingOneElement(1, 2000, 50)), "D2B1"},
        {"tags of many sizes over one multi-process tag",
         testsupport::WithTagsSharingOneBody(sound, 100, testsupport::ProcessElementsSharingOneElement(1000, 1, 1)),
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::uint64_t visits = 0;
        const QString error = icm::CheckProfileBytes(c.bytes, &visits);
        EXPECT_TRUE(error.startsWith(QStringLiteral("The colour profile is damaged: "))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("(mpet) describes more data than"))) << error.toStdString();
        if (c.tag) {
            EXPECT_TRUE(error.contains(QStringLiteral("tag \"%1\"").arg(QLatin1String(c.tag)))) << error.toStdString();
        }
        EXPECT_LE(visits, std::uint64_t(c.bytes.size()) + 1024);
        EXPECT_FALSE(icm::Profile::FromBytes(c.bytes).IsValid());
    }
}

// A multi-process tag as Little CMS writes it (a curve set, a matrix and a colour table, the
// set's channels one curve), named by three tags at one place, and parts shared a few times
// over as a writer that stores a shared part once does: they pass, and transform.
TEST(IcmProfileTest, ProcessElementsSharedAsSoundWritersDoPassAndTransform)
{
    const icm::Profile srgb = icm::Profile::Srgb();
    cmsHPROFILE made = cmsCreate_sRGBProfile();
    ASSERT_NE(made, nullptr);
    cmsSetProfileVersion(made, 4.3);
    cmsCurveSegment segments[3] = {};
    segments[0] = {-1e22f, 0.0f, 6, {1, 0, 0, 0}, 0, nullptr};
    segments[1] = {0.0f, 1.0f, 6, {2.2, 1, 0, 0}, 0, nullptr};
    segments[2] = {1.0f, 1e22f, 6, {1, 1, 0, 0}, 0, nullptr};
    cmsToneCurve *curve = cmsBuildSegmentedToneCurve(nullptr, 3, segments);
    ASSERT_NE(curve, nullptr);
    cmsToneCurve *curves[3] = {curve, curve, curve};
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<cmsFloat32Number> table;
    for (int node = 0; node < 8; ++node)
        for (int out = 0; out < 3; ++out)
            table.push_back(cmsFloat32Number((node >> (2 - out)) & 1));
    cmsPipeline *lut = cmsPipelineAlloc(nullptr, 3, 3);
    ASSERT_TRUE(cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, curves)));
    ASSERT_TRUE(cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocMatrix(nullptr, 3, 3, identity, nullptr)));
    ASSERT_TRUE(cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocCLutFloat(nullptr, 2, 3, 3, table.data())));
    ASSERT_TRUE(cmsWriteTag(made, cmsSigDToB0Tag, lut));
    ASSERT_TRUE(cmsLinkTag(made, cmsSigDToB1Tag, cmsSigDToB0Tag));
    ASSERT_TRUE(cmsLinkTag(made, cmsSigDToB2Tag, cmsSigDToB0Tag));
    cmsPipelineFree(lut);
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    ASSERT_TRUE(cmsSaveProfileToMem(made, nullptr, &size));
    QByteArray written(qsizetype(size), '\0');
    ASSERT_TRUE(cmsSaveProfileToMem(made, written.data(), &size));
    cmsCloseProfile(made);
    ASSERT_TRUE(written.contains("mpet"));

    const std::pair<const char *, QByteArray> profiles[] = {
        {"written by Little CMS", written},
        {"three channels naming one curve",
         testsupport::WithExtraTag(srgb.Bytes(), "D2B0", testsupport::ProcessElementsSharingOneElement(1, 3, 200))},
        {"two entries naming one element",
         testsupport::WithExtraTag(srgb.Bytes(), "D2B0", testsupport::ProcessElementsSharingOneElement(2, 3, 20))},
    };
    for (const auto &[name, bytes] : profiles) {
        SCOPED_TRACE(name);
        std::uint64_t visits = 0;
        EXPECT_EQ(icm::CheckProfileBytes(bytes, &visits), QString());
        EXPECT_LE(visits, std::uint64_t(bytes.size()) / 8);
        const icm::Profile profile = icm::Profile::FromBytes(bytes);
        ASSERT_TRUE(profile.IsValid());
        EXPECT_TRUE(icm::Transform::Create(profile, srgb, icm::kIntentPerceptual, QImage::Format_RGB32).IsValid());
    }
}

} // namespace
