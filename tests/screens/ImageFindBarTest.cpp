// The find bar over a real job, beside a real images view; a sink plays the match view by
// answering MatchSelectEvent with the row's image.
#include "ImagesViewFixture.h"

#include "controls/MenuListCtl.h"
#include "document/MatchEvents.h"
#include "document/details/DetailsEvents.h"
#include "document/details/DetailsFields.h"
#include "document/details/DetailsValues.h"
#include "images/ImageLinkEvents.h"
#include "screens/images/ImageFindDlg.h"
#include "support/Deadline.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

using namespace imagesview;

namespace {

// Drives the find bar with key strokes, button clicks and application events, then checks which
// images end up selected in the view beside it. A search leaves the bar as a MatchSelectEvent; the
// double records its row and fires an ImageSelectEvent for the row's image on the same document.
// Tests can thus check both ends of that path: the rows asked for in matchView->rows, and the
// outcome through SelectedNumbers(). Tests that search the subject or folder lists add their data
// first and then call OnJobOpened() on the bar before typing.
class MatchViewDouble : public EventSink
{
public:
    explicit MatchViewDouble(CTheDocument &doc) : m_doc(doc) { doc.Attach(this); }
    ~MatchViewDouble() override { m_doc.Detach(this); }
    int32_t OnEvent(EventSource *, Event *e) override
    {
        if (auto *select = EventAs<MatchSelectEvent>(e)) {
            rows.push_back(select->id);
            // The row is recorded in any case, but only a number above 0 is turned into an image
            // id and announced.
            const int number = m_doc.GetMatchImageNumber(select->id);
            if (number > 0) {
                ImageSelectEvent image(ImageSelectEvent::Single, m_doc.GetImageIdByNumber(number), ID_LIST());
                // Fired from inside the handler, so the selection has already changed when the key
                // stroke or click that began the search returns. The tests check it right away,
                // without waiting.
                m_doc.FireEvent(image);
            }
        }
        return 0;
    }
    std::vector<QString> rows;

private:
    // The destructor detaches from this document, so the document has to outlive the double.
    CTheDocument &m_doc;
};

struct FindBar : ImagesViewTest {
    // TearDown does not delete the bar. A test that deletes it has to set this to nullptr itself.
    CImageFindDlg *bar = nullptr;
    std::unique_ptr<MatchViewDouble> matchView;

    void SetUp() override
    {
        ImagesViewTest::SetUp();
        // Qt gives the keyboard focus only within the active window, and the tests depend on which
        // field has it.
        QApplication::setActiveWindow(host.get());
        // The delay must be long enough for the scan test to see no beep right after the event,
        // and short enough to run out before its WaitUntil gives up.
        CImageFindDlg::SetScanBeepDelay(200);
        matchView = std::make_unique<MatchViewDouble>(*job.doc);
        bar = new CImageFindDlg(*job.doc);
        ASSERT_TRUE(bar->Create(host.get()));
        bar->move(0, 0);
        bar->show();
        bar->SetActive(true);
        Fill(9);
    }
    void TearDown() override
    {
        // Goes before the base teardown, because its destructor still needs job.doc to detach
        // from.
        matchView.reset();
        ImagesViewTest::TearDown();
    }

