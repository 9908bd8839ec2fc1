// The designer view: which composite it edits, its binding events, the composite block's
// strip, object creation by drags on the canvas and the edit dispatch of a double click.
#include "DesignerViewSupport.h"

#include "engine/components/Barcode.h"
#include "engine/imaging/CurvedText.h"
#include "engine/imaging/FillObject.h"
#include "engine/imaging/PageKinds.h"
#include "engine/imaging/PictureItem.h"
#include "engine/imaging/TextObject.h"
#include "engine/imaging/VectorPicture.h"
#include "screens/designer/DesignEditTextDlg.h"

#include <QComboBox>
#include <QDir>
#include <QFontInfo>
#include <QTest>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace designer_view_test;
using jvqImage::Frame;

namespace {

// A design whose versions are set by hand, including "versions, none open".
class HandDesign : public CDesignInstance
{
public:
    // Kind 5 matches the template ViewFixture binds by default, so the view treats this hand-made
    // design as a composite page.
    int GetKind() const override { return 5; }
    bool UsesAbstractUnits() const override { return false; }
    bool KindFlag() const override { return false; }
    bool IsEmbeddedKind() const override { return false; }
    bool SupportsCutMarks() const override { return true; }
    bool HasOrientationVersions() const override { return versions; }
    bool IsVersion1Open() const override { return open == 1; }
    bool IsVersion2Open() const override { return open == 2; }
    // The bool argument is ignored and the same pointer comes back on each call, so a test can
    // compare images by identity.
    DesignImagePtr GetDefaultImage(bool) override { return image0; }
    DesignImagePtr GetVersion1Image(bool) override { return image1; }
    DesignImagePtr GetVersion2Image(bool) override { return image2; }
    const CUTMARKS &GetCutMarks() const override { return marks; }

    bool versions = false;
    // With 1 or 2 the matching version query answers true. With 0 both answer false, which
    // together with versions = true gives the "none open" state.
    int open = 0;
    // Three separate images, so a pointer comparison shows which one the view picked even though
    // the first two have the same size.
    DesignImagePtr image0 = jvqImage::CreateCompositeImage(jvqImage::TJvqSize(jvqImage::UNITS_INCH, 10, 8, 0));
    DesignImagePtr image1 = jvqImage::CreateCompositeImage(jvqImage::TJvqSize(jvqImage::UNITS_INCH, 10, 8, 0));
    DesignImagePtr image2 = jvqImage::CreateCompositeImage(jvqImage::TJvqSize(jvqImage::UNITS_INCH, 8, 10, 0));
    CUTMARKS marks;
};

// Counts the binding events a window of the designer hears.
class EventCounter : public CDesignUser
{
public:
    // Runs for each event of the bound design. An event of another type falls through both tests
    // and is not counted.
    int32_t OnEvent(EventSource *, Event *event) override
    {
        if (auto *set = EventAs<ImageCtlSet>(event)) {
            ++sets;
            // Keeps a shared reference to the image of the latest set event, so it can still be
            // compared after the event is gone.
            shown = set->image;
        }
        if (IsEventOf<ImageCtlSelectionChange>(event))
            ++selections;
        return 0;
    }
    int sets = 0, selections = 0;
    std::shared_ptr<jvqImage::IImage> shown;
};

// The index is zero-based as in GetItem, while selection indices give 0 to the page itself. The
// bottom child is ChildAt(page, 0) but Select({1}).
std::shared_ptr<jvqImage::IFrameObject> ChildAt(const std::shared_ptr<jvqImage::IImage> &page, int index)
{
    return page->GetItem(index);
}

} // namespace

