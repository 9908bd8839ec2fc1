// Token expansion (ExpandText, EvaluateField) and the subject token source.
#include "FakeJobApplication.h"
#include "TokenTestDoubles.h"

#include "document/Document.h"
#include "document/InfoSource.h"
#include "document/ItemInfoSource.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

using namespace tokentest;

namespace {

// Answers from a table keyed by (qualifier or "-", name, quoted) and records every question.
class TableSource : public CInfoSource
{
public:
    std::map<std::tuple<QString, QString, bool>, Variant> answers;
    QStringList asked;

    bool Resolve(const std::optional<QString> &qualifier, const QString &name, bool quoted, Variant &value,
                 std::int32_t mode, std::int32_t option) override
    {
        const QString q = qualifier ? *qualifier : QStringLiteral("-");
        asked << QStringLiteral("%1|%2|%3|%4|%5").arg(q, name).arg(quoted).arg(mode).arg(option);
        const auto it = answers.find({q, name, quoted});
        if (it == answers.end())
            return false;
        value = it->second;
        return true;
    }
};

} // namespace

TEST(TokenExpansion, ExpandTextReadsTokensAndInsertsTextValues)
{
    TableSource source;
    source.answers[{QStringLiteral("-"), QStringLiteral("name"), false}] = Variant(QStringLiteral("Anna"));
    source.answers[{QStringLiteral("-"), QStringLiteral("First Name"), true}] = Variant(QStringLiteral("Ann"));
    source.answers[{QStringLiteral("-"), QStringLiteral("Home Room"), true}] = Variant(QStringLiteral("12B"));
    source.answers[{QStringLiteral("folder"), QStringLiteral("Teacher"), false}] = Variant(QStringLiteral("Smith"));
    source.answers[{QStringLiteral(""), QStringLiteral("x"), false}] = Variant(QStringLiteral("X"));
    source.answers[{QStringLiteral("-"), QStringLiteral("age"), false}] = Variant(std::int32_t(9));
    source.answers[{QStringLiteral("-"), QStringLiteral("born"), false}] = Variant(COleDateTime(2015, 1, 2, 0, 0, 0));
    source.answers[{QStringLiteral("-"), QStringLiteral("a"), false}] = Variant(QStringLiteral("A"));
    // Values are inserted as they are: separators and ".." stay for the file-name builders.
    source.answers[{QStringLiteral("-"), QStringLiteral("path"), false}] = Variant(QStringLiteral("../x/y"));

    struct Row
    {
        const char *text;
        const char *expected;
    } rows[] = {
        {"Total @@ 5", "Total @ 5"},
        {"ends in @", "ends in "},
        {"@name!", "Anna!"},
        {"@name.jpg", "Anna.jpg"},
        {"[@\"First Name\"]", "[Ann]"},
        {"@\"First Name", "Ann"}, // an unclosed quote runs to the end
        {"@<Home Room>/", "12B/"},
        {"@folder:Teacher, @name", "Smith, Anna"},
        {"@:x", "X"},      // an empty qualifier is still a qualifier
        {"@a:", "A"},      // an empty second part leaves the first as the name
        {"@ x", " x"},     // an empty token inserts nothing
        {"@age years", " years"}, // numbers and dates insert nothing
        {"@born", ""},
        {"@unknown;", ";"}, // unanswered tokens are dropped
        {"@first-name", ""}, // "-" does not end a name
        {"@path", "../x/y"},
        {"no tokens", "no tokens"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(source.ExpandText(QString::fromUtf8(row.text)), QString::fromUtf8(row.expected));
    }
    // Every question is a text request with option 0.
    for (const QString &question : source.asked)
        EXPECT_TRUE(question.endsWith(QStringLiteral("|0|0"))) << question.toStdString();
}

TEST(TokenExpansion, EvaluateFieldAsksTheWholeReferenceFirst)
{
    TableSource source;
    source.answers[{QStringLiteral("-"), QStringLiteral("folder:Logo"), false}] = Variant(QStringLiteral("whole"));
    source.answers[{QStringLiteral("file"), QStringLiteral("Crest"), false}] = Variant(QStringLiteral("crest"));
    source.answers[{QStringLiteral("-"), QStringLiteral(""), false}] = Variant(QStringLiteral("default"));

    // "@" alone is empty without a question.
    EXPECT_EQ(source.EvaluateField(QStringLiteral("@"), 3).Type(), VT_EMPTY);
    EXPECT_TRUE(source.asked.isEmpty());

    EXPECT_EQ(source.EvaluateField(QStringLiteral("@folder:Logo"), 3).Text(), QStringLiteral("whole"));
    EXPECT_EQ(source.asked, QStringList{QStringLiteral("-|folder:Logo|0|1|3")});

    source.asked.clear();
    EXPECT_EQ(source.EvaluateField(QStringLiteral("@file:Crest"), 5).Text(), QStringLiteral("crest"));
    EXPECT_EQ(source.asked, (QStringList{QStringLiteral("-|file:Crest|0|1|5"), QStringLiteral("file|Crest|0|1|5")}));

    // A quoted first part is not split at a colon after it.
    source.asked.clear();
    EXPECT_EQ(source.EvaluateField(QStringLiteral("\"file\":Crest"), 0).Type(), VT_EMPTY);
    EXPECT_EQ(source.asked,
              (QStringList{QStringLiteral("-|\"file\":Crest|0|1|0"), QStringLiteral("-|file|1|1|0")}));

    // No reference asks for the empty name.
    EXPECT_EQ(source.EvaluateField(std::nullopt, 0).Text(), QStringLiteral("default"));
}

namespace {

// A job with subject, folder, job and image fields: subject Anna Berg filed at home in
// Class 1, under the folder School, which holds the teacher.
class SubjectTokens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(doc.NewFile());
        DETAILSDEF def;
        def.itemFields.Add(Field(QStringLiteral("f1"), QStringLiteral("Firstname"), DetailFieldText, DetailRoleFirstName));
        def.itemFields.Add(Field(QStringLiteral("f2"), QStringLiteral("Lastname"), DetailFieldText, DetailRoleLastName));
        def.itemFields.Add(Field(QStringLiteral("f3"), QStringLiteral("Grade"), DetailFieldInteger));
        def.folderFields.Add(Field(QStringLiteral("g1"), QStringLiteral("Teacher")));
        def.folderFields.Add(Field(QStringLiteral("g2"), QStringLiteral("Room")));
        def.fileFields.Add(Field(QStringLiteral("j1"), QStringLiteral("School")));
        def.fileFields.Add(Field(QStringLiteral("j2"), QStringLiteral("Room")));
        def.imageFields.Add(Field(QStringLiteral("i1"), QStringLiteral("Backdrop")));
        doc.SetDetailsDef(def);

        CDetailsValues job;
        job.SetValue(QStringLiteral("j1"), Variant(QStringLiteral("Hill School")));
        job.SetValue(QStringLiteral("j2"), Variant(QStringLiteral("Hall")));
        doc.SetFileValues(job);

        CDetailsValues school;
        school.SetValue(QStringLiteral("g1"), Variant(QStringLiteral("Smith")));
        schoolId = doc.AddFolder(QString(), QStringLiteral("School"), school);
        CDetailsValues klass;
        klass.SetValue(QStringLiteral("g2"), Variant(QStringLiteral("12B")));
        classId = doc.AddFolder(schoolId, QStringLiteral("Class 1"), klass);

        CDetailsValues anna;
        anna.SetValue(QStringLiteral("f1"), Variant(QStringLiteral("Anna")));
        anna.SetValue(QStringLiteral("f2"), Variant(QStringLiteral("Berg")));
        anna.SetValue(QStringLiteral("f3"), Variant(std::int32_t(4)));
        annaId = doc.AddItem(classId, QStringLiteral("A1"), anna);

        images = std::make_shared<FakeImageStore>();
        FakeImage image;
        image.number = 7;
        image.displayName = QStringLiteral("/shots/DSC_0007.JPG");
        image.poses = {QStringLiteral("Smile"), QStringLiteral("Arms crossed")};
        image.values.SetValue(QStringLiteral("i1"), Variant(QStringLiteral("Blue")));
        images->images[QStringLiteral("IMG7")] = image;
        images->count = 250;
        doc.SetImageLookup(images);
    }

    QString Expand(const QString &text, const QString &item, const QString &image = QStringLiteral("IMG7"))
    {
        CItemInfoSource source(&doc, item, image);
        return source.ExpandText(text);
    }

    FakeJobApplication app;
    CTheDocument doc{&app};
    std::shared_ptr<FakeImageStore> images;
    QString schoolId, classId, annaId;
};

} // namespace

