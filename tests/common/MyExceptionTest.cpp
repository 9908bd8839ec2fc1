// CMyException's message, the texts and captions of the error reporters, and the catch
// cascade, checked through the dialog seam.
#include "common/Archive.h"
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
    int MessageBox(const ui::MessageBoxRequest &request) override
    {
        threads.push_back(QThread::currentThread());
        return RecordingDialogs::MessageBox(request);
    }
    std::vector<QThread *> threads;
};

class EmptyWhat : public std::exception {
public:
    const char *what() const noexcept override { return ""; }
};

const GUID kClsid{0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};

} // namespace

TEST(MyExceptionTest, MessageFromSystemTextKeepsCarriageReturn)
{
    const CMyException e(E_INVALIDARG, "E_INVALIDARG", "/work/main/document/DocumentFile.cpp", 104);
    QString expected = SystemMessageText(E_INVALIDARG);
    ASSERT_TRUE(expected.endsWith(QLatin1String("\r\n")));
    expected.chop(1);
    EXPECT_EQ(e.message(), expected + QStringLiteral(" DocumentFile.cpp(104)"));
    EXPECT_TRUE(e.message().contains(QLatin1String("\r DocumentFile.cpp(104)")));
    EXPECT_EQ(e.hr(), E_INVALIDARG);

    // A path in the original's form is cut at its last backslash.
    EXPECT_TRUE(CMyException(E_FAIL, "E_FAIL", "C:\\src\\Job.cpp", 7).message().endsWith(QLatin1String(" Job.cpp(7)")));
}

TEST(MyExceptionTest, CodesWithoutSystemTextUseTheName)
{
    struct Case {
        HRESULT hr;
        const char *name;
    } cases[] = {
        {E_CANNOT_CREATE_FILE, "E_CANNOT_CREATE_FILE"},
        {E_CANNOT_OPEN_FILE, "E_CANNOT_OPEN_FILE"},
        {E_FILE_INVALID, "E_FILE_INVALID"},
        {E_CANNOT_CREATE_BITMAP, "E_CANNOT_CREATE_BITMAP"},
        {E_CANNOT_FIND_IMAGE_FILE, "E_CANNOT_FIND_IMAGE_FILE"},
        {E_CANNOT_OPEN_IMAGE_FILE, "E_CANNOT_OPEN_IMAGE_FILE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CMyException(c.hr, c.name, "Images.cpp", 12).message(),
                  QString::fromLatin1(c.name) + QStringLiteral(" Images.cpp(12)"));
    }
    // The macro names the code by its own expression.
    try {
        THROW_MY_EXCEPTION(E_FILE_INVALID);
    } catch (const CMyException &e) {
        EXPECT_TRUE(e.message().startsWith(QLatin1String("E_FILE_INVALID MyExceptionTest.cpp(")));
    }
    // A failing call's code is named "hr"; success passes.
    EXPECT_NO_THROW(THROW_IF_FAILED(S_FALSE));
    try {
        THROW_IF_FAILED(E_CANNOT_OPEN_FILE);
        ADD_FAILURE() << "no exception";
    } catch (const CMyException &e) {
        EXPECT_EQ(e.hr(), E_CANNOT_OPEN_FILE);
        EXPECT_TRUE(e.message().startsWith(QLatin1String("hr MyExceptionTest.cpp(")));
    }
    // A ready text is kept as given.
    EXPECT_STREQ(CMyException(E_SAVE_AS_FAILED, QStringLiteral("Could not save ‘a.vqk’.")).what(),
                 "Could not save ‘a.vqk’.");
}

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

TEST(MyExceptionTest, ComErrorCaptionFromComponentRegistry)
{
    ComponentRegistry &registry = ComponentRegistry::Instance();
    registry.Register(ComponentClass{kClsid, QStringLiteral("Chroma Key"), QStringLiteral("Harrowind.ChromaKey.1"), {}, {}});

    EXPECT_EQ(ComErrorCaption(ComError(E_FAIL, QStringLiteral("harrowind.chromakey.1"), QString())), QStringLiteral("Chroma Key"));
    EXPECT_EQ(ComErrorCaption(ComError(E_FAIL, GuidToString(kClsid), QString())), QStringLiteral("Chroma Key"));
    EXPECT_EQ(ComErrorCaption(ComError(E_FAIL, QStringLiteral("Other.Thing"), QString())), QStringLiteral("Other.Thing"));
    EXPECT_EQ(ComErrorCaption(ComError(E_FAIL, QString(), QStringLiteral("x"))), QStringLiteral("Quorvantelle"));
    EXPECT_EQ(ComErrorCaption(ComError(E_FAIL)), QStringLiteral("Quorvantelle"));

    registry.Unregister(kClsid);
    EXPECT_EQ(ComErrorCaption(ComError(E_FAIL, QStringLiteral("Harrowind.ChromaKey.1"), QString())),
              QStringLiteral("Harrowind.ChromaKey.1"));
}

TEST(MyExceptionTest, CascadeReportsEachKindInTheErrorBox)
{
    struct Case {
        const char *name;
        std::function<void()> work;
        QString text;
    } cases[] = {
        {"CMyException", [] { throw CMyException(E_FILE_INVALID, "E_FILE_INVALID", "Doc.cpp", 3); },
         QStringLiteral("E_FILE_INVALID Doc.cpp(3)")},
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
        ui::RecordingDialogs dialogs;
        ui::ScopedDialogs scope(dialogs);
        EXPECT_FALSE(ReportExceptions(c.work));
        ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
        EXPECT_EQ(dialogs.messageBoxes[0].text, c.text);
        EXPECT_EQ(dialogs.messageBoxes[0].caption, QStringLiteral("Quorvantelle"));
        EXPECT_EQ(dialogs.messageBoxes[0].flags, MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND | MB_TOPMOST);
        EXPECT_EQ(dialogs.messageBoxes[0].parent, nullptr);
    }

    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scope(dialogs);
    // A handler that catches standard exceptions first still shows a COM error as one.
    ComponentRegistry::Instance().Register({kClsid, QStringLiteral("Chroma Key"), QStringLiteral("Harrowind.ChromaKey.1"), {}, {}});
    try {
        ThrowComError(E_FAIL, QStringLiteral("Harrowind.ChromaKey.1"), QStringLiteral("No key colour."));
    } catch (const std::exception &e) {
        ReportException(e);
    }
    ComponentRegistry::Instance().Unregister(kClsid);
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("No key colour."));
    EXPECT_EQ(dialogs.messageBoxes[0].caption, QStringLiteral("Chroma Key"));
    dialogs.messageBoxes.clear();

    EXPECT_TRUE(ReportExceptions([] {}));
    EXPECT_TRUE(dialogs.messageBoxes.empty());
    EXPECT_EQ(UnexpectedErrorText(), QStringLiteral("An unexpected error occurred."));
}

TEST(MyExceptionTest, ReportFromWorkerThreadShowsOnUiThread)
{
    ThreadRecordingDialogs dialogs;
    ui::ScopedDialogs scope(dialogs);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        ReportException(std::runtime_error("from a worker"));
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    worker.join();
    ASSERT_TRUE(done);
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("from a worker"));
    EXPECT_EQ(dialogs.threads[0], QCoreApplication::instance()->thread());
}
