// CMyException's message, the texts and captions of the error reporters, and the catch
// cascade, checked through the dialog seam.
#include "common/Archive.h"
#include "common/ArchiveStream.h"
#include "common/ArchiveStreamError.h"
#include "common/ComponentRegistry.h"
#include "common/MyException.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

// Records the thread each box was shown on as well.
class ThreadRecordingDialogs : public ui::RecordingDialogs {
public:
    // Notes the thread before the base class records the request, so that threads[i] belongs to
    // messageBoxes[i].
    int MessageBox(const ui::MessageBoxRequest &request) override
    {
        threads.push_back(QThread::currentThread());
        return RecordingDialogs::MessageBox(request);
    }
    std::vector<QThread *> threads;
};

// Has no text of its own, which forces the reporter to fall back to UnexpectedErrorText.
class EmptyWhat : public std::exception {
public:
    const char *what() const noexcept override { return ""; }
};

// The component registry is shared by the whole process, so each test that registers this class
// also unregisters it.
const GUID kClsid{0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};

} // namespace

// The message is the system text less its last character, then a space, the file name without its
// folders, and the line in parentheses.
TEST(MyExceptionTest, MessageFromSystemTextKeepsCarriageReturn)
{
    const CMyException e(E_INVALIDARG, "E_INVALIDARG", "/work/main/document/DocumentFile.cpp", 104);
    QString expected = SystemMessageText(E_INVALIDARG);
    ASSERT_TRUE(expected.endsWith(QLatin1String("\r\n")));
    // Removes just the line feed of the closing pair; the carriage return stays in front of the
    // file name.
    expected.chop(1);
    EXPECT_EQ(e.message(), expected + QStringLiteral(" DocumentFile.cpp(104)"));
    EXPECT_TRUE(e.message().contains(QLatin1String("\r DocumentFile.cpp(104)")));
    EXPECT_EQ(e.hr(), E_INVALIDARG);

    // A Windows path (as a stored message may hold) is cut at its last backslash.
    EXPECT_TRUE(CMyException(E_FAIL, "E_FAIL", "C:\\src\\Job.cpp", 7).message().endsWith(QLatin1String(" Job.cpp(7)")));
}

TEST(MyExceptionTest, ACodeWithoutWordsKeepsItsNameAndANamedFailureGetsItsPlace)
{
    // A code with no words anywhere keeps its name.
    const HRESULT unnamed = MAKE_HRESULT(1, 8, 0x2FF);
    // MAKE_HRESULT gives 0x800802FF here: the failure bit, facility 8 and code 0x2FF.
    EXPECT_EQ(CMyException(unnamed, "E_OTHER", "Images.cpp", 12).message(), QStringLiteral("E_OTHER Images.cpp(12)"));
    // The macro names the code by its own expression, shown only when there are no words.
    try {
        // The check below stops at the opening parenthesis, because the line number changes
        // whenever this file is edited above it.
        THROW_MY_EXCEPTION(E_FILE_INVALID);
    } catch (const CMyException &e) {
        EXPECT_TRUE(e.message().startsWith(
            QLatin1String("The file is damaged or is not a file of this kind. MyExceptionTest.cpp(")))
            << qPrintable(e.message());
    }
    // A failing call's code is named "hr"; success passes.
    EXPECT_NO_THROW(THROW_IF_FAILED(S_FALSE));
    try {
        THROW_IF_FAILED(unnamed);
        // Reached only if the macro lets a failing code through; without it the test would then
        // pass with nothing checked.
        ADD_FAILURE() << "no exception";
    } catch (const CMyException &e) {
        EXPECT_EQ(e.hr(), unnamed);
        EXPECT_TRUE(e.message().startsWith(QLatin1String("hr MyExceptionTest.cpp(")));
    }
    // A text that names what failed gets the place it was raised.
    EXPECT_EQ(CMyException(E_FILE_INVALID, QStringLiteral("Cannot open “a.cpt”."), "/src/DesignFile.cpp", 9).message(),
              QStringLiteral("Cannot open “a.cpt”. DesignFile.cpp(9)"));
    // A ready text is kept as given.
    EXPECT_STREQ(CMyException(E_SAVE_AS_FAILED, QStringLiteral("Could not save ‘a.vqk’.")).what(),
                 "Could not save ‘a.vqk’.");
}

