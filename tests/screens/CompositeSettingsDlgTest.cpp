// "Composite Page Settings" over one or several composites: shared values shown, mixed ones
// left as each composite has them, type changes chosen from the menu list with the mouse,
// OK and Save as Default compared as stored records.
#include "screens/forms/CompositeSettingsDlg.h"

#include "controls/MenuListCtl.h"
#include "document/Document.h"
#include "tests/document/FakeJobApplication.h"
#include "tests/screens/FormsDialogDriver.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The type uses the keys of the dialog's type list: 0 for "[none]", 1 for "Subject", 2 for
// "Folder". An ascending value of 1 means ascending and 0 descending.
CItemsSort::KEY SortKey(int type, const QString &field, int ascending)
{
    CItemsSort::KEY key;
    key.type = type;
    key.field = field;
    key.ascending = std::uint8_t(ascending);
    return key;
}

class CompositeSettingsDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        app.filesPath = dir.path();
        ASSERT_TRUE(doc.NewFile());
        // The tests store these fields in sort keys by their names in capitals, such as "GRADE",
        // and not by the lower-case ids.
        for (const char *name : {"Grade", "Room"}) {
            CDetailsFields::FIELD field;
            field.id = QString::fromLatin1(name).toLower();
            field.name = QString::fromLatin1(name);
            doc.ItemFields().Add(field);
        }
        // PageDefaults is shared beyond a single test and Save as Default writes to it. The copy
        // taken here is put back in TearDown, so a saved default can't leak into later tests.
        savedDefaults = PageDefaults();
    }
    void TearDown() override { PageDefaults() = savedDefaults; }

    QTemporaryDir dir;
    FakeJobApplication app;
    CTheDocument doc{&app};
    PAGE_DEFAULTS savedDefaults;
};

// One row of the table below: the dialog opens on entries, check looks at it and may operate it,
// then OK is pressed and the entries must equal expected.
struct SettingsCase {
    const char *name;
    std::vector<COMPOSITE_SETTINGS> entries;
    std::function<void(CCompositeSettingsDlg &)> check; // what the dialog shows, and input
    std::vector<COMPOSITE_SETTINGS> expected;            // after OK
};

TEST_F(CompositeSettingsDlgTest, EdgeCasesStoreWhatTheOperatorSetAndKeepTheRest)
{
    COMPOSITE_SETTINGS grade, room;
    grade.sort.keys[0] = SortKey(1, QStringLiteral("GRADE"), 1);
    room.sort.keys[0] = SortKey(1, QStringLiteral("ROOM"), 1);
    // No field called GONE exists in the job. After OK only the field name is emptied, while the
    // type and the descending order stay.
    COMPOSITE_SETTINGS gone;
    gone.sort.keys[0] = SortKey(1, QStringLiteral("GONE"), 0);
    COMPOSITE_SETTINGS gone_after = gone;
    gone_after.sort.keys[0].field.clear();
    COMPOSITE_SETTINGS three;
    three.sort.keys[0] = SortKey(1, QStringLiteral("GRADE"), 0);
    three.sort.keys[1] = SortKey(2, QString(), 0);
    three.sort.keys[2] = SortKey(1, QStringLiteral("ROOM"), 1);
    COMPOSITE_SETTINGS none_after = three;
    // Resets the three rows the dialog shows to "[none]", no field, ascending. The loop stops at
    // index 3 so that any further keys keep their values, as the dialog is expected to leave them.
    for (auto &key : none_after.sort.keys) {
        if (&key == &none_after.sort.keys[3])
            break;
        key = SortKey(0, QString(), 1);
    }
    COMPOSITE_SETTINGS list, page;
    list.unmatched = 0;
    page.unmatched = 1;

    const std::vector<SettingsCase> cases = {
        {"different subject fields: row 1 shows Subject, the rest is off, OK keeps both",
         {grade, room},
         [](CCompositeSettingsDlg &d) {
             // Both composites have type 1, so it can be shown. Their fields differ, so the field,
             // the order and the rows that depend on them are switched off.
             EXPECT_EQ(d.TypeList(0)->GetCurrentKey(), 1);
             EXPECT_FALSE(d.FieldList(0)->isEnabled());
             EXPECT_FALSE(d.Ascending(0)->isEnabled());
             for (int r : {1, 2}) {
                 EXPECT_FALSE(d.TypeList(r)->isEnabled());
                 EXPECT_FALSE(d.FieldList(r)->isEnabled());
             }
         },
         {grade, room}},
        {"a field that no longer exists shows [name] and is stored empty",
         {gone},
         [](CCompositeSettingsDlg &d) {
             // Key 0 is the "[name]" entry, which takes the place of the vanished field.
             EXPECT_EQ(d.FieldList(0)->GetCurrentKey(), 0);
             EXPECT_TRUE(d.Descending(0)->isChecked());
         },
         {gone_after}},
        {"[none] in row 1 sets and disables rows 2 and 3",
         {three},
         [](CCompositeSettingsDlg &d) {
             formsdriver::ChooseFromMenuList(d.TypeList(0), QStringLiteral("[none]"));
             for (int r : {1, 2}) {
                 EXPECT_EQ(d.TypeList(r)->GetCurrentKey(), 0);
                 EXPECT_FALSE(d.TypeList(r)->isEnabled());
                 EXPECT_EQ(d.FieldList(r)->GetItemCount(), 0);
             }
             EXPECT_FALSE(d.Ascending(0)->isEnabled());
         },
         {none_after}},
        {"different unmatched choices show no radio and stay each composite's own",
         {list, page},
         [](CCompositeSettingsDlg &d) {
             for (int i = 0; i < 3; ++i)
                 EXPECT_FALSE(d.Unmatched(i)->isChecked());
         },
         {list, page}},
    };
    for (const SettingsCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The dialog writes its result into the vector it was given, so each case works on a copy
        // and the table stays as written.
        std::vector<COMPOSITE_SETTINGS> entries = c.entries;
        CCompositeSettingsDlg dialog(doc, entries);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        c.check(dialog);
        dialog.accept();
        EXPECT_EQ(entries, c.expected);
    }

    // Picking an unmatched radio reaches every composite.
    std::vector<COMPOSITE_SETTINGS> entries = {list, page};
    CCompositeSettingsDlg dialog(doc, entries);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The radio's click area is its indicator and text, at its left end.
    QTest::mouseClick(dialog.Unmatched(2), Qt::LeftButton, Qt::NoModifier, QPoint(6, dialog.Unmatched(2)->height() / 2));
    EXPECT_TRUE(dialog.Unmatched(2)->isChecked());
    EXPECT_FALSE(dialog.Unmatched(0)->isChecked());
    dialog.accept();
    EXPECT_EQ(entries[0].unmatched, 2u);
    EXPECT_EQ(entries[1].unmatched, 2u);
}

