#pragma once
// The class photo the composite page tests share: folder "Class 5" in "School" with twelve
// subjects (two of them unmatched, listed as unfeatured; two labelled "Staff"), a page
// template with two subject blocks areas (the second grouped "Staff"), a board, an
// unfeatured list area, a spacer and a token text; a block template with a picture
// placeholder and "@Firstname @Lastname"; a board template; all three in the catalogues.
//
// The templates are made as the designer makes them: New of the kind at its default size
// (the page 10 x 8 inches, the block 3 x 5 and the board 9 x 4 in abstract units), objects
// made as its tools make them and placed in the template's own units, saved with the
// kind's extension (page ".cpt", block ".cst", board ".cbt").
//
// Page template (inches, 10 x 8), objects in this order:
//   area A   left 0.5 top 1.0, 6 x 6, "Board" on        -> the ungrouped subjects
//   spacer   left 0.5 top 6.0, 1 x 1                     -> blocks area A only
//   area B   left 7.0 top 1.0, 2.5 x 3, "Grouping" Staff -> the two "Staff" subjects
//   list     left 7.0 top 5.0, 2.5 x 1                   -> the unfeatured list
//   title    left 1.0 top 0.2, 8 x 0.6, "@name"          -> blocks both areas
// Each matched subject's portrait is one flat colour, PortraitColour(its index).
#include "composite/CompositeRecords.h"
#include "composite/DocumentComposite.h"
#include "composite/JobComposites.h"
#include "design/Design.h"
#include "design/DesignCatalog.h"
#include "design/DesignSizes.h"
#include "document/Document.h"
#include "document/details/Details.h"
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/Container.h"
#include "engine/imaging/PageKinds.h"
#include "engine/imaging/TextObject.h"
#include "tests/design/DesignFixtures.h"
#include "tests/document/TokenTestDoubles.h"
#include "tests/images/ImageJobFixture.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace pagefixture {

using jvqImage::Frame;
using jvqImage::UNITS_INCH;

inline constexpr int kSubjects = 12;
/// The subjects without an image: the last two.
inline constexpr int kUnmatched[] = {10, 11};
/// The subjects labelled "Staff".
inline constexpr int kStaff[] = {2, 5};

inline const QString kPageTemplate = QStringLiteral("Class Page");
inline const QString kBlockTemplate = QStringLiteral("Portrait Block");
inline const QString kBoardTemplate = QStringLiteral("Class Board");

/// A frame in inches by its left, top, width and height.
inline Frame InchBox(double left, double top, double width, double height)
{
    return Frame(UNITS_INCH, left + width / 2, top + height / 2, width, height, 0);
}

inline const Frame kAreaA = InchBox(0.5, 1.0, 6, 6);
inline const Frame kSpacer = InchBox(0.5, 6.0, 1, 1);
inline const Frame kAreaB = InchBox(7.0, 1.0, 2.5, 3);
inline const Frame kList = InchBox(7.0, 5.0, 2.5, 1);
inline const Frame kTitle = InchBox(1.0, 0.2, 8, 0.6);

/// Each subject's portrait colour, far apart from one another and from white.
inline QColor PortraitColour(int index) { return QColor::fromHsv((index * 37) % 360, 200, 200); }

/// A text as the designer's text tool makes it: Times New Roman, scaling 0.85, the text typed.
inline std::shared_ptr<jvqImage::TextObject> Text(const QString &text)
{
    auto object = jvqImage::CreateTextObject();
    jvqImage::TEXT_FORMAT face;
    face.cbSize = 96;
    face.mask = 0x100;
    face.charSet = 0;
    face.SetFace(QStringLiteral("Times New Roman"));
    object->SetCharFormat(0, -1, face);
    object->SetScaling(0.85);
    object->SetText(text);
    return object;
}

/// A hole as the designer's hole tool makes it: fitted, no picture named.
inline std::shared_ptr<jvqImage::HolderObject> Hole()
{
    auto hole = jvqImage::CreateHolder(jvqImage::HolderKind::Hole);
    jvqImage::HolderRecord record = hole->GetHolderRecord();
    const std::int32_t fit = 1;
    std::memcpy(record.data(), &fit, sizeof fit);
    hole->SetHolderRecord(record);
    hole->SetProperty(QStringLiteral("image"), Variant());
    return hole;
}