// A description wins over the code's own text and is cut to 511 characters. Without one, interface
// codes from 0x80040200 up become the interface GUID and the code between # signs, with a zero
// GUID if the error carries none. 0x800401FF is one below that range and reads as an unknown
// error.
TEST(MyExceptionTest, ComErrorTexts)
{
    struct Case {
        const char *name;
        ComError error;
        QString text;
    } cases[] = {
        {"interface code, no information", ComError(HRESULT(0x80040200u)),
         QStringLiteral("#{00000000-0000-0000-0000-000000000000}#80040200#")},
        {"interface code, information without description",
         ComError(HRESULT(0x80040201u), QStringLiteral("X.Y"), QString(), kClsid),
         QStringLiteral("#{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}#80040201#")},
        {"lowest interface code is system range", ComError(HRESULT(0x800401FFu)),
         QStringLiteral("Unknown error 0x800401FF")},
        {"unknown code", ComError(HRESULT(0x80001234u)), QStringLiteral("Unknown error 0x80001234")},
        {"E_FAIL", ComError(E_FAIL), SystemMessageText(E_FAIL).chopped(2)},
        {"description wins", ComError(E_FAIL, QStringLiteral("X.Y"), QStringLiteral("The lens cap is on."), kClsid),
         QStringLiteral("The lens cap is on.")},
        {"long description is cut", ComError(E_FAIL, QString(), QString(600, QLatin1Char('d'))),
         QString(511, QLatin1Char('d'))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ComErrorText(c.error), c.text);
    }
}

// Every standard, storage and Win32 code the program raises or passes on reaches the user
// as words: the system's text for it, through a COM error as through CMyException.
TEST(MyExceptionTest, EveryCodeTheProgramRaisesHasItsText)
{
    // The list is kept by hand, so a code is covered only once it stands here. 0x80040154 has the
    // same facility as the # codes in ComErrorTexts, but lies below 0x80040200 and so gets the
    // system's text.
    const HRESULT raised[] = {
        E_UNEXPECTED, E_NOTIMPL, E_NOINTERFACE, E_POINTER, E_ABORT, E_FAIL, E_ACCESSDENIED, E_HANDLE,
        E_OUTOFMEMORY, E_INVALIDARG, HRESULT(0x80040154u), DISP_E_TYPEMISMATCH, DISP_E_BADVARTYPE,
        DISP_E_OVERFLOW, DISP_E_BADINDEX, STG_E_INVALIDFUNCTION, STG_E_FILENOTFOUND, STG_E_PATHNOTFOUND,
        STG_E_ACCESSDENIED, STG_E_INVALIDPOINTER, STG_E_LOCKVIOLATION, STG_E_FILEALREADYEXISTS,
        STG_E_MEDIUMFULL, STG_E_INVALIDHEADER, STG_E_INVALIDNAME, STG_E_UNKNOWN, STG_E_REVERTED,
        STG_E_DOCFILECORRUPT,
        // Win32 errors: files, devices, the colour system.
        HRESULT_FROM_WIN32(2), HRESULT_FROM_WIN32(3), HRESULT_FROM_WIN32(5), HRESULT_FROM_WIN32(13),
        HRESULT_FROM_WIN32(14), HRESULT_FROM_WIN32(29), HRESULT_FROM_WIN32(30), HRESULT_FROM_WIN32(32),
        HRESULT_FROM_WIN32(38), HRESULT_FROM_WIN32(80), HRESULT_FROM_WIN32(112), HRESULT_FROM_WIN32(123),
        HRESULT_FROM_WIN32(183), HRESULT_FROM_WIN32(2011), HRESULT_FROM_WIN32(2301), HRESULT_FROM_WIN32(2307),
    };
    for (const HRESULT hr : raised) {
        SCOPED_TRACE(HResultHex(hr).toStdString());
        const QString system = SystemMessageText(hr);
        // An assertion, because an empty system text would make the startsWith check below pass
        // for any message.
        ASSERT_TRUE(system.endsWith(QLatin1String(".\r\n")));
        // The COM text loses the whole line ending, two characters, while CMyException's loses
        // only the line feed; hence chopped(2) here and chopped(1) below.
        EXPECT_EQ(ComErrorText(ComError(hr)), system.chopped(2));
        EXPECT_TRUE(CMyException(hr, "hr", "Doc.cpp", 9).message().startsWith(system.chopped(1)));
    }
    // The loop above compares with SystemMessageText itself, so a wrong wording there would go
    // unnoticed. These rows fix some wordings literally, among them the two disk-full codes, whose
    // texts differ.
    const struct {
        HRESULT hr;
        const char *text;
    } worded[] = {
        {STG_E_MEDIUMFULL, "There is not enough space on the disk to complete the operation."},
        {HRESULT_FROM_WIN32(112), "There is not enough space on the disk."},
        {HRESULT_FROM_WIN32(29), "The system cannot write to the specified device."},
        {STG_E_FILENOTFOUND, "The file could not be found."},
    };
    for (const auto &w : worded)
        EXPECT_EQ(ComErrorText(ComError(w.hr)), QString::fromLatin1(w.text));
}

