// The Details dialogs and the change-case and populate runs.
#include "tests/support/Deadline.h"
#include "tests/support/ScriptNames.h"
#include "DetailsTestSupport.h"

#include "screens/details/DetailsCase.h"
#include "screens/details/DetailsFieldsDlg.h"
#include "screens/details/DetailsPopulate.h"
#include "controls/GridCtrl.h"
#include "controls/MenuListCtl.h"
#include "document/ItemsSet.h"
#include "platform/registry/Profile.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <random>

using namespace detailstest;

namespace {

// These tests work on the document and the dialogs without the data view. The helpers share one
// rule: a field's id is "F-" plus its name in capitals, so "Name" is stored under "F-NAME".
class DetailsDialogs : public DetailsJob
{
protected:
    void SetUp() override
    {
        DetailsJob::SetUp();
        // Both settings objects outlive a single test, so they are put back to their defaults
        // here; otherwise the outcome would depend on which tests ran before.
        GetChangeCaseSettings() = CHANGE_CASE_SETTINGS();
        GetDetailsPopulateSettings() = POPULATE_SETTINGS();
    }
    // Replaces the whole list of subject fields, so a test knows that just the fields it names are
    // present.
    void Fields(std::initializer_list<std::pair<const char *, int>> fields)
    {
        DETAILSDEF def = doc->GetDetailsDef();
        def.itemFields.RemoveAll();
        for (const auto &[name, type] : fields)
            def.itemFields.Add({QStringLiteral("F-") + QString::fromLatin1(name).toUpper(), QString::fromLatin1(name), type,
                                {}, {}, 0});
        doc->SetDetailsDef(def);
    }
    QString Value(const QString &item, const char *field)
    {
        return VariantToText(doc->GetItemValue(item, QStringLiteral("F-") + QString::fromLatin1(field).toUpper()));
    }
    QString Make(const char *field, const QVariant &value)
    {
        CDetailsValues values;
        // An invalid variant leaves the field unset, which is not the same as storing an empty
        // text. Other values are stored as text, whatever the type of the field.
        if (value.isValid())
            values.SetValue(QStringLiteral("F-") + QString::fromLatin1(field).toUpper(), Variant(value.toString()));
        return doc->AddItem(QString(), QString(), values);
    }
    // Buttons carry their command id as object name, and 1 is the value of IDOK.
    static QPushButton *Ok(QDialog &dialog) { return dialog.findChild<QPushButton *>(QStringLiteral("1")); }
    /// Makes the key current as a choice from the list's menu does, with its notification.
    static void Choose(CMenuListCtl *list, int key)
    {
        // Selecting the key is not enough: the dialog updates its type label and OK button on the
        // notification that a menu choice would send, so it is sent here as well.
        list->SelectKey(key);
        NMHDR hdr;
        list->SendNotifyRecord(list, CMenuListCtl::NM_CHOSEN, &hdr);
    }
};

} // namespace

