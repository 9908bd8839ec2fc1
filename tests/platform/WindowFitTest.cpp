// The fit check the registered windows are walked with, shown finding each kind of fault
// in a small dialog, and the registry the windows are found in.
#include "platform/ui/DialogFit.h"
#include "platform/ui/LabelMnemonics.h"
#include "platform/ui/WindowRegistry.h"
#include "support/WindowFit.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QTest>

namespace {

// Builds small Qt dialogs with planned faults and checks the problem strings that
// WindowFitProblems and MnemonicProblems report, matching them by fragments through Names.
// RoomyDialog is the faultless baseline: one test expects empty lists from it, and another spoils
// it control by control before showing it. Dialogs whose fit is measured are shown and waited for
// first, since sizes are read from the live widgets. The last two tests check ampersands in texts
// and how a window is registered, replaced and built by name.
bool Names(const QStringList &problems, const QString &control, const QString &what)
{
    // Both fragments must stand in the same problem, so a control named in one and a fault named
    // in another do not make a match.
    for (const QString &p : problems)
        if (p.contains(control) && p.contains(what))
            return true;
    return false;
}

// A dialog laid out by hand with room for every text.
struct RoomyDialog {
    // Declared first because the controls below take its address as parent; it also owns them, so
    // the raw pointers are never deleted here.
    QDialog dialog;
    QLabel *label = new QLabel(QStringLiteral("&Name:"), &dialog);
    QGroupBox *group = new QGroupBox(QStringLiteral("Options"), &dialog);
    QCheckBox *check = new QCheckBox(QStringLiteral("Sharpen"), &dialog);
    QPushButton *ok = new QPushButton(QStringLiteral("OK"), &dialog);
    QTreeView *list = new QTreeView(&dialog);
    // No rows are needed, only two headings. The view does not own its model, so the fixture holds
    // it; it is destroyed before the dialog, and a Qt view lets go of a destroyed model by itself.
    QStandardItemModel model{0, 2};

    RoomyDialog()
    {
        dialog.setWindowTitle(QStringLiteral("Fit"));
        dialog.resize(500, 400);
        label->setGeometry(10, 10, 200, 30);
        group->setGeometry(10, 50, 300, 100);
        // Box and group are siblings under the dialog. The box spans 20 to 220 by 80 to 110,
        // wholly within the group's 10 to 310 by 50 to 150, and such containment must not count as
        // an overlap.
        check->setGeometry(20, 80, 200, 30); // inside the group box, as templates place them
        ok->setGeometry(380, 350, 100, 36);
        model.setHorizontalHeaderLabels({QStringLiteral("Code"), QStringLiteral("Description")});
        list->setModel(&model);
        list->setGeometry(10, 160, 400, 150);
        // The header has sections only once the model is set; an earlier resize would be ignored.
        list->header()->resizeSection(0, 120);
    }
};

TEST(WindowFitTest, ARoomyDialogHasNoProblems)
{
    RoomyDialog d;
    d.dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.dialog));
    EXPECT_EQ(WindowFitProblems(&d.dialog, kFitScreen), QStringList());
    EXPECT_EQ(MnemonicProblems(&d.dialog), QStringList());
}