// The program's own facility-8 codes have no system text: CMyException and a COM error that
// carries one without a description both say what it means, not its name or a bare number.
TEST(MyExceptionTest, TheProgramsOwnCodesAreShownInWords)
{
    const struct {
        HRESULT hr;
        const char *name;
        const char *words;
    } own[] = {
        {E_CANNOT_CREATE_FILE, "E_CANNOT_CREATE_FILE", "The file cannot be created."},
        {E_CANNOT_OPEN_FILE, "E_CANNOT_OPEN_FILE", "The file cannot be opened."},
        {E_FILE_INVALID, "E_FILE_INVALID", "The file is damaged or is not a file of this kind."},
        {E_CANNOT_CREATE_BITMAP, "E_CANNOT_CREATE_BITMAP", "The bitmap cannot be created."},
        {E_CANNOT_FIND_IMAGE_FILE, "E_CANNOT_FIND_IMAGE_FILE", "The image file cannot be found."},
        {E_CANNOT_OPEN_IMAGE_FILE, "E_CANNOT_OPEN_IMAGE_FILE", "The image file cannot be opened."},
    };
    for (const auto &o : own) {
        SCOPED_TRACE(o.name);
        // Establishes that the words expected below cannot come from the system table.
        EXPECT_TRUE(SystemMessageText(o.hr).isEmpty());
        // The folder ends in a backslash here, and the name is cut there as with a slash.
        EXPECT_EQ(CMyException(o.hr, o.name, "a\\Masks.cpp", 12).message(),
                  QString::fromLatin1(o.words) + QStringLiteral(" Masks.cpp(12)"));
        // The same words again, but a COM error has no source place to add.
        EXPECT_EQ(ComErrorText(ComError(o.hr)), QString::fromLatin1(o.words));
    }
}

// A full disk met while a stream is written reaches the box as the system's disk-full
// text, and an error of the imaging engine is captioned with its name, not "jvqImage".
TEST(MyExceptionTest, DiskFullAndEngineErrorsReachTheBoxInWords)
{
    ui::RecordingDialogs dialogs;
    // Boxes go to the recorder while this object lives. Being declared after dialogs, it is
    // destroyed first, so the recorder outlasts it.
    ui::ScopedDialogs scope(dialogs);
    EXPECT_FALSE(ReportExceptions([] { jvq::ThrowArchiveStreamError(STG_E_MEDIUMFULL); }));
    // An assertion rather than an expectation, since the lines below index the first box.
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("There is not enough space on the disk to complete the operation."));
    EXPECT_EQ(dialogs.messageBoxes[0].caption, QStringLiteral("Quorvantelle"));
    // Emptied so that the count of 1 and index 0 below refer to the second report alone.
    dialogs.messageBoxes.clear();

    // Source given, description empty: the text has to come from the code and the caption from the
    // source.
    EXPECT_FALSE(ReportExceptions([] { ThrowComError(E_FILE_INVALID, QStringLiteral("jvqImage"), QString()); }));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("The file is damaged or is not a file of this kind."));
    EXPECT_EQ(dialogs.messageBoxes[0].caption, QStringLiteral("Imaging Engine"));
    // Only the leading part of the source is replaced; what follows the point is kept after a
    // space, so jvqImage.Bitmap becomes Imaging Engine Bitmap.
    EXPECT_EQ(ComErrorCaption(ComError(E_FAIL, QStringLiteral("jvqImage.Bitmap"), QString())),
              QStringLiteral("Imaging Engine Bitmap"));
}

// The caption depends on the error's source alone. A program identifier, in whatever letter case,
// or a class identifier in text form is looked up and gives the component's name; an unknown
// source is shown as it is. With no source the program's own caption is used, even if there is a
// description.
TEST(MyExceptionTest, ComErrorCaptionFromComponentRegistry)
{
    ComponentRegistry &registry = ComponentRegistry::Instance();
    registry.Register(ComponentClass{kClsid, QStringLiteral("Chroma Key"), QStringLiteral("Harrowind.ChromaKey.1"), {}, {}});

    EXPECT_EQ(ComErrorCaption(ComError(E_FAIL, QStringLiteral("harrowind.chromakey.1"), QString())), QStringLiteral("Chroma Key"));
    EXPECT_EQ(ComErrorCaption(ComError(E_FAIL, GuidToString(kClsid), QString())), QStringLiteral("Chroma Key"));
    EXPECT_EQ(ComErrorCaption(ComError(E_FAIL, QStringLiteral("Other.Thing"), QString())), QStringLiteral("Other.Thing"));
    EXPECT_EQ(ComErrorCaption(ComError(E_FAIL, QString(), QStringLiteral("x"))), QStringLiteral("Quorvantelle"));
    EXPECT_EQ(ComErrorCaption(ComError(E_FAIL)), QStringLiteral("Quorvantelle"));

    // With the entry gone, the name expected next cannot come from the registry.
    registry.Unregister(kClsid);
    // Unregistered, the program's own component still has its name.
    EXPECT_EQ(ComErrorCaption(ComError(E_FAIL, QStringLiteral("Harrowind.ChromaKey.1"), QString())),
              QStringLiteral("Chroma Key"));
}

