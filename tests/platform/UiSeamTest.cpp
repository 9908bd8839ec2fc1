// The message box and dialog seam: what the program asks for reaches the installed dialogs
// (on the UI thread, from any thread), the real box honours the flags, and dialog units
// convert template rectangles as the system does.
#include "platform/ui/DialogSeam.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace {

// Waits (processing events) for the first visible message box and hands it to act.
void WhenBoxShows(std::function<void(QMessageBox *)> act)
{
    // Polling is needed because a real box blocks inside ShowMessageBox, so the test body cannot
    // touch it. Arm this before that call: the timeout then fires from the box's own event loop,
    // and act closes the box so that the call returns. The timer has no parent and deletes itself
    // on both ways out, and the deadline is shared into the lambda because this function returns
    // long before the first tick.
    auto *timer = new QTimer;
    timer->setInterval(10);
    auto deadline = std::make_shared<QElapsedTimer>();
    deadline->start();
    QObject::connect(timer, &QTimer::timeout, [timer, act, deadline] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                // Stopped before act runs, since act may process events itself, as the letter key
                // test does while it waits. A timer still running could then find the same box and
                // call act a second time.
                timer->stop();
                timer->deleteLater();
                act(box);
                return;
            }
        }
        // About ten seconds of polling without a visible box ends the wait as a test failure, so a
        // missing box is reported and the timer does not go on into later tests.
        if (deadline->elapsed() > 10000) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no message box appeared";
        }
    });
    timer->start();
}

} // namespace