TEST(WindowFitTest, NamesEachControlThatDoesNotFit)
{
    RoomyDialog d;
    constexpr int kComboId = 1042;
    auto *combo = new QComboBox(&d.dialog);
    // A combo box has no caption to be named by, so the problem expected below names it by its
    // object name, "#1042".
    combo->setObjectName(QString::number(kComboId));
    // Clear of the group, which ends at x 310, and of the list, which begins at y 160, so the
    // height of 120 px is its one planned fault.
    combo->setGeometry(320, 10, 120, 120);
    d.label->setGeometry(10, 10, 20, 30);                           // text cut
    // 20 + 300 = 320, ten pixels past the group's right edge at 310.
    d.check->setGeometry(20, 80, 300, 30);                          // crosses the group's border
    // 450 + 100 = 550 in a dialog 500 wide.
    d.ok->setGeometry(450, 350, 100, 36);                           // outside the dialog
    d.group->setTitle(QStringLiteral("A title far longer than the box that holds it is wide"));
    d.list->header()->resizeSection(0, 8);                          // heading cut
    d.dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.dialog));
    const QStringList problems = WindowFitProblems(&d.dialog, kFitScreen);
    EXPECT_TRUE(Names(problems, QStringLiteral("QLabel \"&Name:\""), QStringLiteral("cuts its text"))) << problems.join('\n').toStdString();
    EXPECT_TRUE(Names(problems, QStringLiteral("QCheckBox \"Sharpen\""), QStringLiteral("overlaps QGroupBox")));
    EXPECT_TRUE(Names(problems, QStringLiteral("QPushButton \"OK\""), QStringLiteral("outside its parent")));
    EXPECT_TRUE(Names(problems, QStringLiteral("QGroupBox"), QStringLiteral("cuts its title")));
    EXPECT_TRUE(Names(problems, QStringLiteral("QTreeView"), QStringLiteral("heading \"Code\"")));
    EXPECT_TRUE(Names(problems, QStringLiteral("QComboBox #%1").arg(kComboId), QStringLiteral("drawn 120 px high")));
    // The shortened label touches no other control, so an overlap reported for it would be a false
    // alarm.
    EXPECT_FALSE(Names(problems, QStringLiteral("QLabel"), QStringLiteral("overlaps")));
}

// Texts are held to the measure the program fits them to: a group title or a push button's
// text whose letters just fit leaves no room beside them and is cut, and a row that begins
// under a group's title is named. The same dialog fitted as the program fits a template's
// dialog passes.
TEST(WindowFitTest, TextsAreMeasuredAsTheProgramFitsThem)
{
    for (const bool fitted : {false, true}) {
        SCOPED_TRACE(fitted ? "fitted" : "as placed");
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("Fit"));
        dialog.resize(400, 200);
        auto *group = new QGroupBox(QStringLiteral("Sharpening options"), &dialog);
        auto *check = new QCheckBox(QStringLiteral("Sharpen"), &dialog);
        auto *apply = new QPushButton(QStringLiteral("Apply to all"), &dialog);
        const int title = group->fontMetrics().horizontalAdvance(group->title());
        // Two pixels more than the letters need: the title's glyphs fit, but the room kept beside
        // them does not.
        group->setGeometry(10, 10, title + 2, 80);
        // The right edge is 16 + title - 12 = title + 4, inside the group's title + 12, so only
        // the row's height under the title is at fault.
        check->setGeometry(16, 14, title - 12, 24); // a template's first row, 4 px under the box's top
        apply->setGeometry(200, 150, 100, 30);
        // The button needs a size before its text room can be measured. Were 92 of the 100 px left
        // for text, chrome would be 8, and a text of 70 px would make the button 8 + 70 + 1 = 79
        // wide.
        const int chrome = apply->width() - ui::TextRoomOf(apply).contents.width();
        apply->resize(chrome + apply->fontMetrics().horizontalAdvance(apply->text()) + 1, 30);
        if (fitted) {
            // The casts give the braced list a single element type, without which the loop does
            // not compile.
            for (QWidget *control : {static_cast<QWidget *>(group), static_cast<QWidget *>(check),
                                     static_cast<QWidget *>(apply)})
                ui::MarkTemplatePlaced(control);
            ui::FitDialogToTexts(&dialog);
        }
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const QStringList problems = WindowFitProblems(&dialog, kFitScreen);
        if (fitted) {
            EXPECT_EQ(problems, QStringList());
            continue;
        }
        EXPECT_TRUE(Names(problems, QStringLiteral("QGroupBox \"Sharpening options\""), QStringLiteral("cuts its title")))
            << problems.join('\n').toStdString();
        EXPECT_TRUE(Names(problems, QStringLiteral("QCheckBox \"Sharpen\""), QStringLiteral("lies under the title of")));
        EXPECT_TRUE(Names(problems, QStringLiteral("QPushButton \"Apply to all\""), QStringLiteral("cuts its text")));
        // One problem for each planned fault; a fourth would mean that something in order is named
        // too.
        EXPECT_EQ(problems.size(), 3) << problems.join('\n').toStdString();
    }
}

