// The mouse wheel over the screens' bars, turned as the window system turns it (through the
// window to the control under the pointer): over a field without the focus nothing in the bar
// or the job changes and the focus stays put, the room of a bar cut at the window's edge
// scrolls instead, and a focused field still takes the wheel. The Images correction and find
// bars, the Match bar, the Poses tools bar, the Form pages bar and the designer's tools bar.
#include "DesignerViewSupport.h"
#include "ImagesViewFixture.h"
#include "MatchTestSupport.h"

#include "composite/JobComposites.h"
#include "controls/GridCtrl.h"
#include "controls/MenuListCtl.h"
#include "design/Design.h"
#include "design/DesignSizes.h"
#include "document/DocumentEvents.h"
#include "document/ItemsSet.h"
#include "engine/imaging/FillObject.h"
#include "images/ImageEvents.h"
#include "platform/registry/Profile.h"
#include "platform/ui/WheelFocus.h"
#include "screens/designer/DesignFrame.h"
#include "screens/designer/DesignerDialogs.h"
#include "screens/designer/DesignerSettings.h"
#include "screens/designer/DesignToolsBar.h"
#include "screens/designer/ImageCompositeCtrl.h"
#include "screens/forms/CompositeFormFrame.h"
#include "screens/forms/CompositesListView.h"
#include "screens/images/ImageCorrectDlg.h"
#include "screens/match/FindAndMatchDlg.h"
#include "screens/match/MatchFrame.h"
#include "screens/poses/Poses.h"
#include "screens/poses/PosesFrame.h"
#include "screens/poses/PosesImagesView.h"
#include "screens/poses/PosesToolsDlg.h"
#include "support/Deadline.h"
#include "support/RealWheel.h"
#include "tests/document/FakeJobApplication.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Pairs the class name with the object name to label state lines and failure messages. Two unnamed
// widgets of one class get the same label, so the lines of a state are told apart by their order
// as well.
QString WheelControlName(const QWidget *w)
{
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
}

// What a bar shows: each edit's text, each list's choice, each slider's and spin box's value,
// each button's check.
QStringList BarWheelState(const QWidget *bar)
{
    QStringList state;
    // The search goes through every depth, so the inner parts of compound controls are recorded
    // too when they are of a kind listed here. Two states can be compared line by line only while
    // the bar keeps the same children in the same order.
    for (const QWidget *w : bar->findChildren<QWidget *>()) {
        QString value;
        if (auto *edit = qobject_cast<const QLineEdit *>(w))
            value = edit->text();
        else if (auto *combo = qobject_cast<const QComboBox *>(w))
            value = QString::number(combo->currentIndex());
        else if (auto *slider = qobject_cast<const QAbstractSlider *>(w))
            value = QString::number(slider->value());
        else if (auto *spin = qobject_cast<const QAbstractSpinBox *>(w))
            value = spin->text();
        else if (auto *button = qobject_cast<const QAbstractButton *>(w))
            value = button->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
        else if (auto *menuList = dynamic_cast<const CMenuListCtl *>(w))
            value = QString::number(menuList->GetCurrentKey());
        else
            continue;
        // Reached by the recognised kinds alone: labels, frames and plain containers leave through
        // the continue above and add no line. A new kind of control needs a branch of its own, or
        // a change of its value goes unseen by the sweeps.
        state << WheelControlName(w) + QLatin1Char('=') + value;
    }
    return state;
}

