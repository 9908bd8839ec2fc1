// The correction bar beside a real images view over a small job: typed values, relative
// edits over several images, resets, apply commands, colour steps and keys.
#include "ImagesViewFixture.h"

#include "controls/OwnerDrawButton.h"
#include "images/ImageDefaults.h"
#include "images/ImageEvents.h"
#include "images/ImageViewRequests.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageOperations.h"
#include "images/JobImages.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"
#include "screens/images/ImageCorrectDlg.h"

#include <QToolButton>

using namespace imagesview;

namespace {

// Writes down the crop and colour changes the document announces.
class ChangeLog : public EventSink
{
public:
    // Listens from construction to destruction, so a test chooses which writes are logged by where
    // it declares the log. The document must outlive it.
    explicit ChangeLog(CTheDocument &doc) : m_doc(doc) { doc.Attach(this); }
    ~ChangeLog() override { m_doc.Detach(this); }
    int32_t OnEvent(EventSource *, Event *e) override
    {
        // The event names the image only, so the scale is read back from the document as it stands
        // when the event arrives. The comma joins both pushes into the one if branch.
        if (auto *crop = EventAs<ImageCropScaleChangeEvent>(e))
            cropScales.push_back(JobImageAdjustments::Of(m_doc).GetImageCropScale(crop->id).scale),
                cropIds.push_back(crop->id);
        else if (auto *color = EventAs<ImageColorCorrectChangeEvent>(e))
            colorIds.push_back(color->id);
        return 0;
    }
    // Runs parallel to cropIds: entry i of both comes from the same crop event.
    std::vector<double> cropScales;
    std::vector<QString> cropIds;
    std::vector<QString> colorIds;

private:
    CTheDocument &m_doc;
};

// Puts the bar in the same host window as the images view, on the same document and options.
// Select() goes through the view and the bar follows; Type() sends keys to a field, and the bar
// writes to the document. Crop() and Color() read the document rather than the bar, so they show
// what was really stored.
struct CorrectionBar : ImagesViewTest {
    CImageCorrectDlg *bar = nullptr;
    ui::RecordingDialogs dialogs;
    std::unique_ptr<ui::ScopedDialogs> scoped;

    void SetUp() override
    {
        // Runs first because the host, the job and the options used below come from the base
        // fixture.
        ImagesViewTest::SetUp();
        // Widgets get keyboard focus only in the active window, and several tests check
        // hasFocus().
        QApplication::setActiveWindow(host.get());
        scoped = std::make_unique<ui::ScopedDialogs>(dialogs);
        MakeBar();
    }
    void TearDown() override
    {
        scoped.reset();
        ImagesViewTest::TearDown();
    }
    void MakeBar()
    {
        // The old bar goes first, so that two bars don't react to the same document. On the first
        // call the pointer is null and delete does nothing. Tests call this again after changing
        // an option that the bar applies when it is built.
        delete bar;
        bar = new CImageCorrectDlg(*job.doc, options);
        ASSERT_TRUE(bar->Create(host.get()));
        bar->move(0, 0);
        bar->show();
    }