TEST(UiSeamTest, MessageBoxGoesThroughInstalledDialogs)
{
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scope(dialogs);
    // One answer is queued for three boxes. The first call takes IDNO, and the second finds the
    // queue empty and gets IDOK.
    dialogs.messageBoxAnswers = {IDNO};

    EXPECT_EQ(ShowMessageBox(QStringLiteral("Save changes?"), QString(), MB_YESNOCANCEL | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(ShowMessageBox(QStringLiteral("Done"), QStringLiteral("Export"), MB_OK), IDOK) << "default answer";
    ShowErrorBox(QStringLiteral("Disk full"));

    // ASSERT rather than EXPECT, because the lines below index the records and would read past the
    // end if a box had not been recorded.
    ASSERT_EQ(dialogs.messageBoxes.size(), 3u);
    // The call passed an empty caption, so the default title is filled in before the request
    // reaches the dialogs. The second box shows that a given caption is kept.
    EXPECT_EQ(dialogs.messageBoxes[0].caption, QStringLiteral("Quorvantelle"));
    EXPECT_EQ(dialogs.messageBoxes[0].flags, MB_YESNOCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(dialogs.messageBoxes[1].caption, QStringLiteral("Export"));
    EXPECT_EQ(dialogs.messageBoxes[2].text, QStringLiteral("Disk full"));
    // ShowErrorBox takes no flags from its caller, so this exact set is what it adds by itself.
    // RealBoxShowsFlagsAndReturnsThePressedButton checks how such a box looks on screen.
    EXPECT_EQ(dialogs.messageBoxes[2].flags, MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND | MB_TOPMOST);
}

TEST(UiSeamTest, ScopesNestAndRestore)
{
    // Kept as a reference so that the check at the end compares addresses: the very same object
    // must be back in force, not merely an equal one.
    ui::Dialogs &real = ui::CurrentDialogs();
    ui::RecordingDialogs outer, inner;
    {
        ui::ScopedDialogs a(outer);
        {
            // While this scope lives it hides the outer one. Its end must bring back outer, not
            // the real dialogs, or the next box would really open and block the test.
            ui::ScopedDialogs b(inner);
            ShowMessageBox(QStringLiteral("inner"), QString(), MB_OK);
        }
        ShowMessageBox(QStringLiteral("outer"), QString(), MB_OK);
    }
    EXPECT_EQ(&ui::CurrentDialogs(), &real);
    ASSERT_EQ(inner.messageBoxes.size(), 1u);
    ASSERT_EQ(outer.messageBoxes.size(), 1u);
    EXPECT_EQ(outer.messageBoxes[0].text, QStringLiteral("outer"));
}

TEST(UiSeamTest, CommonDialogsAnswerFromQueuesAndCancelWhenEmpty)
{
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scope(dialogs);
    // Each kind of dialog has its own queue of answers. No folder answer is queued, so the folder
    // dialog below is cancelled at its first use.
    dialogs.fileAnswers.push_back(ui::FileDialogResult{{QStringLiteral("/jobs/a.vqk")}, QStringLiteral("Jobs (*.vqk)")});
    dialogs.colorAnswers.push_back(QColor(Qt::red));
    dialogs.printAnswers.push_back(true);

    ui::FileDialogRequest open;
    open.caption = QStringLiteral("Open");
    open.filter = QStringLiteral("Jobs (*.vqk)");
    const auto file = ui::CurrentDialogs().FileDialog(open);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->files, QStringList{QStringLiteral("/jobs/a.vqk")});
    EXPECT_FALSE(ui::CurrentDialogs().FileDialog(open)) << "cancelled once the queue is empty";
    // The queued red differs from the blue the request starts with, which tells a real answer from
    // an echo of the initial colour.
    EXPECT_EQ(ui::CurrentDialogs().ColorDialog({QColor(Qt::blue), QString(), nullptr}), QColor(Qt::red));
    EXPECT_FALSE(ui::CurrentDialogs().FolderDialog({}));
    EXPECT_TRUE(ui::CurrentDialogs().PrintDialog({}));
    EXPECT_FALSE(ui::CurrentDialogs().PrintDialog({}));

    // Cancelled requests are recorded as well: two file dialogs were asked for although only one
    // answer was queued, and the same holds for printing.
    ASSERT_EQ(dialogs.fileDialogs.size(), 2u);
    EXPECT_EQ(dialogs.fileDialogs[0].filter, QStringLiteral("Jobs (*.vqk)"));
    EXPECT_EQ(dialogs.colorDialogs[0].initial, QColor(Qt::blue));
    EXPECT_EQ(dialogs.folderDialogs.size(), 1u);
    EXPECT_EQ(dialogs.printDialogs.size(), 2u);
}

TEST(UiSeamTest, BoxFromWorkerThreadIsShownOnUiThread)
{
    // Notes the thread on which the seam calls the dialogs, then leaves recording and answering to
    // the base class, so the queued IDRETRY still applies.
    struct ThreadDialogs : ui::RecordingDialogs {
        int MessageBox(const ui::MessageBoxRequest &request) override
        {
            thread = QThread::currentThread();
            return RecordingDialogs::MessageBox(request);
        }
        QThread *thread = nullptr;
    } dialogs;
    ui::ScopedDialogs scope(dialogs);
    dialogs.messageBoxAnswers = {IDRETRY};

    // Zero stands for "not answered yet". That works because IDRETRY is not zero, and the atomic
    // lets the UI thread poll while the worker writes.
    std::atomic<int> answer{0};
    std::thread worker([&] { answer = ShowMessageBox(QStringLiteral("Retry?"), QString(), MB_RETRYCANCEL); });
    QElapsedTimer timer;
    timer.start();
    // The UI thread has to keep processing events here, since the worker's request is carried out
    // on it. Joining at once would leave each thread waiting for the other.
    while (answer == 0 && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    worker.join();
    EXPECT_EQ(answer, IDRETRY);
    EXPECT_EQ(dialogs.thread, QCoreApplication::instance()->thread());
}

TEST(UiSeamTest, RealBoxShowsFlagsAndReturnsThePressedButton)
{
    WhenBoxShows([](QMessageBox *box) {
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Quorvantelle"));
        EXPECT_EQ(box->text(), QStringLiteral("Replace the image?"));
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        // MB_DEFBUTTON2 picks the second button, which is No in a Yes/No box. The click then goes
        // to Yes, so the IDYES result proves that the pressed button is returned and not the
        // default one.
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    });
    EXPECT_EQ(ShowMessageBox(QStringLiteral("Replace the image?"), QString(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2),
              IDYES);

    WhenBoxShows([](QMessageBox *box) {
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        // Escape closes a box whose single button is OK, which lets ShowErrorBox return.
        QTest::keyClick(box, Qt::Key_Escape);
    });
    ShowErrorBox(QStringLiteral("The job file is damaged."));

    WhenBoxShows([](QMessageBox *box) {
        EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // With three buttons Escape has to mean Cancel, and the IDCANCEL expected from the call
        // below confirms it.
        QTest::keyClick(box, Qt::Key_Escape);
    });
    EXPECT_EQ(ShowMessageBox(QStringLiteral("Save?"), QStringLiteral("Job"), MB_YESNOCANCEL | MB_ICONWARNING), IDCANCEL);
}

TEST(UiSeamTest, LongPathsWrapInsideARealBoxAndTextsAreNeverMarkup)
{
    // The zero width space is an invisible place where a line may break. WrappableMessageText
    // inserts it so that long paths can wrap.
    const QChar zwsp(0x200B);
    QString longPath = QStringLiteral("/media/export");
    for (int i = 0; i < 12; ++i)
        longPath += QStringLiteral("/Grade_%1_with_a_long_folder_name").arg(i);
    const QString unbroken(130, QLatin1Char('x'));
    // The long path has 2 slashes in its start and 12 from the loop, so 14 breaks are expected.
    // The short path in the second case gets none despite its slashes, and 130 letters without a
    // slash are cut by 2 breaks into 3 pieces.
    struct Case {
        QString text;
        int breaks;
    } cases[] = {
        {QStringLiteral("Replace the image?"), 0},
        {QStringLiteral("Cannot open file.\n/home/a/b.txt"), 0},
        {QStringLiteral("Unable to create directory ") + longPath, int(longPath.count(QLatin1Char('/')))},
        {unbroken, 2},
    };
    for (const Case &c : cases) {
        const QString shown = ui::WrappableMessageText(c.text);
        EXPECT_EQ(shown.count(zwsp), c.breaks) << c.text.toStdString();
        // Taking the breaks out must give back the exact input, so wrapping may add characters but
        // not drop or change them.
        EXPECT_EQ(QString(shown).remove(zwsp), c.text);
    }

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    WhenBoxShows([&](QMessageBox *box) {
        EXPECT_LE(box->width(), screen.width());
        // This is the object name Qt gives the text label inside its own message box. The label
        // has no public accessor, hence the search by name.
        auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        EXPECT_LE(label->geometry().right(), box->width());
        // Every piece the label can wrap between fits the label's width.
        const QFontMetrics metrics(label->font());
        // Splits at white space and at U+200B, the places where the label may start a new line. A
        // piece wider than the label would be cut off.
        const QStringList pieces = label->text().split(QRegularExpression(QStringLiteral("[\\s\\x{200B}]")),
                                                       Qt::SkipEmptyParts);
        for (const QString &piece : pieces)
            EXPECT_LE(metrics.horizontalAdvance(piece), label->contentsRect().width()) << piece.toStdString();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    ShowMessageBox(QStringLiteral("Unable to create directory ") + longPath, QString(), MB_OK | MB_ICONWARNING);

    WhenBoxShows([](QMessageBox *box) {
        // File names can contain markup characters. Plain text format makes the tags show as typed
        // instead of turning the name bold.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->text(), QStringLiteral("<b>Smith</b>.jpg"));
        QTest::keyClick(box, Qt::Key_Escape);
    });
    ShowMessageBox(QStringLiteral("<b>Smith</b>.jpg"), QString(), MB_OK);
}

TEST(UiSeamTest, AbortRetryIgnoreAnswerToTheirLetterKeys)
{
    struct Case {
        Qt::Key key;
        int answer;
    };
    // Three different keys with three different answers, so a box that gave one fixed answer could
    // not pass.
    for (const Case c : {Case{Qt::Key_I, IDIGNORE}, Case{Qt::Key_R, IDRETRY}, Case{Qt::Key_A, IDABORT}}) {
        WhenBoxShows([c](QMessageBox *box) {
            EXPECT_EQ(box->standardButtons(), QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
            QTest::keyClick(box, c.key);
            // The box answers through the button's animated click.
            if (!QTest::qWaitFor([box] { return !box->isVisible(); }, 2000)) {
                // Without this fallback click a box that ignored the key would stay open and
                // ShowMessageBox would not return. The failure is recorded first, then the box is
                // closed.
                ADD_FAILURE() << "the letter key did not answer the box";
                box->button(QMessageBox::Abort)->click();
            }
        });
        EXPECT_EQ(ShowMessageBox(QStringLiteral("Cannot open bitmap image file a.jpg"), QString(),
                                 MB_ABORTRETRYIGNORE | MB_ICONWARNING),
                  c.answer);
    }
}

TEST(UiSeamTest, SaveNamesWithAQuoteInsideAreRefused)
{
    // Quotes are accepted only as one pair around the whole name, with spaces outside the pair
    // ignored. A quote at one end, two quoted names, a lone quote and an empty pair are refused.
    struct Case {
        const char *typed;
        bool refused;
    } cases[] = {
        {"report", false},      {"\"report\"", false},  {"  \"report 2\" ", false}, {"report\"2", true},
        {"\"a\" \"b\"", true}, {"\"", true},           {"\"\"", true},            {"a\"", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ui::RefusesQuoteInTypedName(QString::fromUtf8(c.typed)), c.refused) << c.typed;
}

TEST(UiSeamTest, RealSaveDialogRefusesAQuoteInsideTheNameAndStays)
{
    QTemporaryDir dir;
    // The refusal is reported through the seam, so the recorder catches it. A real box would block
    // the key click below.
    ui::RecordingDialogs boxes;
    ui::ScopedDialogs scope(boxes);
    ui::StandardFileDialog dialog(nullptr, QStringLiteral("Save"), dir.path());
    // The native dialog has no Qt child widgets, so the name field could not be found or typed
    // into. The option is set before show so that Qt's own dialog is the one that opens.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("job\"old"));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(boxes.messageBoxes.size(), 1u);
    EXPECT_TRUE(boxes.messageBoxes[0].text.contains(QStringLiteral("double quote")));
    EXPECT_TRUE(dialog.isVisible());
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("job"));
    QTest::keyClick(edit, Qt::Key_Return);
    // The count is still one, so the good name raised no second message, and the dialog that had
    // refused the first name accepts this one.
    EXPECT_EQ(boxes.messageBoxes.size(), 1u);
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(dialog.selectedFiles(), QStringList{dir.filePath(QStringLiteral("job"))});
}

TEST(UiSeamTest, DialogUnitsToPixels)
{
    // The classic base units of an 8-point dialog font.
    const ui::DialogBaseUnits units{6, 13};
    // Horizontal units are x * 6 / 4 and vertical ones y * 13 / 8. The edges are converted and the
    // size is their difference: in the third case the top -4 gives -7 and the bottom 4 gives 7, a
    // height of 14, whereas converting the height 8 alone would give 13.
    struct Case {
        QRect dialogUnits;
        QRect pixels;
    } cases[] = {
        {QRect(7, 7, 50, 14), QRect(11, 11, 75, 23)},   // edges 10.5→11, 11.375→11, 85.5→86, 34.125→34
        {QRect(0, 0, 4, 8), QRect(0, 0, 6, 13)},
        {QRect(-2, -4, 4, 8), QRect(-3, -7, 6, 14)},     // -6.5→-7 and 6.5→7: halves round away from zero
        {QRect(1, 1, 1, 1), QRect(2, 2, 1, 1)},          // 1.5→2, 1.625→2, 3→3, 3.25→3
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dialogUnits.x() << "," << c.dialogUnits.y());
        EXPECT_EQ(ui::DialogRectToPixels(c.dialogUnits, units), c.pixels);
    }
    // -1 * 6 / 4 is -1.5, which goes to -2: a single coordinate rounds its halves away from zero
    // just as the rectangles do.
    EXPECT_EQ(ui::DialogUnitsToPixelsX(-1, units), -2);
}

TEST(UiSeamTest, BaseUnitsMeasuredFromTheFont)
{
    QFont small(QStringLiteral("Liberation Sans"));
    small.setPixelSize(11);
    QFont large = small;
    large.setPixelSize(22);
    const ui::DialogBaseUnits s = ui::MeasureDialogBaseUnits(small);
    const ui::DialogBaseUnits l = ui::MeasureDialogBaseUnits(large);

    // The expected values come from the metrics of the same font object, not from fixed numbers,
    // so the checks hold with whatever font the system supplies for that name.
    const QFontMetrics metrics(small);
    const double average =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
    // Rounding to a whole pixel moves the average by at most 0.5. The tiny extra allows for
    // floating point error when the average lies exactly on a half.
    EXPECT_LE(std::fabs(s.cx - average), 0.5 + 1e-9) << "the rounded average letter width";
    EXPECT_EQ(s.cy, metrics.height());
    EXPECT_GT(l.cx, s.cx);
    EXPECT_GT(l.cy, s.cy);
    // 8 horizontal units are two base widths and 16 vertical units two base heights, so nothing is
    // rounded here. This overload takes the font and must measure it to the same units as above.
    EXPECT_EQ(ui::DialogRectToPixels(QRect(0, 0, 8, 16), small), QRect(0, 0, 2 * s.cx, 2 * s.cy));
}