TEST(DesignerView, DesignImageFollowsTheOpenVersion)
{
    // The dialogs and message boxes are declared before the view, so they are destroyed after it.
    FakeDesignerDialogs dialogs;
    ui::RecordingDialogs boxes;
    ui::ScopedDialogs installed(boxes);
    CDesignImageView view(dialogs);
    EXPECT_EQ(view.GetDesignImage(), nullptr);

    HandDesign design;
    struct Case {
        bool versions;
        int open;
        // A member pointer lets the table name an image of the design below without an instance.
        // Null stands for the case where no image is expected.
        DesignImagePtr HandDesign::*expected;
    };
    const Case cases[] = {{false, 0, &HandDesign::image0}, {true, 1, &HandDesign::image1},
                          {true, 2, &HandDesign::image2}, {true, 0, nullptr}};
    for (const Case &c : cases) {
        design.versions = c.versions;
        design.open = c.open;
        // The flags are plain fields and changing them raises no event, so the design is bound
        // again for each row to make the view look at them.
        view.SetDesign(&design);
        // The null check has to come first, because applying a null member pointer to the design
        // is undefined.
        const DesignImagePtr expected = c.expected ? design.*c.expected : nullptr;
        EXPECT_EQ(view.GetDesignImage(), expected) << c.versions << c.open;
        EXPECT_EQ(view.Canvas()->GetImage(), expected);
        // The view toggles need an image.
        EXPECT_EQ(QueryCommand(view, CDesignImageView::ID_SHOW_GRID).enabled, expected != nullptr);
        EXPECT_EQ(QueryCommand(view, CDesignImageView::ID_SHOW_RULERS).enabled, expected != nullptr);
    }
    // None open shows an empty canvas, not an error.
    EXPECT_TRUE(boxes.messageBoxes.empty());
    // The design is declared after the view and so is destroyed first. Unbinding here keeps the
    // view from holding a pointer to a dead design.
    view.SetDesign(nullptr);
}

TEST(DesignerView, BindingRaisesImageSetOnceAndThePageItemBlocksMovingCommands)
{
    ViewFixture fx;
    EventCounter counter;
    // The counter joins after the fixture has made its own first bind, so the single set event
    // expected below can come from Rebind alone.
    counter.SetDesign(fx.design.get());
    AddFill(fx.Page(), 1, 1, 1, 1);
    fx.Rebind();
    EXPECT_EQ(counter.sets, 1);
    EXPECT_EQ(counter.shown, fx.Page());
    // A lower bound, since binding may raise more than one selection change. The set event above
    // is held to exactly one.
    EXPECT_GE(counter.selections, 1);
    // Rebind made the fill part of the starting state, so adding it does not count as a step that
    // can be undone.
    EXPECT_FALSE(fx.view.Undo().CanUndo());

    // Index 0 selects the page's own item rather than a child.
    fx.Select({0});
    EXPECT_TRUE(fx.view.IsPageSelected());
    for (int id : std::initializer_list<int>{ID_EDIT_CUT, ID_EDIT_COPY, CDesignImageView::ID_ORDER_UP,
                   CDesignImageView::ID_ORDER_BOTTOM, ID_EDIT_CLEAR})
        EXPECT_FALSE(fx.State(id).enabled) << id;
    // The Delete key still runs the command: the page stays, only its item leaves the selection.
    KeyRouter keys(fx.view, 0);
    // The router has menu id 0 and therefore no key table, so Delete can take effect through
    // PreTranslateKeyPress or the focused canvas, but not as an accelerator.
    QTest::keyClick(fx.Canvas(), Qt::Key_Delete);
    EXPECT_EQ(fx.Page()->GetCount(), 1);
    EXPECT_FALSE(fx.view.IsPageSelected());

    // Now the fill itself is selected, so the same key that spared the page removes the child and
    // the count drops from 1 to 0.
    fx.Select({1});
    EXPECT_TRUE(fx.State(ID_EDIT_CUT).enabled);
    QTest::keyClick(fx.Canvas(), Qt::Key_Delete);
    EXPECT_EQ(fx.Page()->GetCount(), 0);
    // Leaves the design while the fixture still owns it.
    counter.SetDesign(nullptr);
}

