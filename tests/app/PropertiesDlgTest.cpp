// The "File Properties" sheet, driven offscreen with real clicks and keys; message boxes go
// to a recording double.
#include "app/Options.h"
#include "app/PropertiesDlg.h"
#include "app/ShellJobApplication.h"
#include "document/Document.h"
#include "document/PropertiesEvents.h"
#include "platform/ui/DialogSeam.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

namespace {

template <class W>
W *FindIn(QWidget &dialog, const char *name)
{
    // Matches both the object name and the class W, searching nested children too. A miss is
    // recorded as a non-fatal failure and null still comes back, so a caller must check the
    // pointer or be sure of the name.
    W *widget = dialog.findChild<W *>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Shows the page holding the control and clicks it.
void Click(CPropertiesDlg &dialog, const char *name)
{
    QWidget *control = FindIn<QWidget>(dialog, name);
    if (!control)
        return;
    // A control on a hidden page can't be clicked, so the page that is its ancestor is brought
    // forward first. The ok and cancel buttons belong to no page: nothing matches and the current
    // page stays.
    auto *tabs = dialog.findChild<QTabWidget *>();
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->isAncestorOf(control))
            tabs->setCurrentIndex(i);
    // Near the left edge and at mid height, because a radio button reacts only on its indicator
    // and label; the centre of a wide one could miss both.
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(4, control->height() / 2));
}

void Type(CPropertiesDlg &dialog, const char *name, const QString &text)
{
    // Both KB fields are on page 1, the second tab.
    dialog.SetActivePage(1);
    auto *field = FindIn<QLineEdit>(dialog, name);
    field->setFocus();
    // Select all and delete empty the field through key events, as a user would. With an empty
    // text nothing more is typed and the field stays blank, which one refused case needs.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

// State behind the sheet's callbacks, which the tests set before a click and read after it. The
// callbacks hold a pointer to this object, so it must be declared before the dialog and outlive
// it.
struct Fixture
{
    ui::RecordingDialogs boxes;
    // Must follow boxes: members are built in declaration order and destroyed in reverse, so the
    // recorder exists for as long as it is installed.
    ui::ScopedDialogs scoped{boxes};
    std::map<QString, QString> workspaces{{QStringLiteral("ABC"), QStringLiteral("Alpha school")}};
    QString selectAnswer;
    bool selectOk = true;
    // Empty until the sheet stores a default, which tells "never called" apart from a stored 0.
    std::optional<std::uint32_t> defaultDraft;

    CPropertiesDlg::Services Services()
    {
        CPropertiesDlg::Services s;
        // A code missing from the map gives nullopt, which the sheet shows as the code with a
        // question mark: "XYZ" becomes "XYZ?".
        s.workspaceDescription = [this](const QString &code) -> std::optional<QString> {
            const auto it = workspaces.find(code);
            return it == workspaces.end() ? std::nullopt : std::optional<QString>(it->second);
        };
        // A cancelled choice returns false and leaves the code as it was passed in; an accepted
        // one may hand back an empty code.
        s.selectWorkspace = [this](QString &code) {
            if (selectOk)
                code = selectAnswer;
            return selectOk;
        };
        s.setDefaultDraftSize = [this](std::uint32_t bytes) { defaultDraft = bytes; };
        return s;
    }
};

// Sizes are in KB, and a finalKB of 0 stands for keeping the original size. Fields not set here
// keep their JobProperties defaults.
JobProperties Values(std::uint32_t finalKB, std::uint32_t draftKB, const QString &workspace = QString())
{
    JobProperties p;
    p.finalKB = finalKB;
    p.draftKB = draftKB;
    p.workspaceCode = workspace;
    return p;
}

TEST(PropertiesDlg, KeepOriginalSizeOffers1024AndAdjustToTakesIt)
{
    Fixture f;
    CPropertiesDlg dialog(Values(0, 512), f.Services());
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("File Properties"));
    auto *finalKB = FindIn<QLineEdit>(dialog, "finalKB");
    EXPECT_TRUE(FindIn<QRadioButton>(dialog, "keepOriginal")->isChecked());
    // The 1024 is only an offer: the field is disabled and the job's own value is still 0 until
    // adjustFinal is chosen.
    EXPECT_EQ(finalKB->text(), QStringLiteral("1024"));
    EXPECT_FALSE(finalKB->isEnabled());
    EXPECT_EQ(FindIn<QLineEdit>(dialog, "draftKB")->text(), QStringLiteral("512"));

    Click(dialog, "adjustFinal");
    EXPECT_TRUE(finalKB->isEnabled());
    Click(dialog, "keepOriginal");
    EXPECT_FALSE(finalKB->isEnabled());
    // Going back and forth between the two choices must not lose the offered 1024.
    Click(dialog, "adjustFinal");
    Click(dialog, "ok");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Values().finalKB, 1024u);
    EXPECT_EQ(dialog.Values().draftKB, 512u);
    EXPECT_TRUE(f.boxes.messageBoxes.empty());
}

