// "Names same size" across outputs: a page built from templates the designer makes (New of a
// composite page and of a block, their default units), 25 subjects, the text fit on. Every
// output draws the blocks at a rectangle of its own rounding (the preview fits the page into
// whole pixels each way, a bitmap truncates or rounds the paper, the PDF hands whole pixels
// to its content); each must break every name where the others do and give every block the
// same character size. Two blocks: a wide name box where the longest names take two lines,
// and a narrow one where every name's longer word fills the width exactly, so that a hair of
// rounding in any output's rectangle would move a line break.

#include "composite/CompositePage.h"
#include "composite/CompositeRecords.h"
#include "composite/DocumentComposite.h"
#include "composite/JobComposites.h"
#include "composite/PageImageParse.h"
#include "design/Design.h"
#include "design/DesignCatalog.h"
#include "design/DesignSizes.h"
#include "document/Document.h"
#include "document/details/Details.h"
#include "engine/imaging/Container.h"
#include "engine/imaging/PageKinds.h"
#include "engine/imaging/TextLayoutEngine.h"
#include "engine/imaging/TextObject.h"
#include "tests/design/DesignFixtures.h"
#include "tests/document/TokenTestDoubles.h"
#include "tests/images/ImageJobFixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using jvqImage::Frame;
using jvqImage::UNITS_ABSTRACT;

const QString kFitPage = QStringLiteral("Fit Page");
const QString kFitBlock = QStringLiteral("Fit Block");
const QString kNarrowFitBlock = QStringLiteral("Narrow Fit Block");

Frame FitBox(int units, double left, double top, double width, double height)
{
    return Frame(units, left + width / 2, top + height / 2, width, height, 0);
}

void FitPut(const DesignImagePtr &image, const std::shared_ptr<jvqImage::IFrameObject> &object, const Frame &frame)
{
    image->Add(object, QString(), frame, jvqImage::Placement{1, frame});
}

// The templates as the designer makes them: New of the kind at its default size and units
// (a 10 x 8 in page, a 3 x 5 abstract block), saved with the kind's extension and listed in
// the catalogues.
struct FitTemplates
{
    QTemporaryDir dir;

    FitTemplates()
    {
        LoadDesignDefaultSizes();
        const QString page = dir.filePath(kFitPage + QStringLiteral(".") + DesignKindExtension(5));
        const QString block = dir.filePath(kFitBlock + QStringLiteral(".") + DesignKindExtension(6));
        const QString narrow = dir.filePath(kNarrowFitBlock + QStringLiteral(".") + DesignKindExtension(6));
        design_fixtures::SaveNewTemplate(5, page, [](CDesignTemplate &t) {
            const DesignImagePtr image = t.GetCurrentImage(true);
            const jvqImage::TJvqSize size = image->GetSize();
            FitPut(image, jvqImage::CreateArea(jvqImage::AreaKind::SubjectBlocks),
                   FitBox(size.units, 0.3, 0.3, size.width - 0.6, size.height - 0.6));
        });
        const auto saveBlock = [](const QString &path, const Frame &nameBox) {
            design_fixtures::SaveNewTemplate(6, path, [&nameBox](CDesignTemplate &t) {
                const DesignImagePtr image = t.GetCurrentImage(true);
                const jvqImage::TJvqSize size = image->GetSize();
                EXPECT_EQ(size.units, UNITS_ABSTRACT) << "a new block is laid out in abstract units";
                EXPECT_EQ(size.width, 3);
                EXPECT_EQ(size.height, 5);
                FitPut(image, jvqImage::CreateHolder(jvqImage::HolderKind::Hole),
                       FitBox(UNITS_ABSTRACT, 0.2, 0.2, 2.6, 3.4));
                auto name = jvqImage::CreateTextObject();
                name->SetText(QStringLiteral("@Firstname @Lastname"));
                FitPut(image, name, nameBox);
            });
        };
        saveBlock(block, FitBox(UNITS_ABSTRACT, 0.1, 3.8, 2.8, 1.0));
        saveBlock(narrow, FitBox(UNITS_ABSTRACT, 0.7, 3.6, 1.6, 1.3));
        GetPageDesignCatalog().Add(kFitPage, page, QString(), kFitPage, QString(), QString(), QString());
        GetBlockDesignCatalog().Add(kFitBlock, block, QString(), kFitBlock, QString(), QString(), QString());
        GetBlockDesignCatalog().Add(kNarrowFitBlock, narrow, QString(), kNarrowFitBlock, QString(), QString(),
                                    QString());
    }
    ~FitTemplates()
    {
        GetPageDesignCatalog().Clear();
        GetBlockDesignCatalog().Clear();
        ResetDesignDefaultSizes();
    }
};

// An output's rectangle for a frame: its scale each way and whether it hands whole pixels.
struct FitOutput
{
    const char *name;
    double sx, sy;
    bool whole;