TEST_F(SubjectTokens, FieldsOfSubjectFoldersJobAndImage)
{
    struct Row
    {
        const char *text;
        const char *expected;
    } rows[] = {
        {"@Lastname, @Firstname", "Berg, Anna"},
        {"@surname", "Berg"},             // a bare name reaches the field aliases
        {"@\"surname\"", ""},             // a quoted one is a field name only
        {"@<Lastname>", "Berg"},
        {"@Grade", "4"},
        {"@Room", "12B"},                 // the home folder comes before the job
        {"@Teacher", "Smith"},            // the home folder's parent holds it
        {"@School", "Hill School"},
        {"@Backdrop", "Blue"},            // the image's own fields
        {"@folder:Room", "12B"},
        {"@folder:Teacher", ""},          // only the home folder itself
        {"@file:Room", "Hall"},
        {"@file:Teacher", ""},
        {"@other:School", ""},
        {"@folder", "Class 1"},
        {"@imageno", "7"},
        {"@imageno0", "007"},
        {"@imagetag", "DSC_0007"},
        {"@imagefilename", "DSC_0007.JPG"},
        {"@pose", "Arms crossed; Smile"},
        {"@retouch", "0"},
        {"@jobname", "<untitled>"},       // the job's own tokens come last
        {"@nothing", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Expand(QString::fromUtf8(row.text), annaId), QString::fromUtf8(row.expected));
    }
}