/// Adds an object to a template image at a frame, placed as the designer's canvas places
/// what its tools make: a text at the unit placement, anything else at its frame.
inline void Put(const DesignImagePtr &image, const std::shared_ptr<jvqImage::IFrameObject> &object, const Frame &frame,
                const QString &name = QString())
{
    jvqImage::Placement placement{1, frame};
    if (std::dynamic_pointer_cast<jvqImage::TextObject>(object))
        placement = jvqImage::Placement{0, Frame(jvqImage::UNITS_PARENT, 0.5, 0.5, 1, 1, 0)};
    image->Add(object, name, frame, placement);
}

/// A frame in abstract units by its left, top, width and height.
inline Frame AbstractBox(double left, double top, double width, double height)
{
    return Frame(jvqImage::UNITS_ABSTRACT, left + width / 2, top + height / 2, width, height, 0);
}

/// The block: the designer's default 3 x 5, a hole over the upper four fifths and the name
/// below it.
inline const Frame kBlockHole = AbstractBox(0.3, 0.2, 2.4, 3.6);
inline const Frame kBlockName = AbstractBox(0, 4.0, 3, 0.9);

/// The three templates in a folder of their own, listed in the catalogues; the catalogues
/// are emptied again when it goes.
struct Templates
{
    QTemporaryDir dir;
    QString pagePath, blockPath, boardPath;

    Templates()
    {
        // The default sizes the program starts with (no profile values in the tests).
        ResetDesignDefaultSizes();
        LoadDesignDefaultSizes();
        pagePath = dir.filePath(kPageTemplate + QStringLiteral(".cpt"));
        blockPath = dir.filePath(kBlockTemplate + QStringLiteral(".cst"));
        boardPath = dir.filePath(kBoardTemplate + QStringLiteral(".cbt"));
        design_fixtures::SaveNewTemplate(5, pagePath, [](CDesignTemplate &t) {
            const DesignImagePtr image = t.GetCurrentImage(true);
            EXPECT_EQ(image->GetSize().units, UNITS_INCH);
            auto areaA = jvqImage::CreateArea(jvqImage::AreaKind::SubjectBlocks);
            areaA->SetProperty(QStringLiteral("Board"), Variant(true));
            auto areaB = jvqImage::CreateArea(jvqImage::AreaKind::SubjectBlocks);
            areaB->SetProperty(QStringLiteral("Grouping"), Variant(QStringLiteral("Staff")));
            Put(image, areaA, kAreaA);
            Put(image, jvqImage::CreateArea(jvqImage::AreaKind::BlocksSpacer), kSpacer);
            Put(image, areaB, kAreaB);
            Put(image, jvqImage::CreateArea(jvqImage::AreaKind::UnfeaturedList), kList);
            Put(image, Text(QStringLiteral("@name")), kTitle);
        });
        design_fixtures::SaveNewTemplate(6, blockPath, [](CDesignTemplate &t) {
            const DesignImagePtr image = t.GetCurrentImage(true);
            EXPECT_EQ(image->GetSize().units, jvqImage::UNITS_ABSTRACT);
            Put(image, Hole(), kBlockHole);
            Put(image, Text(QStringLiteral("@Firstname @Lastname")), kBlockName);
        });
        design_fixtures::SaveNewTemplate(7, boardPath, [](CDesignTemplate &t) {
            const DesignImagePtr image = t.GetCurrentImage(true);
            EXPECT_EQ(image->GetSize().units, jvqImage::UNITS_ABSTRACT);
            Put(image, Text(QStringLiteral("@folder")), AbstractBox(0, 0, 9, 4));
        });
        GetPageDesignCatalog().Add(kPageTemplate, pagePath, QString(), kPageTemplate, QString(), QString(), QString());
        GetBlockDesignCatalog().Add(kBlockTemplate, blockPath, QString(), kBlockTemplate, QString(), QString(),
                                    QString());
        GetBoardDesignCatalog().Add(kBoardTemplate, boardPath, QString(), kBoardTemplate, QString(), QString(),
                                    QString());
    }
    ~Templates()
    {
        ResetDesignDefaultSizes();
        GetPageDesignCatalog().Clear();
        GetBlockDesignCatalog().Clear();
        GetBoardDesignCatalog().Clear();
    }
};

/// The subject fields of every class job: "Firstname" (f1) and "Lastname" (f2), in the roles
/// of the first and the last name.
inline void UseNameFields(CTheDocument &doc)
{
    DETAILSDEF def = doc.GetDetailsDef();
    def.itemFields = CDetailsFields();
    def.itemFields.Add(
        tokentest::Field(QStringLiteral("f1"), QStringLiteral("Firstname"), DetailFieldText, DetailRoleFirstName));
    def.itemFields.Add(
        tokentest::Field(QStringLiteral("f2"), QStringLiteral("Lastname"), DetailFieldText, DetailRoleLastName));
    doc.SetDetailsDef(def);
}