// Turns the wheel both ways, a notch and then two, over the middle of every control the bar
// shows. After each turn the bar shows what it showed, the focus is where it was and
// `unchanged` holds. Every field of the bar must be reached; `hasFields` says there are some.
void SweepBarWithWheel(QWidget *bar, const std::function<void(const QString &control)> &unchanged,
                       bool hasFields = true)
{
    const QStringList before = BarWheelState(bar);
    // An empty state would make every later comparison pass without proving anything. A failed
    // ASSERT here leaves just this helper; the calling test records the failure and goes on.
    ASSERT_FALSE(before.isEmpty());
    QWidget *const focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    // The focus has to start outside the bar: a focused field is meant to take the wheel, and its
    // value would then rightly change during the sweep.
    ASSERT_FALSE(focus == bar || bar->isAncestorOf(focus));
    int fields = 0;
    for (QWidget *control : bar->findChildren<QWidget *>()) {
        // Controls on hidden panels cannot be under the pointer, popups parented to the bar are
        // windows of their own, and an empty rectangle has no middle to aim at.
        if (!control->isVisible() || control->isWindow() || control->rect().isEmpty())
            continue;
        const QString name = WheelControlName(control);
        // Both directions are needed because a field at one end of its range can move only the
        // other way. The turns add up to zero, so a field at 5 that took them could read 5 again
        // at the end; that is why the state is compared after each turn and not once after the
        // loop.
        for (int notches : {1, -1, -2, 2}) {
            QWidget *under = TurnWheelOver(control, notches);
            if (!IsOrInside(under, control)) {
                // Covered by a sibling (a group box's label): a field never is.
                EXPECT_FALSE(ui::IsWheelField(control)) << name.toStdString() << " is not under the pointer";
                // Leaves the loop over the turns only, and the sweep goes on with the next
                // control. If the covered turn did change something, the next control that is
                // reached still shows it, since every comparison is against the same `before`.
                break;
            }
            EXPECT_EQ(BarWheelState(bar).join(QLatin1Char('\n')).toStdString(), before.join(QLatin1Char('\n')).toStdString())
                << name.toStdString() << " notches " << notches;
            EXPECT_EQ(QApplication::focusWidget(), focus) << name.toStdString() << " notches " << notches;
            unchanged(name);
        }
        fields += ui::IsWheelField(control) ? 1 : 0;
    }
    // Guards against a sweep that passes because the bar had no visible field. A bar made of
    // buttons passes false for `hasFields` and skips this check.
    if (hasFields) {
        EXPECT_GT(fields, 0) << "the bar has no field to turn the wheel over";
    }
}

// Climbs from the bar's parent and returns the nearest scroll area around it, or null when the bar
// sits in none. A scroll area inside the bar is never considered.
QScrollArea *RoomOf(QWidget *bar)
{
    for (QWidget *w = bar->parentWidget(); w; w = w->parentWidget())
        if (auto *room = qobject_cast<QScrollArea *>(w))
            return room;
    return nullptr;
}

// Must run before a test relies on the focus: QApplication::focusWidget() stays null until a
// window of the program is active. The ASSERTs return from this function only, so the callers wrap
// the call in ASSERT_NO_FATAL_FAILURE to stop as well.
void ActivateWheelWindow(QWidget &window)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Activation is only a request to the window system, so the test waits for it to be granted
    // before it sets any focus. The event pass after that delivers what showing and activating
    // have queued.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QApplication::processEvents();
}

// Counts the document's changes of an image's crop and colour.
class WheelImageChanges : public EventSink
{
public:
    // Attached for exactly its own lifetime, with the document held by reference, so the counter
    // has to be destroyed before the document is.
    explicit WheelImageChanges(CTheDocument &doc) : m_doc(doc) { doc.Attach(this); }
    ~WheelImageChanges() override { m_doc.Detach(this); }
    int32_t OnEvent(EventSource *, Event *e) override
    {
        // Other events of the document pass uncounted, so selection or layout traffic does not
        // disturb a test that expects a count of zero.
        if (IsEventOf<ImageCropScaleChangeEvent>(e) || IsEventOf<ImageColorCorrectChangeEvent>(e))
            ++count;
        return 0;
    }
    int count = 0;

private:
    CTheDocument &m_doc;
};

// The Images mode's frame with its real bars in a window, over a job of three images with
// the first one selected and the focus in the view.
struct ImagesBarsWheel : ::testing::Test {
    imageops::OpsJob job;
    std::shared_ptr<CImagesOptionsInMemory> options = std::make_shared<CImagesOptionsInMemory>();
    QTemporaryDir sockets;
    std::unique_ptr<QWidget> window;
    // Belongs to the window through Qt's parent link, so it dangles once the window is reset and
    // must not be deleted by hand.
    CIndividualImagesFrame *frame = nullptr;
    std::unique_ptr<WheelImageChanges> changes;
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scoped{dialogs};