    // Takes image numbers counted from 1 and turns them into ids. The call replaces the selection,
    // which also gives the bar new starting values for relative edits.
    void Select(std::initializer_list<int> numbers)
    {
        ID_LIST ids;
        for (int n : numbers)
            ids.Add(IdOf(n));
        view->SelectImages(ids);
    }
    QString Text(CImageCorrectDlg::Field f) { return bar->Edit(f)->text(); }
    /// Replaces the field's text key by key, as the operator types.
    void Type(CImageCorrectDlg::Field f, const QString &text)
    {
        // With the old text selected, the first key replaces it, and the bar then sees each prefix
        // in turn. Empty text needs a Delete, since there are no keys to send.
        wcSliderButton *edit = bar->Edit(f);
        edit->setFocus();
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
    }
    // Writes straight to the document, so to the bar this is a change made elsewhere.
    void SetCrop(int number, double x, double y, double scale)
    {
        CROPSCALE c;
        c.x = x;
        c.y = y;
        c.scale = scale;
        JobImageAdjustments::Of(*job.doc).SetImageCropScale(IdOf(number), c);
    }
    CROPSCALE Crop(int number) { return JobImageAdjustments::Of(*job.doc).GetImageCropScale(IdOf(number)); }
    COLORCORRECT Color(int number) { return JobImageAdjustments::Of(*job.doc).GetImageColorCorrect(IdOf(number)); }
};

TEST_F(CorrectionBar, OneImageShowsItsValuesRoundedAndTypedValuesComeBack)
{
    Fill(2);
    SetCrop(1, 0.1, -0.05, 1.25);
    Select({1});
    EXPECT_EQ(bar->Mode(), SelectionOne);
    EXPECT_TRUE(bar->IsBarEnabled());
    EXPECT_EQ(Text(CImageCorrectDlg::Size), QStringLiteral("125%"));
    EXPECT_EQ(Text(CImageCorrectDlg::X), QStringLiteral("+10%"));
    // The Y field shows the opposite sign of the stored value: -0.05 appears as +5%. X keeps its
    // sign.
    EXPECT_EQ(Text(CImageCorrectDlg::Y), QStringLiteral("+5%"));

    // Another part sets 0.999: the field follows (mode 1) and rounds.
    SetCrop(1, 0.1, -0.05, 0.999);
    // 0.999 is 99.9 percent, which rounds to 100. The stored value is not touched by showing it.
    EXPECT_EQ(Text(CImageCorrectDlg::Size), QStringLiteral("100%"));

    Type(CImageCorrectDlg::Size, QStringLiteral("116"));
    Type(CImageCorrectDlg::X, QStringLiteral("+29"));
    EXPECT_DOUBLE_EQ(Crop(1).scale, 1.16);
    EXPECT_DOUBLE_EQ(Crop(1).x, 0.29);
    // Leaving the image and coming back makes the bar load its fields again, so the text checked
    // below comes from the document and not from the typing.
    Select({2});
    EXPECT_EQ(Text(CImageCorrectDlg::Size), QStringLiteral("100%"));
    Select({1});
    EXPECT_EQ(Text(CImageCorrectDlg::Size), QStringLiteral("116%"));
    EXPECT_EQ(Text(CImageCorrectDlg::X), QStringLiteral("+29%"));
}

TEST_F(CorrectionBar, TypingTriesEveryPrefixAndWritesOnlyValuesInRange)
{
    Fill(1);
    Select({1});
    {
        ChangeLog log(*job.doc);
        Type(CImageCorrectDlg::Size, QStringLiteral("150"));
        // The prefixes are 1, 15 and 150 percent. The first two lie below the smallest scale of
        // 0.25 and are not written, so a single change to 1.5 is logged.
        EXPECT_EQ(log.cropScales, std::vector<double>{1.5});
    }
    struct Case {
        const char *name;
        CImageCorrectDlg::Field field;
        const char *typed;
        bool writes;
    };
    // Empty text and a lone minus count as 0. That is a valid offset or colour value and is
    // written, but a size of 0 is out of range and is dropped.
    const Case cases[] = {
        {"empty contrast", CImageCorrectDlg::Contrast, "", true},
        {"lone minus in red", CImageCorrectDlg::RedCyan, "-", true},
        {"empty X", CImageCorrectDlg::X, "", true},
        {"empty size", CImageCorrectDlg::Size, "", false},
        {"lone minus in size", CImageCorrectDlg::Size, "-", false},
    };
    // Starts from values other than 0, so that writing 0 is a real change that the document
    // announces.
    COLORCORRECT start;
    start.contrast = 7;
    start.redCyan = 9;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        JobImageAdjustments::Of(*job.doc).SetImageColorCorrect(IdOf(1), start);
        SetCrop(1, 0.3, 0.0, 1.5);
        // Created after the two writes that prepare the case, so they don't count as writes by the
        // bar.
        ChangeLog log(*job.doc);
        Type(c.field, QString::fromLatin1(c.typed));
        const bool wrote = !log.cropIds.empty() || !log.colorIds.empty();
        EXPECT_EQ(wrote, c.writes);
        // The bar's own write is not taken for an outside change: the typed text stays.
        if (c.writes) {
            EXPECT_EQ(Text(c.field), QString::fromLatin1(c.typed));
        }
        if (c.field == CImageCorrectDlg::Contrast) {
            EXPECT_EQ(Color(1).contrast, 0);
        }
        if (c.field == CImageCorrectDlg::RedCyan) {
            EXPECT_EQ(Color(1).redCyan, 0);
        }
        if (c.field == CImageCorrectDlg::X) {
            EXPECT_DOUBLE_EQ(Crop(1).x, 0.0);
        }
        if (c.field == CImageCorrectDlg::Size) {
            // The refused text leaves the scale at its prepared value.
            EXPECT_DOUBLE_EQ(Crop(1).scale, 1.5);
        }
    }
    // The percent sign may be typed along; the value read is still 12.
    Type(CImageCorrectDlg::Intensity, QStringLiteral("12%"));
    EXPECT_EQ(bar->Value(CImageCorrectDlg::Intensity), 12);
    EXPECT_EQ(Color(1).intensity, 12);
}

