// Names typed into the real file and folder dialogs: a name holding a double quote (which Qt's
// dialog reads as a list of quoted names) chooses what was typed, or nothing with a message -
// never the part after the quote. The dialogs run modally as the program runs them, driven by
// real key and mouse events.
#include "platform/ui/DialogSeam.h"

#include "support/Deadline.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The real dialogs for files and folders, message boxes recorded (the dialogs' own refusals go
// through the seam).
class RealFileDialogs : public ui::RecordingDialogs {
public:
    std::optional<ui::FileDialogResult> FileDialog(const ui::FileDialogRequest &request) override
    {
        return ui::StandardDialogs().FileDialog(request);
    }
    std::optional<QString> FolderDialog(const ui::FolderDialogRequest &request) override
    {
        return ui::StandardDialogs().FolderDialog(request);
    }
};

// Types text as a keyboard does, one key event per character (QTest::keyClicks sends only
// Latin-1 text).
void Type(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

QLineEdit *NameEdit(QFileDialog &dialog) { return dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")); }

// Runs `show` (which shows a file dialog modally and returns once it closes) and, once the dialog
// is up, hands it to act. A dialog act leaves open is cancelled, and so is a box of Qt's own (by a
// timer of its own: a timer does not fire again while its handler runs).
void WithModalDialog(const std::function<void()> &show, const std::function<void(QFileDialog &)> &act)
{
    QTimer boxes;
    boxes.setInterval(10);
    QObject::connect(&boxes, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            ADD_FAILURE() << "Qt's own box: " << box->text().toStdString();
            box->reject();
        }
    });
    bool reached = false;
    QTimer dialogs;
    dialogs.setInterval(10);
    QObject::connect(&dialogs, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || reached)
            return;
        reached = true;
        if (!QTest::qWaitForWindowExposed(dialog))
            ADD_FAILURE() << "the dialog was not shown";
        act(*dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the dialog was left open with " << NameEdit(*dialog)->text().toStdString();
            dialog->reject();
        }
    });
    boxes.start();
    dialogs.start();
    show();
    EXPECT_TRUE(reached) << "no dialog was shown";
}

QFileSystemModel *DialogModel(QFileDialog &dialog)
{
    return dialog.findChild<QFileSystemModel *>(QStringLiteral("qt_filesystem_model"));
}

bool MakeFolder(const QString &path) { return QDir().mkpath(path); }

// Each folder whose listing a test waits for holds a folder named "seen", which nothing but the
// listing brings into the dialog's model (Qt adds a typed name's entry itself).
bool MakeSeen(const QString &folder) { return QDir().mkpath(QDir(folder).filePath(QStringLiteral("seen"))); }

// Whether the dialog's model has listed the folder (it lists the dialog's own folder, and the
// name field's completion lists the folders on a typed path).
bool Listed(QFileDialog &dialog, const QString &folder)
{
    QFileSystemModel *files = DialogModel(dialog);
    const QModelIndex index = files ? files->index(folder) : QModelIndex();
    for (int row = 0; index.isValid() && row < files->rowCount(index); ++row)
        if (files->fileName(files->index(row, 0, index)) == QLatin1String("seen"))
            return true;
    return false;
}

enum class Enter {
    // Typed and entered as soon as the dialog shows.
    AtOnce,
    // As by a user who looks at the dialog's folder before typing and pauses before Enter: typed
    // once the dialog has listed its folder, entered once it has listed a given one too.
    AfterListing,
};

// Types into the dialog's name field and presses Enter.
void TypeAndEnter(QFileDialog &dialog, const QString &typed, Enter when = Enter::AtOnce,
                  const QString &listed = QString())
{
    QLineEdit *edit = NameEdit(dialog);
    ASSERT_NE(edit, nullptr);
    const QString own = dialog.directory().absolutePath();
    if (when == Enter::AfterListing) {
        ASSERT_TRUE(WaitUntil([&] { return Listed(dialog, own); })) << own.toStdString();
    }
    edit->setFocus();
    edit->clear();
    Type(edit, typed);
    ASSERT_EQ(edit->text(), typed);
    if (when == Enter::AfterListing) {
        ASSERT_TRUE(WaitUntil([&] { return Listed(dialog, listed); })) << listed.toStdString();
    }
    QTest::keyClick(edit, Qt::Key_Return);
}

