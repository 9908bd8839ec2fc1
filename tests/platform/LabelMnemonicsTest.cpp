// Dialog labels with a mnemonic take the control after them as their buddy, so the letter
// shows underlined (not a literal "&") and Alt+letter moves the focus there.
#include "platform/ui/LabelMnemonics.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Builds a dialog whose children are created in a fixed order, since the expected buddies follow
// from that order, and checks which control each label gets. One test runs the assignment directly
// on a dialog that was never shown. The other installs it for the application, lets showing the
// dialog do the work, and confirms the result with a simulated key press.
struct Form {
    QDialog dialog;
    QLabel *files = new QLabel(QStringLiteral("&Files to import"), &dialog);
    QGroupBox *group = new QGroupBox(QStringLiteral("Limit"), &dialog);
    QLabel *note = new QLabel(QStringLiteral("note"), &dialog);
    QLineEdit *list = new QLineEdit(&dialog);
    QLabel *literal = new QLabel(QStringLiteral("Smith && Co"), &dialog);
    QLineEdit *name = new QLineEdit(&dialog);
    QLabel *kept = new QLabel(QStringLiteral("&Kept"), &dialog);
    QLineEdit *other = new QLineEdit(&dialog);
    QPushButton *ok = new QPushButton(QStringLiteral("OK"), &dialog);
    QLabel *last = new QLabel(QStringLiteral("&Last"), &dialog);
    Form()
    {
        // Set before any assignment runs. The control after this label is other, so finding name
        // afterwards shows that an existing buddy is left alone.
        kept->setBuddy(name);
        ok->setFocusPolicy(Qt::StrongFocus);
    }
};

} // namespace

TEST(LabelMnemonicsTest, EachMnemonicLabelTakesTheNextControlThatTakesTheFocus)
{
    Form form;
    ui::AssignLabelBuddies(&form.dialog);
    EXPECT_EQ(form.files->buddy(), form.list) << "labels and group boxes in between are skipped";
    EXPECT_EQ(form.literal->buddy(), nullptr) << "a doubled ampersand is no mnemonic";
    EXPECT_EQ(form.kept->buddy(), form.name) << "a buddy already set stays";
    EXPECT_EQ(form.last->buddy(), nullptr) << "nothing follows the last label";
    EXPECT_EQ(form.note->buddy(), nullptr);
}

TEST(LabelMnemonicsTest, AShownWindowsLabelsMoveTheFocusWithAltAndTheLetter)
{
    ui::InstallLabelMnemonics();
    Form form;
    form.dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form.dialog));
    EXPECT_EQ(form.files->buddy(), form.list);
    // Start from a different field, so that list can only have gained the focus through Alt+F.
    form.name->setFocus();
    QTest::keyClick(&form.dialog, Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(form.list->hasFocus());
}