TEST_F(CorrectionBar, SeveralImagesAreEditedFromTheirStartingValues)
{
    Fill(4);
    // Three different offsets, so that a shared absolute value could not pass for a relative edit.
    SetCrop(1, 0.10, 0.0, 1.0);
    SetCrop(2, -0.20, 0.0, 1.0);
    SetCrop(3, 0.30, 0.0, 1.0);
    COLORCORRECT c;
    c.redCyan = 35;
    c.contrast = 15;
    for (int n = 1; n <= 3; ++n)
        JobImageAdjustments::Of(*job.doc).SetImageColorCorrect(IdOf(n), c);
    // Image 4 becomes a blank placeholder (blanks are skipped).
    JobImageOperations::Of(*job.doc).InsertImage(3, QString(), QString(), false, IMPORT_ADJUST());
    view->Refresh();
    Select({1, 2, 3, 4});
    ASSERT_EQ(bar->Mode(), SelectionSeveral);
    // With several images the fields show a neutral change, not the values of any image: 100% for
    // size and 0% for the offsets.
    EXPECT_EQ(Text(CImageCorrectDlg::Size), QStringLiteral("100%"));

    // Adds 0.05 to the starting offset of each image, so 0.10, -0.20 and 0.30 become 0.15, -0.15
    // and 0.35. The blank one keeps its default record.
    Type(CImageCorrectDlg::X, QStringLiteral("5"));
    EXPECT_DOUBLE_EQ(Crop(1).x, 0.15);
    EXPECT_DOUBLE_EQ(Crop(2).x, -0.15);
    EXPECT_DOUBLE_EQ(Crop(3).x, 0.35);
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageCropScale(IdOf(4)), CROPSCALE());
    // The sum is made from the starting values, not from the last result, so typing 0 undoes the
    // 5. Adding to the current values would leave image 1 at 0.15.
    Type(CImageCorrectDlg::X, QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(Crop(1).x, 0.10);
    EXPECT_DOUBLE_EQ(Crop(2).x, -0.20);
    EXPECT_DOUBLE_EQ(Crop(3).x, 0.30);

    Type(CImageCorrectDlg::RedCyan, QStringLiteral("10"));
    Type(CImageCorrectDlg::Contrast, QStringLiteral("10"));
    // Sums are limited per field: 35 + 10 stops at 40 for red/cyan, and 15 + 10 stops at 20 for
    // contrast.
    EXPECT_EQ(Color(1).redCyan, 40);
    EXPECT_EQ(Color(1).contrast, 20);

    // Rounding and clamping of the computed record.
    SetCrop(1, 0.1234, 0.0, 1.0);
    SetCrop(2, 0.98, 0.0, 1.0);
    // Selecting again is needed here, because with several images the bar doesn't take over
    // outside changes. The new selection makes 0.1234 and 0.98 the starting values.
    Select({1, 2});
    Type(CImageCorrectDlg::X, QStringLiteral("5"));
    // 0.1234 + 0.05 = 0.1734 is rounded to 0.17, while 0.98 + 0.05 = 1.03 is cut to the limit of
    // 1.0.
    EXPECT_DOUBLE_EQ(Crop(1).x, 0.17);
    EXPECT_DOUBLE_EQ(Crop(2).x, 1.0);
    Type(CImageCorrectDlg::X, QStringLiteral("0"));
    // Going back to 0 gives the rounded start, 0.12, and not the exact 0.1234, since the result
    // passes through the same rounding.
    EXPECT_DOUBLE_EQ(Crop(1).x, 0.12);
}