TEST_F(SubjectTokens, ImageNumberPaddedToTheDigitsOfTheImageCount)
{
    struct Row
    {
        std::int32_t count;
        const char *expected;
    } rows[] = {{9, "7"}, {10, "07"}, {250, "007"}, {1200, "0007"}, {0, "7"}, {1, "7"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.count);
        images->count = row.count;
        EXPECT_EQ(Expand(QStringLiteral("@imageno0"), annaId), QString::fromLatin1(row.expected));
    }
}

TEST_F(SubjectTokens, NameFallsBackToFirstAndLastName)
{
    EXPECT_EQ(Expand(QStringLiteral("@name"), annaId), QStringLiteral("Anna Berg"));
    doc.SetItemValue(annaId, QStringLiteral("f1"), Variant());
    EXPECT_EQ(Expand(QStringLiteral("[@name]"), annaId), QStringLiteral("[Berg]"));
    // With a field of that name the field answers.
    CDetailsFields fields = doc.GetItemFields();
    fields.Add(Field(QStringLiteral("f4"), QStringLiteral("Name")));
    DETAILSDEF def = doc.GetDetailsDef();
    def.itemFields = fields;
    doc.SetDetailsDef(def);
    doc.SetItemValue(annaId, QStringLiteral("f4"), Variant(QStringLiteral("Annie")));
    EXPECT_EQ(Expand(QStringLiteral("@name"), annaId), QStringLiteral("Annie"));
}

