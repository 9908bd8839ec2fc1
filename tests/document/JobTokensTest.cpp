// The job's own tokens: date and time with a fixed clock, the job file's names, scopes,
// job graphics for picture requests, and the detail-field helper other sources use.
#include "FakeJobApplication.h"
#include "TokenTestDoubles.h"

#include "common/Locale.h"
#include "document/Document.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tokentest;

namespace {

// Asks a document to resolve tokens and compares both the yes-or-no result and the value it hands
// back. The fixture builds the document over a fake application and sets its token clock to this
// instant before each test, so date and time answers don't depend on when the tests run. Requests
// go through Ask to Resolve, except in the last test, which calls GetFieldValueOrGraphic with
// details it fills itself. File-name checks need a created job, and picture checks need a graphics
// service, before the first request. The instant is half an hour before midnight on the day before
// a leap day, so small offsets cross both borders.
const QDateTime kNow(QDate(2024, 2, 28), QTime(23, 30, 15));

// Keeps the result of Resolve beside the value, so a test can tell a refused token from one
// answered with an empty text.
struct Answer
{
    bool answered = false;
    Variant value;
};

// A scope of std::nullopt means the token came without one, which is not the same request as an
// empty scope string. Kind 0 asks for text and 1 for a picture; flag is passed through to the
// graphics lookup. A new Variant is used for each request, so no earlier answer can show through.
Answer Ask(CTheDocument &doc, std::optional<QString> scope, const QString &name, std::int32_t kind = 0,
           std::int32_t flag = 0)
{
    Answer a;
    a.answered = doc.Resolve(scope, name, false, a.value, kind, flag);
    return a;
}

class JobTokens : public ::testing::Test
{
protected:
    void SetUp() override { doc.SetTokenClock([] { return kNow; }); }

    // Must stay declared before doc: members are destroyed in reverse order, so the application
    // outlives the document that was given its address.
    FakeJobApplication app;
    CTheDocument doc{&app};
};

} // namespace

