// The hot folder component: names made from job text stay inside the folder and never
// replace a file, files stay hidden until the job commits, dropped files and jobs leave
// nothing, its settings go through a property bag, and its setup dialog edits them.

#include "common/ComponentRegistry.h"
#include "common/ComponentSettings.h"
#include "engine/components/HotFolder.h"
#include "engine/components/HotFolderSetupDlg.h"
#include "engine/imaging/ImageCodecs.h"
#include "platform/registry/SettingsStore.h"
#include "platform/ui/DialogSeam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using components::HotFolderDump;

namespace {

// Sets up a dump component whose folder lies one level below a temporary root, so a name that
// climbs out with ".." would land in the root, where Outside() sees it. The folder itself is not
// created here; that is left to StartJob. The component is held by a shared pointer so that a test
// can release it in the middle of a job.
struct HotFolderFixture
{
    QTemporaryDir root;
    QString folder;
    std::shared_ptr<HotFolderDump> dump = std::make_shared<HotFolderDump>();

    HotFolderFixture()
    {
        folder = QDir(root.path()).filePath("hot");
        dump->Props().folder = folder;
        dump->Props().format = jvqImage::FormatPng;
    }
    /// Asks for a file of the title and writes some bytes to it; the path given.
    QString Write(const QString &title)
    {
        QString path;
        EXPECT_EQ(dump->OutputFile("page", title, "page", 4, 3, 1, &path), S_OK);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        // The file is closed by its destructor when this returns, so the bytes are written before
        // a caller passes the path to FileDone.
        file.write(title.toUtf8());
        return path;
    }
    // Without QDir::Hidden the listing leaves out names with a leading dot, so the difference
    // between this and All() is what the job has not yet delivered.
    QStringList Visible() const { return Sorted(QDir(folder).entryList(QDir::Files)); }
    QStringList All() const { return Sorted(QDir(folder).entryList(QDir::Files | QDir::Hidden)); }
    // Sorts by character code, whatever order the directory listing uses. Expected lists must
    // follow it: "." comes before capitals, then "_", then small letters, and "Smith (2).png"
    // precedes "Smith.png" because a space sorts before a dot.
    static QStringList Sorted(QStringList list)
    {
        list.sort();
        return list;
    }
    QStringList Outside() const
    {
        return QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

} // namespace

TEST(HotFolder, NamesFromJobTextStayInsideTheFolderAndNeverReplaceAFile)
{
    HotFolderFixture f;
    ASSERT_EQ(f.dump->StartJob("app", "job"), S_OK);
    ASSERT_TRUE(QFileInfo(f.folder).isDir()) << "the folder is made when the job starts";
    // An empty file put there by someone else, after StartJob has made the folder. Its size of 0
    // at the end shows that neither "Smith" job file was written over it.
    QFile taken(QDir(f.folder).filePath("Smith.png"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();

    // Each title tests one rule: separators become "_", so "../x" gives ".._x" and "a/b\c" gives
    // "a_b_c"; ".." alone gives "_"; the reserved Windows device name CON gets a leading "_"; and
    // the two Smiths, with Smith.png taken, become "Smith (2)" and "Smith (3)".
    const QStringList titles = {"../x", "..", "a/b\\c", "Smith", "Smith", "CON"};
    for (const QString &title : titles) {
        const QString path = f.Write(title);
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(f.folder).absoluteFilePath());
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith('.')) << "hidden until the job commits";
        EXPECT_EQ(f.dump->FileDone(path, 1), S_OK);
    }
    EXPECT_EQ(f.Visible(), QStringList({"Smith.png"}));
    // Six pending files under hidden names plus the existing Smith.png.
    EXPECT_EQ(f.All().size(), 7);
    ASSERT_EQ(f.dump->EndJob(1), S_OK);
    EXPECT_EQ(f.All(), QStringList({".._x.png", "Smith (2).png", "Smith (3).png", "Smith.png", "_.png", "_CON.png",
                                    "a_b_c.png"}))
        << "no temporary file is left";
    EXPECT_EQ(f.Outside(), QStringList({"hot"}));
    // The number goes by order of request, and the content is the title that Write stored, so the
    // rename at commit carried the data along.
    QFile first(QDir(f.folder).filePath("Smith (2).png"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("Smith"));
    EXPECT_EQ(QFileInfo(QDir(f.folder).filePath("Smith.png")).size(), 0);
}

TEST(HotFolder, DroppedFilesAndJobsLeaveNothing)
{
    HotFolderFixture f;
    ASSERT_EQ(f.dump->StartJob("app", "job"), S_OK);
    const QString bad = f.Write("bad");
    // A second argument of 0 rejects the file, which is deleted at once rather than at the end of
    // the job.
    EXPECT_EQ(f.dump->FileDone(bad, 0), S_OK);
    EXPECT_FALSE(QFile::exists(bad));
    const QString unfinished = f.Write("unfinished"); // no "file done": not delivered
    const QString good = f.Write("good");
    f.dump->FileDone(good, 1);
    ASSERT_EQ(f.dump->EndJob(1), S_OK);
    EXPECT_EQ(f.All(), QStringList({"good.png"}));

    // The same component takes a new job after EndJob; good.png from the first job must survive
    // whatever happens to the later ones.
    ASSERT_EQ(f.dump->StartJob("app", "job"), S_OK);
    f.dump->FileDone(f.Write("one"), 1);
    f.dump->FileDone(f.Write("two"), 1);
    // Ending with 0 discards even the files already reported as done, since FileDone(path, 1) only
    // marks them for delivery.
    EXPECT_EQ(f.dump->EndJob(0), S_OK);
    EXPECT_EQ(f.All(), QStringList({"good.png"}));

    ASSERT_EQ(f.dump->StartJob("app", "job"), S_OK);
    f.dump->FileDone(f.Write("left"), 1);
    // This was the only reference, so the destructor runs here and has to remove the pending file
    // itself. Only the fixture's listing functions may be used after this line.
    f.dump.reset(); // released mid-job
    EXPECT_EQ(f.All(), QStringList({"good.png"}));
}

TEST(HotFolder, AJobWithoutAFolderFailsWithADescription)
{
    HotFolderDump dump;
    EXPECT_TRUE(FAILED(dump.StartJob("app", "job")));
    EXPECT_EQ(dump.GetErrorDescription(), QStringLiteral("No hot folder is set up."));
    // With no job running, a request for a file fails and leaves the path empty, so a caller
    // cannot write to a leftover name.
    QString path;
    EXPECT_TRUE(FAILED(dump.OutputFile("p", "t", "p", 1, 1, 1, &path)));
    EXPECT_TRUE(path.isEmpty());

    QTemporaryDir root;
    // A plain file stands where a parent directory would be needed, so creating "sub" below it
    // fails whatever rights the test runs with.
    QFile blocker(QDir(root.path()).filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    dump.Props().folder = QDir(blocker.fileName()).filePath("sub");
    EXPECT_TRUE(FAILED(dump.StartJob("app", "job")));
    EXPECT_TRUE(dump.GetErrorDescription().startsWith("Cannot create the hot folder"));
}

TEST(HotFolder, SettingsGoThroughThePropertyBagAndGiveFormatMediumAndSharpening)
{
    ScopedAppSettings store;
    auto dump = std::make_shared<HotFolderDump>();
    HotFolderDump::Properties p;
    p.folder = QStringLiteral("/srv/lab in");
    p.format = jvqImage::FormatTiff;
    p.dpi = 400;
    p.quality = 75;
    p.medium = 8.5;
    p.profile = QStringLiteral("lab.icc");
    p.sharpen = true;
    p.kernel = 5;
    p.strength = 120;
    dump->Props() = p;
    ASSERT_TRUE(SaveComponentSettings("Print\\BmpDump", dump));
    // A fresh object, so the equality below can only come from the stored values and not from the
    // one that was saved.
    auto loaded = std::make_shared<HotFolderDump>();
    ASSERT_TRUE(LoadComponentSettings("Print\\BmpDump", loaded));
    EXPECT_EQ(loaded->Props(), p);

    BITMAPDUMP_OUTPUT_FORMAT format;
    ASSERT_EQ(loaded->GetOutputFormat(&format), S_OK);
    EXPECT_EQ(format.format, jvqImage::FormatTiff);
    EXPECT_EQ(format.dpi, 400);
    EXPECT_EQ(format.quality, 75);
    BITMAPDUMP_MEDIA media;
    ASSERT_EQ(loaded->GetMedia(&media), S_OK);
    // 8.5 has an exact binary form, so this equality holds in float without a tolerance.
    EXPECT_EQ(media.rollWidth, 8.5f);
    EXPECT_EQ(media.mode, RollLimitsWidth);
    // Starting from 0 makes a call that reports success without filling its outputs fail the
    // checks below.
    std::int16_t on = 0, kernel = 0, strength = 0;
    ASSERT_EQ(loaded->GetSharpening(&on, &kernel, &strength), S_OK);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(kernel, 5);
    EXPECT_EQ(strength, 120);
    QString profile;
    loaded->GetColorProfile(&profile);
    EXPECT_EQ(profile, QStringLiteral("lab.icc"));

    // The medium is read when GetMedia is called, so a change through Props() shows at once
    // without another load.
    loaded->Props().medium = 0;
    ASSERT_EQ(loaded->GetMedia(&media), S_OK);
    EXPECT_EQ(media.mode, RollNone) << "no medium: never turned";
    EXPECT_EQ(jvqImage::FormatFileExtension(jvqImage::FormatTiff, jvqImage::ExtensionUse::HotFolder), QStringLiteral("tif"));
    EXPECT_EQ(jvqImage::FormatFileExtension(jvqImage::FormatJpeg, jvqImage::ExtensionUse::HotFolder), QStringLiteral("jpg"));
}

TEST(HotFolder, IsRegisteredAsABitmapDumpComponent)
{
    components::RegisterHotFolderComponent();
    bool listed = false;
    // The class id and the name must match on the same entry; other components in the category are
    // ignored.
    for (const ComponentClass &c : ComponentRegistry::Instance().InCategory(CATID_BitmapDumpTargets))
        listed = listed || (c.clsid == components::CLSID_HotFolderDump && c.name == QStringLiteral("Hot folder"));
    EXPECT_TRUE(listed);
    const auto object = ComponentRegistry::Instance().Create(components::CLSID_HotFolderDump);
    EXPECT_NE(QueryInterface<IBitmapDump>(object), nullptr);
    EXPECT_NE(QueryInterface<IBitmapDumpSettings>(object), nullptr);
    EXPECT_NE(QueryInterface<IBitmapDumpSetup>(object), nullptr);
    EXPECT_NE(QueryInterface<IPersistPropertyBag>(object), nullptr);
    // The registry is one instance for the whole process, so the entry would otherwise stay
    // visible to tests that run later.
    ComponentRegistry::Instance().Unregister(components::CLSID_HotFolderDump);
}

namespace {

struct HotFolderDialog
{
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs installed{dialogs};
    HotFolderDump::Properties props;
    std::unique_ptr<components::HotFolderSetupDlg> dlg;

    explicit HotFolderDialog(QString folder = QStringLiteral("/srv/in"))
    {
        // props keeps the starting values, so a test can compare the result of a cancelled dialog
        // with them.
        props.folder = std::move(folder);
        dlg = std::make_unique<components::HotFolderSetupDlg>(props);
        dlg->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    }
    template <class W>
    W *Child(const char *name)
    {
        // Matches both the object name and the widget type, so renaming a child or changing its
        // class in the dialog breaks the tests that ask for it.
        W *w = dlg->findChild<W *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Selects and deletes the old content first; typed text would otherwise be added to it,
    // turning a dpi of 300 into something like 300250. The keys pass through the widget, so its
    // validation and signals take part.
    void Retype(QWidget *w, const QString &text)
    {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_Backspace);
        QTest::keyClicks(w, text);
    }
    void Press(QDialogButtonBox::StandardButton which)
    {
        QTest::mouseClick(dlg->findChild<QDialogButtonBox *>()->button(which), Qt::LeftButton);
    }
};

} // namespace

TEST(HotFolderSetupDlg, EditsEveryPropertyAndKeepsThemOnOkOnly)
{
    HotFolderDialog d;
    auto *kernel = d.Child<QComboBox>("kernel");
    // The default properties have sharpening off, which the dialog must reflect before any click.
    EXPECT_FALSE(kernel->isEnabled()) << "the kernel only with sharpening";
    d.Retype(d.Child<QLineEdit>("folder"), "/srv/lab");
    auto *format = d.Child<QComboBox>("format");
    format->setFocus();
    QTest::keyClick(format, Qt::Key_Down);
    QTest::keyClick(format, Qt::Key_Down); // JPEG -> TIFF -> PNG
    d.Retype(d.Child<QSpinBox>("dpi"), "250");
    d.Retype(d.Child<QDoubleSpinBox>("medium"), "6");
    auto *sharpen = d.Child<QCheckBox>("sharpen");
    sharpen->setFocus();
    // Space toggles the check box, and the kernel list must follow immediately, not only after OK.
    QTest::keyClick(sharpen, Qt::Key_Space);
    EXPECT_TRUE(kernel->isEnabled());
    d.Press(QDialogButtonBox::Ok);
    EXPECT_EQ(d.dlg->result(), QDialog::Accepted);
    const HotFolderDump::Properties &r = d.dlg->Result();
    EXPECT_EQ(r.folder, QStringLiteral("/srv/lab"));
    EXPECT_EQ(r.format, jvqImage::FormatPng);
    EXPECT_EQ(r.dpi, 250);
    EXPECT_DOUBLE_EQ(r.medium, 6.0);
    EXPECT_TRUE(r.sharpen);

    HotFolderDialog cancelled;
    cancelled.Retype(cancelled.Child<QLineEdit>("folder"), "/elsewhere");
    cancelled.Press(QDialogButtonBox::Cancel);
    EXPECT_EQ(cancelled.dlg->Result(), cancelled.props);
}

TEST(HotFolderSetupDlg, AnEmptyFolderKeepsTheDialogOpenAndBrowseFillsIt)
{
    // The braces matter: d(QString()) would declare a function instead of an object.
    HotFolderDialog d(QString{});
    d.Press(QDialogButtonBox::Ok);
    // OK with no folder gives exactly one message and leaves the dialog open, so the same dialog
    // can be completed below.
    ASSERT_EQ(d.dialogs.messageBoxes.size(), 1u);
    EXPECT_TRUE(d.dlg->isVisible());
    // The answer has to be queued before the click, because mouseClick runs the handler before it
    // returns.
    d.dialogs.folderAnswers.push_back(QStringLiteral("/srv/picked"));
    QTest::mouseClick(d.Child<QPushButton>("browse"), Qt::LeftButton);
    EXPECT_EQ(d.Child<QLineEdit>("folder")->text(), QStringLiteral("/srv/picked"));
    d.Press(QDialogButtonBox::Ok);
    EXPECT_EQ(d.dlg->result(), QDialog::Accepted);
    EXPECT_EQ(d.dlg->Result().folder, QStringLiteral("/srv/picked"));
}
