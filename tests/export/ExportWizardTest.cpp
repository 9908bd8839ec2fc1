// The export wizard driven by clicks: the type page, which pages a type brings in, the
// name and ID, lab, grouping, school-field and path pages, and what Next, Back, Cancel and
// Finish leave in the export settings.

#include "tests/export/ExportWizardFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include <map>
#include <set>

using namespace exportwizard;

namespace {

// Walks the export wizard page by page with simulated input and compares the buttons, the controls
// and what ends up stored. Most tests open a TypedWizard, pass the type page with a category and a
// type, and continue with Next until the page under test. Pages write on being left: remembered
// choices go to the static export settings, while field ids and names for this export go to the
// run. Settings a page should start from are therefore set before it opens.
constexpr int kBackBtn = CExportWizard::IdBack;
constexpr int kNextBtn = CExportWizard::IdNext;
constexpr int kFinishBtn = CExportWizard::IdFinish;

// Offers two categories whose catalogue order differs from the order by name, so that a list row
// and a catalogue index cannot be mistaken for each other. The types stay reachable as members,
// which lets a test change what one answers while the wizard is open.
struct TypedWizard : WizardJob {
    std::shared_ptr<FakeType> zeta = StandardType(QStringLiteral("Zeta Lab"));
    std::shared_ptr<FakeType> alpha = StandardType(QStringLiteral("alpha lab"));
    std::shared_ptr<FakeType> mid = StandardType(QStringLiteral("Mid Lab"));
    std::shared_ptr<FakeType> yearbook = YearbookType(QStringLiteral("PSPA"));
    std::shared_ptr<FakeType> mono = YearbookType(QStringLiteral("Mono book"));

