// The notes dialog, driven offscreen with real keys and clicks.
#include "app/NotesDlg.h"
#include "app/ShellJobApplication.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Looks a child up by object name. It uses EXPECT because gtest's ASSERT macros work only in
// functions returning void, so a missing widget is reported and null comes back.
template <class W>
W *Find(QWidget &dialog, const char *name)
{
    W *widget = dialog.findChild<W *>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Notes use CR LF between lines while the text box uses a bare LF, so the tests see both forms and
// check the conversion.
const QString kNotes = QStringLiteral("Retakes on Friday\r\nBring the blue backdrop");

TEST(NotesDlg, ReadOnlyOffersOnlyCancelAndGivesTheTextBackUnchanged)
{
    CNotesDlg dialog(kNotes, false);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Dialog"));
    EXPECT_TRUE(Find<QPushButton>(dialog, "ok")->isHidden());
    EXPECT_TRUE(Find<QPushButton>(dialog, "cancel")->isVisible());
    auto *notes = Find<QPlainTextEdit>(dialog, "notes");
    EXPECT_TRUE(notes->isReadOnly());
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("Retakes on Friday\nBring the blue backdrop"));

    // Typing into the read-only box must leave its text alone.
    QTest::keyClicks(notes, QStringLiteral("xyz"));
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("Retakes on Friday\nBring the blue backdrop"));
    QTest::mouseClick(Find<QPushButton>(dialog, "cancel"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // The result has its CR LF again, although the box showed a bare LF.
    EXPECT_EQ(dialog.Notes(), kNotes);
}

TEST(NotesDlg, EditableStartsAtTheEndAndReturnAddsALine)
{
    CNotesDlg dialog(kNotes, true);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    auto *notes = Find<QPlainTextEdit>(dialog, "notes");
    EXPECT_FALSE(notes->isReadOnly());
    EXPECT_TRUE(Find<QPushButton>(dialog, "ok")->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), notes);
    // The character count includes the closing paragraph mark, so the last cursor position is one
    // less: 41 visible positions, count 42.
    EXPECT_EQ(notes->textCursor().position(), notes->document()->characterCount() - 1);

    QTest::keyClick(notes, Qt::Key_Return);
    QTest::keyClicks(notes, QStringLiteral("Lunch at 12"));
    // Return went into the text; the dialog is still open.
    EXPECT_TRUE(dialog.isVisible());
    QTest::mouseClick(Find<QPushButton>(dialog, "ok"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The line break typed with Return comes back as CR LF, like the ones that were there before.
    EXPECT_EQ(dialog.Notes(), kNotes + QStringLiteral("\r\nLunch at 12"));
}

// The edits reach the box, but Cancel makes Notes return the text the dialog was opened with.
TEST(NotesDlg, CancelAfterEditingGivesTheOriginalText)
{
    CNotesDlg dialog(kNotes, true);
    dialog.show();
    QTest::keyClicks(Find<QPlainTextEdit>(dialog, "notes"), QStringLiteral(" changed"));
    QTest::mouseClick(Find<QPushButton>(dialog, "cancel"), Qt::LeftButton);
    EXPECT_EQ(dialog.Notes(), kNotes);
}

TEST(NotesDlg, ShellRunsTheDialogModally)
{
    ShellJobApplication app(nullptr, nullptr, {});
    QString notes = QStringLiteral("First");
    // ShowNotes blocks in its own event loop, so the keys and clicks are queued beforehand and run
    // once the dialog is up.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto *edit = Find<QPlainTextEdit>(*dialog, "notes");
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, QStringLiteral("Second"));
        QTest::mouseClick(Find<QPushButton>(*dialog, "ok"), Qt::LeftButton);
    });
    EXPECT_TRUE(app.ShowNotes(notes, true));
    EXPECT_EQ(notes, QStringLiteral("First\r\nSecond"));

    // Read-only, the only way out is Cancel.
    bool closed = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(Find<QPushButton>(*dialog, "ok")->isHidden());
        QTest::mouseClick(Find<QPushButton>(*dialog, "cancel"), Qt::LeftButton);
        closed = true;
    });
    app.ShowNotesReadOnly(QStringLiteral("Read me"));
    // The flag shows that the queued steps ran to their end, and the call returned after Cancel.
    EXPECT_TRUE(closed);
}

} // namespace