TEST_F(CompositeSettingsDlgTest, SaveAsDefaultWithAMixedRowTakesTheShownTypeAndTheFreshRest)
{
    COMPOSITE_SETTINGS grade, room;
    grade.sort.keys[0] = SortKey(1, QStringLiteral("GRADE"), 0);
    room.sort.keys[0] = SortKey(1, QStringLiteral("ROOM"), 0);
    std::vector<COMPOSITE_SETTINGS> entries = {grade, room};
    CCompositeSettingsDlg dialog(doc, entries);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The button is found by its object name, which is its control id written as a number.
    auto *save = dialog.findChild<QPushButton *>(QString::number(CCompositeSettingsDlg::IDC_SAVE_DEFAULT));
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton);
    // Just the type is shared and shown, so it alone is taken over. The field and the order come
    // from a newly made record, even though both composites here are descending.
    COMPOSITE_SETTINGS expected;
    expected.sort.keys[0].type = 1;
    EXPECT_EQ(PageDefaults().settings, expected);
    // Saving the defaults neither closes the dialog nor touches the composites being edited.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(entries, (std::vector<COMPOSITE_SETTINGS>{grade, room}));

    // Choosing a field type fills "[name]" and the subject fields, ascending by default.
    formsdriver::ChooseFromMenuList(dialog.TypeList(0), QStringLiteral("Folder"));
    EXPECT_EQ(dialog.TypeList(0)->GetCurrentKey(), 2);
    EXPECT_EQ(dialog.FieldList(0)->GetCurrentKey(), 0);
    EXPECT_TRUE(dialog.FieldList(0)->isEnabled());
    // The first row now has one type for all composites, so the second row opens up for input.
    EXPECT_TRUE(dialog.TypeList(1)->isEnabled());
    dialog.reject();
    EXPECT_EQ(entries, (std::vector<COMPOSITE_SETTINGS>{grade, room}));
}

TEST_F(CompositeSettingsDlgTest, MenuListsShowTheirWholeTexts)
{
    CDetailsFields::FIELD wide;
    wide.id = QStringLiteral("teacher");
    wide.name = QStringLiteral("Homeroom Teacher");
    doc.ItemFields().Add(wide);
    COMPOSITE_SETTINGS shown;
    // The stored name in capitals has to be matched to the field "Homeroom Teacher", whose id is
    // the unrelated "teacher". The check of the list's text at the end confirms it.
    shown.sort.keys[0] = SortKey(1, QStringLiteral("HOMEROOM TEACHER"), 1);
    std::vector<COMPOSITE_SETTINGS> entries{shown};
    CCompositeSettingsDlg dialog(doc, entries);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The list's frame and white inside take three pixels of its width.
    const auto fits = [](CMenuListCtl *list, const QString &text) {
        return list->width() - 3 >= QFontMetrics(list->font()).horizontalAdvance(text);
    };
    // All three rows are measured, including those with nothing chosen, because any of these texts
    // can be picked there later.
    for (int r = 0; r < 3; ++r) {
        for (const char *type : {"[none]", "Subject", "Folder"})
            EXPECT_TRUE(fits(dialog.TypeList(r), QString::fromLatin1(type)))
                << "row " << r << " " << type << " in " << dialog.TypeList(r)->width();
        for (const char *field : {"[name]", "Homeroom Teacher"})
            EXPECT_TRUE(fits(dialog.FieldList(r), QString::fromLatin1(field)))
                << "row " << r << " " << field << " in " << dialog.FieldList(r)->width();
    }
    EXPECT_EQ(dialog.FieldList(0)->GetItemText(dialog.FieldList(0)->GetCurrentKey()), QStringLiteral("Homeroom Teacher"));
    dialog.reject();
}

} // namespace