// Each row throws one kind of exception inside ReportExceptions, which must catch it, return false
// and show exactly one box. An exception with empty text and a thrown int both end in the general
// text, so the user never gets an empty box.
TEST(MyExceptionTest, CascadeReportsEachKindInTheErrorBox)
{
    struct Case {
        const char *name;
        // Holds the lambdas, which all have different types, in one table; nothing is thrown until
        // ReportExceptions calls it.
        std::function<void()> work;
        QString text;
    } cases[] = {
        {"CMyException", [] { throw CMyException(E_FILE_INVALID, "E_FILE_INVALID", "Doc.cpp", 3); },
         QStringLiteral("The file is damaged or is not a file of this kind. Doc.cpp(3)")},
        {"archive exception", [] { throw jvq::TArchiveException(jvq::TArchiveException::EndOfFile); },
         QStringLiteral("Archive Exception EndOfFile")},
        {"standard exception", [] { throw std::runtime_error("Archive Offset"); }, QStringLiteral("Archive Offset")},
        {"COM error", [] { ThrowComError(HRESULT(0x80040200u)); },
         QStringLiteral("#{00000000-0000-0000-0000-000000000000}#80040200#")},
        {"empty what", [] { throw EmptyWhat(); }, UnexpectedErrorText()},
        {"anything else", [] { throw 42; }, UnexpectedErrorText()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder per row keeps the count of 1 from including boxes of earlier rows.
        ui::RecordingDialogs dialogs;
        ui::ScopedDialogs scope(dialogs);
        EXPECT_FALSE(ReportExceptions(c.work));
        ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
        EXPECT_EQ(dialogs.messageBoxes[0].text, c.text);
        EXPECT_EQ(dialogs.messageBoxes[0].caption, QStringLiteral("Quorvantelle"));
        // The style does not depend on the kind of exception, so one expectation serves all rows.
        EXPECT_EQ(dialogs.messageBoxes[0].flags, MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND | MB_TOPMOST);
        // The box has no owner window; MB_TASKMODAL is what then blocks the thread's other
        // top-level windows.
        EXPECT_EQ(dialogs.messageBoxes[0].parent, nullptr);
    }

    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scope(dialogs);
    // A handler that catches standard exceptions first still shows a COM error as one.
    ComponentRegistry::Instance().Register({kClsid, QStringLiteral("Chroma Key"), QStringLiteral("Harrowind.ChromaKey.1"), {}, {}});
    try {
        ThrowComError(E_FAIL, QStringLiteral("Harrowind.ChromaKey.1"), QStringLiteral("No key colour."));
    } catch (const std::exception &e) {
        // The static type here is only std::exception, so ReportException has to recognise the COM
        // error behind it. Otherwise the source would be lost and the caption would be the
        // program's instead of Chroma Key.
        ReportException(e);
    }
    // Done before the assertion below, which leaves the function when it fails and would leave the
    // entry registered for later tests.
    ComponentRegistry::Instance().Unregister(kClsid);
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("No key colour."));
    EXPECT_EQ(dialogs.messageBoxes[0].caption, QStringLiteral("Chroma Key"));
    dialogs.messageBoxes.clear();

    // Work that throws nothing returns true and shows no box.
    EXPECT_TRUE(ReportExceptions([] {}));
    EXPECT_TRUE(dialogs.messageBoxes.empty());
    EXPECT_EQ(UnexpectedErrorText(), QStringLiteral("An unexpected error occurred."));
}

// Calls ReportException on a second thread and checks that the box appears on the application's
// thread. It relies on a QCoreApplication existing and on this test running on that object's
// thread, because the loop below handles the events.
TEST(MyExceptionTest, ReportFromWorkerThreadShowsOnUiThread)
{
    ThreadRecordingDialogs dialogs;
    ui::ScopedDialogs scope(dialogs);
    // Atomic because the worker writes it while this thread reads it in the loop.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        ReportException(std::runtime_error("from a worker"));
        // Set only after ReportException has returned. No events are handled between the end of
        // the loop and the count below, so the box must have been recorded by then.
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    // This thread is the one to show the box, so it keeps handling events while the worker reports
    // instead of joining at once. Each pass lasts at most about 50 ms, so the flag and the limit
    // of 10 seconds are looked at often.
    while (!done && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    worker.join();
    ASSERT_TRUE(done);
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("from a worker"));
    // Compares with the application object's thread, not merely with some thread other than the
    // worker.
    EXPECT_EQ(dialogs.threads[0], QCoreApplication::instance()->thread());
}
