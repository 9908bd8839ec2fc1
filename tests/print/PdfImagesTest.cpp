// ICC colour spaces, JPEG image XObjects (embedded and by reference, photographs and grey
// masks), the JPEG header reader, form XObjects, soft masks and resource dictionaries.

#include "PdfTestSupport.h"

#include "common/Compress.h"

#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pdf_test;

namespace {

// Writes images, colour profiles, forms and soft masks into small documents and compares the
// resulting objects with exact dictionary text. The fixture prepares one RGB and one grey JPEG,
// and its helper runs a test's steps on a new document, finishes it, has qpdf check it and returns
// the bytes. Object numbers are handed out in order of request, so tests can predict them and
// follow references from one object to the next. Rejected images come back with number 0, which
// the drawing calls must accept and ignore.
const char *const kPdfSrgbProfile = "/usr/share/color/icc/sRGB.icc";

std::string PdfDecompressed(const std::string &stream)
{
    // Content streams are stored compressed, and the exact compressed bytes are not what matters
    // here, so tests compare the text after unpacking it.
    const std::vector<std::uint8_t> text = UncompressBuffer(stream.data(), stream.size());
    return std::string(text.begin(), text.end());
}

class PdfImagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes the test body be skipped, so the tests can rely on both
        // pictures being there.
        ASSERT_TRUE(dir.isValid());
        // Width and height differ in both pictures, 40 by 30 and 20 by 10, so swapped dimensions
        // would be noticed.
        ASSERT_TRUE(SaveJpeg(Filled(40, 30, qRgb(200, 100, 50)), Path("rgb.jpg")));
        ASSERT_TRUE(SaveJpeg(FilledGrey(20, 10, 50), Path("grey.jpg")));
    }
    QString Path(const char *name) const { return dir.filePath(QLatin1String(name)); }
    std::string LocalPath(const char *name) const { return Local(Path(name)); }

    // Runs the steps on a fresh document and returns the finished file.
    std::string Written(const std::function<void(CPdf &)> &steps, const char *name = "out.pdf")
    {
        {
            // The identifier is fixed so that two documents made by the same steps are equal byte
            // for byte. The test of unusable images depends on this.
            CPdf pdf(LocalPath(name), 1.5, FixedIdOptions());
            steps(pdf);
            pdf.Finish();
        }
        // This runs after the inner scope, when the file is complete and the document destroyed. A
        // document that qpdf rejects fails the test even if its own checks pass.
        EXPECT_TRUE(QpdfAccepts(Path(name)));
        return ReadAll(Path(name));
    }

    QTemporaryDir dir;
};

TEST_F(PdfImagesTest, IccColorSpaceIsArrayObjectThenProfileStream)
{
    const std::string profile = ReadAll(QString::fromLatin1(kPdfSrgbProfile));
    ASSERT_FALSE(profile.empty()) << kPdfSrgbProfile << " (icc-profiles-free) is missing";
    std::uint32_t space = 0;
    const std::string pdf = Written([&](CPdf &pdf) {
        // Takes number 1, so the colour space becomes 2 and its profile 3. An assumption that the
        // array is object 1 would then show.
        pdf.NewObjectNumber();
        space = pdf.AddIccColorSpace(profile.data(), profile.size());
    });
    ASSERT_EQ(space, 2u);
    EXPECT_EQ(ObjectAt(pdf, 2), "2 0 obj\r\n[ /ICCBased 3 0 R ]\r\nendobj\r\n\r\n");
    EXPECT_EQ(ObjectAt(pdf, 3), "3 0 obj\r\n<<\r\n\t/N 3\r\n\t/Alternate /DeviceRGB\r\n\t/Length "
                                    + std::to_string(profile.size()) + "\r\n>>\r\nstream\r\n" + profile
                                    + "\r\nendstream\r\nendobj\r\n\r\n");
    // The array is written before the stream it refers to, so the number of the stream must be
    // reserved ahead of its writing.
    EXPECT_LT(XrefOffsets(pdf)[2], XrefOffsets(pdf)[3]);
}