    // Builds the window, then fills the job, then selects, and starts counting last. Tests wrap
    // the call in ASSERT_NO_FATAL_FAILURE, because a failed ASSERT in here ends this method only.
    void Make(QSize size)
    {
        CImagesView::SetBaseUnits(8, 16);
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        CIndividualImagesFrame::Setup setup;
        setup.socketFolder = sockets.path();
        ImagesScreenServices services;
        services.options = options;
        frame = new CIndividualImagesFrame(*job.doc, services, window.get(), std::move(setup));
        layout->addWidget(frame);
        window->resize(size);
        ASSERT_NO_FATAL_FAILURE(ActivateWheelWindow(*window));
        frame->ActivateMode();
        job.Fill(3);
        QApplication::processEvents();
        ID_LIST ids;
        // Exactly one image is selected, so the correction bar is in its single-image mode and a
        // field that took the wheel would have an image to change. The mode is asserted below
        // before the counting begins.
        ids.Add(imageops::Id(job, 1));
        frame->View()->SelectImages(ids);
        frame->View()->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(Correction()->Mode(), SelectionOne);
        // Created after filling and selecting, so changes made by the set-up are not counted and a
        // test starts from zero.
        changes = std::make_unique<WheelImageChanges>(*job.doc);
    }
    // Runs before the members are destroyed. The counter detaches first, then the window takes the
    // frame down while the document and the recorded dialogs are both still there.
    void TearDown() override
    {
        changes.reset();
        window.reset();
    }
    CImageCorrectDlg *Correction() { return dynamic_cast<CImageCorrectDlg *>(frame->CorrectionBar()->Widget()); }
    // Reads the first image's crop from the document and not from the bar, so a test sees what
    // really reached the job.
    CROPSCALE Crop() { return JobImageAdjustments::Of(*job.doc).GetImageCropScale(imageops::Id(job, 1)); }
};

} // namespace

TEST_F(ImagesBarsWheel, UnfocusedFieldsOfTheCorrectionAndFindBarsChangeNothing)
{
    ASSERT_NO_FATAL_FAILURE(Make(QSize(1200, 1000)));
    CImageCorrectDlg *bar = Correction();
    ASSERT_NE(bar, nullptr);
    const auto unchanged = [this](const QString &control) {
        EXPECT_EQ(changes->count, 0) << control.toStdString() << " changed the image";
    };
    SweepBarWithWheel(bar, unchanged);
    // The counter is not reset between the two sweeps, so a zero here covers both bars. The crop
    // checked next must still be neutral: offset 0 and scale 1.
    SweepBarWithWheel(frame->FindBar()->Widget(), unchanged);
    EXPECT_DOUBLE_EQ(Crop().x, 0.0);
    EXPECT_DOUBLE_EQ(Crop().scale, 1.0);

    // The focused field takes the wheel: a notch away from the user steps the X offset up.
    wcSliderButton *x = bar->Edit(CImageCorrectDlg::X);
    x->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(x->hasFocus());
    ASSERT_TRUE(IsOrInside(TurnWheelOver(x, 1), x));
    // The bar shows a percentage while the document keeps a fraction, so one notch reads +1% here
    // and 0.01 in the crop. The count above zero also shows that the counter was listening, which
    // gives the zeros before it their meaning.
    EXPECT_EQ(x->text(), QStringLiteral("+1%"));
    EXPECT_DOUBLE_EQ(Crop().x, 0.01);
    EXPECT_GT(changes->count, 0);
}