TEST_F(CorrectionBar, CropRecordRoundsInRangeAndClampsOutside)
{
    struct Case {
        double x, y, scale;
        CROPSCALE expected;
    };
    auto rec = [](double x, double y, double s) {
        CROPSCALE c;
        c.x = x;
        c.y = y;
        c.scale = s;
        return c;
    };
    // Offsets run from -1 to 1 and the scale from 0.25 to 3. A record within range is rounded to
    // two decimals. In the last row x and scale are out of range and get clamped, while y keeps
    // its 0.555 unrounded.
    const Case cases[] = {
        {0.1234, -0.5678, 1.006, rec(0.12, -0.57, 1.01)},
        {1.03, 0.0, 1.0, rec(1.0, 0.0, 1.0)},
        {0.5, 0.0, 3.004, rec(0.5, 0.0, 3.0)},
        {0.5, 0.0, 3.2, rec(0.5, 0.0, 3.0)},
        {-1.2, 0.555, 0.2, rec(-1.0, 0.555, 0.25)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        const CROPSCALE r = CorrectionCropRecord(c.x, c.y, c.scale);
        EXPECT_DOUBLE_EQ(r.x, c.expected.x);
        EXPECT_DOUBLE_EQ(r.y, c.expected.y);
        EXPECT_DOUBLE_EQ(r.scale, c.expected.scale);
    }
}

TEST_F(CorrectionBar, ColourStepsStayInRangeAndStepZeroOnlyFocuses)
{
    Fill(1);
    COLORCORRECT c;
    c.intensity = 40;
    JobImageAdjustments::Of(*job.doc).SetImageColorCorrect(IdOf(1), c);
    Select({1});
    ChangeLog log(*job.doc);
    // Intensity already stands at its limit of 40, so a step up would leave the range and nothing
    // is written.
    bar->ColorStep(4, 1);
    EXPECT_TRUE(log.colorIds.empty());
    // A step of 0 writes nothing but still moves the focus to the field, here contrast.
    bar->ColorStep(5, 0);
    EXPECT_TRUE(log.colorIds.empty());
    EXPECT_TRUE(bar->Edit(CImageCorrectDlg::Contrast)->hasFocus());

    // A keypad step through the view: keypad 1 is assignment 1, red/cyan +1.
    options->values.keypadCorrects = true;
    options->values.keypadDigits[1] = 1;
    // The key goes to the view's list, not to the bar; the view passes the step on. The keypad
    // modifier tells this 1 from the one in the top row.
    view->List()->setFocus();
    QTest::keyClick(view->List(), Qt::Key_1, Qt::KeypadModifier);
    EXPECT_EQ(Color(1).redCyan, 1);
    EXPECT_EQ(Text(CImageCorrectDlg::RedCyan), QStringLiteral("+1"));
}

TEST_F(CorrectionBar, ResetWithSeveralImagesAsksAndBecomesTheNewStart)
{
    Fill(2);
    SetCrop(1, 0.2, 0.1, 1.5);
    SetCrop(2, -0.2, 0.0, 0.5);
    Select({1, 2});
    Type(CImageCorrectDlg::Size, QStringLiteral("110"));
    // Taken after the size edit, so that answering No is compared with the edited values and not
    // with those from before.
    const CROPSCALE one = Crop(1), two = Crop(2);

    dialogs.messageBoxAnswers = {IDNO};
    QTest::mouseClick(bar->Button(CImageCorrectDlg::IDC_CROP_RESET), Qt::LeftButton);
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text,
              QStringLiteral("Are you sure you want to reset the crop/scale for the selected images?"));
    EXPECT_EQ(dialogs.messageBoxes[0].flags & MB_ICONMASK, MB_ICONQUESTION);
    EXPECT_EQ(Crop(1), one);
    EXPECT_EQ(Crop(2), two);
    // Refusing the reset leaves the images as they are, yet the fields still return to the neutral
    // change.
    EXPECT_EQ(Text(CImageCorrectDlg::Size), QStringLiteral("100%"));
    EXPECT_EQ(Text(CImageCorrectDlg::X), QStringLiteral("0%"));
    EXPECT_EQ(Text(CImageCorrectDlg::Y), QStringLiteral("0%"));

    dialogs.messageBoxAnswers = {IDYES};
    QTest::mouseClick(bar->Button(CImageCorrectDlg::IDC_CROP_RESET), Qt::LeftButton);
    EXPECT_EQ(Crop(1), CROPSCALE());
    EXPECT_EQ(Crop(2), CROPSCALE());
    // The reset record is now where relative edits start.
    Type(CImageCorrectDlg::X, QStringLiteral("10"));
    // Both images now start at 0, so 10 gives 0.1 for both. From the old offsets of 0.2 and -0.2
    // they would have ended at 0.3 and -0.1.
    EXPECT_DOUBLE_EQ(Crop(1).x, 0.1);
    EXPECT_DOUBLE_EQ(Crop(2).x, 0.1);

    COLORCORRECT c;
    c.saturation = 5;
    JobImageAdjustments::Of(*job.doc).SetImageColorCorrect(IdOf(1), c);
    dialogs.messageBoxAnswers = {IDYES};
    bar->OnColorReset();
    // The recorder keeps the earlier boxes too, so the newest one is read from the back.
    EXPECT_EQ(dialogs.messageBoxes.back().text,
              QStringLiteral("Are you sure you want to reset the color corrections for the selected images?"));
    EXPECT_EQ(Color(1).saturation, 0);
}