TEST_F(PdfImagesTest, EmbeddedJpegCopiesTheFileAfterItsDictionary)
{
    CPdf::IMAGE_INFO info;
    const std::string pdf = Written([&](CPdf &pdf) { info = pdf.AddImage(LocalPath("rgb.jpg"), false); });
    EXPECT_EQ(info.objectNumber, 1u);
    EXPECT_EQ(info.width, 40);
    EXPECT_EQ(info.height, 30);
    const std::string object = ObjectAt(pdf, 1);
    // Only the part before the stream keyword is compared here. The length is a reference, because
    // the file is copied after the dictionary and its size is recorded in object 2.
    EXPECT_EQ(object.substr(0, object.find("stream\r\n")),
              "1 0 obj\r\n<<\r\n\t/Type /XObject\r\n\t/Subtype /Image\r\n\t/Width 40\r\n\t/Height 30\r\n"
              "\t/BitsPerComponent 8\r\n\t/Interpolate true\r\n\t/ColorSpace /DeviceRGB\r\n\t/Filter /DCTDecode\r\n"
              "\t/Length 2 0 R\r\n>>\r\n");
    const std::string jpeg = ReadAll(Path("rgb.jpg"));
    // The JPEG bytes are stored as they are under /DCTDecode. Decoding and encoding again would
    // change them and fail this comparison.
    EXPECT_EQ(StreamBytes(object), jpeg);
    EXPECT_EQ(ObjectAt(pdf, 2), "2 0 obj\r\n" + std::to_string(jpeg.size()) + "\r\nendobj\r\n\r\n");
}

TEST_F(PdfImagesTest, ByReferenceWritesFileSpecificationAndNoBytes)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("photos")));
    // One name has balanced parentheses and the other a lone closing one. Unescaped, the lone one
    // would end the PDF string early and cut off the path.
    for (const char *name : {"photos/a (1).jpg", "photos/b).jpg"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(QFile::copy(Path("rgb.jpg"), Path(name)));
        const std::string path = LocalPath(name);
        std::string escaped;
        for (const char ch : path) {
            // Builds the expected text by hand: "a (1).jpg" must appear in the file as "a
            // \(1\).jpg".
            if (ch == '(' || ch == ')')
                escaped += '\\';
            escaped += ch;
        }
        const std::string pdf = Written([&](CPdf &pdf) { EXPECT_EQ(pdf.AddImage(path, true).objectNumber, 1u); });
        // The picture stays outside the document, so its filter is named by /FFilter instead of
        // /Filter, and the stream itself is empty with a direct length of 0.
        EXPECT_EQ(ObjectAt(pdf, 1),
                  "1 0 obj\r\n<<\r\n\t/Type /XObject\r\n\t/Subtype /Image\r\n\t/Width 40\r\n\t/Height 30\r\n"
                  "\t/BitsPerComponent 8\r\n\t/Interpolate true\r\n\t/ColorSpace /DeviceRGB\r\n\t/FFilter /DCTDecode\r\n"
                  "\t/F <<\r\n\t\t/Type /Filespec\r\n\t\t/F ("
                      + escaped + ")\r\n\t>>\r\n\t/Length 0\r\n>>\r\nstream\r\nendstream\r\nendobj\r\n\r\n");
        // An outside reader gets the path back exactly.
        const ToolResult shown = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--json=2"),
                                                                  QStringLiteral("--json-key=qpdf"),
                                                                  QStringLiteral("--json-object=1"), Path("out.pdf")});
        ASSERT_EQ(shown.exitCode, 0) << shown.err.toStdString();
        EXPECT_TRUE(shown.out.contains(QByteArray("\"/F\": \"u:") + QByteArray::fromStdString(path) + "\""))
            << shown.out.toStdString();
    }
    // Backslashes become slashes and the drive letter stays. The two leading backslashes of a
    // network path shrink to a single slash.
    EXPECT_EQ(CPdf::ToPdfFilePath("C:\\photos\\a.jpg"), "C:/photos/a.jpg");
    EXPECT_EQ(CPdf::ToPdfFilePath("\\\\server\\share\\a.jpg"), "/server/share/a.jpg");
}