TEST_F(ImagesBarsWheel, OverACutCorrectionBarTheWheelScrollsTheBar)
{
    // Too low for both bars: the correction bar is cut at the frame's edge.
    ASSERT_NO_FATAL_FAILURE(Make(QSize(900, 330)));
    CImageCorrectDlg *bar = Correction();
    QScrollArea *room = RoomOf(bar);
    ASSERT_NE(room, nullptr);
    // A maximum above zero means the bar is taller than the part of it shown. Without that nothing
    // could scroll, and the check on the scroll position would fail for the wrong reason.
    ASSERT_GT(room->verticalScrollBar()->maximum(), 0) << "the bar is not cut";
    ASSERT_EQ(room->verticalScrollBar()->value(), 0);
    wcSliderButton *size = bar->Edit(CImageCorrectDlg::Size);
    const QString before = size->text();
    // The bar starts at the top, so the turn has to be a negative one, which scrolls down. The
    // field is under the pointer but without the focus: the turn must pass through it to the
    // scroll area and leave its text alone.
    ASSERT_TRUE(IsOrInside(TurnWheelOver(size, -1), size));
    EXPECT_GT(room->verticalScrollBar()->value(), 0);
    EXPECT_EQ(size->text(), before);
    EXPECT_EQ(changes->count, 0);
}

namespace {

struct MatchBarWheel : matchtest::MatchJob {
    CMatchFrame *frame = nullptr;
};

} // namespace

TEST_F(MatchBarWheel, UnfocusedFieldsOfTheFindAndMatchBarChangeNothing)
{
    job.Fill(3);
    host = std::make_unique<QWidget>();
    host->resize(1200, 900);
    // The job is filled before the frame is built, and the frame is sized by hand because the host
    // has no layout. It is a child of the host and goes with it.
    frame = new CMatchFrame(*job.doc, true, host.get());
    frame->setGeometry(0, 0, 1200, 900);
    ASSERT_NO_FATAL_FAILURE(ActivateWheelWindow(*host));
    frame->ActivateMode();
    frame->View()->setFocus();
    QApplication::processEvents();
    // The flag is taken after the set-up, so whatever filling and activating did to it is not
    // blamed on the wheel.
    const bool modified = job.doc->IsModified();
    SweepBarWithWheel(frame->Bar(), [&](const QString &control) {
        EXPECT_EQ(job.doc->IsModified(), modified) << control.toStdString();
        EXPECT_TRUE(dialogs.messageBoxes.empty()) << control.toStdString();
    });
}

TEST_F(MatchBarWheel, OverACutBarAnUnfocusedMenuListLetsTheBarScroll)
{
    job.Fill(3);
    host = std::make_unique<QWidget>();
    // Only 260 high, so the bar does not fit and its scroll area has somewhere to go; the ASSERT
    // on the maximum proves it before the wheel is turned.
    host->resize(1000, 260);
    frame = new CMatchFrame(*job.doc, true, host.get());
    frame->setGeometry(0, 0, 1000, 260);
    ASSERT_NO_FATAL_FAILURE(ActivateWheelWindow(*host));
    frame->ActivateMode();
    frame->View()->setFocus();
    QApplication::processEvents();
    QScrollArea *room = RoomOf(frame->Bar());
    ASSERT_NE(room, nullptr);
    ASSERT_GT(room->verticalScrollBar()->maximum(), 0) << "the bar is not cut";
    QWidget *const focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    CMenuListCtl *menu = frame->Bar()->FolderFieldMenu();
    ASSERT_TRUE(IsOrInside(TurnWheelOver(menu, -1), menu));
    EXPECT_GT(room->verticalScrollBar()->value(), 0);
    EXPECT_EQ(QApplication::focusWidget(), focus);
}

