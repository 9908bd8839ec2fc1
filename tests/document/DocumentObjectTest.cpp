// The document object on its own: the file-operation guard, the template folder, display
// paths, the command enable rule, document users and the aspect-ratio settings.

#include "FakeJobApplication.h"

#include "common/AspectRatios.h"
#include "document/DocumentStrings.h"
#include "document/DocumentUser.h"
#include "platform/registry/Profile.h"

#include <QFile>
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The guards count their depth. Freeze is announced when it goes from 0 to 1 and unfreeze when it
// returns to 0, so the inner guard raises nothing at either end.
TEST(DocumentGuard, NestedGuardsFireOneFreezeAndOneUnfreeze)
{
    FakeJobApplication app;
    CTheDocument doc(&app);
    EventRecorder rec;
    doc.Attach(&rec);
    {
        CTheDocument::FreezeGuard outer(doc);
        {
            CTheDocument::FreezeGuard inner(doc);
            EXPECT_EQ(doc.GuardDepth(), 2);
        }
        // The inner guard is gone but the depth is still 1, so unfreeze must not have been raised
        // yet.
        EXPECT_EQ(rec.names, QStringList{QStringLiteral("FileFreezeEvent")});
    }
    EXPECT_EQ(rec.names, (QStringList{QStringLiteral("FileFreezeEvent"), QStringLiteral("FileUnfreezeEvent")}));
    EXPECT_EQ(doc.GuardDepth(), 0);

    rec.names.clear();
    {
        // A guard built with false takes no hold on the document. It therefore has nothing to give
        // back: Release returns false and no event is raised.
        CTheDocument::FreezeGuard idle(doc, false);
        EXPECT_FALSE(idle.Release());
    }
    EXPECT_TRUE(rec.names.isEmpty());
    doc.Detach(&rec);
}

// The guard lets go in its destructor, which runs while the stack unwinds, so a failing operation
// does not leave the document frozen.
TEST(DocumentGuard, ReleasesWhenAnExceptionPasses)
{
    CTheDocument doc;
    EventRecorder rec;
    doc.Attach(&rec);
    try {
        CTheDocument::FreezeGuard guard(doc);
        throw std::runtime_error("inside");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(doc.GuardDepth(), 0);
    EXPECT_EQ(rec.names.back(), QStringLiteral("FileUnfreezeEvent"));
    doc.Detach(&rec);
}

TEST(DocumentTemplateFolder, FiresOnlyForChangedTextAndNeverMarksModified)
{
    CTheDocument doc;
    EventRecorder rec;
    doc.Attach(&rec);
    struct Step {
        const char *text;
        // The text starts out empty. "/jobs/T" fires once and not again, "/jobs/t" fires because
        // the comparison is case-sensitive, and clearing the text fires the first time but not the
        // second.
        bool fires;
    } steps[] = {{"/jobs/T", true}, {"/jobs/T", false}, {"/jobs/t", true}, {"", true}, {"", false}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.text);
        rec.names.clear();
        doc.SetTemplateFolder(QString::fromUtf8(s.text));
        EXPECT_EQ(rec.names.size(), s.fires ? 1 : 0);
        EXPECT_EQ(doc.TemplateFolder(), QString::fromUtf8(s.text));
        EXPECT_FALSE(doc.IsModified());
    }
    doc.Detach(&rec);
}

TEST(DocumentState, NoJobShowsNothingAndEnablesOnlyTheCreatingCommands)
{
    CTheDocument doc;
    EXPECT_FALSE(doc.IsOpen());
    EXPECT_TRUE(doc.GetDisplayPath().isEmpty());
    // Without a job the title is the program name alone, with no dash and no path after it.
    EXPECT_EQ(doc.MainWindowTitle(), QStringLiteral("Quorvantelle"));
    const int always[] = {CTheDocument::ID_FILE_NEW, CTheDocument::ID_FILE_NEW_FROM_FILE,
                          CTheDocument::ID_FILE_NEW_PSPA, CTheDocument::ID_FILE_OPEN};
    const int needJob[] = {CTheDocument::ID_FILE_SAVE,         CTheDocument::ID_FILE_SAVE_AS,
                           CTheDocument::ID_FILE_CLOSE,        CTheDocument::ID_FILE_CLOSE_COMPACT,
                           CTheDocument::ID_FILE_MERGE,        CTheDocument::ID_FILE_PROPERTIES,
                           CTheDocument::ID_ASPECT_RATIOS};
    // The id is added to the message so that a failure shows which command it was.
    for (int id : always)
        EXPECT_TRUE(doc.OnUpdateJobOpen(id)) << id;
    for (int id : needJob)
        EXPECT_FALSE(doc.OnUpdateJobOpen(id)) << id;
}

