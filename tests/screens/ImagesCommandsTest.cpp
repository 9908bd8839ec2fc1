// The images view's image commands, run through its command table on a real job.
#include "ImagesViewFixture.h"

#include "document/details/DetailsFields.h"
#include "document/details/DetailsValues.h"
#include "images/ImagesList.h"
#include "images/JobBackgrounds.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageOperations.h"
#include "images/JobImages.h"
#include "images/PictureTables.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"

#include <QDir>

using namespace imagesview;

namespace {

// Runs the view's commands on a filled job and checks what they change in the job, the selection
// and the undo state. Select turns image numbers into a selection, Query reads whether a command
// is enabled or checked, and Run executes it; the outcome is then read from the job's image,
// adjustment and background objects. Message boxes and file dialogs are answered by the recording
// dialogs, so a test sets the answers before it runs the command and can count afterwards what was
// asked. Some tests also call the view's methods directly, to show that a refusal does not rest on
// the command table alone.
struct ImagesCommands : ImagesViewTest {
    ui::RecordingDialogs dialogs;
    // Built from dialogs and declared after it, so it is destroyed first even when TearDown has
    // not reset it.
    std::unique_ptr<ui::ScopedDialogs> scoped;

    void SetUp() override
    {
        ImagesViewTest::SetUp();
        // Removing images depends on the cell list having the focus, which Qt grants only within
        // the active window.
        QApplication::setActiveWindow(host.get());
        scoped = std::make_unique<ui::ScopedDialogs>(dialogs);
    }
    void TearDown() override
    {
        scoped.reset();
        ImagesViewTest::TearDown();
    }

    // Numbers become ids at the time of the call. After a command that inserts or removes images,
    // the same number can mean another image.
    void Select(std::initializer_list<int> numbers)
    {
        ID_LIST ids;
        for (int n : numbers)
            ids.Add(IdOf(n));
        view->SelectImages(ids);
    }
    CmdUI Query(int id) { return QueryCommand(*view, id); }
    bool Run(int id) { return ExecuteCommand(*view, id); }