TEST(PropertiesDlg, KeepOriginalSizeHandsBackZeroWhateverTheField)
{
    Fixture f;
    CPropertiesDlg dialog(Values(1, 100), f.Services());
    dialog.show();
    EXPECT_TRUE(FindIn<QRadioButton>(dialog, "adjustFinal")->isChecked());
    EXPECT_EQ(FindIn<QLineEdit>(dialog, "finalKB")->text(), QStringLiteral("1"));
    Click(dialog, "keepOriginal");
    Click(dialog, "ok");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The field still holds 1, but the radio button decides: keepOriginal gives 0.
    EXPECT_EQ(dialog.Values().finalKB, 0u);
}

TEST(PropertiesDlg, KBFieldsTakeOnlyWholeNumbersThatFitTheBudget)
{
    struct Case
    {
        const char *field;
        const char *text;
    };
    // The limit comes from sizes being 32-bit byte counts: 4194303 * 1024 = 4294966272 fits, while
    // 4194304 * 1024 = 4294967296 is one past the largest. 99999999999 is too big even as a count
    // of KB.
    const Case refused[] = {{"draftKB", "4194304"}, {"draftKB", "12x"}, {"finalKB", "4194304"},
                            {"finalKB", "-1"},      {"draftKB", ""},    {"finalKB", "99999999999"}};
    for (const Case &c : refused) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        // A new fixture for each case starts the message box count at zero again.
        Fixture f;
        CPropertiesDlg dialog(Values(2048, 512), f.Services());
        dialog.show();
        Type(dialog, c.field, QString::fromLatin1(c.text));
        // Leaves the page of the KB fields, so that finding index 1 below proves the sheet itself
        // went back to it.
        dialog.SetActivePage(0);
        Click(dialog, "ok");
        ASSERT_EQ(f.boxes.messageBoxes.size(), 1u);
        EXPECT_TRUE(f.boxes.messageBoxes[0].text.contains(QStringLiteral("4194303")));
        // The sheet stays open on the field, and nothing was handed back.
        EXPECT_TRUE(dialog.isVisible());
        // A dialog not yet finished also has a result other than Accepted, so the visibility check
        // above is what shows it is still open.
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.findChild<QTabWidget *>()->currentIndex(), 1);
        EXPECT_EQ(dialog.Values().finalKB, 2048u);
        EXPECT_EQ(dialog.Values().draftKB, 512u);

        // In the finalKB cases the draft field still holds a good 512, yet the click is refused as
        // well: setDefault checks both fields before storing anything.
        Click(dialog, "setDefault");
        EXPECT_EQ(f.boxes.messageBoxes.size(), 2u);
        EXPECT_FALSE(f.defaultDraft);
    }

    Fixture f;
    CPropertiesDlg dialog(Values(2048, 512), f.Services());
    dialog.show();
    // The largest size allowed, with spaces around it that must be ignored.
    Type(dialog, "finalKB", QStringLiteral(" 4194303 "));
    Type(dialog, "draftKB", QStringLiteral("0"));
    Click(dialog, "ok");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Values().finalKB, 4194303u);
    EXPECT_EQ(dialog.Values().draftKB, 0u);
}

TEST(PropertiesDlg, SetAsDefaultStoresTheDraftSizeAtOnceEvenIfCancelled)
{
    Fixture f;
    CPropertiesDlg dialog(Values(2048, 512), f.Services());
    dialog.show();
    Type(dialog, "draftKB", QStringLiteral("300"));
    Click(dialog, "setDefault");
    ASSERT_TRUE(f.defaultDraft);
    // Typed in KB but stored in bytes: 300 becomes 307200.
    EXPECT_EQ(*f.defaultDraft, 300u * 1024u);
    Click(dialog, "cancel");
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(*f.defaultDraft, 300u * 1024u);
    // Cancelling drops the typed 300 from the job's values, though the default stored a moment ago
    // stays.
    EXPECT_EQ(dialog.Values().draftKB, 512u);
}