TEST_F(CorrectionBar, ApplyToAllWritesAbsoluteValuesAndApplyToNewSetsTheDefaults)
{
    Fill(3);
    SetCrop(1, 0.4, 0.0, 1.0);
    Select({1, 2});
    Type(CImageCorrectDlg::X, QStringLiteral("10"));
    Type(CImageCorrectDlg::Size, QStringLiteral("120"));
    // Writes the field values themselves to all images. Image 1 began at 0.4 and still ends at
    // 0.1, and image 3 is changed although it isn't selected.
    ASSERT_TRUE(ExecuteCommand(*bar, CImageCorrectDlg::ID_CROP_APPLY_ALL));
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_DOUBLE_EQ(Crop(n).x, 0.1);
        EXPECT_DOUBLE_EQ(Crop(n).scale, 1.2);
    }

    Type(CImageCorrectDlg::Saturation, QStringLiteral("7"));
    // Crop and colour defaults are set by separate commands, so both must run before the next
    // image is added.
    ASSERT_TRUE(ExecuteCommand(*bar, CImageCorrectDlg::ID_CROP_APPLY_NEW));
    ASSERT_TRUE(ExecuteCommand(*bar, CImageCorrectDlg::ID_COLOR_APPLY_NEW));
    // Adds a fourth image, which takes its first values from the defaults just set.
    Fill(1);
    EXPECT_DOUBLE_EQ(Crop(4).x, 0.1);
    EXPECT_DOUBLE_EQ(Crop(4).scale, 1.2);
    EXPECT_EQ(Color(4).saturation, 7);
    // The defaults live in a single shared instance, so without this reset images added by later
    // tests would start with these values.
    ImageDefaults::Instance().Reset();
    EXPECT_EQ(ImageDefaults::Instance().CropScale, CROPSCALE());
    EXPECT_EQ(ImageDefaults::Instance().ColorCorrect.saturation, 0);
}

TEST_F(CorrectionBar, ApplyWithoutAViewChangesNothing)
{
    // A second job that no view watches. The bar's request for the selection finds no answer
    // there, so it starts with no selection and disabled.
    imageops::OpsJob other;
    other.Fill(2);
    CImageCorrectDlg lone(*other.doc, options);
    ASSERT_TRUE(lone.Create(nullptr));
    EXPECT_EQ(lone.Mode(), SelectionNone);
    EXPECT_FALSE(lone.IsBarEnabled());
    // Puts 30 in the field although the bar is disabled, so a write by ApplyToSet would show as an
    // offset other than the default.
    lone.Edit(CImageCorrectDlg::X)->SetValueUnchecked(30);
    lone.ApplyToSet(true, 0);
    EXPECT_EQ(JobImageAdjustments::Of(*other.doc).GetImageCropScale(imageops::Id(other, 1)), CROPSCALE());
}

// Answers the bar's selection request with a fixed list, as a view would.
class SelectionDouble : public EventSink
{
public:
    // Must be attached before the bar is created, because the bar asks for the selection while it
    // is being created.
    SelectionDouble(CTheDocument &doc, ID_LIST ids) : m_doc(doc), m_ids(std::move(ids)) { doc.Attach(this); }
    ~SelectionDouble() override { m_doc.Detach(this); }
    int32_t OnEvent(EventSource *, Event *e) override
    {
        // Kind 2 stands for several images. The ids are the list given at construction, so an
        // image removed later is still reported as selected.
        if (auto *request = EventAs<ImageSelectionRequestEvent>(e)) {
            request->answered = true;
            request->kind = 2;
            request->ids = m_ids;
        }
        return 0;
    }

private:
    CTheDocument &m_doc;
    ID_LIST m_ids;
};