    /// A text field named "Mask" on every subject.
    QString MaskField()
    {
        CDetailsFields &fields = job.doc->ItemFields();
        // Added only when missing, so SubjectWithMask can call this for each subject without
        // making a second field.
        if (!fields.HasName(QStringLiteral("Mask"))) {
            CDetailsFields::FIELD f;
            f.id = QStringLiteral("MK");
            f.name = QStringLiteral("Mask");
            fields.Add(f);
        }
        return fields.GetByName(QStringLiteral("Mask")).id;
    }
    QString SubjectWithMask(const QString &label, const QString &mask)
    {
        CDetailsValues values;
        values.SetValue(MaskField(), Variant(mask));
        return job.doc->AddItem(QString(), label, values);
    }
    void MatchImageWith(int number, const QString &subject)
    {
        job.doc->MatchWithSubject(job.doc->GetMatchIdForImage(IdOf(number)), subject);
    }
};

// Counts from its construction until its destruction, so a test creates it after Fill and Select
// to leave their events out. It detaches in its destructor and must therefore go before the
// document does.
class CountingLog : public EventSink
{
public:
    explicit CountingLog(CTheDocument &doc) : m_doc(doc) { doc.Attach(this); }
    ~CountingLog() override { m_doc.Detach(this); }
    int32_t OnEvent(EventSource *, Event *e) override
    {
        if (IsEventOf<ImageSelectionChangeEvent>(e))
            ++selectionChanges;
        if (auto *added = EventAs<ImageAddedEvent>(e))
            addedNumbers.push_back(added->number);
        return 0;
    }
    int selectionChanges = 0;
    // Numbers in the order in which the events arrive, counted from 1 as in the job.
    std::vector<int> addedNumbers;

private:
    CTheDocument &m_doc;
};

// Blanks land in front of their own images, by number, also when the view hides others.
TEST_F(ImagesCommands, InsertBlanksPutsOneBlankBeforeEachSelectedImageEvenWhenFiltered)
{
    struct Case {
        const char *name;
        std::vector<int> hidden; // tagged away by the filter
        std::initializer_list<int> selected;
        // List positions counted from 0, as they are after all the blanks are in.
        std::vector<int> positions;
    };
    // Each blank moves the later images up by one. For 3, 6 and 7 the first blank takes number 3,
    // image 6 becomes 7 and yields that number, and image 7 becomes 9: positions 2, 6 and 8. With
    // 3 and 4 hidden, image 5 is the third one shown, yet its blank goes to position 4, by its
    // number in the job.
    const Case cases[] = {
        {"unfiltered", {}, {3, 6, 7}, {2, 6, 8}},
        {"images 3 and 4 hidden", {3, 4}, {5, 6}, {4, 6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new job for each case, so numbering starts again at 1 and no tags are left from the
        // case before.
        job.doc->NewFile();
        Fill(8);
        if (!c.hidden.empty()) {
            // The filter shows tagged images, so all but the ones to be hidden get the tag.
            for (int n = 1; n <= 8; ++n)
                if (std::find(c.hidden.begin(), c.hidden.end(), n) == c.hidden.end())
                    JobImageAdjustments::Of(*job.doc).SetImageTagged(IdOf(n), true);
            IMAGE_FILTER filter;
            filter.mode = ImageFilterTagged;
            options->SetImageFilter(filter);
        } else {
            options->SetImageFilter(IMAGE_FILTER());
        }
        view->Refresh();
        Select(c.selected);
        CountingLog log(*job.doc);
        ASSERT_TRUE(Run(CImagesView::ID_INSERT_BLANKS));
        std::vector<int> positions;
        for (int number : log.addedNumbers)
            positions.push_back(number - 1);
        EXPECT_EQ(positions, c.positions);
        CImagesList &list = JobImages::Of(*job.doc).GetImagesList();
        for (int p : c.positions)
            EXPECT_TRUE(JobImageAdjustments::Of(*job.doc).IsImageBlank(list.GetAt(p)->id)) << p;
    }
    // The last case leaves the tagged filter set; this puts the default back.
    options->SetImageFilter(IMAGE_FILTER());
}

TEST_F(ImagesCommands, RemoveAsksAndNeedsTheCellListFocus)
{
    Fill(4);
    Select({2, 3});
    CountingLog log(*job.doc);

    // Focus elsewhere: not even the question is asked.
    auto *other = new QWidget(host.get());
    other->setFocusPolicy(Qt::StrongFocus);
    // Qt does not give the focus to a hidden widget, so it has to be shown before setFocus can
    // take it from the list.
    other->show();
    other->setFocus();
    // Tried both directly and through command routing, since each way has to refuse without the
    // focus.
    view->RemoveSelectedImages();
    EXPECT_FALSE(view->RouteCommand(ID_REMOVE_IMAGES, false, nullptr));
    EXPECT_TRUE(dialogs.messageBoxes.empty());
    EXPECT_EQ(JobImageOperations::Of(*job.doc).GetImageCount(), 4);

    view->List()->setFocus();
    dialogs.messageBoxAnswers = {IDNO};
    ASSERT_TRUE(Run(ID_REMOVE_IMAGES));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("Are you sure you want to delete these images?"));
    EXPECT_EQ(dialogs.messageBoxes[0].flags & MB_TYPEMASK, MB_YESNO);
    EXPECT_EQ(JobImageOperations::Of(*job.doc).GetImageCount(), 4);
    // The log was made after Select, so zero means that answering No left the selection alone.
    EXPECT_EQ(log.selectionChanges, 0);

    dialogs.messageBoxAnswers = {IDYES};
    ASSERT_TRUE(Run(ID_REMOVE_IMAGES));
    EXPECT_EQ(JobImageOperations::Of(*job.doc).GetImageCount(), 2);
    // Deleting the selected images must change the selection, but the number of events this takes
    // is left open.
    EXPECT_GE(log.selectionChanges, 1);
}

TEST_F(ImagesCommands, DeleteAlongWithSubjectRemovesOnlyASubjectMatch)
{
    Fill(3);
    const QString subject = SubjectWithMask(QStringLiteral("Ames"), QString());
    MatchImageWith(1, subject);
    const QString folder = job.doc->AddFolder(QString(), QStringLiteral("Class 1"), CDetailsValues());
    job.doc->MatchWithFolder(job.doc->GetMatchIdForImage(IdOf(2)), folder);
    // Both ids are taken before anything is deleted. Once image 2 is gone, image 3 moves up to
    // number 2 and IdOf(2) would name the wrong image.
    const QString folderImage = IdOf(2);
    const QString subjectImage = IdOf(1);

    dialogs.messageBoxAnswers = {IDYES};
    view->SelectImage(folderImage);
    ASSERT_TRUE(Run(CImagesView::ID_DELETE_WITH_SUBJECT));
    // Number 0 means that the image is no longer in the job.
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageNumber(folderImage), 0);
    // Image 2 was matched with a folder, so the command removes the image alone. Image 1 is
    // matched with the subject, and there the subject goes too.
    EXPECT_TRUE(job.doc->ItemExists(subject));
    EXPECT_EQ(JobImageOperations::Of(*job.doc).GetImageCount(), 2);

    dialogs.messageBoxAnswers = {IDYES};
    view->SelectImage(subjectImage);
    ASSERT_TRUE(Run(CImagesView::ID_DELETE_WITH_SUBJECT));
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageNumber(subjectImage), 0);
    EXPECT_FALSE(job.doc->ItemExists(subject));
    EXPECT_EQ(JobImageOperations::Of(*job.doc).GetImageCount(), 1);
}