TEST(PropertiesDlg, GeneralPageNumberingPrimaryAndWorkspace)
{
    Fixture f;
    JobProperties values = Values(0, 512, QStringLiteral("XYZ"));
    values.imagesIndexed = true;
    CPropertiesDlg dialog(values, f.Services());
    dialog.show();
    EXPECT_TRUE(FindIn<QRadioButton>(dialog, "indexed")->isChecked());
    EXPECT_TRUE(FindIn<QRadioButton>(dialog, "primaryLast")->isChecked());
    auto *workspace = FindIn<QLabel>(dialog, "workspaceText");
    EXPECT_EQ(workspace->text(), QStringLiteral("XYZ?"));

    Click(dialog, "sequential");
    Click(dialog, "primaryFirst");
    // Each group keeps one choice of its own.
    EXPECT_FALSE(FindIn<QRadioButton>(dialog, "indexed")->isChecked());
    EXPECT_TRUE(FindIn<QRadioButton>(dialog, "sequential")->isChecked());

    f.selectAnswer = QStringLiteral("ABC");
    Click(dialog, "change");
    EXPECT_EQ(workspace->text(), QStringLiteral("Alpha school"));
    // From here the selection is cancelled, so the shown workspace must not change.
    f.selectOk = false;
    Click(dialog, "change");
    EXPECT_EQ(workspace->text(), QStringLiteral("Alpha school"));
    f.selectOk = true;
    // An accepted empty code is a real choice, the default workspace, unlike a cancelled
    // selection.
    f.selectAnswer.clear();
    Click(dialog, "change");
    EXPECT_EQ(workspace->text(), QStringLiteral("[default]"));
    f.selectAnswer = QStringLiteral("ABC");
    Click(dialog, "change");

    Click(dialog, "ok");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.Values().imagesIndexed);
    EXPECT_TRUE(dialog.Values().primaryFirst);
    EXPECT_EQ(dialog.Values().workspaceCode, QStringLiteral("ABC"));

    // Not shown on purpose or clicked: the workspace text is already filled in by the constructor.
    CPropertiesDlg empty(Values(0, 512), f.Services());
    EXPECT_EQ(FindIn<QLabel>(empty, "workspaceText")->text(), QStringLiteral("[default]"));
}

TEST(PropertiesDlg, ControlsLieInsideTheSheetAndPaint)
{
    Fixture f;
    CPropertiesDlg dialog(Values(2048, 512, QStringLiteral("ABC")), f.Services());
    dialog.show();
    const QRect sheet = dialog.rect();
    for (const char *name : {"ok", "cancel"}) {
        QWidget *w = FindIn<QWidget>(dialog, name);
        // The button's corner is mapped to sheet coordinates, since its own geometry is relative
        // to whatever parent holds it.
        EXPECT_TRUE(sheet.contains(QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size()))) << name;
    }
    for (int page = 0; page < 2; ++page) {
        dialog.SetActivePage(page);
        QWidget *current = dialog.findChild<QTabWidget *>()->currentWidget();
        // Direct children only, because geometry() is relative to the parent and so comparable
        // with the page's rectangle for these alone. Widgets without an object name are skipped.
        for (QWidget *w : current->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (w->objectName().isEmpty())
                continue;
            EXPECT_TRUE(current->rect().contains(w->geometry())) << w->objectName().toStdString();
        }
    }
    // The workspace text is drawn: its area is not all one colour.
    dialog.SetActivePage(0);
    auto *label = FindIn<QLabel>(dialog, "workspaceText");
    const QImage image = label->grab().toImage();
    bool varied = false;
    // Compares the pixels with the top left one and stops at the first that differs.
    for (int y = 0; y < image.height() && !varied; ++y)
        for (int x = 0; x < image.width() && !varied; ++x)
            varied = image.pixel(x, y) != image.pixel(0, 0);
    EXPECT_TRUE(varied);
}

// Through the shell, as the document asks: the sheet runs modally over a real document.
TEST(PropertiesDlg, ShellSheetEditsTheJobAndTheDefaultDraftOption)
{
    ui::RecordingDialogs boxes;
    ui::ScopedDialogs scoped(boxes);
    ShellJobApplication app(nullptr, nullptr, {});
    CTheDocument doc(&app);
    // Not a whole number of KB: 1500 / 1024 rounds down to the 1 that the sheet shows.
    doc.SetStoredImageSize(1500);
    doc.SetPreviewBitmapSize(100 * 1024);
    // The options are global to the test program, so the old default is put back at the end.
    const std::uint32_t oldDefault = GetOptions().defaultDraftSize;
    bool driven = false;
    // OnProperties blocks while the sheet is open, so the clicks are queued beforehand and run
    // inside the sheet's own event loop.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        auto *sheet = dynamic_cast<CPropertiesDlg *>(dialog);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(FindIn<QLineEdit>(*sheet, "finalKB")->text(), QStringLiteral("1"));
        Type(*sheet, "draftKB", QStringLiteral("64"));
        Click(*sheet, "setDefault");
        Click(*sheet, "ok");
        driven = true;
    });
    doc.OnProperties();
    EXPECT_TRUE(driven);
    // The final size was not touched, but OK writes back the 1 KB shown, so 1500 bytes become
    // 1024.
    EXPECT_EQ(doc.StoredImageSize(), 1024u);
    EXPECT_EQ(doc.PreviewBitmapSize(), 64u * 1024u);
    EXPECT_EQ(GetOptions().defaultDraftSize, 64u * 1024u);
    EXPECT_TRUE(doc.IsModified());
    GetOptions().defaultDraftSize = oldDefault;
}

} // namespace