TEST_F(PdfImagesTest, GreyPhotographIsDeviceGrayAsItIsEvenUnderLinkedProfile)
{
    const std::string profile = ReadAll(QString::fromLatin1(kPdfSrgbProfile));
    ASSERT_FALSE(profile.empty());
    std::uint32_t space = 0;
    CPdf::IMAGE_INFO grey, greyLinked, rgbLinked, mask;
    const std::string pdf = Written([&](CPdf &pdf) {
        space = pdf.AddIccColorSpace(profile.data(), profile.size());
        grey = pdf.AddImage(LocalPath("grey.jpg"), false);
        // The pair holds the colour space object and the soft mask object, and 0 stands for none.
        // The sRGB space has three components, so a one-component grey picture must keep
        // /DeviceGray even when the space is passed.
        greyLinked = pdf.WriteImageXObject(LocalPath("grey.jpg"), false, {space, 0});
        // The grey picture's object number serves here as the soft mask, which must appear as
        // /SMask in the RGB image.
        rgbLinked = pdf.WriteImageXObject(LocalPath("rgb.jpg"), false, {space, grey.objectNumber});
        mask = pdf.WriteImageXObject(LocalPath("grey.jpg"), false, {space, 0}, CPdf::IMAGE_KIND::MASK);
    });
    const std::string greyHead = "\t/Width 20\r\n\t/Height 10\r\n\t/BitsPerComponent 8\r\n\t/Interpolate true\r\n"
                                 "\t/ColorSpace /DeviceGray\r\n";
    for (const CPdf::IMAGE_INFO &photo : {grey, greyLinked}) {
        const std::string object = ObjectAt(pdf, photo.objectNumber);
        EXPECT_NE(object.find(greyHead + "\t/Filter /DCTDecode\r\n"), std::string::npos) << object;
        EXPECT_EQ(object.find("/Decode"), std::string::npos);
        // The space after /S matters: without it the search would also find /Subtype, which each
        // image dictionary has.
        EXPECT_EQ(object.find("/S "), std::string::npos);
    }
    EXPECT_NE(ObjectAt(pdf, rgbLinked.objectNumber)
                  .find("\t/ColorSpace " + std::to_string(space) + " 0 R\r\n\t/SMask "
                        + std::to_string(grey.objectNumber) + " 0 R\r\n\t/Filter /DCTDecode\r\n"),
              std::string::npos);
    // A grey mask is inverted for use as a luminosity mask.
    EXPECT_NE(ObjectAt(pdf, mask.objectNumber)
                  .find(greyHead + "\t/S /Alpha\r\n\t/Decode [ 1 0 ]\r\n\t/Filter /DCTDecode\r\n"),
              std::string::npos);
}