TEST_F(ImagesCommands, PasteWithoutCopyGivesTheDefaultKeyAndOneUndoRestoresAll)
{
    Fill(5);
    options->values.useChromaKey = true;
    OptionsChange change;
    // The option is written straight into the values, so the change has to be announced by this
    // event.
    AppEventSource().Fire(&change);
    // Each image has its own key and its own areas.
    for (int n = 1; n <= 5; ++n) {
        CHROMAKEY key;
        key.enabled = 1;
        // Offset and areas both carry the image number, so a mix-up between images shows. Image 3
        // gets offset 3 and the area 0, 3, 3, 5, 5.
        key.hueOffset = std::int16_t(n);
        key.areas1.push_back(KEY_AREA{{0, n, n, n + 2, n + 2}});
        JobImageAdjustments::Of(*job.doc).SetImageChromaKey(IdOf(n), key);
    }
    // Closes off the keys set above, so that the single undo further down takes back the paste and
    // not this setup.
    JobImageAdjustments::Of(*job.doc).BeginChromaKeyUndoStep();
    const auto keyOf = [&](int n) { return JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(n)); };
    const CHROMAKEY third = keyOf(3);

    // Outside the chroma-key tool: beeps, nothing changes.
    Select({1, 2, 3, 4, 5});
    beeps = 0;
    view->PasteChromaKey();
    view->CopyChromaKey();
    ASSERT_TRUE(Run(ID_EDIT_UNDO));
    ASSERT_TRUE(Run(ID_EDIT_REDO));
    // One beep each for paste, copy, undo and redo. Run still returns true for the last two,
    // because the command was handled even though it changed nothing.
    EXPECT_EQ(beeps, 4);
    EXPECT_FALSE(Query(ID_EDIT_PASTE).enabled);
    EXPECT_EQ(keyOf(3), third);

    ASSERT_TRUE(view->SetImageTool(CImagesView::ImageToolChromaKey));
    ASSERT_TRUE(Run(ID_EDIT_PASTE));
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        const CHROMAKEY key = keyOf(n);
        // Nothing has been copied yet, so paste writes the default key to all five images. The
        // areas are not part of that: the value at index 1 is still each image's own n.
        EXPECT_EQ(key.enabled, 0);
        EXPECT_EQ(key.hueOffset, 0);
        EXPECT_EQ(key.range1, 10);
        EXPECT_EQ(key.range2, 3);
        EXPECT_FLOAT_EQ(key.tolerance1, 0.05f);
        EXPECT_FLOAT_EQ(key.tolerance2, 0.2f);
        ASSERT_EQ(key.areas1.size(), 1u);
        EXPECT_EQ(key.areas1[0][1], n);
    }
    ASSERT_TRUE(Run(ID_EDIT_UNDO));
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(keyOf(n).hueOffset, n) << n;

    // Copy takes the first selected image's key, areas included; paste keeps each one's areas.
    Select({3});
    ASSERT_TRUE(Run(ID_EDIT_COPY));
    // The whole key is compared, so the clipboard holds image 3's areas as well, although paste
    // does not pass them on.
    EXPECT_EQ(view->ChromaKeyClipboard(), third);
    Select({1});
    ASSERT_TRUE(Run(ID_EDIT_PASTE));
    EXPECT_EQ(keyOf(1).hueOffset, 3);
    // Image 1 took offset 3 from the copied key, but its area still holds its own 1 and not the 3
    // of image 3.
    EXPECT_EQ(keyOf(1).areas1[0][1], 1);
}