TEST(PosesBarWheel, UnfocusedFieldsOfTheToolsBarChangeNothing)
{
    ResetPosesForTest();
    GetPoses().AddSet({"S1", "Standard", {"1", "2"}});
    GetPoses().AddSet({"S2", "Seniors", {"A"}});
    GetPoses().AddSet({"S3", "Staff", {"X"}});
    // The middle one of three sets is chosen, so a list that wrongly took a notch would leave S2
    // in either direction: to S1 upwards or to S3 downwards.
    GetPoses().SetCurrentSet(GetPoses().Sets()[1]);
    CPosesImagesView::SetBaseUnits(8, 16);
    WriteProfileString(QStringLiteral("Poses Frame\\Bars\\"), QStringLiteral("BarState"), std::nullopt);
    {
        imageops::OpsJob job;
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *frame = new CPosesFrame(*job.doc, true, &window);
        layout->addWidget(frame);
        window.resize(1200, 900);
        ASSERT_NO_FATAL_FAILURE(ActivateWheelWindow(window));
        FileNewEvent opened;
        job.doc->Fire(&opened);
        frame->ActivateMode();
        frame->ItemsView()->setFocus();
        QApplication::processEvents();
        // Takes the first combo box found in the bar. The count of three, matching the sets added
        // above, confirms that it is the list of sets and not some other one.
        auto *sets = frame->ToolsBar()->findChild<QComboBox *>();
        ASSERT_NE(sets, nullptr);
        ASSERT_EQ(sets->count(), 3);
        ASSERT_EQ(GetPoses().GetCurrentSetName(), QStringLiteral("S2"));
        const bool modified = job.doc->IsModified();
        SweepBarWithWheel(frame->ToolsBar(), [&](const QString &control) {
            EXPECT_EQ(GetPoses().GetCurrentSetName(), QStringLiteral("S2")) << control.toStdString();
            EXPECT_EQ(job.doc->IsModified(), modified) << control.toStdString();
        });

        // The focused list takes the wheel and chooses another set.
        sets->setFocus();
        QApplication::processEvents();
        // One notch down from S2, the second entry, selects the third, S3. The same list ignored
        // this turn in the sweep, so the focus alone makes the difference.
        ASSERT_TRUE(IsOrInside(TurnWheelOver(sets, -1), sets));
        EXPECT_EQ(GetPoses().GetCurrentSetName(), QStringLiteral("S3"));
    }
    ResetPosesForTest();
}

TEST(FormPagesBarWheel, TheToolBarAndTheListTakeTheWheelAsBefore)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FakeJobApplication app;
    app.filesPath = dir.path();
    CTheDocument doc{&app};
    ASSERT_TRUE(doc.NewFile());
    // Sixty pages are far more than a window 500 high can list, so the grid has something to
    // scroll at the end of the test.
    for (int i = 0; i < 60; ++i)
        JobComposites::Of(doc).AddComposite(QStringLiteral("Page %1").arg(i), QString(), CItemsSet());
    CCompositeFormFrame::SetBaseUnits(8, 16);
    WriteProfileString(QStringLiteral("Composite Form Frame\\Bars\\"), QStringLiteral("BarState"), std::nullopt);
    {
        FORM_DIALOGS dialogs = FormsScreenDialogs(std::make_shared<CDesignerRealDialogs>(), FORMS_OPTIONS());
        // The preview is replaced by a plain widget, so the frame under test is built without a
        // real one.
        dialogs.preview = [](CTheDocument &, CCompositeFormFrame &, QWidget *) { return new QWidget; };
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *frame = new CCompositeFormFrame(doc, dialogs, &window);
        layout->addWidget(frame);
        window.resize(1000, 500);
        ASSERT_NO_FATAL_FAILURE(ActivateWheelWindow(window));
        frame->ActivateMode();
        QApplication::processEvents();
        const bool modified = doc.IsModified();
        CGridCtrl *grid = frame->GetListView()->List()->Grid();
        ASSERT_NE(grid, nullptr);
        // The sweep needs a focused widget outside the tool bar, and the grid serves as that.
        grid->setFocus();
        QApplication::processEvents();
        // Buttons only: the turns change nothing and leave the focus in the list.
        SweepBarWithWheel(
            frame->ToolBar(), [&](const QString &control) { EXPECT_EQ(doc.IsModified(), modified) << control.toStdString(); },
            false);

        // The composites list, a grid, scrolls under the pointer as it always has.
        ASSERT_EQ(grid->GetScrollPos32(Qt::Vertical), 0);
        // Turned over the viewport, the part of the grid that shows the rows; the widget reached
        // still counts as inside the grid. The position was zero just before, so any value above
        // it comes from this turn, and the wait allows for scrolling that does not happen at once.
        ASSERT_TRUE(IsOrInside(TurnWheelOver(grid->viewport(), -1), grid));
        EXPECT_TRUE(WaitUntil([grid] { return grid->GetScrollPos32(Qt::Vertical) > 0; }));
    }
    CCompositeFormFrame::SetBaseUnits(0, 0);
}