// The folder chooser shown from start, driven by act while it is up; what it chose.
std::optional<QString> ChooseFolder(const QString &start, const std::function<void(QFileDialog &)> &act,
                                    const QString &caption = QString())
{
    std::optional<QString> chosen;
    WithModalDialog(
        [&] {
            ui::FolderDialogRequest request;
            request.caption = caption;
            request.directory = start;
            chosen = ui::CurrentDialogs().FolderDialog(request);
        },
        act);
    return chosen;
}

bool MakeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x", 1) == 1;
}

TEST(TypedNameDialog, FolderDialogChoosesTheTypedFolderWithQuotesInItsName)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString start = root.filePath(QStringLiteral("start"));
    ASSERT_TRUE(MakeFolder(start));
    // Each folder sits beside one named after the part of its name after the last quote, which
    // Qt's reading of the quote would choose; the first typed path Qt reads as "/". A hidden
    // folder is one the dialog's list leaves out once it has listed the folder it is in.
    struct Case {
        const char *folder; // under the temporary folder
        const char *typed;  // %1 is the temporary folder; a bare name is in "start"
        // The folder (under the temporary folder) the dialog has listed when Enter comes after
        // the listing; the typed folder's own folder when none.
        const char *listed = nullptr;
    } cases[] = {
        {"hand/pics 'q\"", "%1/hand/pics 'q\"/"},
        {"hand/pics 'q\"", "%1/hand/pics 'q\""},
        {"start/a\"b", "a\"b"},
        {"start/\"a\" \"b\"", "\"a\" \"b\""},
        {"Ёлка \"новая\"", "%1/Ёлка \"новая\""},
        // The name field's completion does not list a folder on the typed path whose name holds a
        // quote: the wait is for the temporary folder, which it lists.
        {"写真 \"一\"/二\"", "%1/写真 \"一\"/二\"/", ""},
        {"hand/.dot \"q", "%1/hand/.dot \"q/"},
        {"start/.dot \"q", ".dot \"q"},
        // A hidden folder on the way: the list leaves it out, and its own entries with it.
        {"start/.hid/in \"q", ".hid/in \"q", "start"},
    };
    for (const char *decoy : {"start/b", "start/a", "start/二", "start/q", "hand/b"})
        ASSERT_TRUE(MakeFolder(root.filePath(QString::fromUtf8(decoy))));
    for (const QString &folder : {root.path(), start, root.filePath(QStringLiteral("hand"))})
        ASSERT_TRUE(MakeSeen(folder));
    RealFileDialogs dialogs;
    ui::ScopedDialogs scope(dialogs);
    for (const Case &c : cases) {
        const QString folder = root.filePath(QString::fromUtf8(c.folder));
        const QString typed = QString::fromUtf8(c.typed).replace(QStringLiteral("%1"), root.path());
        const QString listed =
            c.listed ? QDir::cleanPath(root.filePath(QString::fromUtf8(c.listed))) : QFileInfo(folder).absolutePath();
        ASSERT_TRUE(MakeFolder(folder));
        for (const Enter when : {Enter::AtOnce, Enter::AfterListing}) {
            SCOPED_TRACE(typed.toStdString() + (when == Enter::AtOnce ? " at once" : " after listing"));
            const std::optional<QString> chosen = ChooseFolder(
                start, [&](QFileDialog &dialog) { TypeAndEnter(dialog, typed, when, listed); },
                QStringLiteral("Images from disk"));
            EXPECT_EQ(chosen.value_or(QString()).toStdString(), folder.toStdString());
            EXPECT_TRUE(dialogs.messageBoxes.empty());
            dialogs.messageBoxes.clear();
        }
    }
}