TEST_F(ImagesCommands, MaskFromFieldLoadsEachTextOnceAndTriesFailedTextsAgain)
{
    Fill(12);
    QDir(job.dir.path()).mkpath(QStringLiteral("g"));
    const QString good = job.Path(QStringLiteral("oval.png"));
    ASSERT_TRUE(Solid(6, 6, Qt::white)->GetImage().save(good));
    // One subject for ten images, so the same text comes up ten times in a single run.
    const QString shared = SubjectWithMask(QStringLiteral("Same"), good);
    for (int n = 1; n <= 10; ++n)
        MatchImageWith(n, shared);
    MatchImageWith(11, SubjectWithMask(QStringLiteral("Empty"), QString()));
    const QString missing = job.Path(QStringLiteral("missing.png"));
    MatchImageWith(12, SubjectWithMask(QStringLiteral("Missing"), missing));

    int asked = 0;
    chooseField = [&](const CDetailsFields &, const QString &caption, QString &chosen) {
        ++asked;
        EXPECT_EQ(caption, QStringLiteral("Set Mask From Field"));
        // Given in another case than the field's name "Mask". The masks are still set, so the
        // chosen field is found whatever the case.
        chosen = QStringLiteral("MASK");
        return true;
    };
    ID_LIST all;
    for (int n = 1; n <= 12; ++n)
        all.Add(IdOf(n));
    view->SelectImages(all);
    const std::size_t masksBefore = JobBackgrounds::Of(*job.doc).GetMasks().Count();
    ASSERT_TRUE(Run(CImagesView::ID_MASK_FROM_FIELD));
    // The field is asked for once for the whole selection, not once per image.
    EXPECT_EQ(asked, 1);
    // Twelve images add one mask: ten share a text, the eleventh has an empty one, and the twelfth
    // names a file that does not exist yet.
    EXPECT_EQ(JobBackgrounds::Of(*job.doc).GetMasks().Count(), masksBefore + 1);
    const QString name = JobBackgrounds::Of(*job.doc).GetImageMaskName(IdOf(1));
    EXPECT_FALSE(name.isEmpty());
    for (int n = 1; n <= 10; ++n) {
        EXPECT_EQ(JobBackgrounds::Of(*job.doc).GetImageMaskName(IdOf(n)), name) << n;
        EXPECT_TRUE(JobImageAdjustments::Of(*job.doc).IsImageMaskOn(IdOf(n))) << n;
    }
    EXPECT_TRUE(JobBackgrounds::Of(*job.doc).GetImageMaskName(IdOf(11)).isEmpty());
    EXPECT_TRUE(JobBackgrounds::Of(*job.doc).GetImageMaskName(IdOf(12)).isEmpty());

    // The text that failed is tried again on the next run, and now loads.
    ASSERT_TRUE(Solid(6, 6, Qt::black)->GetImage().save(missing));
    view->SelectImage(IdOf(12));
    ASSERT_TRUE(Run(CImagesView::ID_MASK_FROM_FIELD));
    EXPECT_FALSE(JobBackgrounds::Of(*job.doc).GetImageMaskName(IdOf(12)).isEmpty());
}