TEST(WindowFitTest, NarrowWindowsCutTheirCaptionAndWindowsOffTheScreenAreNamed)
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Quorvantelle"));
    dialog.setGeometry(1500, 100, 60, 40);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The screen is passed in, so x 1500 lies outside its width of 1024 whatever display the test
    // runs on.
    const QStringList problems = WindowFitProblems(&dialog, QRect(0, 0, 1024, 768));
    EXPECT_TRUE(Names(problems, QStringLiteral("QDialog"), QStringLiteral("caption needs"))) << problems.join('\n').toStdString();
    EXPECT_TRUE(Names(problems, QStringLiteral("QDialog"), QStringLiteral("outside the screen")));
}

TEST(WindowFitTest, MnemonicsOnBlanksAreFoundAndDoubledAmpersandsShowOne)
{
    struct Case {
        const char *text;
        // Ampersands pair up from the left, and a single one left before a blank or the end of the
        // text counts. In "A &&& b" the first two show one ampersand and the third stands before
        // the blank.
        bool onBlank;
        // The text without its mnemonic marks: a single ampersand vanishes, so "group & portrait"
        // keeps both blanks, and a doubled one leaves one.
        const char *shown;
    } cases[] = {
        {"group & portrait", true, "group  portrait"},
        {"group && portrait", false, "group & portrait"},
        {"Crop && scale", false, "Crop & scale"},
        {"Aspect ratio &&head guides", false, "Aspect ratio &head guides"},
        {"&Save", false, "Save"},
        {"Save &", true, "Save "},
        {"A &&& b", true, "A & b"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(HasMnemonicOnBlank(QString::fromUtf8(c.text)), c.onBlank) << c.text;
        EXPECT_EQ(ui::MnemonicFreeText(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown)) << c.text;
    }
    QDialog dialog;
    new QPushButton(QStringLiteral("group & portrait"), &dialog);
    new QCheckBox(QStringLiteral("group && portrait"), &dialog);
    const QStringList problems = MnemonicProblems(&dialog);
    ASSERT_EQ(problems.size(), 1) << problems.join('\n').toStdString();
    EXPECT_TRUE(problems[0].contains(QStringLiteral("QPushButton")));
}

TEST(WindowFitTest, TheRegistryBuildsWindowsByNameAndReplacesARegistration)
{
    // The first builder adds 1 and the second 10, so a final 10 proves that the second ran once
    // and the first not at all.
    int built = 0;
    ui::RegisterWindow(QStringLiteral("Fit test dialog"), ui::WindowKind::Dialog, [&built] {
        ++built;
        return ui::BuiltWindow{nullptr, std::make_unique<QDialog>()};
    });
    // Counted after the first registration, so windows registered elsewhere do not matter; an
    // unchanged count then means replacement.
    const auto count = ui::RegisteredWindows().size();
    ui::RegisterWindow(QStringLiteral("Fit test dialog"), ui::WindowKind::PropertyPage, [&built] {
        built += 10;
        auto context = std::make_shared<int>(7);
        return ui::BuiltWindow{context, std::make_unique<QLabel>(QStringLiteral("page"))};
    });
    EXPECT_EQ(ui::RegisteredWindows().size(), count);
    EXPECT_EQ(ui::RegisteredWindows().back().kind, ui::WindowKind::PropertyPage);
    const ui::BuiltWindow page = ui::BuildRegisteredWindow(QStringLiteral("Fit test dialog"));
    EXPECT_EQ(built, 10);
    ASSERT_NE(page.window, nullptr);
    // The context comes back without its type, so the caller must cast it to the type the builder
    // stored.
    EXPECT_EQ(*std::static_pointer_cast<int>(page.context), 7);
    // An unknown name gives an empty result, not a failure.
    EXPECT_EQ(ui::BuildRegisteredWindow(QStringLiteral("No such window")).window, nullptr);
}

} // namespace