    TypedWizard()
    {
        // This type also allows the black and white option, but being fixed must win over that.
        mono->fixedBw = true;
        catalogue.categories.push_back({QStringLiteral("Labs"), {zeta, alpha, mid}});
        catalogue.categories.push_back({QStringLiteral("Yearbooks"), {yearbook, mono}});
    }
    QStringList TypeNames()
    {
        QStringList out;
        auto *list = Control<QListWidget>(TypePage::IDC_TYPE);
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    // Steps with the arrow keys from wherever the box stands, including -1 for no choice. The
    // category must exist, because the loops end only when it is reached.
    void ChooseCategory(int category)
    {
        auto *combo = Control<QComboBox>(TypePage::IDC_CATEGORY);
        combo->setFocus();
        while (combo->currentIndex() < category)
            QTest::keyClick(combo, Qt::Key_Down);
        while (combo->currentIndex() > category)
            QTest::keyClick(combo, Qt::Key_Up);
    }
    /// Chooses a type and passes the type page.
    void PassTypePage(int category, const QString &type)
    {
        // The category comes first, since it decides which types the list holds.
        ChooseCategory(category);
        ClickType(type);
        Next();
    }
    /// Every page the wizard shows from the type page to the paths page.
    std::vector<int> PagesForward()
    {
        // Starts with the page that is current, so after PassTypePage the type page is not in the
        // result. The limit of 10 entries ends the walk if Next stops moving.
        std::vector<int> out{Current()};
        while (Current() != PathsPage::IDD && out.size() < 10) {
            // The grouping page can hold Next back until a field is chosen; grouping by home
            // folder needs none.
            if (Current() == GroupingPage::IDD && !On(kNextBtn))
                ClickControl(Control<QWidget>(GroupingPage::IDC_BY_HOME_FOLDER));
            Next();
            out.push_back(Current());
        }
        return out;
    }
};

TEST(ExportWizardTypePage, EmptyCatalogueNeverEnablesNext)
{
    WizardJob w;
    w.Open();
    EXPECT_EQ(w.Current(), TypePage::IDD);
    EXPECT_EQ(w.Control<QComboBox>(TypePage::IDC_CATEGORY)->count(), 0);
    EXPECT_FALSE(w.On(kNextBtn));
    EXPECT_FALSE(w.On(kBackBtn));
    w.Click(TypePage::IDC_TRANSPARENCY);
    w.Click(TypePage::IDC_DRAFTS);
    EXPECT_FALSE(w.On(kNextBtn));
    // The button is disabled, so the click must do nothing.
    w.Next();
    EXPECT_EQ(w.Current(), TypePage::IDD);
    // With no type every type option is off; the thumbnail choice never is.
    for (int id : {TypePage::IDC_BLACK_AND_WHITE, TypePage::IDC_LARGER, TypePage::IDC_DOS_NAMES, TypePage::IDC_IMAGES,
                   TypePage::IDC_TRANSPARENCY, TypePage::IDC_TRANSPARENCY_COLOUR})
        EXPECT_FALSE(w.Control<QWidget>(id)->isEnabled()) << id;
    EXPECT_TRUE(w.Control<QWidget>(TypePage::IDC_DRAFTS)->isEnabled());
}

// The catalogue order is Zeta 0, alpha 1, Mid 2, and the list shows alpha, Mid, Zeta. Case is
// ignored, otherwise the lower-case name would come last. Mid Lab is then row 1 but must be stored
// as index 2.
TEST(ExportWizardTypePage, TypesSortedByNameKeepTheirCatalogueIndex)
{
    TypedWizard w;
    w.Open();
    EXPECT_EQ(w.Control<QComboBox>(TypePage::IDC_CATEGORY)->count(), 2);
    w.ChooseCategory(0);
    EXPECT_EQ(w.TypeNames(), (QStringList{"alpha lab", "Mid Lab", "Zeta Lab"}));
    // Choosing a category alone is not enough for Next.
    EXPECT_FALSE(w.On(kNextBtn));
    w.ClickType(QStringLiteral("Mid Lab"));
    EXPECT_TRUE(w.On(kNextBtn));
    w.Next();
    EXPECT_EQ(w.Current(), NamePage::IDD);
    EXPECT_EQ(CExport::Settings().TypeCategory, 0);
    EXPECT_EQ(CExport::Settings().TypeIndex, 2); // the catalogue index, not the list row (1)
}

TEST(ExportWizardTypePage, AnotherCategoryShowsNoTypeAndBackSelectsTheSavedOne)
{
    TypedWizard w;
    // Set before opening, because the type page takes its first selection from the settings. Index
    // 1 of category 1 is "Mono book", which sorts into row 0.
    CExport::SetType(1, 1);
    w.Open();
    EXPECT_EQ(w.Control<QComboBox>(TypePage::IDC_CATEGORY)->currentText(), QStringLiteral("Yearbooks"));
    EXPECT_EQ(w.Control<QListWidget>(TypePage::IDC_TYPE)->currentItem()->text(), QStringLiteral("Mono book"));
    EXPECT_TRUE(w.On(kNextBtn));
    w.ChooseCategory(0);
    // The saved type belongs to the other category, so nothing may be selected here, not even the
    // same row or index.
    EXPECT_EQ(w.Control<QListWidget>(TypePage::IDC_TYPE)->selectedItems().size(), 0);
    EXPECT_FALSE(w.On(kNextBtn));
    w.ChooseCategory(1);
    EXPECT_EQ(w.Control<QListWidget>(TypePage::IDC_TYPE)->currentItem()->text(), QStringLiteral("Mono book"));
    EXPECT_TRUE(w.On(kNextBtn));
}

// A double click both selects the type and leaves the page, so the choice has to be stored as with
// Next. The type is in the second row by name but has catalogue index 0.
TEST(ExportWizardTypePage, DoubleClickOnATypePressesNext)
{
    TypedWizard w;
    w.Open();
    w.ChooseCategory(1);
    w.ClickType(QStringLiteral("PSPA"), true);
    EXPECT_EQ(w.Current(), LabPage::IDD);
    EXPECT_EQ(CExport::Settings().TypeCategory, 1);
    EXPECT_EQ(CExport::Settings().TypeIndex, 0);
}

TEST(ExportWizardTypePage, FixedBlackAndWhiteShowsTickedDisabledAndTheChoiceComesBack)
{
    TypedWizard w;
    w.Open();
    w.ChooseCategory(1);
    w.ClickType(QStringLiteral("PSPA"));
    auto *bw = w.Control<QCheckBox>(TypePage::IDC_BLACK_AND_WHITE);
    EXPECT_TRUE(bw->isEnabled());
    EXPECT_FALSE(bw->isChecked());
    for (int id : {TypePage::IDC_LARGER, TypePage::IDC_DOS_NAMES, TypePage::IDC_IMAGES, TypePage::IDC_TRANSPARENCY})
        EXPECT_TRUE(w.Control<QWidget>(id)->isEnabled()) << id;
    // The colour control depends on the transparency box as well as on having a type, so it stays
    // off until the box is ticked.
    EXPECT_FALSE(w.Control<QWidget>(TypePage::IDC_TRANSPARENCY_COLOUR)->isEnabled());
    w.Click(TypePage::IDC_TRANSPARENCY);
    EXPECT_TRUE(w.Control<QWidget>(TypePage::IDC_TRANSPARENCY_COLOUR)->isEnabled());

    w.ClickType(QStringLiteral("Mono book"));
    EXPECT_FALSE(bw->isEnabled());
    EXPECT_TRUE(bw->isChecked());
    w.ClickType(QStringLiteral("PSPA"));
    EXPECT_TRUE(bw->isEnabled());
    EXPECT_FALSE(bw->isChecked()); // the user's choice, not the fixed type's
    // The same round trip with the box ticked by the user, so that both states are seen to survive
    // a visit to the fixed type.
    w.Click(TypePage::IDC_BLACK_AND_WHITE);
    w.ClickType(QStringLiteral("Mono book"));
    w.ClickType(QStringLiteral("PSPA"));
    EXPECT_TRUE(bw->isChecked());

    // A standard type allows none of the options.
    w.ChooseCategory(0);
    w.ClickType(QStringLiteral("Zeta Lab"));
    for (int id : {TypePage::IDC_BLACK_AND_WHITE, TypePage::IDC_LARGER, TypePage::IDC_DOS_NAMES, TypePage::IDC_IMAGES})
        EXPECT_FALSE(w.Control<QWidget>(id)->isEnabled()) << id;
    // Transparency does not depend on what the type allows; having a type is enough.
    EXPECT_TRUE(w.Control<QWidget>(TypePage::IDC_TRANSPARENCY)->isEnabled());
}

TEST(ExportWizardTypePage, NextStoresTheOptionsAndADisabledBoxKeepsTheEarlierChoice)
{
    TypedWizard w;
    // Both stored values differ from what a disabled, unticked or default box might write, so an
    // overwrite on Next would show.
    CExport::SetGreyscale(true);
    CExport::SetDosFilenames(false);
    w.Open();
    w.ChooseCategory(0);
    w.ClickType(QStringLiteral("Zeta Lab"));
    w.Click(TypePage::IDC_DRAFTS);
    w.Click(TypePage::IDC_TRANSPARENCY);
    w.Next();
    // A reference to the live settings, read here after Next has written them.
    const EXPORT_SETTINGS &s = CExport::Settings();
    EXPECT_TRUE(s.Greyscale); // the box was disabled: the stored choice stays
    EXPECT_FALSE(s.DOSFilenames);
    EXPECT_TRUE(s.UseDrafts);
    EXPECT_TRUE(s.TransparencyUse);
    EXPECT_EQ(s.TypeIndex, 0);
}

// The same set of pages must appear in both directions, so pages a type does not need are skipped
// by Back as well as by Next. The expected lists start after the type page, which PassTypePage has
// already left.
TEST(ExportWizardPages, TypeDecidesWhichPagesShowInBothDirections)
{
    struct Case {
        int category;
        const char *type;
        std::vector<int> pages;
    } cases[] = {
        {0, "Zeta Lab", {NamePage::IDD, SubjectsPage::IDD, PathsPage::IDD}},
        {1,
         "PSPA",
         {LabPage::IDD, NamePage::IDD, GroupingPage::IDD, SubjectsPage::IDD, SchoolPage::IDD, PathsPage::IDD}},
    };
    for (const Case &c : cases) {
        TypedWizard w;
        w.Doc().ItemFields().Add(Field("G", "Grade"));
        w.Open();
        w.PassTypePage(c.category, QString::fromLatin1(c.type));
        std::vector<int> forward = w.PagesForward();
        EXPECT_EQ(forward, c.pages) << c.type;
        // Begins with the paths page, where the forward walk ended, so the expected order is the
        // reversed list plus the type page.
        std::vector<int> backward{w.Current()};
        while (w.Current() != TypePage::IDD && backward.size() < 10) {
            w.Back();
            backward.push_back(w.Current());
        }
        std::vector<int> expected(c.pages.rbegin(), c.pages.rend());
        expected.push_back(TypePage::IDD);
        EXPECT_EQ(backward, expected) << c.type;
    }
}

// Each page stores its values when it is left with Next, and Cancel does not take those back. It
// drops only what was typed on the page still showing.
TEST(ExportWizardPages, CancelWritesNothingButEarlierNextsStay)
{
    TypedWizard w;
    w.Open();
    w.PassTypePage(1, QStringLiteral("PSPA"));
    ASSERT_EQ(w.Current(), LabPage::IDD);
    QTest::keyClicks(w.Control<QLineEdit>(LabPage::IDC_LAB_NAME), QStringLiteral("Lab X"));
    w.Cancel();
    EXPECT_FALSE(w.wizard->isVisible());
    EXPECT_EQ(w.wizard->result(), QDialog::Rejected);
    EXPECT_EQ(CExport::Settings().TypeCategory, 1);
    EXPECT_TRUE(CExport::Settings().LabName.isEmpty()); // the lab page was never left
}

// Each case replaces the job's fields and checks what the page proposes. A whole name role picks
// the single field mode; otherwise two fields are used, even when only one role, or none, is
// present.
TEST(ExportWizardPages, NamePageDefaultsComeFromTheFieldRoles)
{
    const int two = NamePage::IDC_TWO_FIELDS;
    const int one = NamePage::IDC_ONE_FIELD;
    struct Case {
        std::vector<CDetailsFields::FIELD> fields;
        int mode; // the checked radio: two fields or one
        // Expected rows in the three field lists, counted from 0 in the order of the fields; -1
        // means no row is selected.
        int names, first, id;
        const char *caption;
    } cases[] = {
        {{Field("A", "Other"), Field("L", "Surname", DetailRoleLastName), Field("F", "Given", DetailRoleFirstName)},
         two,
         1,
         2,
         -1,
         "&Last name field"},
        {{Field("L", "Surname", DetailRoleLastName)}, two, 0, -1, -1, "&Last name field"},
        {{Field("A", "Other"), Field("F", "Given", DetailRoleFirstName)}, two, -1, 1, -1, "&Last name field"},
        {{Field("A", "Other"), Field("W", "Name", DetailRoleWholeName), Field("U", "No", DetailRoleUniqueId)},
         one,
         1,
         -1,
         2,
         "&Whole name field"},
        {{Field("A", "Other"), Field("B", "More")}, two, -1, -1, -1, "&Last name field"},
    };
    int n = 0;
    for (const Case &c : cases) {
        TypedWizard w;
        // The fixture's own fields have roles too, so they are removed before the case adds its
        // fields.
        w.Doc().ItemFields().RemoveAll();
        for (const auto &f : c.fields)
            w.Doc().ItemFields().Add(f);
        w.Open();
        w.PassTypePage(0, QStringLiteral("Zeta Lab"));
        ASSERT_EQ(w.Current(), NamePage::IDD);
        EXPECT_TRUE(w.Control<QRadioButton>(c.mode)->isChecked()) << n;
        EXPECT_EQ(w.Control<CExportFieldList>(NamePage::IDC_NAME_FIELD)->GetSelectedFieldRow(), c.names) << n;
        EXPECT_EQ(w.Control<CExportFieldList>(NamePage::IDC_FIRST_NAME_FIELD)->GetSelectedFieldRow(), c.first) << n;
        EXPECT_EQ(w.Control<CExportFieldList>(NamePage::IDC_ID_FIELD)->GetSelectedFieldRow(), c.id) << n;
        EXPECT_EQ(w.Control<QLabel>(NamePage::IDC_NAME_LABEL)->text(), QString::fromLatin1(c.caption)) << n;
        // The first name list is usable only in the two field mode.
        EXPECT_EQ(w.Control<QWidget>(NamePage::IDC_FIRST_NAME_FIELD)->isEnabled(), c.mode == two) << n;
        EXPECT_FALSE(w.Control<QWidget>(NamePage::IDC_HAS_ID)->isVisible()) << n;
        ++n;
    }
}

TEST(ExportWizardPages, NamePageNeedsTwoDifferentFieldsAndStoresThem)
{
    TypedWizard w;
    w.Doc().ItemFields().RemoveAll();
    w.Doc().ItemFields().Add(Field("A", "First"));
    w.Doc().ItemFields().Add(Field("B", "Second"));
    w.Doc().ItemFields().Add(Field("C", "Code"));
    w.Open();
    w.PassTypePage(0, QStringLiteral("Zeta Lab"));
    // None of these fields has a role, so the page opens with nothing selected and Next is off.
    EXPECT_FALSE(w.On(kNextBtn));
    EXPECT_TRUE(w.On(kBackBtn));
    w.ClickField(NamePage::IDC_NAME_FIELD, 0);
    w.ClickField(NamePage::IDC_FIRST_NAME_FIELD, 0);
    EXPECT_FALSE(w.On(kNextBtn)); // the same field twice
    w.ClickField(NamePage::IDC_FIRST_NAME_FIELD, 1);
    EXPECT_FALSE(w.On(kNextBtn)); // the type asks for an ID
    w.ClickField(NamePage::IDC_ID_FIELD, 2);
    EXPECT_TRUE(w.On(kNextBtn));
    w.Next();
    EXPECT_EQ(w.Current(), SubjectsPage::IDD);
    EXPECT_EQ(w.run->m_namingMode, CExport::NamingTwoFields);
    EXPECT_EQ(w.run->m_lastNameField, QStringLiteral("A"));
    EXPECT_EQ(w.run->m_firstNameField, QStringLiteral("B"));
    EXPECT_EQ(w.run->m_idField, QStringLiteral("C"));

    // One field: the whole-name field, the two others cleared.
    w.Back();
    // The row chosen for the last name stays selected when the mode changes, so field A becomes
    // the whole name field without another click.
    w.Click(NamePage::IDC_ONE_FIELD);
    EXPECT_EQ(w.Control<QLabel>(NamePage::IDC_NAME_LABEL)->text(), QStringLiteral("&Whole name field"));
    EXPECT_FALSE(w.Control<QWidget>(NamePage::IDC_FIRST_NAME_FIELD)->isEnabled());
    w.Next();
    EXPECT_EQ(w.run->m_namingMode, CExport::NamingFullName);
    EXPECT_EQ(w.run->m_fullNameField, QStringLiteral("A"));
    EXPECT_TRUE(w.run->m_lastNameField.isEmpty());
}

// The whole name role fills the name, so Next is available on arrival although no ID is chosen.
// Pressing it must beep once and stay on the page until an ID field is picked.
TEST(ExportWizardPages, IdTypeWithoutUniqueIdFieldEnablesNextButBeepsAndStays)
{
    TypedWizard w;
    w.Doc().ItemFields().RemoveAll();
    w.Doc().ItemFields().Add(Field("W", "Name", DetailRoleWholeName));
    w.Doc().ItemFields().Add(Field("C", "Code"));
    w.Open();
    w.PassTypePage(0, QStringLiteral("Zeta Lab"));
    ASSERT_EQ(w.Current(), NamePage::IDD);
    EXPECT_TRUE(w.On(kNextBtn));
    w.Next();
    EXPECT_EQ(w.beeps, 1);
    EXPECT_EQ(w.Current(), NamePage::IDD);
    EXPECT_TRUE(w.Control<QWidget>(NamePage::IDC_ID_FIELD)->isEnabled());
    w.ClickField(NamePage::IDC_ID_FIELD, 1);
    w.Next();
    EXPECT_EQ(w.Current(), SubjectsPage::IDD);
    EXPECT_EQ(w.run->m_idField, QStringLiteral("C"));

    // A type without IDs clears the id field.
    w.alpha->usesId = false;
    // Two steps back, from the subjects page over the name page to the type page, and below two
    // steps forward again.
    w.Back();
    w.Back();
    w.ClickType(QStringLiteral("alpha lab"));
    w.Next();
    w.Next();
    EXPECT_EQ(w.Current(), SubjectsPage::IDD);
    // The run still held "C" from the first pass, so an empty value shows that leaving the name
    // page cleared it.
    EXPECT_TRUE(w.run->m_idField.isEmpty());
}

TEST(ExportWizardPages, LabPageStoresItsSixTextsOnLeaving)
{
    TypedWizard w;
    // Gives the comment a value that must be shown first and then replaced by an empty text.
    CExport::Settings().LabComment = QStringLiteral("old");
    w.Open();
    w.PassTypePage(1, QStringLiteral("PSPA"));
    ASSERT_EQ(w.Current(), LabPage::IDD);
    EXPECT_TRUE(w.On(kBackBtn));
    EXPECT_TRUE(w.On(kNextBtn));
    EXPECT_EQ(w.Control<QLineEdit>(LabPage::IDC_COMMENT)->text(), QStringLiteral("old"));
    const struct {
        int id;
        const char *text;
    } typed[] = {{LabPage::IDC_LAB_NAME, "Lab"},      {LabPage::IDC_LAB_LOCATION, "Town"},
                 {LabPage::IDC_CONTACT_NAME, "Ann"},  {LabPage::IDC_CONTACT_EMAIL, "ann@lab"},
                 {LabPage::IDC_CONTACT_PHONE, "555"}, {LabPage::IDC_COMMENT, ""}};
    for (const auto &t : typed) {
        auto *edit = w.Control<QLineEdit>(t.id);
        // The old text is deleted separately, because typing an empty string sends no keys and
        // would leave "old" in place.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, QString::fromLatin1(t.text));
    }
    // Leaves with Back rather than Next, since the texts have to be stored in either direction.
    w.Back();
    const EXPORT_SETTINGS &s = CExport::Settings();
    EXPECT_EQ(s.LabName, QStringLiteral("Lab"));
    EXPECT_EQ(s.LabLocation, QStringLiteral("Town"));
    EXPECT_EQ(s.LabContactName, QStringLiteral("Ann"));
    EXPECT_EQ(s.LabContactEmail, QStringLiteral("ann@lab"));
    EXPECT_EQ(s.LabContactPhone, QStringLiteral("555"));
    EXPECT_EQ(s.LabComment, QString());
}

// Grouping by home folder is the starting choice and needs nothing more. Switching to a field
// blocks Next until a row is picked; Back stays available throughout.
TEST(ExportWizardPages, GroupingByFieldNeedsAField)
{
    TypedWizard w;
    w.Open();
    w.PassTypePage(1, QStringLiteral("PSPA"));
    w.NextUntil(GroupingPage::IDD);
    EXPECT_TRUE(w.Control<QRadioButton>(GroupingPage::IDC_BY_HOME_FOLDER)->isChecked());
    EXPECT_FALSE(w.Control<QWidget>(GroupingPage::IDC_GROUP_FIELD)->isEnabled());
    EXPECT_TRUE(w.On(kNextBtn));
    w.Click(GroupingPage::IDC_BY_FIELD);
    EXPECT_TRUE(w.On(kBackBtn));
    EXPECT_FALSE(w.On(kNextBtn));
    // The fixture's fields are Lastname, Firstname, Teacher and Student ID, so row 2 is the
    // teacher field, whose id is "T".
    w.ClickField(GroupingPage::IDC_GROUP_FIELD, 2);
    EXPECT_TRUE(w.On(kNextBtn));
    w.Next();
    EXPECT_EQ(w.run->m_groupByField, 1);
    EXPECT_EQ(w.run->m_groupField, QStringLiteral("T"));
}

TEST(ExportWizardPages, SchoolFieldsFoundByNameAndStoredOnLeaving)
{
    TypedWizard w;
    // The remembered name differs from the field's only in case and must still find row 2. The
    // other name matches no field, so the home room list has no row when it is switched on.
    CExport::SetTeacherFieldSetting(true, QStringLiteral("TEACHER"));
    CExport::SetHomeRoomFieldSetting(false, QStringLiteral("Gone"));
    w.Open();
    w.PassTypePage(1, QStringLiteral("PSPA"));
    w.NextUntil(SchoolPage::IDD);
    EXPECT_EQ(w.Control<CExportFieldList>(SchoolPage::IDC_TEACHER_FIELD)->GetSelectedFieldRow(), 2);
    EXPECT_TRUE(w.Control<QWidget>(SchoolPage::IDC_TEACHER_FIELD)->isEnabled());
    EXPECT_FALSE(w.Control<QWidget>(SchoolPage::IDC_HOME_ROOM_FIELD)->isEnabled());
    EXPECT_TRUE(w.On(kNextBtn));
    w.Click(SchoolPage::IDC_HOME_ROOM); // home room on, no row
    EXPECT_TRUE(w.On(kBackBtn));
    EXPECT_FALSE(w.On(kNextBtn));
    w.ClickField(SchoolPage::IDC_HOME_ROOM_FIELD, 0);
    EXPECT_TRUE(w.On(kNextBtn));
    auto *school = w.Control<QLineEdit>(SchoolPage::IDC_SCHOOL_NAME);
    EXPECT_TRUE(school->text().isEmpty()); // a job without a path
    QTest::keyClicks(school, QStringLiteral("North High"));
    w.Next();
    ASSERT_EQ(w.Current(), PathsPage::IDD);
    const EXPORT_SETTINGS &s = CExport::Settings();
    EXPECT_TRUE(s.HomeRoomField.on);
    EXPECT_EQ(s.HomeRoomField.name, QStringLiteral("Lastname"));
    EXPECT_TRUE(s.TeacherField.on);
    // The field's own spelling replaces the remembered capitals. The settings keep names, which
    // can be looked up in another job, while the run keeps field ids.
    EXPECT_EQ(s.TeacherField.name, QStringLiteral("Teacher"));
    EXPECT_FALSE(s.PeriodField.on);
    EXPECT_EQ(w.run->m_homeRoomField, QStringLiteral("L"));
    EXPECT_EQ(w.run->m_teacherField, QStringLiteral("T"));
    EXPECT_TRUE(w.run->m_periodField.isEmpty());
    EXPECT_EQ(w.run->m_schoolName, QStringLiteral("North High"));

    // Back from the paths page: Back and Next, not Finish.
    w.Back();
    EXPECT_EQ(w.Current(), SchoolPage::IDD);
    EXPECT_TRUE(w.On(kBackBtn));
    EXPECT_TRUE(w.On(kNextBtn));
    EXPECT_FALSE(w.Shown(kFinishBtn));
}

// Finish is visible on this page from the start but enabled only for an absolute path. The path
// goes to the settings and the folder name to the run, both on Finish.
TEST(ExportWizardPages, PathsPageFinishesOnlyWithAnAbsolutePath)
{
    TypedWizard w;
    QTemporaryDir out;
    w.Open();
    w.PassTypePage(0, QStringLiteral("Zeta Lab"));
    w.NextUntil(PathsPage::IDD);
    EXPECT_EQ(w.Control<QLineEdit>(PathsPage::IDC_FOLDER)->text(), QStringLiteral("<untitled>"));
    auto *path = w.Control<QLineEdit>(PathsPage::IDC_PATH);
    EXPECT_TRUE(w.On(kBackBtn));
    EXPECT_FALSE(w.Shown(kNextBtn));
    // Finish stands in Next's place.
    EXPECT_EQ(w.Button(kFinishBtn)->geometry(), w.Button(kNextBtn)->geometry());
    // An empty text, a relative path with a slash and a bare name all fail to be absolute.
    for (const char *text : {"", "rel/path", "x"}) {
        path->selectAll();
        QTest::keyClick(path, Qt::Key_Delete);
        QTest::keyClicks(path, QString::fromLatin1(text));
        EXPECT_TRUE(w.Shown(kFinishBtn)) << text;
        EXPECT_FALSE(w.On(kFinishBtn)) << text;
        // Return must not get round the disabled Finish button and close the wizard.
        QTest::keyClick(path, Qt::Key_Return);
        EXPECT_TRUE(w.wizard->isVisible()) << text;
    }
    EXPECT_TRUE(CExport::Settings().Path.isEmpty());
    path->selectAll();
    QTest::keyClicks(path, out.path());
    EXPECT_TRUE(w.On(kFinishBtn));
    auto *folder = w.Control<QLineEdit>(PathsPage::IDC_FOLDER);
    folder->selectAll();
    QTest::keyClicks(folder, QStringLiteral("Spring"));
    w.Finish();
    EXPECT_FALSE(w.wizard->isVisible());
    EXPECT_EQ(w.wizard->result(), QDialog::Accepted);
    EXPECT_EQ(CExport::Settings().Path, out.path());
    EXPECT_EQ(w.run->m_exportName, QStringLiteral("Spring"));
}

// The title is the file name without its extension. It is proposed twice, as the school name and
// as the export folder, so a type that brings in the school-field page is used.
TEST(ExportWizardPages, SavedJobProposesItsTitle)
{
    TypedWizard w;
    w.job.Save(QStringLiteral("Hill School.vqk"));
    w.Open();
    w.PassTypePage(1, QStringLiteral("PSPA"));
    w.NextUntil(SchoolPage::IDD);
    EXPECT_EQ(w.Control<QLineEdit>(SchoolPage::IDC_SCHOOL_NAME)->text(), QStringLiteral("Hill School"));
    w.Next();
    EXPECT_EQ(w.Control<QLineEdit>(PathsPage::IDC_FOLDER)->text(), QStringLiteral("Hill School"));
}

} // namespace

namespace {

// A label's text and the control its mnemonic moves to, by page.
struct WizardMnemonicCase {
    int page;
    // The label's full text including "&", since it is compared as it stands and the mnemonic
    // letter is taken from it.
    const char *label;
    int control;
};

} // namespace

// Goes through the pages of a yearbook type once. On each page it checks the labels listed for it
// and then the widths of its field lists, before moving on with Next.
TEST(ExportWizardPages, LabelsMoveTheFocusToTheirControlsAndFieldListsNeedNoSideways)
{
    TypedWizard w;
    // More fields than a list shows: its vertical scroll bar takes part of the width.
    for (int i = 0; i < 30; ++i)
        w.Doc().ItemFields().Add(Field(qPrintable(QStringLiteral("X%1").arg(i)),
                                       qPrintable(QStringLiteral("Extra field number %1").arg(i))));
    const WizardMnemonicCase cases[] = {
        {TypePage::IDD, "&Category", TypePage::IDC_CATEGORY},
        {TypePage::IDD, "&Type", TypePage::IDC_TYPE},
        {LabPage::IDD, "&Lab name", LabPage::IDC_LAB_NAME},
        {LabPage::IDD, "&Comment", LabPage::IDC_COMMENT},
        {NamePage::IDD, "&Last name field", NamePage::IDC_NAME_FIELD},
        {NamePage::IDD, "&First name field", NamePage::IDC_FIRST_NAME_FIELD},
        {NamePage::IDD, "&ID field", NamePage::IDC_ID_FIELD},
        {PathsPage::IDD, "Export output &path", PathsPage::IDC_PATH},
        {PathsPage::IDD, "In a f&older called", PathsPage::IDC_FOLDER},
    };
    const std::map<int, std::vector<int>> fieldLists{
        {NamePage::IDD, {NamePage::IDC_NAME_FIELD, NamePage::IDC_FIRST_NAME_FIELD, NamePage::IDC_ID_FIELD}},
        {GroupingPage::IDD, {GroupingPage::IDC_GROUP_FIELD}},
        {SchoolPage::IDD,
         {SchoolPage::IDC_HOME_ROOM_FIELD, SchoolPage::IDC_PERIOD_FIELD, SchoolPage::IDC_TEACHER_FIELD}}};
    w.Open();
    w.wizard->activateWindow();
    // Keyboard focus needs an active window, so the checks below would be meaningless before the
    // window has it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.wizard.get()));
    std::set<int> seen;
    for (int guard = 0; guard < 10; ++guard) {
        const int page = w.Current();
        seen.insert(page);
        SCOPED_TRACE(page);
        for (const WizardMnemonicCase &c : cases) {
            if (c.page != page)
                continue;
            SCOPED_TRACE(c.label);
            QLabel *label = nullptr;
            for (QLabel *l : w.wizard->GetActivePage()->findChildren<QLabel *>())
                if (l->text() == QString::fromLatin1(c.label))
                    label = l;
            ASSERT_NE(label, nullptr);
            auto *control = w.Control<QWidget>(c.control);
            EXPECT_EQ(label->buddy(), control);
            // Alt and the letter after "&" moves the focus there.
            const QString text = QString::fromLatin1(c.label);
            // "In a f&older called" gives "o" and then "O". The upper case is needed because Qt's
            // key codes for letters equal the capital letters.
            const QChar letter = text.at(text.indexOf(u'&') + 1).toUpper();
            // Moves the focus away first; a control that had it already would pass without the
            // mnemonic working.
            w.Button(CExportWizard::IdCancel)->setFocus();
            QTest::keyClick(w.wizard.get(), Qt::Key(letter.unicode()), Qt::AltModifier);
            EXPECT_TRUE(control->hasFocus());
        }
        const auto lists = fieldLists.find(page);
        if (lists != fieldLists.end()) {
            QApplication::processEvents(); // the scroll bars follow their ranges
            for (const int id : lists->second) {
                SCOPED_TRACE(id);
                auto *list = w.Control<CExportFieldList>(id);
                EXPECT_TRUE(list->verticalScrollBar()->isVisible());
                EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
                // The single column has to fit the viewport, which the vertical scroll bar has
                // already made narrower.
                EXPECT_LE(list->GetColumnWidth(0), list->viewport()->width());
            }
        }
        // The type page needs a category and a type before Next works, and PassTypePage presses
        // Next itself, so the common step at the end of the loop is skipped.
        if (page == TypePage::IDD) {
            w.PassTypePage(1, QStringLiteral("PSPA"));
            continue;
        }
        if (page == PathsPage::IDD)
            break;
        if (page == GroupingPage::IDD && !w.On(kNextBtn))
            ClickControl(w.Control<QWidget>(GroupingPage::IDC_BY_HOME_FOLDER));
        w.Next();
    }
    // Confirms that the seven pages were all reached; a walk that stuck early would otherwise skip
    // checks unnoticed.
    EXPECT_EQ(seen, (std::set<int>{TypePage::IDD, LabPage::IDD, NamePage::IDD, GroupingPage::IDD, SubjectsPage::IDD,
                                   SchoolPage::IDD, PathsPage::IDD}));
}