TEST_F(ImagesCommands, MaskFromFileTakesTheFileNameAndIgnoresCancelAndBadFiles)
{
    Fill(2);
    Select({1, 2});
    const QString bad = job.Path(QStringLiteral("bad.png"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    const QString good = job.Path(QStringLiteral("Oval Mask.png"));
    ASSERT_TRUE(Solid(6, 6, Qt::white)->GetImage().save(good));

    // One answer per run, in this order: cancel, a file that is no picture, a good picture.
    dialogs.fileAnswers = {std::nullopt, ui::FileDialogResult{{bad}, {}}, ui::FileDialogResult{{good}, {}}};
    ASSERT_TRUE(Run(CImagesView::ID_MASK_SET));
    ASSERT_TRUE(Run(CImagesView::ID_MASK_SET));
    // Neither the cancelled nor the bad run leaves a mask behind, although both report the command
    // as executed.
    EXPECT_TRUE(JobBackgrounds::Of(*job.doc).GetImageMaskName(IdOf(1)).isEmpty());
    EXPECT_FALSE(JobImageAdjustments::Of(*job.doc).IsImageMaskOn(IdOf(1)));
    ASSERT_TRUE(Run(CImagesView::ID_MASK_SET));
    ASSERT_EQ(dialogs.fileDialogs.size(), 3u);
    // The folder of the last chosen file is where the next dialog starts.
    EXPECT_EQ(QDir(dialogs.fileDialogs[2].directory), QDir(job.dir.path()));
    const QString name = JobBackgrounds::Of(*job.doc).GetImageMaskName(IdOf(1));
    // The image refers to its mask by one name, and the mask table gives the file name for it.
    // Both selected images share the same entry.
    EXPECT_EQ(JobBackgrounds::Of(*job.doc).GetMaskName(name), QStringLiteral("Oval Mask.png"));
    EXPECT_EQ(JobBackgrounds::Of(*job.doc).GetImageMaskName(IdOf(2)), name);
    EXPECT_TRUE(JobImageAdjustments::Of(*job.doc).IsImageMaskOn(IdOf(2)));
}

TEST_F(ImagesCommands, ReadOnlyJobDisablesAndIgnoresWritingCommands)
{
    Fill(3);
    const QString path = job.Save();
    ASSERT_TRUE(job.doc->OpenFile(path, true));
    ASSERT_TRUE(job.doc->IsReadOnly());
    // The job was opened anew, so the view has to be refreshed before images can be selected in
    // it.
    view->Refresh();
    ID_LIST all;
    for (int n = 1; n <= 3; ++n)
        all.Add(IdOf(n));
    view->SelectImages(all);
    // The list has the focus and any question would be answered Yes, so nothing but the read-only
    // state can stop the commands.
    view->List()->setFocus();
    dialogs.defaultMessageBoxAnswer = IDYES;

    for (int id : std::initializer_list<int>{ID_REMOVE_IMAGES, CImagesView::ID_DELETE_WITH_SUBJECT, CImagesView::ID_INSERT_BLANKS,
                   CImagesView::ID_ADD_BLANK, CImagesView::ID_ROTATE_LEFT, CImagesView::ID_ROTATE_SLIGHTLY_LEFT,
                   CImagesView::ID_REFRESH, CImagesView::ID_DUPLICATE, CImagesView::ID_MASK_ON,
                   CImagesView::ID_BACKGROUND_OFF, CImagesView::ID_MASK_SET, CImagesView::ID_MASK_FROM_FIELD}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(Query(id).enabled);
        EXPECT_FALSE(Run(id));
    }
    // Run directly, the commands still refuse the job.
    view->RemoveSelectedImages();
    view->InsertBlanks();
    view->DuplicateSelected();
    view->SetPictureFromFile(false);
    EXPECT_EQ(JobImageOperations::Of(*job.doc).GetImageCount(), 3);
    // No question was asked and no file dialog opened, so the refusal comes before either.
    EXPECT_TRUE(dialogs.messageBoxes.empty());
    EXPECT_TRUE(dialogs.fileDialogs.empty());
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageRotation(IdOf(1)), 0);
}

TEST_F(ImagesCommands, ChromaKeyToolNeedsItsOptionAndLockKeepsTheCellSize)
{
    options->values.useChromaKey = false;
    OptionsChange change;
    AppEventSource().Fire(&change);
    EXPECT_FALSE(Query(ID_TOOL_CHROMA_KEY).enabled);
    EXPECT_FALSE(Run(ID_TOOL_CHROMA_KEY));
    EXPECT_FALSE(view->SetImageTool(CImagesView::ImageToolChromaKey));
    EXPECT_NE(view->GetImageTool(), CImagesView::ImageToolChromaKey);

    const QRect client = view->List()->GetClientRect();
    ASSERT_TRUE(Run(ID_LOCK_CELL_SIZE));
    EXPECT_TRUE(view->Arrangement().locked);
    // A locked cell is a quarter of the list's client width and a third of its height. Integer
    // division drops the rest: a width of 803 gives 200.
    EXPECT_EQ(view->Arrangement().lockedWidth, client.width() / 4);
    EXPECT_EQ(view->Arrangement().lockedHeight, client.height() / 3);
}

TEST_F(ImagesCommands, StatusTagRotateAndDuplicateFollowTheSelection)
{
    Fill(3);
    Select({1, 2});
    EXPECT_TRUE(Query(ID_IMAGES_OFF).enabled);
    EXPECT_FALSE(Query(ID_IMAGES_ON).enabled);
    ASSERT_TRUE(Run(ID_IMAGES_OFF));
    EXPECT_TRUE(JobImageAdjustments::Of(*job.doc).IsImageOff(IdOf(1)));
    EXPECT_TRUE(JobImageAdjustments::Of(*job.doc).IsImageOff(IdOf(2)));
    EXPECT_FALSE(JobImageAdjustments::Of(*job.doc).IsImageOff(IdOf(3)));
    // Both selected images are off now, so switching off has nothing left to do and the two
    // commands swap their states.
    EXPECT_FALSE(Query(ID_IMAGES_OFF).enabled);
    EXPECT_TRUE(Query(ID_IMAGES_ON).enabled);

    ASSERT_TRUE(Run(CImagesView::ID_TAG_IMAGES));
    EXPECT_TRUE(JobImageAdjustments::Of(*job.doc).IsImageTagged(IdOf(2)));
    // Disabled because both selected images already have the tag.
    EXPECT_FALSE(Query(CImagesView::ID_TAG_IMAGES).enabled);

    ASSERT_TRUE(Run(CImagesView::ID_ROTATE_SLIGHTLY_RIGHT));
    // A slight turn to the right counts as negative, so one step from 0 gives -5.
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageRotation(IdOf(1)), -5);

    // The starting value is read first, so the test checks the switch itself and not a particular
    // default.
    const bool names = options->Read().showFileNames;
    ASSERT_TRUE(Run(CImagesView::ID_SHOW_FILE_NAMES));
    EXPECT_EQ(options->Read().showFileNames, !names);
    EXPECT_EQ(Query(CImagesView::ID_SHOW_FILE_NAMES).checked, !names);

    ASSERT_TRUE(Run(CImagesView::ID_DUPLICATE));
    EXPECT_EQ(JobImageOperations::Of(*job.doc).GetImageCount(), 5);
    // The selection moves to the copies: two images were duplicated, and the two ids selected now
    // are both duplicates.
    const std::vector<QString> selected = view->SelectedIds();
    ASSERT_EQ(selected.size(), 2u);
    for (const QString &id : selected)
        EXPECT_TRUE(JobImageOperations::Of(*job.doc).IsImageDuplicate(id));
}

} // namespace