/// The values of a subject named first and last.
inline CDetailsValues NameValues(const QString &first, const QString &last)
{
    CDetailsValues values;
    values.SetValue(QStringLiteral("f1"), Variant(first));
    values.SetValue(QStringLiteral("f2"), Variant(last));
    return values;
}

/// Adds a portrait of one flat colour as image number (file "IMG_<number>.jpg") and matches
/// it with the subject.
inline void AddMatchedPortrait(imagejob::ImageJob &job, const QString &subject, int number, const QColor &colour,
                               QSize size = QSize(40, 50))
{
    auto bitmap = jvqImage::CreateBitmap();
    QImage pixels(size, QImage::Format_RGB888);
    pixels.fill(colour);
    bitmap->SetImage(pixels);
    job.Add(number, bitmap, QStringLiteral("IMG_%1.jpg").arg(number));
    job.doc->MatchImageNumberWithSubject(number, subject);
}

/// Gives the composite its page, block and board templates, the board placed first.
inline void UseDesigns(CTheDocument &doc, const QString &composite, const QString &page, const QString &block,
                       const QString &board)
{
    COMPOSITE_DESIGNS designs;
    designs.pageTemplate = page;
    designs.blockTemplate = block;
    designs.boardTemplate = board;
    designs.boardPlacement = 1;
    JobComposites::Of(doc).SetCompositeDesigns(composite, designs);
}

/// The job: fields, folders, subjects, their portraits and the composite.
struct ClassJob
{
    imagejob::ImageJob job;
    QString school, classFolder, composite;
    /// Subject keys by index: subject i is "Name<i>" "Family<i>", two digits each, so that
    /// sorting by name gives index order.
    std::vector<QString> subjects;

    ClassJob()
    {
        CTheDocument &doc = *job.doc;
        UseNameFields(doc);

        school = doc.AddFolder(QString(), QStringLiteral("School"), CDetailsValues());
        classFolder = doc.AddFolder(school, QStringLiteral("Class 5"), CDetailsValues());
        for (int i = 0; i < kSubjects; ++i) {
            const bool staff = std::find(std::begin(kStaff), std::end(kStaff), i) != std::end(kStaff);
            const QString id = doc.AddItem(classFolder, staff ? QStringLiteral("Staff") : QString(),
                                           NameValues(QStringLiteral("Name%1").arg(i, 2, 10, QLatin1Char('0')),
                                                      QStringLiteral("Family%1").arg(i, 2, 10, QLatin1Char('0'))));
            subjects.push_back(id);
            if (std::find(std::begin(kUnmatched), std::end(kUnmatched), i) != std::end(kUnmatched))
                continue;
            AddMatchedPortrait(job, id, i + 1, PortraitColour(i));
        }

        CItemsSet items;
        items.foldersIn.Add(classFolder);
        composite = JobComposites::Of(doc).AddComposite(QStringLiteral("Class 5 photo"), classFolder, items);
        COMPOSITE_SETTINGS settings = JobComposites::Of(doc).GetCompositeSettings(composite);
        settings.unmatched = COMPOSITE_SETTINGS::UnmatchedList;
        JobComposites::Of(doc).SetCompositeSettings(composite, settings);
        UseDesigns(doc, composite, kPageTemplate, kBlockTemplate, kBoardTemplate);
    }

    CTheDocument &Doc() { return *job.doc; }
    /// The subjects' indexes, for readable comparisons ("?" for an unknown key).
    std::string Indexes(const std::vector<QString> &keys) const
    {
        QStringList out;
        for (const QString &key : keys) {
            const auto it = std::find(subjects.begin(), subjects.end(), key);
            out << (it == subjects.end() ? QStringLiteral("?") : QString::number(it - subjects.begin()));
        }
        return out.join(QLatin1Char(' ')).toStdString();
    }
    /// The subjects by index, as keys.
    std::vector<QString> Keys(std::initializer_list<int> indexes) const
    {
        std::vector<QString> out;
        for (int i : indexes)
            out.push_back(subjects[std::size_t(i)]);
        return out;
    }
};

/// Both together, for a test fixture.
class ClassPage : public ::testing::Test
{
protected:
    Templates templates;
    ClassJob job;
};

} // namespace pagefixture