// A new job has no file name yet, so the placeholder text is used for the path, the title and the
// window title alike. Having a job is enough to enable Save.
TEST(DocumentState, UntitledJobShowsUntitledAsPathAndTitle)
{
    FakeJobApplication app;
    QTemporaryDir dir;
    app.filesPath = dir.path();
    CTheDocument doc(&app);
    ASSERT_TRUE(doc.NewFile());
    EXPECT_EQ(doc.GetDisplayPath(), QStringLiteral("<untitled>"));
    EXPECT_EQ(doc.GetDisplayTitle(), QStringLiteral("<untitled>"));
    EXPECT_EQ(doc.MainWindowTitle(), QStringLiteral("Quorvantelle - <untitled>"));
    EXPECT_TRUE(doc.OnUpdateJobOpen(CTheDocument::ID_FILE_SAVE));
    doc.CloseFile();
}

TEST(DocumentState, FrozenDocumentRefusesFileOperationsSilently)
{
    FakeJobApplication app;
    QTemporaryDir dir;
    app.filesPath = dir.path();
    CTheDocument doc(&app);
    ASSERT_TRUE(doc.NewFile());
    // Gives SaveModified something to save, so its refusal below comes from the freeze and not
    // from a lack of changes.
    doc.SetModified();
    EventRecorder rec;
    doc.Attach(&rec);
    // Answers are laid out for dialogs that must not appear. An operation that went ahead would
    // use one up, record a box or create a file, and the checks after the calls look for all
    // three.
    app.fileAnswers.push_back(dir.filePath(QStringLiteral("a.vqk")));
    app.fileAnswers.push_back(dir.filePath(QStringLiteral("b.vqk")));
    app.boxAnswers = {JobAnswer::Yes};

    doc.SetFrozen(true);
    EXPECT_FALSE(doc.NewFile());
    EXPECT_FALSE(doc.NewFromFile(dir.filePath(QStringLiteral("a.vqk"))));
    EXPECT_FALSE(doc.OpenFile(dir.filePath(QStringLiteral("a.vqk")), false));
    EXPECT_FALSE(doc.SaveFile());
    EXPECT_FALSE(doc.SaveFileAs());
    // Returns false although a Yes is waiting, and the changes stay marked as unsaved.
    EXPECT_FALSE(doc.SaveModified());
    EXPECT_TRUE(rec.names.isEmpty());
    EXPECT_TRUE(app.boxes.isEmpty());
    EXPECT_EQ(app.fileAnswers.size(), 2u);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a.vqk"))));

    doc.SetFrozen(false);
    doc.Detach(&rec);
    // Drops the modified mark so that closing has no unsaved changes to deal with.
    doc.SetModified(false);
    doc.CloseFile();
}

// A user that destroys another user (or itself) while an event is delivered.
class Destroyer : public CTheDocumentUser
{
public:
    using CTheDocumentUser::CTheDocumentUser;
    // Owned here, so resetting it runs the victim's destructor in the middle of the delivery that
    // called OnEvent.
    std::unique_ptr<CTheDocumentUser> victim;
    int seen = 0;
    int32_t OnEvent(EventSource *, Event *) override
    {
        ++seen;
        // Resetting an empty pointer does nothing, so later events are merely counted.
        victim.reset();
        return 0;
    }
};

class Counter : public CTheDocumentUser
{
public:
    using CTheDocumentUser::CTheDocumentUser;
    int seen = 0;
    int32_t OnEvent(EventSource *, Event *) override
    {
        ++seen;
        return 0;
    }
};

TEST(DocumentUser, FollowsTheDocumentForItsLifetimeAndMayBeDestroyedMidDelivery)
{
    CTheDocument doc;
    {
        // A user may be made without a document. It then has no source and receives nothing.
        Counter unbound(nullptr);
        EXPECT_EQ(unbound.GetDocument(), nullptr);
        EXPECT_TRUE(unbound.Sources().empty());
    }
    auto destroyer = std::make_unique<Destroyer>(&doc);
    // The victim attaches after the destroyer and before the last counter, so it disappears from
    // the middle of the list while the event is on its way.
    destroyer->victim = std::make_unique<Counter>(&doc);
    Counter after(&doc);
    ASSERT_EQ(doc.Sinks().size(), 3u);

    AspectRatiosChangeEvent e;
    // The delivery has to cope with the list shrinking from three sinks to two. The counter behind
    // the victim must still get the event, and just once.
    doc.Fire(&e);
    EXPECT_EQ(destroyer->seen, 1);
    EXPECT_EQ(after.seen, 1);
    EXPECT_EQ(doc.Sinks().size(), 2u);

    // Destroying a user detaches it from the document, which leaves the last counter as the single
    // sink.
    destroyer.reset();
    ASSERT_EQ(doc.Sinks().size(), 1u);
    EXPECT_EQ(doc.Sinks().front(), &after);
    EXPECT_EQ(after.Sources().front(), &doc);
}