TEST_F(CorrectionBar, ARelativeEditSkipsAnImageRemovedSinceTheSelection)
{
    imageops::OpsJob other;
    other.Fill(2);
    const QString first = imageops::Id(other, 1), second = imageops::Id(other, 2);
    SelectionDouble selection(*other.doc, ID_LIST(std::vector<QString>{first, second}));
    CImageCorrectDlg lone(*other.doc, options);
    ASSERT_TRUE(lone.Create(nullptr));
    ASSERT_EQ(lone.Mode(), SelectionSeveral);
    // The bar keeps the id of the removed image in its list, which is the state the edit and the
    // reset below have to cope with.
    JobImageOperations::Of(*other.doc).RemoveImage(second);
    lone.Edit(CImageCorrectDlg::X)->setText(QStringLiteral("5"));
    EXPECT_DOUBLE_EQ(JobImageAdjustments::Of(*other.doc).GetImageCropScale(first).x, 0.05);
    // The edit must pass over the missing image and not bring it back into the list.
    EXPECT_FALSE(JobImages::Of(*other.doc).GetImagesList().Contains(second));
    dialogs.messageBoxAnswers = {IDYES};
    // The reset runs over the same outdated list and must still reach the image that is left.
    lone.OnCropReset();
    EXPECT_EQ(JobImageAdjustments::Of(*other.doc).GetImageCropScale(first), CROPSCALE());
}

TEST_F(CorrectionBar, SpinsOptionKeysAndOutsideChanges)
{
    // The option chooses spins or slider buttons, never both.
    for (bool spins : {false, true}) {
        SCOPED_TRACE(spins);
        // Set before MakeBar(), since the choice takes effect when the bar is built. The loop ends
        // with spins on, which the spin click further down relies on.
        options->values.correctionSpins = spins;
        MakeBar();
        for (int f = 0; f < CImageCorrectDlg::FieldCount; ++f) {
            const auto field = CImageCorrectDlg::Field(f);
            EXPECT_EQ(bar->Spin(field)->isVisible(), spins);
            EXPECT_EQ(bar->Edit(field)->GetButtonRect().isEmpty(), spins);
        }
    }
    Fill(3);
    Select({1});
    // A spin click steps its field and writes.
    QTest::mouseClick(bar->Spin(CImageCorrectDlg::Contrast)->findChild<QToolButton *>(QStringLiteral("up")), Qt::LeftButton);
    EXPECT_EQ(Color(1).contrast, 1);

    // B in the size field goes to blue/yellow instead of being typed.
    bar->Edit(CImageCorrectDlg::Size)->setFocus();
    QTest::keyClick(bar->Edit(CImageCorrectDlg::Size), Qt::Key_B);
    EXPECT_TRUE(bar->Edit(CImageCorrectDlg::BlueYellow)->hasFocus());
    EXPECT_EQ(Text(CImageCorrectDlg::Size), QStringLiteral("100%"));

    // A key the view takes (arrows select images under this option) is consumed.
    options->values.arrowKeysSelect = true;
    const QString before = Text(CImageCorrectDlg::BlueYellow);
    // In a plain edit field this key would move the cursor. Here the view takes it first and moves
    // the selection from image 1 to image 2.
    QTest::keyClick(bar->Edit(CImageCorrectDlg::BlueYellow), Qt::Key_Right);
    EXPECT_EQ(SelectedNumbers(), std::vector<int>{2});
    EXPECT_EQ(Text(CImageCorrectDlg::BlueYellow), before);
    options->values.arrowKeysSelect = false;

    // An outside change reloads the fields in mode 1 ...
    Select({1});
    SetCrop(1, 0.0, 0.0, 2.0);
    EXPECT_EQ(Text(CImageCorrectDlg::Size), QStringLiteral("200%"));
    // ... but not in mode 2, where the next edit overwrites it from the starting values.
    Select({1, 2});
    SetCrop(1, 0.0, 0.0, 2.5);
    EXPECT_EQ(Text(CImageCorrectDlg::Size), QStringLiteral("100%"));
    Type(CImageCorrectDlg::X, QStringLiteral("1"));
    // The starting values were read when both images were selected, with image 1 at 2.0. An edit
    // of X writes the whole crop record, so that scale comes back and replaces the 2.5 set in
    // between.
    EXPECT_DOUBLE_EQ(Crop(1).scale, 2.0);
}

} // namespace