// Date offsets count days and time offsets count seconds. The expected text goes through the same
// local formatters as the checks below, so the comparison doesn't tie the test to one locale's
// notation.
TEST_F(JobTokens, DateAndTimeAreTheFixedClockPlusTheirOffset)
{
    struct Row
    {
        const char *name;
        QDateTime expected;
        // Selects the formatter for the expected text: true compares the date half of expected,
        // false the time half. For "Time(-60)" that is 23:29:15.
        bool date;
    } rows[] = {
        {"DATE", kNow, true},                       // keywords ignore case
        {"date(1)", kNow.addDays(1), true},         // across the month end of a leap year
        {"date(-1)", kNow.addDays(-1), true},
        {"date(7)", kNow.addDays(7), true},
        {"time", kNow, false},
        {"time(3600)", kNow.addSecs(3600), false},  // past midnight: still the time an hour on
        {"Time(-60)", kNow.addSecs(-60), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Answer a = Ask(doc, std::nullopt, QString::fromLatin1(row.name));
        ASSERT_TRUE(a.answered);
        ASSERT_EQ(a.value.Type(), VT_BSTR);
        const COleDateTime expected = COleDateTime::FromQDateTime(row.expected);
        EXPECT_EQ(a.value.Text(), row.date ? FormatLocalDate(expected) : FormatLocalTime(expected));
    }
    // The offsets really move the value: tomorrow is 29 February, an hour on is 00:30:15.
    EXPECT_NE(Ask(doc, std::nullopt, QStringLiteral("date(1)")).value.Text(),
              Ask(doc, std::nullopt, QStringLiteral("date")).value.Text());
    // Written out by hand instead of through addDays, as a check independent of the table above.
    // The midnight time doesn't matter, because just the date is formatted.
    EXPECT_EQ(Ask(doc, std::nullopt, QStringLiteral("date(1)")).value.Text(),
              FormatLocalDate(COleDateTime(2024, 2, 29, 0, 0, 0)));
    EXPECT_EQ(Ask(doc, std::nullopt, QStringLiteral("time(3600)")).value.Text(),
              FormatLocalTime(COleDateTime(2024, 2, 29, 0, 30, 15)));
}

TEST_F(JobTokens, FileNamesOfTheSavedJob)
{
    QTemporaryDir dir;
    // The folder has to exist before the save, since the job file is written inside it.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("jobs")));
    const QString path = dir.path() + QStringLiteral("/jobs/Spring.vqk");
    ASSERT_TRUE(doc.NewFile());
    // Queued before SaveFileAs, which takes its path from the fake application's answers instead
    // of a dialog.
    app.fileAnswers.push_back(path);
    ASSERT_TRUE(doc.SaveFileAs());
    // Stops the test when the job did not take the queued path, because the expected names below
    // are parts of it.
    ASSERT_EQ(doc.GetDisplayPath(), path);

    struct Row
    {
        const char *name;
        QString expected; // null: not answered
    } rows[] = {
        {"jobname", QStringLiteral("Spring")},
        {"JobName", QStringLiteral("Spring")},
        {"filename", QStringLiteral("Spring.vqk")},
        {"jobfilename", QStringLiteral("Spring.vqk")},
        {"pathfilename", path},
        {"jobpathfilename", path},
        {"filename(2)", QString()}, // the file keywords take no argument
        {"jobtitle", QString()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Answer a = Ask(doc, std::nullopt, QString::fromLatin1(row.name));
        // A null expected string marks a refusal. isNull is used rather than isEmpty, so an answer
        // of empty text could still be listed as an answer.
        EXPECT_EQ(a.answered, !row.expected.isNull());
        if (!row.expected.isNull()) {
            EXPECT_EQ(a.value.Type(), VT_BSTR);
            EXPECT_EQ(a.value.Text(), row.expected);
        }
    }
}

// An empty scope or "*" reaches date and time but no file names, "file" in either case reaches the
// file names but not the date, and an unknown scope reaches neither. Without a scope both groups
// are open. The job is new and unsaved, yet its name is answered.
TEST_F(JobTokens, ScopesChooseTheGroup)
{
    ASSERT_TRUE(doc.NewFile());
    struct Row
    {
        std::optional<QString> scope;
        const char *name;
        bool answered;
    } rows[] = {
        {QStringLiteral("file"), "date", false},
        {QStringLiteral("*"), "jobname", false},
        {QStringLiteral("*"), "date", true},
        {QString(), "time", true},
        {QStringLiteral("file"), "jobname", true},
        {QStringLiteral("FILE"), "filename", true},
        {QStringLiteral("folder"), "date", false},
        {QStringLiteral("folder"), "jobname", false},
        {std::nullopt, "jobname", true},
        {std::nullopt, "nothing", false},
    };
    for (const Row &row : rows) {
        // Prints a missing scope as "(none)", so a failure message tells it from the empty one.
        SCOPED_TRACE(std::string(row.scope ? row.scope->toStdString() : "(none)") + " " + row.name);
        EXPECT_EQ(Ask(doc, row.scope, QString::fromLatin1(row.name)).answered, row.answered);
    }
}

TEST_F(JobTokens, PictureRequestsLookUpJobGraphics)
{
    auto graphics = std::make_shared<FakeGraphics>();
    auto logo = std::make_shared<FakeGraphicImage>();
    // Set to something other than FIT_HOLDER first, so the check below proves that the request
    // changed the fit. The change shows through logo because the same object is handed out.
    logo->SetFitMode(jvqImage::FIT_FILL);
    graphics->graphics[QStringLiteral("date")] = logo;
    graphics->graphics[QStringLiteral("Empty")] = nullptr; // a graphic without an image object
    doc.SetGraphicsService(graphics);

    // "date" asked for a picture is not the date: it is the graphic of that name, handed out
    // with its fit left to whatever holds it.
    const Answer a = Ask(doc, std::nullopt, QStringLiteral("date"), 1, 42);
    ASSERT_TRUE(a.answered);
    ASSERT_EQ(a.value.Type(), VT_UNKNOWN);
    // Both sides are cast to IUnknown to compare one pointer type: the answer has to be this very
    // image, not a copy.
    EXPECT_EQ(static_cast<IUnknown *>(a.value.ObjectPtr().get()), static_cast<IUnknown *>(logo.get()));
    EXPECT_EQ(logo->GetFitMode(), jvqImage::FIT_HOLDER);
    // One entry means one lookup, made with the name as it was asked.
    EXPECT_EQ(graphics->asked, QStringList{QStringLiteral("date")});
    EXPECT_EQ(graphics->flags, std::vector<std::int32_t>{42});

    // A null image, an unknown name and an empty name all end as unanswered rather than as an
    // answer holding no object.
    EXPECT_FALSE(Ask(doc, std::nullopt, QStringLiteral("Empty"), 1).answered);
    EXPECT_FALSE(Ask(doc, std::nullopt, QStringLiteral("Missing"), 1).answered);
    EXPECT_FALSE(Ask(doc, std::nullopt, QString(), 1).answered);
    // Scoped requests and text requests never reach the graphics.
    graphics->asked.clear();
    // False alone would prove little here, as a failed lookup gives false too. The list of asked
    // names, emptied just before, is what shows that no lookup took place.
    EXPECT_FALSE(Ask(doc, QStringLiteral("*"), QStringLiteral("date"), 1).answered);
    EXPECT_FALSE(Ask(doc, std::nullopt, QStringLiteral("Logo"), 0).answered);
    EXPECT_TRUE(graphics->asked.isEmpty());
}

// The helper finds a field by name, then either returns its value (kind 0) or uses that value as
// the name of a graphic (kind 1). "Emblem" leads to field "1", its value "Crest" and so to the
// crest image.
TEST_F(JobTokens, FieldValueOrGraphic)
{
    auto graphics = std::make_shared<FakeGraphics>();
    auto crest = std::make_shared<FakeGraphicImage>();
    graphics->graphics[QStringLiteral("Crest")] = crest;
    graphics->graphics[QStringLiteral("12")] = std::make_shared<FakeGraphicImage>();
    doc.SetGraphicsService(graphics);

    DETAILS details;
    // Definitions and values are joined by the field id, so the "Crest" stored under "1" below
    // belongs to Emblem.
    details.fields.Add(Field(QStringLiteral("1"), QStringLiteral("Emblem")));
    details.fields.Add(Field(QStringLiteral("2"), QStringLiteral("Surname"), DetailFieldText, DetailRoleLastName));
    details.fields.Add(Field(QStringLiteral("3"), QStringLiteral("Badge"), DetailFieldInteger));
    // Gets no value below, so it stands for a field that exists but has nothing to name a graphic
    // with.
    details.fields.Add(Field(QStringLiteral("4"), QStringLiteral("Blank")));
    details.fields.Add(Field(QStringLiteral("5"), QStringLiteral("Lost")));
    details.values.SetValue(QStringLiteral("1"), Variant(QStringLiteral("Crest")));
    details.values.SetValue(QStringLiteral("2"), Variant(QStringLiteral("Berg")));
    details.values.SetValue(QStringLiteral("3"), Variant(std::int32_t(12)));
    details.values.SetValue(QStringLiteral("5"), Variant(QStringLiteral("NoSuchGraphic")));

    struct Row
    {
        const char *name;
        bool exact;
        std::int32_t kind;
        bool answered;
        VARTYPE type; // of the value afterwards
        QString text;
    } rows[] = {
        {"Surname", false, 0, true, VT_BSTR, QStringLiteral("Berg")},
        {"lastname", false, 0, true, VT_BSTR, QStringLiteral("Berg")}, // an alias of the surname's role
        {"lastname", true, 0, false, VT_I4, QString()},               // exact names skip aliases
        {"Emblem", false, 1, true, VT_UNKNOWN, QString()},
        {"Badge", false, 1, true, VT_UNKNOWN, QString()}, // a number names the graphic "12"
        {"Blank", false, 1, false, VT_I4, QString()},
        {"Lost", false, 1, false, VT_I4, QString()}, // no such graphic: no answer, value kept
        {"Nowhere", false, 1, false, VT_I4, QString()},
        {"Emblem", false, 2, false, VT_I4, QString()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.name) + " kind " + std::to_string(row.kind));
        // The number is a marker: a refused call must leave both its type and its -7 untouched,
        // while an answer replaces it with text or an object.
        Variant value(std::int32_t(-7));
        EXPECT_EQ(doc.GetFieldValueOrGraphic(details, QString::fromLatin1(row.name), row.exact, value, row.kind, 0),
                  row.answered);
        EXPECT_EQ(value.Type(), row.type);
        if (row.type == VT_BSTR) {
            EXPECT_EQ(value.Text(), row.text);
        }
        if (row.type == VT_I4) {
            EXPECT_EQ(value.lVal(), -7);
        }
    }
    Variant value;
    // The rows above check just the type of a picture answer; this one checks that it is the image
    // registered as "Crest".
    ASSERT_TRUE(doc.GetFieldValueOrGraphic(details, QStringLiteral("Emblem"), false, value, 1, 0));
    EXPECT_EQ(static_cast<IUnknown *>(value.ObjectPtr().get()), static_cast<IUnknown *>(crest.get()));
}