TEST_F(DetailsDialogs, FieldsRefusesDuplicateNamesAndSpecialsAndKeepsIdsOnRename)
{
    DETAILSDEF def = doc->GetDetailsDef();
    def.itemFields.RemoveAll();
    // The id is unlike the name on purpose, so that after the rename below it is clear which of
    // the two was kept.
    def.itemFields.Add({QStringLiteral("ID-T"), QStringLiteral("Teacher"), DetailFieldText, {}, {}, 0});
    CDetailsFieldsDlg sheet;
    sheet.SetDefinition(def);
    sheet.BuildPages();
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    auto *page = sheet.Page(0);
    CGridCtrl *grid = page->Grid();

    page->Add();
    if (QWidget *editor = QApplication::focusWidget(); editor && editor != grid) {
        // Typed in small letters against the existing "Teacher", so the refusal shows that names
        // are compared without regard to case.
        QTest::keyClicks(editor, QStringLiteral("teacher"));
        QTest::keyClick(editor, Qt::Key_Return);
    }
    CDetailsFields built;
    EXPECT_FALSE(page->BuildFieldList(built));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("Duplicate field names are not allowed"));
    // A refusal also moves the focus to the repeated name, here the added field on row 2, column
    // 1.
    EXPECT_EQ(grid->GetFocusCell(), GRID_CELLID(2, 1));

    // Renaming row 2 clears the first error, so that the next refusal can come from nothing but
    // the equal values in the Special column.
    grid->SetItemText(2, 1, QStringLiteral("Room"));
    grid->SetItemValue(1, 3, Variant(std::int16_t(6)));
    grid->SetItemValue(2, 3, Variant(std::int16_t(6)));
    EXPECT_FALSE(page->BuildFieldList(built));
    EXPECT_EQ(dialogs.messageBoxes.back().text, QStringLiteral("Duplicate special fields are not allowed"));
    // Zero stands on both rows and is accepted, so it counts as no special field and is exempt
    // from the duplicate check.
    grid->SetItemValue(1, 3, Variant(std::int16_t(0)));
    grid->SetItemValue(2, 3, Variant(std::int16_t(0)));
    grid->SetItemText(1, 1, QStringLiteral("Tutor"));
    ASSERT_TRUE(page->BuildFieldList(built));
    // The field's identity stays with its row: the new name leads to the old id, so values stored
    // under that id still belong to the field.
    EXPECT_EQ(built.GetByName(QStringLiteral("Tutor")).id, QStringLiteral("ID-T"));

    // The file page has no Special column and no tags button.
    auto *filePage = sheet.Page(2);
    EXPECT_EQ(filePage->Grid()->GetColumnWidth(3), 0);
    // Asks isHidden and not isVisible, because a button on a tab that is not showing is invisible
    // in any case. Only isHidden tells that this one was hidden on its own account.
    EXPECT_TRUE(filePage->findChild<QPushButton *>(QString::number(CDetailsFieldsDlg::IDC_AS_TAGS))->isHidden());
    EXPECT_FALSE(sheet.Page(0)->findChild<QPushButton *>(QString::number(CDetailsFieldsDlg::IDC_AS_TAGS))->isHidden());

    // Cancel leaves the caller's copies as they were.
    page->WorkingTags().pairs[1].text = QStringLiteral("changed");
    sheet.reject();
    DETAILSDEF after;
    sheet.GetDefinition(after);
    EXPECT_TRUE(after.itemFields.IsSameAs(def.itemFields));
    EXPECT_TRUE(after.itemTags == def.itemTags);
}

// The columns keep their shares when a page is first shown: the subjects' Name, Type and
// Special 38 : 20 : 20, the job's own fields no Special column at all.
TEST_F(DetailsDialogs, FieldsPagesShowTheirColumnsInTheirSharesAndTheFilePageNoSpecialColumn)
{
    CDetailsFieldsDlg sheet;
    sheet.SetDefinition(doc->GetDetailsDef());
    sheet.BuildPages();
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QTabBar *bar = sheet.Tabs()->tabBar();
    for (const int index : {0, 2}) {
        SCOPED_TRACE(index);
        // The tab is clicked, as a user would, so the page goes through its real first showing.
        // The widths are read after the page is visible and pending layout events have run.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        ASSERT_TRUE(WaitUntil([&] { return sheet.Page(index)->isVisible(); }));
        QApplication::processEvents();
        CGridCtrl *grid = sheet.Page(index)->Grid();
        const int name = grid->GetColumnWidth(1);
        const int type = grid->GetColumnWidth(2);
        const int special = grid->GetColumnWidth(3);
        ASSERT_GT(name, 0);
        // Together with column 0 the columns fill the viewport exactly, so rounding must neither
        // leave a strip free nor call for a scroll bar.
        EXPECT_EQ(name + type + special + grid->GetColumnWidth(0), grid->viewport()->width());
        if (index == 2) {
            EXPECT_EQ(special, 0);
            // The shares give 1.9, and the tolerance allows for whole pixels: beside a Type column
            // of 100 pixels, Name may measure from 185 to 195.
            EXPECT_NEAR(double(name) / type, 38.0 / 20.0, 0.05);
        } else {
            EXPECT_NEAR(double(name) / special, 38.0 / 20.0, 0.05);
            EXPECT_NEAR(type, special, 1);
        }
    }
}