TEST(DesignerView, BlockStripShowsAndEditsTheUnfeaturedText)
{
    ViewFixture fx(MakeTemplate(6));
    const ui::DialogBaseUnits units = ui::MeasureDialogBaseUnits(fx.view.font());
    // The strip is 14 vertical dialog units high, each an eighth of the base height, cut down to
    // whole pixels. A base height of 16 gives 28, and 13 gives 22.75, so 22.
    const int h = int(units.cy * 14 * 0.125);
    // The pixel checks below read two edge rows at the top and one row at the bottom, so a thinner
    // strip would make them overlap.
    ASSERT_GT(h, 4);
    EXPECT_EQ(fx.view.StripHeight(), h);
    // Strip and canvas divide the 428 pixels of the view without a gap. With a strip of 28 the
    // canvas gets rows 0 to 399 and the strip starts at 400.
    EXPECT_EQ(fx.view.Strip()->geometry(), QRect(0, 428 - h, 528, h));
    EXPECT_EQ(fx.Canvas()->height(), 428 - h);

    QApplication::processEvents();
    // RGB32 pixels read back with full alpha, as do QColor::rgb() and qRgb(), so the values can be
    // compared directly.
    const QImage strip = fx.view.Strip()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPalette palette = QApplication::palette();
    EXPECT_EQ(strip.pixel(3, 0), palette.color(QPalette::Dark).rgb());
    EXPECT_EQ(strip.pixel(3, 1), palette.color(QPalette::Light).rgb());
    EXPECT_EQ(strip.pixel(1, h - 1), qRgb(189, 189, 189));
    // The text is drawn dark on the strip.
    int dark = 0;
    // Starts at row 2 to leave out the two edge lines, whose dark colour could otherwise be
    // counted as text. The limit of 100 is well below the background's 189.
    for (int y = 2; y < h; ++y)
        for (int x = 0; x < strip.width(); ++x)
            dark += qGray(strip.pixel(x, y)) < 100;
    EXPECT_GT(dark, 0);

    // Double click, OK: the edited clone is stored under "unfeatured-text".
    auto before = GetUnfeaturedTextObject(fx.Page());
    // The text exists although the test has put nothing into the new template, so a double click
    // has something to edit.
    ASSERT_NE(before, nullptr);
    // The hook plays the user: it changes the object the view handed over and answers OK.
    fx.dialogs.onText = [](const std::shared_ptr<jvqImage::TextObject> &text) {
        text->SetText(QStringLiteral("Also pictured"));
        return true;
    };
    QTest::mouseDClick(fx.view.Strip()->viewport(), Qt::LeftButton, {}, QPoint(10, h / 2));
    // The 3 is the restrictions value passed with the strip's text. Text objects on the canvas are
    // edited with 0 and recorded as "text0".
    EXPECT_EQ(fx.dialogs.calls.value(0), "text3");
    auto after = GetUnfeaturedTextObject(fx.Page());
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->GetText(0, -1), QStringLiteral("Also pictured"));
    // Compares descriptions rather than pointers, so the test does not demand that the page holds
    // the very object the dialog edited.
    EXPECT_EQ(jvqImage::DescribeObject(after), jvqImage::DescribeObject(fx.dialogs.lastText));

    // Cancel changes nothing.
    fx.dialogs.onText = [](const std::shared_ptr<jvqImage::TextObject> &text) {
        // The text is changed before the refusal, so the page keeps its old text only if the view
        // handed out a copy.
        text->SetText(QStringLiteral("dropped"));
        return false;
    };
    QTest::mouseDClick(fx.view.Strip()->viewport(), Qt::LeftButton, {}, QPoint(10, h / 2));
    EXPECT_EQ(GetUnfeaturedTextObject(fx.Page())->GetText(0, -1), QStringLiteral("Also pictured"));

    // A composite page has no strip: the canvas takes its height.
    auto page = MakeTemplate(5);
    fx.view.SetDesign(page.get());
    EXPECT_EQ(fx.view.StripHeight(), 0);
    EXPECT_EQ(fx.Canvas()->height(), 428);
    EXPECT_EQ(fx.view.Strip()->height(), 0);
    // The local page is destroyed before the fixture, so the fixture's own design is bound again
    // while both still exist.
    fx.view.SetDesign(fx.design.get());
}