TEST(DocumentAspectRatios, OkAnnouncesAndMarksModifiedCancelChangesNothing)
{
    FakeJobApplication app;
    CTheDocument doc(&app);
    EventRecorder rec;
    doc.Attach(&rec);

    // Stands in for the dialog: the function edits the settings it is given, and its result says
    // whether OK was chosen. The change made before returning false must not reach the job.
    app.editRatios = [](CAspectRatios &r) {
        r.trim.on = 1;
        return false;
    };
    doc.EditAspectRatios();
    EXPECT_TRUE(rec.names.isEmpty());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetAspectRatios().trim.on, 0) << "a cancelled dialog must leave the job's settings";

    app.editRatios = [](CAspectRatios &r) {
        r.trim.on = 1;
        r.trim.width = 4;
        r.trim.height = 5;
        return true;
    };
    doc.EditAspectRatios();
    // Three values were changed, but one dialog gives one event.
    EXPECT_EQ(rec.names, QStringList{QStringLiteral("AspectRatiosChangeEvent")});
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetAspectRatios().trim.width, 4);
    doc.Detach(&rec);
}

// A new job takes its ratios from the defaults when it is created and does not follow them
// afterwards.
TEST(DocumentAspectRatios, DefaultsComeFromTheSettingsAndEditingThemLeavesTheJobAlone)
{
    // No stored value: the three built-in guides.
    EXPECT_EQ(GetDefaultAspectRatios().guides.size(), 3u);

    FakeJobApplication app;
    QTemporaryDir dir;
    app.filesPath = dir.path();
    CTheDocument doc(&app);
    ASSERT_TRUE(doc.NewFile());
    EXPECT_EQ(doc.GetAspectRatios().guides.size(), 3u);

    app.editRatios = [](CAspectRatios &r) {
        r.headGuide.on = 1;
        return true;
    };
    // Takes the application and not the document. The edit shows in the defaults from here on,
    // while the open job keeps its head guide off and stays unmodified.
    EditDefaultAspectRatios(app);
    EXPECT_EQ(GetDefaultAspectRatios().headGuide.on, 1);
    EXPECT_EQ(doc.GetAspectRatios().headGuide.on, 0);
    EXPECT_FALSE(doc.IsModified());
    doc.CloseFile();
}

// The defaults are loaded once per process, so the check runs in a fresh run of this program
// (which gets a settings folder of its own).
TEST(DocumentAspectRatios, DefaultsAreLoadedAgainAfterAFailedLoad)
{
    // The same test body serves both processes. The variable is set by the parent run below, so
    // finding it means this is the child, which does the actual checks.
    if (qEnvironmentVariableIsSet("QV_DEFAULT_RATIOS_CHILD")) {
        // The length is given because the first byte is zero; without it the array would end there
        // and be empty.
        WriteProfileBinary(QStringLiteral("General"), QStringLiteral("AspectRatios"), QByteArray("\x00\x07", 2));
        EXPECT_EQ(GetDefaultAspectRatios().guides.size(), 0u) << "a damaged value counts as loaded";
        // Puts an empty value in place of the damaged one. The next call must read the settings
        // again and fall back to the three built-in guides instead of repeating the earlier
        // result.
        WriteProfileBinary(QStringLiteral("General"), QStringLiteral("AspectRatios"), QByteArray());
        EXPECT_EQ(GetDefaultAspectRatios().guides.size(), 3u) << "no second load";
        // Ends the child here, so it does not start a child of its own.
        return;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QV_DEFAULT_RATIOS_CHILD"), QStringLiteral("1"));
    // Lets the child run on a machine without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    // Starts this same program with a filter for this one test, so the filter text has to change
    // along with the test's name.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DocumentAspectRatios.DefaultsAreLoadedAgainAfterAFailedLoad")});
    // Gives up after a minute, so a child that hangs fails the test instead of blocking the run.
    ASSERT_TRUE(child.waitForFinished(60000));
    // Failed checks in the child reach the parent through the exit code, and its output is added
    // to the message to show which one it was.
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
}

TEST(DocumentStrings, FilterAndTitleTexts)
{
    // The filter is a run of description and pattern pairs split by bars, closed by two bars. The
    // text is compared exactly, including the two spaces before the first bracket.
    EXPECT_EQ(GetJobFileFilter(), QStringLiteral("Harrowind Ostrane Job Files  (*.vqk)|*.vqk|All Files (*.*)|*.*||"));
    // The stored text has a placeholder for the workspace code, which the caller fills in with
    // arg.
    EXPECT_EQ(DocumentString(DocStr::MissingWorkspace).arg(QStringLiteral("W1")),
              QStringLiteral("Job file uses a missing workspace with code W1. Default workspace has been set for now."));
}

} // namespace