TEST(TypedNameDialog, FolderDialogAcceptButtonTakesTheTypedFolder)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("x\"y"));
    ASSERT_TRUE(MakeFolder(folder));
    RealFileDialogs dialogs;
    ui::ScopedDialogs scope(dialogs);
    const std::optional<QString> chosen = ChooseFolder(root.path(), [&](QFileDialog &dialog) {
        QLineEdit *edit = NameEdit(dialog);
        edit->setFocus();
        Type(edit, QStringLiteral("x\"y"));
        QPushButton *choose =
            dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Open);
        // The folder's own listing arrives from Qt's file-system thread and updates the button.
        EXPECT_TRUE(LetTimersDueWithinFire(100));
        EXPECT_TRUE(choose->isEnabled());
        QTest::mouseClick(choose, Qt::LeftButton);
    });
    EXPECT_EQ(chosen.value_or(QString()).toStdString(), folder.toStdString());
}

TEST(TypedNameDialog, QuotedTextNamingNoFolderIsRefusedNotReadAsAnother)
{
    QTemporaryDir root;
    // Qt reads each of these as a folder that exists ("/", "b", the starting folder).
    for (const char *decoy : {"b", "hand", "q"})
        ASSERT_TRUE(MakeFolder(root.filePath(QString::fromUtf8(decoy))));
    ASSERT_TRUE(MakeSeen(root.path()));
    ASSERT_TRUE(MakeFile(root.filePath(QStringLiteral("notes \"q"))));
    ASSERT_TRUE(MakeFile(root.filePath(QStringLiteral(".notes \"q"))));
    RealFileDialogs dialogs;
    ui::ScopedDialogs scope(dialogs);
    const struct {
        QString typed;
        const char *why;
    } cases[] = {
        {root.filePath(QStringLiteral("hand/gone 'q\"/")), "Folder not found"},
        {QStringLiteral("a\"b\""), "Folder not found"},
        {QStringLiteral("gone\""), "Folder not found"},
        {QStringLiteral("\"hand\" \"b\""), "Folder not found"},
        {QStringLiteral(".gone \"q"), "Folder not found"},
        {QStringLiteral("notes \"q"), "This is a file, not a folder"},
        {QStringLiteral(".notes \"q"), "This is a file, not a folder"},
    };
    for (const auto &c : cases) {
        for (const Enter when : {Enter::AtOnce, Enter::AfterListing}) {
            SCOPED_TRACE(c.typed.toStdString() + (when == Enter::AtOnce ? " at once" : " after listing"));
            dialogs.messageBoxes.clear();
            const std::optional<QString> chosen = ChooseFolder(root.path(), [&](QFileDialog &dialog) {
                TypeAndEnter(dialog, c.typed, when, root.path());
                EXPECT_TRUE(dialog.isVisible());
                ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
                EXPECT_TRUE(dialogs.messageBoxes[0].text.startsWith(c.typed + QLatin1Char('\n')));
                EXPECT_TRUE(dialogs.messageBoxes[0].text.contains(QString::fromUtf8(c.why)))
                    << dialogs.messageBoxes[0].text.toStdString();
                QTest::keyClick(NameEdit(dialog), Qt::Key_Escape);
            });
            EXPECT_FALSE(chosen.has_value()) << chosen->toStdString();
        }
    }
}