    // Looks for the field by role first, then by name, and adds it only when both fail. The id
    // returned is that of the field found, which need not be the id passed in. Role 0 means no
    // role, so Room is looked up by name alone.
    QString FieldId(const char *id, const char *name, std::int32_t role = 0)
    {
        CDetailsFields &fields = job.doc->ItemFields();
        if (role != 0 && fields.HasSpecial(role))
            return fields.GetBySpecial(role).id;
        if (!fields.HasName(QString::fromLatin1(name))) {
            CDetailsFields::FIELD f;
            f.id = QString::fromLatin1(id);
            f.name = QString::fromLatin1(name);
            f.special = role;
            fields.Add(f);
        }
        return fields.GetByName(QString::fromLatin1(name)).id;
    }
    // Each call asks for the same four fields, so only the first can add any. Room comes last on
    // purpose: the lookup test takes the field count as Room's key.
    QString Subject(const QString &last, const QString &first, const QString &unique = QString(), const QString &room = QString())
    {
        CDetailsValues values;
        values.SetValue(FieldId("L", "Last", DetailRoleLastName), Variant(last));
        values.SetValue(FieldId("F", "First", DetailRoleFirstName), Variant(first));
        values.SetValue(FieldId("U", "Unique", DetailRoleUniqueId), Variant(unique));
        values.SetValue(FieldId("R", "Room"), Variant(room));
        return job.doc->AddItem(QString(), last, values);
    }
    // Goes from the image number to its match row and ties the subject to that row, so the image
    // must still be in a row.
    void Match(int number, const QString &subject)
    {
        job.doc->MatchWithSubject(job.doc->GetMatchIdForImage(IdOf(number)), subject);
    }
    QLineEdit *Field(int id) { return bar->Field(id); }
    void TypeInto(int id, const QString &text)
    {
        QLineEdit *edit = Field(id);
        edit->setFocus();
        // With the old text selected, the first key replaces it, so a test can type a new search
        // without clearing the field.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    std::vector<QString> Shown(bool folders)
    {
        std::vector<QString> out;
        for (int i = 0; i < bar->PickList(folders)->GetCount(); ++i)
            out.push_back(bar->PickList(folders)->GetItemText(i));
        return out;
    }
};

// Ames owns images 2 and 5, so Enter goes to 2 and Next to 5, and a button is enabled only while
// there is an image left in its direction.
TEST_F(FindBar, SubjectPrefixSelectsAndEnterStepsThroughItsImages)
{
    const QString ames = Subject(QStringLiteral("Ames"), QStringLiteral("Ann"));
    Match(2, ames);
    Match(5, ames);
    Subject(QStringLiteral("Baker"), QStringLiteral("Bo"));
    Subject(QStringLiteral("Baker"), QStringLiteral("Bo"));
    bar->OnJobOpened();

    // Lower case finds mixed case; one match is selected at once.
    TypeInto(CImageFindDlg::IDC_SUBJECT, QStringLiteral("am"));
    ASSERT_EQ(bar->PickList(false)->GetCount(), 1);
    EXPECT_EQ(bar->PickList(false)->GetCurSel(), 0);
    QTest::keyClick(Field(CImageFindDlg::IDC_SUBJECT), Qt::Key_Return);
    ASSERT_EQ(matchView->rows.size(), 1u);
    EXPECT_EQ(matchView->rows[0], job.doc->GetMatchIdForImage(IdOf(2)));
    EXPECT_EQ(SelectedNumbers(), std::vector<int>{2});
    EXPECT_FALSE(bar->PreviousButton()->isEnabled());
    EXPECT_TRUE(bar->NextButton()->isEnabled());
    QTest::mouseClick(bar->NextButton(), Qt::LeftButton);
    EXPECT_EQ(SelectedNumbers(), std::vector<int>{5});
    EXPECT_FALSE(bar->NextButton()->isEnabled());
    EXPECT_TRUE(bar->PreviousButton()->isEnabled());

    // Two equal names both show; a subject without images beeps and disables both buttons.
    TypeInto(CImageFindDlg::IDC_SUBJECT, QStringLiteral("baker"));
    EXPECT_EQ(bar->PickList(false)->GetCount(), 2);
    EXPECT_EQ(bar->PickList(false)->GetCurSel(), -1);
    beeps = 0;
    QTest::keyClick(Field(CImageFindDlg::IDC_SUBJECT), Qt::Key_Return); // nothing chosen yet
    EXPECT_EQ(beeps, 1);
    QTest::keyClick(Field(CImageFindDlg::IDC_SUBJECT), Qt::Key_Down);
    EXPECT_EQ(bar->PickList(false)->GetCurSel(), 0);
    QTest::keyClick(Field(CImageFindDlg::IDC_SUBJECT), Qt::Key_Return);
    // The first beep was for Enter with nothing chosen; this second one is for the chosen Baker,
    // who has no images.
    EXPECT_EQ(beeps, 2);
    EXPECT_FALSE(bar->NextButton()->isEnabled());
    EXPECT_FALSE(bar->PreviousButton()->isEnabled());
}

TEST_F(FindBar, LookupFieldIndexesItsValuesAndSurvivesAFieldChange)
{
    Subject(QStringLiteral("Ames"), QStringLiteral("Ann"), QString(), QStringLiteral("R12"));
    Subject(QStringLiteral("Cole"), QStringLiteral("Cy"), QString(), QString());
    bar->OnJobOpened();
    CMenuListCtl *lookup = bar->LookupList(false);
    // Key 0 stands for the name, so the fields count from 1 and the last of n fields has key n.
    const int roomKey = job.doc->GetItemFields().GetCount(); // Room is the last field
    lookup->SelectKey(roomKey);
    bar->ApplyLookupField(false);
    EXPECT_EQ(bar->LookupField(false), QStringLiteral("R"));
    TypeInto(CImageFindDlg::IDC_SUBJECT, QStringLiteral("r"));
    // Only Ames has a room, "R12". Cole's is empty and adds no item to the list.
    EXPECT_EQ(bar->PickList(false)->GetCount(), 1);

    // A new field list that still holds Room keeps it chosen.
    CDetailsFields::FIELD extra;
    extra.id = QStringLiteral("X");
    extra.name = QStringLiteral("Extra");
    // Added behind Room, so Room's key is still roomKey when it is checked below.
    job.doc->ItemFields().Add(extra);
    DetailItemsFieldsChangedEvent changed;
    job.doc->FireEvent(changed);
    EXPECT_EQ(bar->LookupField(false), QStringLiteral("R"));
    EXPECT_EQ(lookup->GetCurrentKey(), roomKey);
    // Without it, the name.
    job.doc->ItemFields().Remove(job.doc->ItemFields().GetByName(QStringLiteral("Room")));
    job.doc->FireEvent(changed);
    EXPECT_EQ(lookup->GetCurrentKey(), 0);
    EXPECT_TRUE(bar->LookupField(false).isEmpty());
}

TEST_F(FindBar, NumbersTagsAndScans)
{
    beeps = 0;
    QTest::keyClick(Field(CImageFindDlg::IDC_OF), Qt::Key_Return);
    Field(CImageFindDlg::IDC_OF)->setFocus();
    QTest::keyClick(Field(CImageFindDlg::IDC_OF), Qt::Key_Return);
    // Two Returns were sent to the empty field but one beep is expected, because the first was
    // sent before the field had the focus.
    EXPECT_EQ(beeps, 1);

    TypeInto(CImageFindDlg::IDC_OF, QStringLiteral("7"));
    QTest::keyClick(Field(CImageFindDlg::IDC_OF), Qt::Key_Return);
    EXPECT_EQ(SelectedNumbers(), std::vector<int>{7});
    EXPECT_EQ(matchView->rows.back(), job.doc->GetMatchIdForImage(IdOf(7)));

    // An image in no match row is announced itself, not as an empty row.
    const QString nine = IdOf(9);
    const QString row = job.doc->GetMatchIdForImage(nine);
    CMatchTable &table = job.doc->GetMatchTable();
    CMatchTable::MATCH match = table.Lookup(row);
    // Number 0 cuts the row off from its image. The entry is a copy, so it has to be written back
    // with Set before the table changes.
    match.number = 0;
    table.Set(row, match);
    ASSERT_TRUE(job.doc->GetMatchIdForImage(nine).isEmpty());
    const std::size_t rowsBefore = matchView->rows.size();
    TypeInto(CImageFindDlg::IDC_OF, QStringLiteral("9"));
    QTest::keyClick(Field(CImageFindDlg::IDC_OF), Qt::Key_Return);
    // No new row means that no MatchSelectEvent went out, so image 9 was selected by the bar
    // itself and not by the double's answer.
    EXPECT_EQ(matchView->rows.size(), rowsBefore);
    EXPECT_EQ(SelectedNumbers(), std::vector<int>{9});

    // Scans: ignored while inactive; an id two subjects share beeps after the delay.
    const QString one = Subject(QStringLiteral("Ames"), QStringLiteral("Ann"), QStringLiteral("U1"));
    Match(3, one);
    Subject(QStringLiteral("Dee"), QStringLiteral("Di"), QStringLiteral("U2"));
    Subject(QStringLiteral("Eve"), QStringLiteral("Ed"), QStringLiteral("U2"));
    bar->SetActive(false);
    BCSubjectEvent ignored(QStringLiteral("U1"));
    AppEventSource().Fire(&ignored);
    EXPECT_EQ(SelectedNumbers(), std::vector<int>{9});
    bar->SetActive(true);
    // The same event is fired again, now with the bar active. U1 belongs to the Ames matched with
    // image 3, so the selection moves from 9 to 3.
    AppEventSource().Fire(&ignored);
    EXPECT_EQ(SelectedNumbers(), std::vector<int>{3});
    beeps = 0;
    BCSubjectEvent shared(QStringLiteral("U2"));
    AppEventSource().Fire(&shared);
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(WaitUntil([&] { return beeps == 1; }));
    EXPECT_EQ(beeps, 1);
}

TEST_F(FindBar, PickListWaitsWithoutTakingTheFocusAndHidesOnEscapeAndFocusLoss)
{
    Subject(QStringLiteral("Ames"), QStringLiteral("Ann"));
    Subject(QStringLiteral("Amos"), QStringLiteral("Al"));
    bar->OnJobOpened();
    CImageFindDlg::CObjectPickList *list = bar->PickList(false);
    TypeInto(CImageFindDlg::IDC_SUBJECT, QStringLiteral("am"));
    EXPECT_FALSE(list->isVisible());
    // The items are in the list at once, but showing it is put off; until then it counts as
    // pending.
    EXPECT_TRUE(list->IsPending());
    EXPECT_TRUE(WaitUntil([&] { return list->isVisible(); }));
    // The edit keeps the focus while the list is open, so that typing can go on and the edit
    // receives Up, Down, Enter and Escape for the list.
    EXPECT_EQ(QApplication::focusWidget(), Field(CImageFindDlg::IDC_SUBJECT));
    QTest::keyClick(Field(CImageFindDlg::IDC_SUBJECT), Qt::Key_Escape);
    EXPECT_FALSE(list->isVisible());

    // Up and Down skip items without text and stop at the ends.
    list->RemoveAll();
    list->AddObject(QStringLiteral("A"), QStringLiteral("a"));
    list->AddObject(QString(), QStringLiteral("-"));
    list->AddObject(QStringLiteral("C"), QStringLiteral("c"));
    // Index 1 has no text. Down from 0 therefore lands on 2, a further Down stays on 2, and Up
    // goes back to 0.
    list->SetCurSel(0);
    QTest::keyClick(Field(CImageFindDlg::IDC_SUBJECT), Qt::Key_Down);
    EXPECT_EQ(list->GetCurSel(), 2);
    QTest::keyClick(Field(CImageFindDlg::IDC_SUBJECT), Qt::Key_Down);
    EXPECT_EQ(list->GetCurSel(), 2);
    QTest::keyClick(Field(CImageFindDlg::IDC_SUBJECT), Qt::Key_Up);
    EXPECT_EQ(list->GetCurSel(), 0);

    // Typing again brings the list back, so that the loss of focus has a visible list to hide.
    TypeInto(CImageFindDlg::IDC_SUBJECT, QStringLiteral("am"));
    ASSERT_TRUE(WaitUntil([&] { return list->isVisible(); }));
    Field(CImageFindDlg::IDC_OF)->setFocus();
    EXPECT_FALSE(list->isVisible());
}

TEST_F(FindBar, PickListsGoWithTheBarShownOrNot)
{
    Subject(QStringLiteral("Ames"), QStringLiteral("Ann"));
    bar->OnJobOpened();
    // The subjects' list has been shown (a window of the bar); the folders' never was.
    const QPointer<QWidget> subjects = bar->PickList(false);
    const QPointer<QWidget> folders = bar->PickList(true);
    TypeInto(CImageFindDlg::IDC_SUBJECT, QStringLiteral("am"));
    ASSERT_TRUE(WaitUntil([&] { return subjects->isVisible(); }));
    delete bar;
    bar = nullptr;
    EXPECT_TRUE(subjects.isNull());
    EXPECT_TRUE(folders.isNull());
}

} // namespace

TEST_F(FindBar, NamesAndFolderNamesAreFoundWhateverTheirCaseInEveryScript)
{
    const QString petrov = Subject(QString::fromUtf8("Петров"), QString::fromUtf8("Пётр"));
    const QString sofou = Subject(QString::fromUtf8("Σοφού"), QString::fromUtf8("Νίκος"));
    Subject(QStringLiteral("Smith"), QStringLiteral("Sam"));
    Match(1, petrov);
    Match(2, sofou);
    job.doc->AddFolder(QString(), QString::fromUtf8("Класс 6Б"), {});
    job.doc->AddFolder(QString(), QStringLiteral("Kl 4"), {});
    bar->OnJobOpened();

    // Subjects and folders are searched apart: "кл" finds no subject but does find the folder.
    // Case is folded beyond Latin letters, so σ, ς and Σ all find the same name, while Latin "k"
    // does not find the Cyrillic "Класс 6Б".
    const struct {
        bool folders;
        const char *typed;
        const char *found; // what the one item listed begins with, or null for none
    } cases[] = {
        {false, "петр", "Петров"}, {false, "ПЕТР", "Петров"}, {false, "Петр", "Петров"},      {false, "σ", "Σοφού"},
        {false, "ς", "Σοφού"},     {false, "Σ", "Σοφού"},     {false, "ΣΟΦΟΎ", "Σοφού"},      {false, "s", "Smith"},
        {false, "кл", nullptr},    {true, "кл", "Класс 6Б"},  {true, "КЛАСС 6б", "Класс 6Б"}, {true, "k", "Kl 4"},
    };
    for (const auto &c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        SCOPED_TRACE(typed.toStdString());
        QLineEdit *edit = Field(c.folders ? CImageFindDlg::IDC_FOLDER : CImageFindDlg::IDC_SUBJECT);
        edit->setFocus();
        edit->selectAll();
        // Key events that carry each character's text, as a keyboard of the script types them.
        for (const QChar ch : typed)
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        // Makes sure the characters really arrived; otherwise an empty list could pass for a
        // search without a match.
        ASSERT_EQ(edit->text(), typed);
        // The items can be read without waiting, as only the showing of the list is delayed.
        const std::vector<QString> shown = Shown(c.folders);
        if (!c.found) {
            EXPECT_TRUE(shown.empty());
            continue;
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].startsWith(QString::fromUtf8(c.found))) << shown[0].toStdString();
    }

    // The one subject listed is picked with Enter and its image found.
    Field(CImageFindDlg::IDC_SUBJECT)->setFocus();
    Field(CImageFindDlg::IDC_SUBJECT)->selectAll();
    QTest::sendKeyEvent(QTest::Click, Field(CImageFindDlg::IDC_SUBJECT), Qt::Key_unknown, QString::fromUtf8("п"),
                        Qt::NoModifier);
    QTest::keyClick(Field(CImageFindDlg::IDC_SUBJECT), Qt::Key_Return);
    EXPECT_EQ(SelectedNumbers(), std::vector<int>{1});
}