TEST(DesignerBarWheel, UnfocusedFieldsOfTheToolsBarLeaveTheObjectAlone)
{
    ResetDesignDefaultSizes();
    GetDesignerSettings() = DesignerSettings();
    // The settings are shared by the whole program, so they are put back to their defaults first
    // and only then is snapping switched off for this test.
    GetDesignerSettings().snapToGrid = false;
    CDesignFrame frame(nullptr, std::make_shared<designer_view_test::FakeDesignerDialogs>(), -1);
    frame.resize(1200, 800);
    ASSERT_NO_FATAL_FAILURE(ActivateWheelWindow(frame));

    auto design = CreateDesignOfKind(5);
    ASSERT_TRUE(design->New());
    auto page = std::dynamic_pointer_cast<jvqImage::CompositeImage>(design->GetCurrentImage(true));
    ASSERT_NE(page, nullptr);
    page->SetSize(jvqImage::TJvqSize(jvqImage::UNITS_INCH, 10, 8, 0));
    const jvqImage::Frame at(jvqImage::UNITS_INCH, 3, 3, 4, 2, 0);
    page->Add(jvqImage::CreateFill(0x0000ff), QString(), at, jvqImage::Placement{1, at});
    frame.InstallDesign(design);
    QApplication::processEvents();

    // The tool band and the panel inside it carry the same object name, the panel's IDD. The type
    // in the first search picks the band, and the second search starts inside it to reach the
    // panel.
    auto *band = frame.Inner()->findChild<QToolBar *>(QString::number(CDesignToolsDlg::IDD));
    ASSERT_NE(band, nullptr);
    auto *bar = dynamic_cast<CDesignToolsDlg *>(band->findChild<QWidget *>(QString::number(CDesignToolsDlg::IDD)));
    ASSERT_NE(bar, nullptr);
    CImageCompositeCtrl *canvas = frame.View()->Canvas();
    const QRect pageRect = canvas->GetPageRect();
    // The page is 10 by 8 inches and the object's frame starts with the numbers 3, 3. The click
    // goes to the same point: 0.3 of the width is 3 inches, and 3/8 of the height is 3 inches.
    QTest::mouseClick(canvas, Qt::LeftButton, {},
                      QPoint(pageRect.left() + int(pageRect.width() * 0.3), pageRect.top() + int(pageRect.height() * 3.0 / 8)));
    QApplication::processEvents();
    ASSERT_EQ(bar->GetMode(), CDesignToolsDlg::MODE_OBJECT);
    // An empty undo list is the baseline: a turn that altered the object through an undoable step
    // would make CanUndo true. The mode checked just before shows that the click did select the
    // object, so the bar's fields have something to act on.
    ASSERT_FALSE(frame.View()->Undo().CanUndo());
    canvas->setFocus();
    QApplication::processEvents();

    SweepBarWithWheel(bar, [&](const QString &control) {
        EXPECT_FALSE(frame.View()->Undo().CanUndo()) << control.toStdString() << " changed the object";
    });

    // The focused angle takes the wheel.
    auto *angle = bar->findChild<wcSliderButton *>(QString::number(CDesignToolsDlg::IDC_ANGLE));
    ASSERT_NE(angle, nullptr);
    const QString before = angle->text();
    angle->setFocus();
    QApplication::processEvents();
    // The notch that left the angle alone without the focus must now change it. Only a difference
    // is asked for, not the size of the step.
    ASSERT_TRUE(IsOrInside(TurnWheelOver(angle, 1), angle));
    EXPECT_NE(angle->text(), before);
}