TEST_F(SubjectTokens, PrimaryImageStandsInWhenNoImageIsGiven)
{
    // Without a match table row the subject has no primary image: the image tokens are
    // empty and the image fields unanswered.
    EXPECT_EQ(Expand(QStringLiteral("[@imageno][@Backdrop]"), annaId, QString()), QStringLiteral("[][]"));
    // An image the store does not know still has a number: 0.
    EXPECT_EQ(Expand(QStringLiteral("@imageno"), annaId, QStringLiteral("GONE")), QStringLiteral("0"));
}

TEST_F(SubjectTokens, OrderTokens)
{
    auto orders = std::make_shared<FakeOrders>();
    FakeOrder order;
    order.format = QStringLiteral("2xA 1xB");
    order.text = QStringLiteral("A2B1");
    order.description = QStringLiteral("Pack A, Pack B");
    order.comment = QStringLiteral("cash");
    order.paid = true;
    orders->orders[annaId] = order;
    doc.SetOrdersService(orders);

    EXPECT_EQ(Expand(QStringLiteral("@order|@ordercode|@package|@orderdescription|@orderpaid|@ordercomment"), annaId),
              QStringLiteral("2xA 1xB|A2B1|Pack A, Pack B|Pack A, Pack B|1|cash"));

    // A subject without an order: the order tokens are empty, and "order" then goes on to
    // the field that the name stands for.
    const QString bob = doc.AddItem(classId, QStringLiteral("B1"), CDetailsValues());
    EXPECT_EQ(Expand(QStringLiteral("[@ordercost][@orderpaid][@order]"), bob), QStringLiteral("[][][]"));
}

TEST_F(SubjectTokens, PictureModeAndEmptyValues)
{
    CItemInfoSource source(&doc, annaId, QStringLiteral("IMG7"));
    // "@" is empty at once; a field in picture mode is its graphic, which this job lacks.
    EXPECT_EQ(source.EvaluateField(QStringLiteral("@"), 0).Type(), VT_EMPTY);
    EXPECT_EQ(source.EvaluateField(QStringLiteral("@Teacher"), 0).Type(), VT_EMPTY);

    auto graphics = std::make_shared<FakeGraphics>();
    graphics->graphics[QStringLiteral("Smith")] = std::make_shared<FakeGraphicImage>();
    doc.SetGraphicsService(graphics);
    CItemInfoSource again(&doc, annaId, QStringLiteral("IMG7"));
    EXPECT_EQ(again.EvaluateField(QStringLiteral("@Teacher"), 0).Type(), VT_UNKNOWN);
}

TEST_F(SubjectTokens, EmptySubjectIdOrNoDocumentAnswersNothing)
{
    Variant value;
    CItemInfoSource empty(&doc, QString(), QStringLiteral("IMG7"));
    EXPECT_FALSE(empty.Resolve(std::nullopt, QStringLiteral("date"), false, value, 0, 0));
    EXPECT_FALSE(empty.Resolve(std::nullopt, QStringLiteral("School"), false, value, 0, 0));
    EXPECT_EQ(empty.ExpandText(QStringLiteral("[@School@imageno@jobname]")), QStringLiteral("[]"));
    CItemInfoSource none(nullptr, annaId);
    EXPECT_FALSE(none.Resolve(std::nullopt, QStringLiteral("date"), false, value, 0, 0));
}

TEST_F(SubjectTokens, SourceKeepsTheValuesItFirstRead)
{
    CItemInfoSource source(&doc, annaId, QStringLiteral("IMG7"));
    EXPECT_EQ(source.ExpandText(QStringLiteral("@Lastname")), QStringLiteral("Berg"));
    doc.SetItemValue(annaId, QStringLiteral("f2"), Variant(QStringLiteral("Lund")));
    EXPECT_EQ(source.ExpandText(QStringLiteral("@Lastname")), QStringLiteral("Berg"));
    EXPECT_EQ(Expand(QStringLiteral("@Lastname"), annaId), QStringLiteral("Lund"));
}