TEST_F(DetailsDialogs, TagsInsertATokenOverTheSelectionAndStoreOneLineFeed)
{
    CDetailsFields fields;
    fields.Add({QStringLiteral("H"), QStringLiteral("Home Room"), DetailFieldText, {}, {}, 0});
    CDetailsTags tags;
    // Identifying text belongs to pairs 0 and 1, match table text to pairs 2 and 3. Pair 0 is
    // marked to use the default, so after the dialog it must hold the same text as pair 1 and
    // still carry the mark.
    tags.pairs[0].useDefault = 1;
    tags.pairs[2].text = QStringLiteral("old\nlines");
    CDetailsTagsDlg dialog(tags, &fields, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto *identifying = dialog.findChild<QPlainTextEdit *>(QString::number(CDetailsTagsDlg::IDC_IDENTIFYING_TEXT));
    auto *matchTable = dialog.findChild<QPlainTextEdit *>(QString::number(CDetailsTagsDlg::IDC_MATCH_TABLE_TEXT));
    EXPECT_EQ(matchTable->toPlainText(), QStringLiteral("old\nlines"));
    identifying->setFocus();
    QTest::keyClicks(identifying, QStringLiteral("ab XY"));
    QTextCursor cursor = identifying->textCursor();
    // Moving left with the anchor kept selects "XY", so the token replaces those two letters: "ab
    // XY" becomes "ab @<Home Room>".
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 2);
    identifying->setTextCursor(cursor);
    dialog.InsertField(0);
    EXPECT_EQ(identifying->toPlainText(), QStringLiteral("ab @<Home Room>"));
    // The Return key has to come out as a single line feed in the stored text, without a carriage
    // return.
    QTest::keyClick(identifying, Qt::Key_Return);
    QTest::keyClicks(identifying, QStringLiteral("z"));
    // Accepting writes the boxes back into the tags object passed to the constructor, which is why
    // the checks below read that object and not the dialog.
    dialog.accept();
    EXPECT_EQ(tags.pairs[1].text, QStringLiteral("ab @<Home Room>\nz"));
    EXPECT_EQ(tags.pairs[0].text, tags.pairs[1].text);
    EXPECT_EQ(tags.pairs[3].text, QStringLiteral("old\nlines"));
    EXPECT_EQ(tags.pairs[0].useDefault, 1);
}

TEST_F(DetailsDialogs, SelectFieldReturnsCapitalsAndOffersOnlyTextFields)
{
    CDetailsFields fields;
    fields.Add({QStringLiteral("C"), QStringLiteral("Colour"), DetailFieldText, {}, {}, 0});
    fields.Add({QStringLiteral("D"), QStringLiteral("Born"), DetailFieldDate, {}, {}, 0});
    CSelectFieldDlg first(fields, QString(), QString(), QString(), nullptr);
    // Key 0 means that nothing is chosen, and the fields follow from 1, so a field's key is its
    // index plus one: Colour is 1 and Born is 2.
    EXPECT_EQ(first.FieldList()->GetCurrentKey(), 0);
    EXPECT_FALSE(Ok(first)->isEnabled());
    Choose(first.FieldList(), 2);
    // The date field can be picked and its type is shown, but OK stays disabled, and that is what
    // keeps it from being returned.
    EXPECT_EQ(first.findChild<QLabel *>(QString::number(CSelectFieldDlg::IDC_FIELD_TYPE))->text(), QStringLiteral("date"));
    EXPECT_FALSE(Ok(first)->isEnabled());
    Choose(first.FieldList(), 1);
    EXPECT_TRUE(Ok(first)->isEnabled());
    first.accept();
    EXPECT_EQ(first.GetChosenName(), QStringLiteral("COLOUR"));
    // The capitals go back in as the starting choice and must still find "Colour", so the lookup
    // by name ignores case.
    CSelectFieldDlg next(fields, QString(), QString(), first.GetChosenName(), nullptr);
    EXPECT_EQ(next.FieldList()->GetCurrentKey(), 1);
}

TEST_F(DetailsDialogs, ChangeCaseSettingsReadBackAndTheDialogStartsUndefined)
{
    Fields({{"Name", DetailFieldText}});
    LoadChangeCaseSettings();
    CDetailsChangeCaseDlg dialog(*doc, nullptr);
    EXPECT_EQ(dialog.FieldList()->GetItemText(0), QStringLiteral("[undefined]"));
    EXPECT_EQ(dialog.FieldList()->GetCurrentKey(), 0);
    EXPECT_TRUE(dialog.findChild<QRadioButton *>(QString::number(CDetailsChangeCaseDlg::IDC_UPPERCASE))->isChecked());
    EXPECT_FALSE(Ok(dialog)->isEnabled());

    // 7 is outside the known modes. Loading must fall back to 0, the upper case mode, and not keep
    // a number that no mode answers to.
    WriteProfileInt(QStringLiteral("Details Change Case"), QStringLiteral("Type"), 7);
    LoadChangeCaseSettings();
    EXPECT_EQ(GetChangeCaseSettings().type, 0);
}