TEST_F(PdfImagesTest, ReaderAcceptsOnlyEightBitGreyOrRgbHuffmanJpeg)
{
    QImageWriter progressive(Path("progressive.jpg"), "JPEG");
    // A progressive JPEG has a different frame marker from the baseline files, so the reader must
    // know that one as well.
    progressive.setProgressiveScanWrite(true);
    ASSERT_TRUE(progressive.write(Filled(33, 17, qRgb(1, 2, 3))));
    const std::string real = ReadAll(Path("rgb.jpg"));
    ASSERT_TRUE(Filled(4, 4, qRgb(0, 0, 0)).save(Path("picture.png"), "PNG"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.jpg")));

    // Zero components marks a file that must be refused. The frame marker decides first: 0xC1 and
    // the progressive form pass, while lossless 0xC3 and arithmetic 0xC9 do not. After that come 8
    // bits per sample, 1 or 3 components and a height above zero. The fill-bytes case puts one
    // extra 0xFF before a marker, which JPEG allows. Literals containing a zero byte need an
    // explicit length, or the string would end there.
    struct Case {
        const char *name;
        std::string bytes; // empty: the file is prepared above or missing
        int components, width, height;
    } const cases[] = {
        {"rgb.jpg", "", 3, 40, 30},
        {"grey.jpg", "", 1, 20, 10},
        {"progressive.jpg", "", 3, 33, 17},
        {"extended.jpg", JpegHeader(0xC1, 8, 7, 5, 1), 1, 7, 5},
        {"fill-bytes.jpg", "\xFF\xD8\xFF\xFF" + JpegHeader(0xC0, 8, 2, 3, 3).substr(3), 3, 2, 3},
        {"cmyk.jpg", JpegHeader(0xC0, 8, 10, 10, 4), 0, 0, 0},
        {"twelve-bit.jpg", JpegHeader(0xC1, 12, 10, 10, 3), 0, 0, 0},
        {"lossless.jpg", JpegHeader(0xC3, 8, 10, 10, 3), 0, 0, 0},
        {"arithmetic.jpg", JpegHeader(0xC9, 8, 10, 10, 3), 0, 0, 0},
        {"zero-height.jpg", JpegHeader(0xC0, 8, 10, 0, 3), 0, 0, 0},
        {"truncated.jpg", real.substr(0, 30), 0, 0, 0},
        {"cut-frame.jpg", JpegHeader(0xC0, 8, 10, 10, 3).substr(0, 30), 0, 0, 0},
        {"scan-first.jpg", std::string("\xFF\xD8\xFF\xDA\x00\x02", 6), 0, 0, 0},
        {"empty.jpg", std::string("\xFF\xD8", 2), 0, 0, 0},
        {"picture.png", "", 0, 0, 0},
        {"folder.jpg", "", 0, 0, 0},
        {"missing.jpg", "", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.empty()) {
            ASSERT_TRUE(WriteAll(Path(c.name), c.bytes));
        }
        CPdf::IMAGE_FILE file;
        // Open reports success exactly when components are expected. After a refusal the getters
        // must all give 0 and not values picked up before the fault was found, as in the
        // four-component file with its valid size of 10 by 10.
        EXPECT_EQ(file.Open(LocalPath(c.name)), c.components != 0);
        EXPECT_EQ(file.Components(), c.components);
        // Each component has 8 bits, so an RGB file gives 24 and a grey one 8.
        EXPECT_EQ(file.BitsPerPixel(), c.components * 8);
        EXPECT_EQ(file.Width(), c.width);
        EXPECT_EQ(file.Height(), c.height);
    }
}

TEST_F(PdfImagesTest, UnusableImageFilesGiveZeroAndWriteNothing)
{
    ASSERT_TRUE(WriteAll(Path("cmyk.jpg"), JpegHeader(0xC0, 8, 10, 10, 4)));
    ASSERT_TRUE(WriteAll(Path("truncated.jpg"), ReadAll(Path("rgb.jpg")).substr(0, 30)));
    ASSERT_TRUE(Filled(4, 4, qRgb(0, 0, 0)).save(Path("picture.png"), "PNG"));
    // Draws each image and also sets it as a soft mask. With object number 0, neither call may
    // leave an operator in the content or a name in the resources.
    const auto page = [](CPdf &pdf, const std::vector<CPdf::IMAGE_INFO> &images) {
        CPdf::PAGE_CONTENT content(100, 100);
        for (const CPdf::IMAGE_INFO &image : images) {
            content.DrawImage(image, 1, 2, 3, 4, 0);
            content.SetSoftMask(image, 1, 2, 3, 4, 0);
        }
        pdf.WritePage(content);
    };
    // The reference document has the same page but no images at all.
    const std::string without = Written([&](CPdf &pdf) { page(pdf, {}); }, "without.pdf");
    for (const char *name : {"cmyk.jpg", "truncated.jpg", "picture.png", "missing.jpg"}) {
        SCOPED_TRACE(name);
        const std::string with = Written(
            [&](CPdf &pdf) {
                const CPdf::IMAGE_INFO embedded = pdf.AddImage(LocalPath(name), false);
                const CPdf::IMAGE_INFO linked = pdf.AddImage(LocalPath(name), true);
                const CPdf::IMAGE_INFO mask =
                    pdf.WriteImageXObject(LocalPath(name), false, {}, CPdf::IMAGE_KIND::MASK);
                // Embedding, linking and use as a mask must all refuse the file in the same way,
                // with an info of zeros and no exception.
                for (const CPdf::IMAGE_INFO &info : {embedded, linked, mask}) {
                    EXPECT_EQ(info.objectNumber, 0u);
                    EXPECT_EQ(info.width, 0);
                    EXPECT_EQ(info.height, 0);
                }
                EXPECT_EQ(pdf.WriteSoftMask(0), 0u);
                page(pdf, {embedded, linked, mask});
            },
            "with.pdf");
        // Equality of the whole file is stricter than looking for missing objects: a number
        // reserved for a refused image would already change the cross-reference table.
        EXPECT_EQ(with, without);
    }
}

TEST_F(PdfImagesTest, FormMatrixOnlyWhenNotIdentity)
{
    std::uint32_t plain = 0, shifted = 0;
    const std::string pdf = Written([&](CPdf &pdf) {
        // The last four values are the limits of the form's box: 10 is its right edge and 20 its
        // top, which gives /BBox [ 0.0 0.0 10.0 20.0 ].
        CPdf::FORM_CONTENT identity(10, 10, 0, 10, 0, 20);
        plain = pdf.WriteFormXObject(identity);
        CPdf::FORM_CONTENT moved(10, 10, 0, 10, 0, 20);
        // Element 4 is the horizontal shift. Numbers are written with one decimal, so 100.26 must
        // come out as 100.3. It has to be set before the form is written.
        moved.matrix[4] = 100.26;
        // Gives this form some content, so that one test covers both an empty and a filled stream.
        moved.SaveState();
        shifted = pdf.WriteFormXObject(moved);
    });
    const std::string head = "<<\r\n\t/Type /XObject\r\n\t/Subtype /Form\r\n\t/FormType 1\r\n\t/BBox [ 0.0 0.0 10.0 20.0 ]\r\n";
    EXPECT_EQ(ObjectAt(pdf, plain),
              std::to_string(plain) + " 0 obj\r\n" + head
                  + "\t/Resources <<\r\n\t\t/ProcSet [ /PDF /Text /ImageB /ImageC /ImageI ]\r\n\t>>\r\n"
                    "\t/Length 0\r\n\t/Filter /FlateDecode\r\n>>\r\nstream\r\nendstream\r\nendobj\r\n\r\n");
    const std::string movedObject = ObjectAt(pdf, shifted);
    EXPECT_NE(movedObject.find(head + "\t/Matrix [ 1.0 0.0 0.0 1.0 100.3 0.0 ]\r\n\t/Resources <<"),
              std::string::npos)
        << movedObject;
    EXPECT_EQ(PdfDecompressed(StreamBytes(movedObject)), "q\r\n");
}

TEST_F(PdfImagesTest, SoftMaskIsUnitSquareFormUnderExtGStateWrittenOnce)
{
    std::uint32_t mask = 0, state = 0, again = 0, nextBefore = 0, nextAfter = 0;
    const std::string pdf = Written([&](CPdf &pdf) {
        mask = pdf.WriteImageXObject(LocalPath("grey.jpg"), false, {}, CPdf::IMAGE_KIND::MASK).objectNumber;
        state = pdf.WriteSoftMask(mask);
        // Two numbers are drawn around the repeated request. If they follow each other directly,
        // the second call took no number and returned the stored state.
        nextBefore = pdf.NewObjectNumber();
        again = pdf.WriteSoftMask(mask);
        nextAfter = pdf.NewObjectNumber();
    });
    ASSERT_EQ(mask, 1u); // 2 holds its length
    EXPECT_EQ(again, state);
    EXPECT_EQ(nextAfter, nextBefore + 1); // the second request wrote nothing
    const std::uint32_t form = 3;
    EXPECT_EQ(state, 4u);
    const std::string formObject = ObjectAt(pdf, form);
    // An image fills the unit square of its coordinate system, so a box of 0 to 1 holds the mask
    // exactly, and placing it on the page is left to the transformation in force.
    EXPECT_EQ(formObject.substr(0, formObject.find("\t/Length")),
              "3 0 obj\r\n<<\r\n\t/Type /XObject\r\n\t/Subtype /Form\r\n\t/FormType 1\r\n"
              "\t/BBox [ 0.0 0.0 1.0 1.0 ]\r\n\t/Group <<\r\n\t\t/Type /Group\r\n\t\t/S /Transparency\r\n"
              "\t\t/CS /DeviceRGB\r\n\t>>\r\n"
              "\t/Resources <<\r\n\t\t/ProcSet [ /PDF /Text /ImageB /ImageC /ImageI ]\r\n\t\t/XObject <<\r\n"
              "\t\t\t/Img1 1 0 R\r\n\t\t>>\r\n\t>>\r\n");
    EXPECT_EQ(PdfDecompressed(StreamBytes(formObject)), "/Img1 Do\r\n");
    // The mask takes its strength from the brightness of the form. The backdrop /BC is black, so
    // whatever the form does not paint is hidden, and it needs three numbers because the group is
    // /DeviceRGB.
    EXPECT_EQ(ObjectAt(pdf, state), "4 0 obj\r\n<<\r\n\t/Type /ExtGState\r\n\t/SMask <<\r\n\t\t/Type /Mask\r\n"
                                    "\t\t/S /Luminosity\r\n\t\t/G 3 0 R\r\n\t\t/BC [ 0.0 0.0 0.0 ]\r\n\t>>\r\n>>\r\n"
                                    "endobj\r\n\r\n");
}

TEST_F(PdfImagesTest, ResourcesFollowObjectNumbersAndEmptyPageHasProcSetOnly)
{
    std::string resources;
    const std::string pdf = Written([&](CPdf &pdf) {
        CPdf::PAGE_CONTENT empty(612, 792);
        pdf.WritePage(empty);
        CPdf::PAGE_CONTENT content(612, 792);
        // These image infos are made up and name objects that do not exist. That does no harm,
        // because only the resource dictionary is built and this content is never written as a
        // page.
        content.DrawImage(CPdf::IMAGE_INFO{9, 1, 1}, 0, 0, 1, 1, 0);
        content.DrawImage(CPdf::IMAGE_INFO{5, 1, 1}, 0, 0, 1, 1, 0);
        resources = Serialise(pdf.WriteResources(content), 0);
    });
    // Names follow the order of drawing, so 9 is Img1 and 5 is Img2, while the dictionary lists
    // its entries by object number, with 5 first.
    EXPECT_EQ(resources, "<< /ProcSet [ /PDF /Text /ImageB /ImageC /ImageI ] /XObject << /Img2 5 0 R /Img1 9 0 R >> >>");
    EXPECT_EQ(ObjectAt(pdf, 2), "2 0 obj\r\n<<\r\n\t/Type /Page\r\n\t/Parent 1 0 R\r\n\t/MediaBox [ 0.0 0.0 612.0 792.0 ]\r\n"
                                "\t/Resources <<\r\n\t\t/ProcSet [ /PDF /Text /ImageB /ImageC /ImageI ]\r\n\t>>\r\n"
                                "\t/Contents 3 0 R\r\n>>\r\nendobj\r\n\r\n");
}

TEST_F(PdfImagesTest, PageWritesSoftMasksBeforeItselfAndNamesThemInExtGState)
{
    const std::string pdf = Written([&](CPdf &pdf) {
        const CPdf::IMAGE_INFO mask = pdf.WriteImageXObject(LocalPath("grey.jpg"), false, {}, CPdf::IMAGE_KIND::MASK);
        const CPdf::IMAGE_INFO photo = pdf.AddImage(LocalPath("rgb.jpg"), false);
        // Both pages use the same mask, so the second must reuse the form and state of the first
        // and take only two new numbers, 10 and 11.
        for (int i = 0; i < 2; ++i) {
            CPdf::PAGE_CONTENT content(100, 100);
            content.SetSoftMask(mask, 0, 0, 50, 50, 0);
            content.DrawImage(photo, 0, 0, 50, 50, 0);
            pdf.WritePage(content);
        }
    });
    // 1, 2 mask and its length; 3, 4 photo; 5 page tree; 6, 7 page and contents; 8 form; 9 state.
    const std::string page = ObjectAt(pdf, 6);
    // The resources name the state object 9, not the mask image 1 it was made from, and the mask
    // does not appear under /XObject. Only the form refers to it.
    EXPECT_NE(page.find("\t\t/XObject <<\r\n\t\t\t/Img1 3 0 R\r\n\t\t>>\r\n\t\t/ExtGState <<\r\n\t\t\t/GS1 9 0 R\r\n\t\t>>"),
              std::string::npos)
        << page;
    EXPECT_NE(ObjectAt(pdf, 10).find("/GS1 9 0 R"), std::string::npos); // the second page shares it
    EXPECT_NE(ObjectAt(pdf, 5).find("/Kids [ 6 0 R 10 0 R ]"), std::string::npos);
    // Pages take 10 and 11 for the second time round and the catalog 12. With entry 0 that makes
    // 13, so a second copy of the mask form would be noticed.
    EXPECT_EQ(XrefOffsets(pdf).size(), 13u);
}

} // namespace