TEST(DesignerCreation, ToolsFollowTheKindAndArmOnce)
{
    FakeDesignerDialogs dialogs;
    ui::RecordingDialogs boxes;
    ui::ScopedDialogs installed(boxes);
    CDesignImageView view(dialogs);
    EXPECT_FALSE(QueryCommand(view, CDesignImageView::ID_ADD_TEXT).enabled);
    // Commands enabled for kind 5 but not for 6 and 7. The barcode tool follows the same rule and
    // is checked on its own above the loop.
    const int pageOnly[] = {CDesignImageView::ID_ADD_BLOCKS_AREA, CDesignImageView::ID_ADD_MAIN_BLOCK,
                            CDesignImageView::ID_ADD_UNFEATURED, CDesignImageView::ID_ADD_SPACER};
    for (int kind : {5, 6, 7}) {
        auto design = MakeTemplate(kind);
        view.SetDesign(design.get());
        EXPECT_EQ(QueryCommand(view, CDesignImageView::ID_ADD_BARCODE).enabled, kind == 5) << kind;
        for (int id : pageOnly)
            EXPECT_EQ(QueryCommand(view, id).enabled, kind == 5) << kind << " " << id;
        EXPECT_TRUE(QueryCommand(view, CDesignImageView::ID_ADD_TEXT).enabled);
        // The design lives for one pass of the loop, so the view must let go of it before the pass
        // ends.
        view.SetDesign(nullptr);
    }
    auto design = MakeTemplate(5);
    view.SetDesign(design.get());
    EXPECT_TRUE(ExecuteCommand(view, CDesignImageView::ID_ADD_TEXT));
    EXPECT_TRUE(QueryCommand(view, CDesignImageView::ID_ADD_TEXT).checked);
    EXPECT_FALSE(QueryCommand(view, CDesignImageView::ID_ADD_FILL).checked);
    EXPECT_EQ(view.Canvas()->GetMouseMode(), CImageCompositeCtrl::MouseDraw);
    // Running the command of the armed tool again works as a toggle: the tool goes back to 0 and
    // the canvas to selecting.
    EXPECT_TRUE(ExecuteCommand(view, CDesignImageView::ID_ADD_TEXT));
    EXPECT_FALSE(QueryCommand(view, CDesignImageView::ID_ADD_TEXT).checked);
    EXPECT_EQ(view.GetCreationTool(), 0);
    EXPECT_EQ(view.Canvas()->GetMouseMode(), CImageCompositeCtrl::MouseSelect);
    view.SetDesign(nullptr);
}