TEST_F(DetailsDialogs, ChangeCaseRewritesEverySubjectAndLeavesUnsetValuesUnset)
{
    Fields({{"Name", DetailFieldText}});
    const QString mc = Make("Name", QStringLiteral("mcdonald"));
    const QString anne = Make("Name", QStringLiteral("ANNE-MARIE"));
    const QString unset = Make("Name", QVariant());
    doc->SetModified(false);
    // The field is given as "NAME" although it is called "Name", the form in which the field
    // dialog returns it. A letter after "Mc" or after a hyphen becomes a capital too.
    RunDetailsChangeCase(*doc, {QStringLiteral("NAME"), CHANGE_CASE_SETTINGS::Name});
    EXPECT_EQ(Value(mc, "Name"), QStringLiteral("McDonald"));
    EXPECT_EQ(Value(anne, "Name"), QStringLiteral("Anne-Marie"));
    // A run must skip an unset value and not write an empty text, which would turn it into a set
    // one.
    EXPECT_FALSE(doc->ItemValues(unset).HasValue(QStringLiteral("F-NAME")));
    RunDetailsChangeCase(*doc, {QStringLiteral("NAME"), CHANGE_CASE_SETTINGS::Upper});
    EXPECT_EQ(Value(mc, "Name"), QStringLiteral("MCDONALD"));
}

// Every letter of every script changes case, and nothing is lost: capitals, name case back
// to the names as written (the Greek sigma final again), then small letters.
TEST_F(DetailsDialogs, ChangeCaseWorksOnEveryScriptInEachMode)
{
    Fields({{"Name", DetailFieldText}});
    std::vector<QString> subjects;
    for (const scriptnames::NAME_ROW &row : scriptnames::Rows())
        subjects.push_back(Make("Name", row.last));
    const struct
    {
        int type;
        // A pointer to member picks the column of the name table that a run is compared with, so
        // one loop serves the three modes.
        QString scriptnames::NAME_ROW::*expected;
    } runs[] = {{CHANGE_CASE_SETTINGS::Upper, &scriptnames::NAME_ROW::upper},
                {CHANGE_CASE_SETTINGS::Name, &scriptnames::NAME_ROW::last},
                {CHANGE_CASE_SETTINGS::Lower, &scriptnames::NAME_ROW::lower}};
    // The order matters, as each run starts from the result of the one before. Name case has to
    // rebuild the names from capitals, so a letter lost in the first run would show in the second.
    for (const auto &run : runs) {
        RunDetailsChangeCase(*doc, {QStringLiteral("NAME"), run.type});
        for (std::size_t i = 0; i < subjects.size(); ++i)
            EXPECT_EQ(Value(subjects[i], "Name"), scriptnames::Rows()[i].*run.expected)
                << run.type << " " << scriptnames::Rows()[i].script;
    }
}