TEST(TypedNameDialog, OpenDialogsTakeTheTypedFileWhole)
{
    QTemporaryDir root;
    for (const char *name : {"report\"2.txt", "2.txt", "a.txt", "b.txt", "x.txt", ".f \"q.txt", "q.txt", "pic\"1.jpg",
                             "1.jpg"})
        ASSERT_TRUE(MakeFile(root.filePath(QString::fromUtf8(name))));
    ASSERT_TRUE(MakeFolder(root.filePath(QStringLiteral("in\"side"))));
    ASSERT_TRUE(MakeFile(root.filePath(QStringLiteral("in\"side/x.txt"))));
    ASSERT_TRUE(MakeSeen(root.path()));
    RealFileDialogs dialogs;
    ui::ScopedDialogs scope(dialogs);
    struct Case {
        ui::FileDialogRequest::Mode mode;
        QString typed;
        QStringList chosen;
        QString filter = QString();
    } cases[] = {
        {ui::FileDialogRequest::OpenFile, QStringLiteral("report\"2.txt"), {root.filePath(QStringLiteral("report\"2.txt"))}},
        {ui::FileDialogRequest::OpenFiles, root.filePath(QStringLiteral("report\"2.txt")),
         {root.filePath(QStringLiteral("report\"2.txt"))}},
        // Qt's own list form still names several files.
        {ui::FileDialogRequest::OpenFiles, QStringLiteral("\"a.txt\" \"b.txt\""),
         {root.filePath(QStringLiteral("a.txt")), root.filePath(QStringLiteral("b.txt"))}},
        {ui::FileDialogRequest::OpenFile, QStringLiteral("\"a.txt\""), {root.filePath(QStringLiteral("a.txt"))}},
        // Files the dialog's list leaves out once it has listed their folder: a hidden one, and
        // one outside the chosen type (a typed name is taken whatever its type, as Qt takes one
        // without a quote).
        {ui::FileDialogRequest::OpenFile, QStringLiteral(".f \"q.txt"), {root.filePath(QStringLiteral(".f \"q.txt"))}},
        {ui::FileDialogRequest::OpenFiles, root.filePath(QStringLiteral(".f \"q.txt")),
         {root.filePath(QStringLiteral(".f \"q.txt"))}},
        {ui::FileDialogRequest::OpenFile, QStringLiteral("pic\"1.jpg"), {root.filePath(QStringLiteral("pic\"1.jpg"))},
         QStringLiteral("Text files (*.txt)")},
    };
    for (const Case &c : cases) {
        for (const Enter when : {Enter::AtOnce, Enter::AfterListing}) {
            SCOPED_TRACE(c.typed.toStdString() + (when == Enter::AtOnce ? " at once" : " after listing"));
            std::optional<ui::FileDialogResult> result;
            WithModalDialog(
                [&] {
                    ui::FileDialogRequest request;
                    request.mode = c.mode;
                    request.directory = root.path();
                    request.filter = c.filter;
                    result = ui::CurrentDialogs().FileDialog(request);
                },
                [&](QFileDialog &dialog) { TypeAndEnter(dialog, c.typed, when, root.path()); });
            EXPECT_EQ(result.value_or(ui::FileDialogResult{}).files.join(QLatin1Char('|')).toStdString(),
                      c.chosen.join(QLatin1Char('|')).toStdString());
        }
    }
    EXPECT_TRUE(dialogs.messageBoxes.empty());

    // A folder typed into an open dialog opens there; a name in it is then chosen as usual.
    std::optional<ui::FileDialogResult> result;
    WithModalDialog(
        [&] {
            ui::FileDialogRequest request;
            request.directory = root.path();
            result = ui::CurrentDialogs().FileDialog(request);
        },
        [&](QFileDialog &dialog) {
            TypeAndEnter(dialog, QStringLiteral("in\"side"));
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(dialog.directory().absolutePath(), root.filePath(QStringLiteral("in\"side")));
            TypeAndEnter(dialog, QStringLiteral("x.txt"));
        });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->files.join(QLatin1Char('|')).toStdString(), root.filePath(QStringLiteral("in\"side/x.txt")).toStdString());
}

TEST(TypedNameDialog, QuotedListForms)
{
    struct Case {
        const char *typed;
        std::optional<QStringList> names;
    } cases[] = {
        {"\"a\"", QStringList{QStringLiteral("a")}},
        {" \"a b\"  \"c\" ", QStringList{QStringLiteral("a b"), QStringLiteral("c")}},
        {"a\"b", std::nullopt},
        {"\"a\" b", std::nullopt},
        {"\"a\"\"b\"", std::nullopt},
        {"\"\"", std::nullopt},
        {"\"a", std::nullopt},
        {"plain", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ui::QuotedNameList(QString::fromUtf8(c.typed)), c.names) << c.typed;
}

} // namespace