    QRectF Rect(const Frame &frame) const
    {
        double w = std::abs(frame.width) * sx, h = std::abs(frame.height) * sy;
        if (whole) {
            w = std::trunc(w);
            h = std::trunc(h);
        }
        return QRectF(0, 0, w, h);
    }
};

int FitLines(const jvqImage::PlacedText &placed)
{
    int lines = 0;
    for (const auto &paragraph : placed.laid.paragraphs)
        lines += paragraph->lineCount();
    return lines;
}

} // namespace

TEST(TextFittingOutputs, EveryOutputBreaksEachNameAlikeAndSizesEveryBlockAlike)
{
    FitTemplates templates;
    imagejob::ImageJob job;
    CTheDocument &doc = *job.doc;
    pagefixture::UseNameFields(doc);
    struct FitCase
    {
        const char *folder;
        QString block;
        std::vector<const char *> first;
    };
    const FitCase cases[] = {
        {"Class 7", kFitBlock, {"Ava", "Finn", "Mia", "Noah", "Emma", "Liam", "Zoe", "Alexander", "Ida", "Oscar"}},
        {"Class 8", kNarrowFitBlock, {"Ava"}},
    };
    for (const FitCase &fitCase : cases) {
        SCOPED_TRACE(fitCase.folder);
        const QString folder = doc.AddFolder(QString(), QString::fromLatin1(fitCase.folder), CDetailsValues());
        for (int i = 0; i < 25; ++i) {
            const char *first = fitCase.first[std::size_t(i) % fitCase.first.size()];
            doc.AddItem(folder, QString(),
                        pagefixture::NameValues(QString::fromLatin1(first),
                                                QStringLiteral("Family%1").arg(i, 2, 10, QLatin1Char('0'))));
        }
        CItemsSet items;
        items.foldersIn.Add(folder);
        const QString key = JobComposites::Of(doc).AddComposite(QString::fromLatin1(fitCase.folder), folder, items);
        COMPOSITE_DESIGNS designs;
        designs.pageTemplate = kFitPage;
        designs.blockTemplate = fitCase.block;
        JobComposites::Of(doc).SetCompositeDesigns(key, designs);
        JobComposites::Of(doc).SetCompositeFlags(
            key, std::uint16_t(JobComposites::Of(doc).GetCompositeFlags(key) | 0x1000)); // "Names same size"

        CCompositePage page(&doc, key);
        ASSERT_TRUE(page.IsValid());
        page.WaitArranged();
        ASSERT_NE(page.GetImage(CPage::QualityPrint), nullptr);
        const auto &blocks = page.PrintImage().blocks;
        ASSERT_EQ(blocks.size(), 25u);

        // A preview fits the page into whole pixels each way, so its two scales differ by a
        // hair; a bitmap at 100 dpi; a 300-dpi output a hair narrower; the PDF's whole pixels.
        const FitOutput outputs[] = {
            {"preview", 40.0, 40.0 * 1.004, false},
            {"bitmap 100 dpi", 100.0, 100.0, false},
            {"bitmap 300 dpi", 300.0 * 0.997, 300.0, false},
            {"PDF content", 300.0, 300.0, true},
        };
        std::map<QString, std::vector<int>> breaks; // name -> lines per output
        std::vector<double> sizes; // character size over frame height, per block and output
        for (const auto &[subject, block] : blocks) {
            bool found = false;
            for (const PAGE_PARSE_ITEM &item : ParsePageObjects(block.block)) {
                const auto text = std::dynamic_pointer_cast<jvqImage::TextObject>(item.object);
                if (!text || !item.parent)
                    continue;
                found = true;
                EXPECT_FALSE(text->GetFitToFrame()) << "the common size was set";
                const QString name = text->GetText(0, -1).trimmed();
                std::vector<int> &lines = breaks[name];
                lines.clear();
                for (const FitOutput &output : outputs) {
                    const QRectF rect = output.Rect(item.placed);
                    const jvqImage::PlacedText placed = text->Place(rect, output.sx);
                    ASSERT_TRUE(placed.drawable) << output.name;
                    lines.push_back(FitLines(placed));
                    sizes.push_back(text->DrawHeight(rect, output.sx) / rect.height());
                }
            }
            EXPECT_TRUE(found);
        }
        ASSERT_EQ(breaks.size(), 25u) << "every subject's own name";
        for (const auto &[name, lines] : breaks)
            for (std::size_t o = 1; o < lines.size(); ++o)
                EXPECT_EQ(lines[o], lines[0]) << name.toStdString() << ": " << outputs[o].name << " against "
                                              << outputs[0].name;
        for (double size : sizes)
            EXPECT_NEAR(size, sizes.front(), 1e-9 * sizes.front());
    }
}