TEST_F(DetailsDialogs, AnErrorHalfWayThroughChangeCaseStillClosesTheBracketAndShows)
{
    Fields({{"Name", DetailFieldText}});
    std::vector<QString> subjects;
    for (const char *name : {"a", "b", "c", "d"})
        subjects.push_back(Make("Name", QString::fromLatin1(name)));
    // The job loses the third subject while the second is being changed: the run then
    // meets a subject the job no longer holds.
    ID_SET all;
    for (const QString &s : subjects)
        all.ids.insert(s);
    // The run is expected to take the subjects in this same order, with the default sort. That is
    // how the test knows which one is second and which is third.
    const ID_LIST order = doc->SortItems(all, CItemsSort());
    class Remover : public EventSink
    {
    public:
        Remover(CTheDocument &doc, QString trigger, QString victim)
            : m_doc(doc), m_trigger(std::move(trigger)), m_victim(std::move(victim))
        {
            // Attached for exactly the lifetime of the object, so the document is not left with a
            // pointer to a sink that has gone out of scope.
            doc.Attach(this);
        }
        ~Remover() override { m_doc.Detach(this); }
        int32_t OnEvent(EventSource *, Event *e) override
        {
            // Acts on the change of the trigger subject alone, and the check that the victim still
            // exists keeps a later event from removing it again.
            if (auto *changed = EventAs<ChangeItemEvent>(e); changed && changed->id == m_trigger && m_doc.ItemExists(m_victim))
                m_doc.RemoveItem(m_victim);
            return 0;
        }

    private:
        CTheDocument &m_doc;
        QString m_trigger, m_victim;
    } remover(*doc, order.At(1), order.At(2));
    DetailsEventLog log(*doc);
    // The exception is turned into a message box and a false result, so the test can go on to look
    // at the state the broken run left behind.
    const bool ok = ReportExceptions([&] { RunDetailsChangeCase(*doc, {QStringLiteral("NAME"), 0}); });
    EXPECT_FALSE(ok);
    ASSERT_FALSE(log.lines.isEmpty());
    EXPECT_EQ(log.lines.front(), QStringLiteral("ItemMultipleBegin"));
    // The closing event must come last even though the run failed, since listeners that saw the
    // opening one wait for it.
    EXPECT_EQ(log.lines.back(), QStringLiteral("ItemMultipleEnd"));
    EXPECT_EQ(dialogs.messageBoxes.size(), 1u);
    // Subjects changed before the error keep their new value; nothing is rolled back.
    EXPECT_EQ(Value(order.At(0), "Name"), Value(order.At(0), "Name").toUpper());
    // A null pointer means that no override cursor is left, so a wait cursor set for the run has
    // to be taken down on the error path as well.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(DetailsDialogs, PopulateSequentialNumbersSkipHeldValuesAndFollowPrefixAndType)
{
    Fields({{"Code", DetailFieldText}, {"Num", DetailFieldInteger}});
    std::vector<QString> s;
    // The third subject already holds 0002. Without overwriting it keeps that code, and the
    // numbering passes over it, so the other three get 0000, 0001 and 0003.
    for (int i = 0; i < 4; ++i)
        s.push_back(Make("Code", i == 2 ? QVariant(QStringLiteral("0002")) : QVariant()));
    ID_SET all;
    for (const QString &id : s)
        all.ids.insert(id);
    const ID_LIST order = doc->SortItems(all, CItemsSort());
    POPULATE_SETTINGS settings;
    settings.field = QStringLiteral("CODE");
    settings.length = 4;
    RunDetailsPopulate(*doc, CItemsSort(), settings, MakeDetailsRandomSource());
    QStringList codes;
    for (const QString &id : order.Items())
        codes << Value(id, "Code");
    codes.sort();
    EXPECT_EQ(codes, (QStringList{"0000", "0001", "0002", "0003"}));

    // With overwriting on, the held codes are replaced from the start. Leading zeros are off, so
    // the result is S1 and not S0001, although the length is still 4.
    settings.overwrite = true;
    settings.leadingZeros = false;
    settings.prefix = QStringLiteral("S");
    settings.startNumber = 1;
    RunDetailsPopulate(*doc, CItemsSort(), settings, MakeDetailsRandomSource());
    EXPECT_EQ(Value(order.At(0), "Code"), QStringLiteral("S1"));
    EXPECT_EQ(Value(order.At(1), "Code"), QStringLiteral("S2"));
    // The settings still carry the prefix S, but an integer field cannot hold it, so the plain
    // numbers 1 and 2 are stored.
    settings.field = QStringLiteral("NUM");
    RunDetailsPopulate(*doc, CItemsSort(), settings, MakeDetailsRandomSource());
    EXPECT_EQ(doc->GetItemValue(order.At(0), QStringLiteral("F-NUM")).lVal(), 1);
    EXPECT_EQ(doc->GetItemValue(order.At(1), QStringLiteral("F-NUM")).lVal(), 2);
}

TEST_F(DetailsDialogs, PopulateRandomCodesAvoidLookAlikesAndLeadingZeros)
{
    Fields({{"Code", DetailFieldText}});
    std::vector<QString> s;
    for (int i = 0; i < 60; ++i)
        s.push_back(Make("Code", QVariant()));
    struct Case {
        const char *name;
        int random;
        bool mixed;
        QString forbidden;
        bool leadingZeroForbidden;
    } cases[] = {{"mixture", 0, false, QStringLiteral("O0"), false},
                 {"both cases", 0, true, QStringLiteral("O0l1"), false},
                 {"numbers", 2, false, QString(), true}};
    // A fixed seed gives the same sequence on each run. The engine sits behind a shared pointer,
    // so copies of the callable continue one sequence and do not each start it afresh.
    auto engine = std::make_shared<std::mt19937>(12345u);
    const DetailsRandomSource cycle = [engine] { return int((*engine)() % 32768u); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        POPULATE_SETTINGS settings;
        settings.field = QStringLiteral("CODE");
        settings.type = POPULATE_SETTINGS::Random;
        settings.random = c.random;
        settings.mixedCase = c.mixed;
        settings.length = 6;
        // Needed because the same subjects are used for the three cases: without it, the codes of
        // the first would stay and the later ones would be checked against them.
        settings.overwrite = true;
        RunDetailsPopulate(*doc, CItemsSort(), settings, cycle);
        for (const QString &id : s) {
            const QString code = Value(id, "Code");
            // Stops the test on a wrong length, so that front() below is not called on an empty
            // code.
            ASSERT_EQ(code.size(), 6);
            for (QChar bad : c.forbidden)
                EXPECT_FALSE(code.contains(bad)) << code.toStdString();
            if (c.leadingZeroForbidden) {
                EXPECT_NE(code.front(), u'0');
            }
        }
    }
}

TEST_F(DetailsDialogs, PopulateLengthLimitsFollowTheSubjectsAndTheFieldType)
{
    POPULATE_SETTINGS letters;
    letters.type = POPULATE_SETTINGS::Random;
    letters.random = POPULATE_SETTINGS::LettersOnly;
    EXPECT_EQ(PopulateMinimumLength(letters, 30), 4);
    EXPECT_EQ(PopulateMinimumLength(letters, 0), 1);
    // Nine digits reach 999,999,999 at most, which fits a 32-bit integer; ten digits could exceed
    // it.
    EXPECT_EQ(PopulateMaximumLength(DetailFieldInteger), 9);
    EXPECT_EQ(PopulateMaximumLength(DetailFieldText), 32);

    Fields({{"Code", DetailFieldText}, {"Num", DetailFieldInteger}});
    // The dialog's minimum depends on how many subjects the job holds, so thirty are made to match
    // the limit of 4 checked above.
    for (int i = 0; i < 30; ++i)
        Make("Code", QVariant());
    GetDetailsPopulateSettings().field = QStringLiteral("CODE");
    GetDetailsPopulateSettings().type = POPULATE_SETTINGS::Random;
    GetDetailsPopulateSettings().random = POPULATE_SETTINGS::LettersOnly;
    struct Case {
        const char *field;
        int length;
        bool accepted;
    } cases[] = {{"CODE", 3, false}, {"CODE", 4, true}, {"NUM", 10, false}, {"NUM", 9, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.length));
        // Field and length are set before the dialog is built, because it takes its starting
        // values from these shared settings.
        GetDetailsPopulateSettings().field = QString::fromLatin1(c.field);
        GetDetailsPopulateSettings().length = c.length;
        CDetailsPopulateDlg dialog(*doc, nullptr);
        if (QString::fromLatin1(c.field) == QLatin1String("NUM")) {
            // An integer field brings up numbers only, even though the settings started from
            // letters only.
            EXPECT_TRUE(dialog.findChild<QRadioButton *>(QString::number(CDetailsPopulateDlg::IDC_NUMBERS_ONLY))->isChecked());
        }
        dialog.accept();
        // A refused accept leaves the dialog open with its result unchanged, so the result tells
        // whether the length was taken.
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
    }
    GetDetailsPopulateSettings().random = POPULATE_SETTINGS::NumbersOnly;
    SaveDetailsPopulateSettings();
    // Resetting between saving and loading makes sure that the value checked comes from the stored
    // profile and not from what was left in memory.
    GetDetailsPopulateSettings() = POPULATE_SETTINGS();
    LoadDetailsPopulateSettings();
    EXPECT_EQ(GetDetailsPopulateSettings().random, POPULATE_SETTINGS::NumbersOnly);
}