TEST(DesignerCreation, EachKindDrawnIsPlacedSelectedAndDisarms)
{
    struct Case {
        int command;
        const char *dialog; // "" for none
        std::function<bool(const std::shared_ptr<jvqImage::IFrameObject> &)> isKind;
        int placement;
    };
    // Builds a type check from a typed null pointer. The pointer carries nothing but the type T
    // and is not dereferenced; the dynamic cast also accepts classes derived from T.
    auto is = [](auto *tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        return [](const std::shared_ptr<jvqImage::IFrameObject> &o) { return std::dynamic_pointer_cast<T>(o) != nullptr; };
    };
    // Text is the one row with placement kind 0. The other rows expect kind 1, whose placement
    // frame equals the frame that was drawn.
    const Case cases[] = {
        {CDesignImageView::ID_ADD_TEXT, "text0", is((jvqImage::TextObject *)nullptr), 0},
        {CDesignImageView::ID_ADD_CURVED_TEXT, "curved", is((jvqImage::CurvedTextObject *)nullptr), 1},
        {CDesignImageView::ID_ADD_BARCODE, "barcode", is((components::BarcodeObject *)nullptr), 1},
        {CDesignImageView::ID_ADD_HOLE, "", is((jvqImage::HolderObject *)nullptr), 1},
        {CDesignImageView::ID_ADD_LABELED, "labeled", is((jvqImage::LabeledHolder *)nullptr), 1},
        {CDesignImageView::ID_ADD_BLOCKS_AREA, "", is((jvqImage::SubjectBlocksArea *)nullptr), 1},
        {CDesignImageView::ID_ADD_MAIN_BLOCK, "", is((jvqImage::MainSubjectBlock *)nullptr), 1},
        {CDesignImageView::ID_ADD_UNFEATURED, "", is((jvqImage::UnfeaturedList *)nullptr), 1},
        {CDesignImageView::ID_ADD_SPACER, "", is((jvqImage::BlocksSpacer *)nullptr), 1},
        {CDesignImageView::ID_ADD_FILL, "fill", is((jvqImage::FillObject *)nullptr), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        ViewFixture fx;
        // An existing, selected fill away from the drag. It holds child 0, so the new object must
        // land at child 1 and take the selection over.
        AddFill(fx.Page(), 6, 6, 1, 1);
        fx.Select({1});
        ASSERT_TRUE(fx.Run(c.command));
        // The drag runs from pixel (70, 70) to (120, 95), that is 50 by 25 pixels. At 50 pixels an
        // inch this is 1 x 0.5 inch around the centre (1.5, 1.25).
        ViewDrag(fx.Canvas(), At(1, 1), At(2, 1.5));
        // When no dialog was opened, the joined list is an empty string and equals the "" of the
        // table.
        EXPECT_EQ(fx.dialogs.calls.join(","), QString::fromLatin1(c.dialog));
        ASSERT_EQ(fx.Page()->GetCount(), 2);
        const auto made = ChildAt(fx.Page(), 1);
        EXPECT_TRUE(c.isKind(made));
        const Frame frame = fx.FrameAt(1);
        EXPECT_EQ(frame.units, jvqImage::UNITS_INCH);
        EXPECT_NEAR(frame.width, 1, 1e-9);
        EXPECT_NEAR(frame.height, 0.5, 1e-9);
        EXPECT_NEAR(frame.cx, 1.5, 1e-9);
        EXPECT_NEAR(frame.cy, 1.25, 1e-9);
        const jvqImage::Placement placement = fx.Page()->GetItemPlacement(1);
        EXPECT_EQ(placement.kind, c.placement);
        // A text's placement frame is fixed and does not depend on the drag, although its item
        // frame, checked above, does.
        const Frame expected = c.placement == 0 ? Frame(2, 0, 0, 1, 1, 0) : frame;
        EXPECT_EQ(jvqImage::DescribeFrame(placement.frame), jvqImage::DescribeFrame(expected));
        // Chosen by the object's type and not by the command, so it covers each row whose object
        // is a HolderObject.
        if (auto holder = std::dynamic_pointer_cast<jvqImage::HolderObject>(made)) {
            EXPECT_EQ(holder->GetHolderFillMode(), 1);
        }
        if (c.command == CDesignImageView::ID_ADD_HOLE) {
            const Variant image = made->GetProperty(QStringLiteral("image"));
            EXPECT_TRUE(image.IsEmpty());
        }
        if (auto text = std::dynamic_pointer_cast<jvqImage::TextObject>(made)) {
            jvqImage::TEXT_FORMAT format;
            text->GetCharFormat(0, -1, &format);
            EXPECT_EQ(format.Face(), QStringLiteral("Times New Roman"));
            EXPECT_EQ(format.charSet, 0);
            EXPECT_DOUBLE_EQ(text->GetScaling(), 0.85);
        }
        // The new object is the only selection and the tool is disarmed.
        ASSERT_EQ(fx.view.SelectionCount(), 1);
        // Selection index 2 is child 1: the fill is 1, and 0 is the page.
        EXPECT_EQ(fx.Canvas()->GetSelectionIndices(), std::vector<int>({2}));
        EXPECT_EQ(fx.view.GetCreationTool(), 0);
        EXPECT_TRUE(fx.view.Undo().CanUndo());
    }
}

// The text tool's new text, typed in the real text dialog: the dialog shows "Times New Roman"
// and what is typed is in that face, which this system draws with its serif of the same
// metrics.
TEST(DesignerCreation, ANewTextIsTypedInTimesNewRomanDrawnSerif)
{
    ViewFixture fx;
    QString shownFace;
    // Runs inside the ViewDrag below, while the view waits for its dialog's answer, so the
    // captured shownFace is filled before it is checked.
    fx.dialogs.onText = [&](const std::shared_ptr<jvqImage::TextObject> &text) {
        CDesignEditTextDlg dialog;
        dialog.SetTextObject(text, 0);
        dialog.show();
        // Typing has to wait until the window system has really shown the dialog.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // The dialog's controls are found by object name, which is their control id written as a
        // decimal number.
        shownFace = dialog.findChild<QComboBox *>(QString::number(CDesignEditTextDlg::IDC_FONT))->currentText();
        QTest::keyClicks(dialog.Control(), QStringLiteral("Ab"));
        // The real dialog is not accepted, just destroyed on return. The letters must therefore
        // have reached the text object while they were typed.
        return true;
    };
    ASSERT_TRUE(fx.Run(CDesignImageView::ID_ADD_TEXT));
    ViewDrag(fx.Canvas(), At(1, 1), At(3, 1.5));
    ASSERT_EQ(fx.Page()->GetCount(), 1);
    const auto text = std::dynamic_pointer_cast<jvqImage::TextObject>(ChildAt(fx.Page(), 0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(shownFace, QStringLiteral("Times New Roman"));
    EXPECT_EQ(text->GetText(0, -1), QStringLiteral("Ab"));
    jvqImage::TEXT_FORMAT typed;
    // The mask names the wanted attribute before the call and is tested again after it, so the
    // face is read only if the call has kept its bit.
    typed.mask = jvqImage::TFM_FACE;
    text->GetCharFormat(0, 2, &typed);
    ASSERT_TRUE(typed.mask & jvqImage::TFM_FACE);
    EXPECT_EQ(typed.Face(), QStringLiteral("Times New Roman"));
    // QFontInfo reports the font that was really matched, not the one asked for, so this check
    // needs Liberation Serif installed on the test machine.
    const QFontInfo drawn(QFont(jvqImage::FontFamiliesFor(typed.Face())));
    EXPECT_EQ(drawn.family(), QStringLiteral("Liberation Serif"));
}

TEST(DesignerCreation, CancelAndAClickAddNothing)
{
    ViewFixture fx;
    fx.Run(CDesignImageView::ID_ADD_TEXT);
    // A click without a drag keeps the tool armed.
    ViewPress(fx.Canvas(), At(1, 1));
    ViewRelease(fx.Canvas(), At(1, 1));
    EXPECT_EQ(fx.view.GetCreationTool(), CDesignImageView::KIND_TEXT);
    EXPECT_TRUE(fx.dialogs.calls.isEmpty());
    // The tool is still armed from the click, so the next drag uses it directly. Running the
    // command again would switch it off.
    fx.dialogs.answer = false;
    ViewDrag(fx.Canvas(), At(1, 1), At(2, 1.5));
    EXPECT_EQ(fx.dialogs.calls, QStringList({"text0"}));
    EXPECT_EQ(fx.Page()->GetCount(), 0);
    // Unlike the bare click, a cancelled dialog disarms the tool.
    EXPECT_EQ(fx.view.GetCreationTool(), 0);
    EXPECT_FALSE(fx.view.Undo().CanUndo());
}

TEST(DesignerCreation, GraphicFilesBecomeLayersByWhatTheyHold)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bmp = dir.filePath(QStringLiteral("red.bmp"));
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(bmp, "BMP"));
    const QString txt = dir.filePath(QStringLiteral("notes.txt"));
    {
        // The inner scope closes the file, which writes its contents out before the view opens it.
        QFile f(txt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture\n");
    }

    ViewFixture fx;
    // The folder is reached through the class and outlives a view, so one left by an earlier test
    // would show up in the first request.
    CDesignImageView::GraphicsFolder().clear();
    fx.dialogs.graphicFile = bmp;
    // Refuses the mask dialog, which follows the file choice, so the picture is read but not
    // added.
    fx.dialogs.maskAnswer = false;
    fx.Run(CDesignImageView::ID_ADD_GRAPHIC);
    ViewDrag(fx.Canvas(), At(1, 1), At(2, 1.5));
    EXPECT_EQ(fx.dialogs.calls, QStringList({"file", "bitmapMask"}));
    EXPECT_EQ(fx.Page()->GetCount(), 0);
    ASSERT_EQ(fx.dialogs.filters.size(), 1);
    EXPECT_EQ(fx.dialogs.filters[0],
              QStringLiteral("Graphic Files (*.bmp;*.png;*.jpg;*.tif;*.wmf;*.emf)|*.bmp;*.png;*.jpg;*.tif;*.wmf;*.emf|"
                             "Bitmap Files (*.bmp;*.png;*.jpg;*.tif)|*.bmp;*.png;*.jpg;*.tif|"
                             "Vector Files (*.wmf;*.emf)|*.wmf;*.emf|All Files (*.*)|*.*||"));
    EXPECT_EQ(fx.dialogs.folders[0], QString());

    fx.dialogs.calls.clear();
    fx.dialogs.maskAnswer = true;
    // This request records folders[1] before its own file is chosen. The folder found there comes
    // from the first round, so it is kept even though that round ended in a cancelled mask.
    fx.Run(CDesignImageView::ID_ADD_GRAPHIC);
    ViewDrag(fx.Canvas(), At(1, 1), At(2, 1.5));
    EXPECT_EQ(fx.dialogs.calls, QStringList({"file", "bitmapMask"}));
    ASSERT_EQ(fx.Page()->GetCount(), 1);
    EXPECT_NE(std::dynamic_pointer_cast<jvqImage::PictureItem>(ChildAt(fx.Page(), 0)), nullptr);
    // The folder of the chosen file is offered next time.
    EXPECT_EQ(fx.dialogs.folders[1], dir.path() + QLatin1Char('/'));

    fx.dialogs.calls.clear();
    fx.dialogs.graphicFile = txt;
    fx.Run(CDesignImageView::ID_ADD_GRAPHIC);
    // Drawn beside the picture already placed. A file that holds no picture ends without a mask
    // dialog, a layer or a message, and the tool is disarmed.
    ViewDrag(fx.Canvas(), At(3, 1), At(4, 1.5));
    EXPECT_EQ(fx.dialogs.calls, QStringList({"file"}));
    EXPECT_EQ(fx.Page()->GetCount(), 1);
    EXPECT_TRUE(fx.boxes.messageBoxes.empty());
    EXPECT_EQ(fx.view.GetCreationTool(), 0);
}

TEST(DesignerEditing, DoubleClickEditsAClonePerKind)
{
    struct Case {
        const char *name;
        // A factory rather than an object, so each case puts a fresh one into its own page and can
        // compare it by identity.
        std::function<std::shared_ptr<jvqImage::IFrameObject>()> make;
        const char *dialog; // "" for none
    };
    const Case cases[] = {
        {"text", [] { return jvqImage::CreateTextObject(); }, "text0"},
        {"curved", [] { return jvqImage::CreateCurvedText(); }, "curved"},
        {"barcode", [] { return std::make_shared<components::BarcodeObject>(); }, "barcode"},
        {"labeled", [] { return jvqImage::CreateHolder(jvqImage::HolderKind::Labeled); }, "labeled"},
        {"area", [] { return jvqImage::CreateArea(jvqImage::AreaKind::SubjectBlocks); }, "area"},
        {"fill", [] { return jvqImage::CreateFill(0xff); }, "fill"},
        {"hole", [] { return jvqImage::CreateHolder(jvqImage::HolderKind::Hole); }, ""},
        {"main block", [] { return jvqImage::CreateArea(jvqImage::AreaKind::MainSubjectBlock); }, ""},
        {"list", [] { return jvqImage::CreateArea(jvqImage::AreaKind::UnfeaturedList); }, ""},
        {"spacer", [] { return jvqImage::CreateArea(jvqImage::AreaKind::BlocksSpacer); }, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ViewFixture fx;
        const auto object = c.make();
        // The frame is given by its centre, so it covers 1 to 3 inches both ways and the double
        // click at (2, 2) hits its middle.
        const Frame frame(jvqImage::UNITS_INCH, 2, 2, 2, 2, 0);
        fx.Page()->Add(object, QString(), frame, jvqImage::Placement{1, frame});
        // A second child above the object. It shows that the clone takes the old place at index 0
        // and is not appended on top.
        AddFill(fx.Page(), 6, 6, 1, 1);
        // Takes both children into the starting state, so a later CanUndo reports the edit alone.
        fx.Rebind();
        fx.Select({1});
        const QString before = jvqImage::DescribeObject(fx.Page());

        // Cancel: composite, selection and history as they were.
        fx.dialogs.answer = false;
        QTest::mouseDClick(fx.Canvas(), Qt::LeftButton, {}, At(2, 2));
        EXPECT_EQ(fx.dialogs.calls.join(","), QString::fromLatin1(c.dialog));
        EXPECT_EQ(jvqImage::DescribeObject(fx.Page()), before);
        EXPECT_EQ(fx.Page()->GetItem(0), object);
        EXPECT_EQ(fx.Canvas()->GetSelectionIndices(), std::vector<int>({1}));
        EXPECT_FALSE(fx.view.Undo().CanUndo());

        // OK without a change still puts the clone in and selects it.
        fx.dialogs.calls.clear();
        fx.dialogs.answer = true;
        QTest::mouseDClick(fx.Canvas(), Qt::LeftButton, {}, At(2, 2));
        // Tests the first character, which is the terminator for the kinds without a dialog. Those
        // keep their original object even when the answer is OK.
        if (*c.dialog) {
            EXPECT_NE(fx.Page()->GetItem(0), object);
            EXPECT_EQ(fx.Page()->GetItemFrame(0).cx, 2);
            EXPECT_EQ(fx.Canvas()->GetSelectionIndices(), std::vector<int>({1}));
            EXPECT_TRUE(fx.view.Undo().CanUndo());
        } else {
            EXPECT_EQ(fx.Page()->GetItem(0), object);
        }
    }
}

TEST(DesignerEditing, TwoSelectedOpenNothingAndAFailingDialogIsShown)
{
    ViewFixture fx;
    const auto fill = AddFill(fx.Page(), 1, 1, 1, 1);
    AddFill(fx.Page(), 3, 1, 1, 1);
    fx.Rebind();
    fx.Select({1, 2});
    // With two objects selected there is no single one to edit, so the call returns without asking
    // for a dialog.
    fx.view.EditObject();
    EXPECT_TRUE(fx.dialogs.calls.isEmpty());

    // A failure inside the edit is reported, and the object is kept.
    fx.Select({1});
    // The return type is spelled out because a lambda that only throws would be deduced as void
    // and would not fit the hook, which returns bool.
    fx.dialogs.onFill = [](const std::shared_ptr<jvqImage::FillObject> &) -> bool {
        throw CMyException(E_FAIL, "E_FAIL", "FillDialog", 7);
    };
    // The exception must be caught inside EditObject and end as one message box. If it got out,
    // the test would fail here.
    fx.view.EditObject();
    EXPECT_EQ(fx.dialogs.calls, QStringList({"fill"}));
    ASSERT_EQ(fx.boxes.messageBoxes.size(), 1u);
    EXPECT_EQ(fx.Page()->GetItem(0), fill);
    EXPECT_FALSE(fx.view.Undo().CanUndo());
}
