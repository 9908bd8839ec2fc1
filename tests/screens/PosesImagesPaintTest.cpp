// The Poses images pane painted into images and probed: the cell background and selection
// frame, the picture in the job's guide, the primary corner marks, the number box, the
// file-name tag and the pose label; and its windows: the status strip's width and icons, the
// layout, the cell-size lock and the settings kept between runs.
#include "PosesImagesViewSupport.h"

#include "CellPickerDriver.h"

#include "common/AspectRatios.h"
#include "common/Utilities.h"
#include "engine/imaging/Bitmap.h"
#include "images/JobBackgrounds.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageLinks.h"
#include "images/JobImages.h"

#include <QLabel>
#include <QPainter>
#include <QToolBar>

using namespace posesimages;

namespace {

// Base units are fixed at 8 by 16 in SetUp, so one horizontal or vertical dialog unit is 2 px
// here. The literal pixel positions in the tests below hold for this 200 by 250 cell and those
// units together; change either and they must be worked out again.
const QRect kPosesCell(0, 0, 200, 250);

std::shared_ptr<jvqImage::IBitmap> PosesSolid(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(colour);
    auto bitmap = jvqImage::CreateBitmap();
    bitmap->SetImage(image);
    return bitmap;
}

// Tests put pictures, guides and marks into the job first, then call MakeView, then probe what
// Paint returns. Later changes to the job show in the next Paint, because each call draws the cell
// afresh.
struct PosesImagesPaint : PosesImagesJob {
    /// The subject's images replaced by solid pictures of that size and colour.
    void UsePictures(int w, int h, QColor colour)
    {
        // The loop runs over the four images SetUp creates, so the second subject's image 4 gets
        // the picture too. PrimaryCornerMarks relies on that when it switches to the other
        // subject.
        for (int n = 1; n <= 4; ++n)
            JobImageAdjustments::Of(*job.doc).ReplaceImageBitmap(Image(n), PosesSolid(w, h, colour));
    }
    QImage Paint(int index)
    {
        QImage image(kPosesCell.size(), QImage::Format_RGB32);
        // Magenta is a colour no test expects, so a pixel the pane leaves unpainted fails its
        // check instead of passing by chance.
        image.fill(Qt::magenta);
        QPainter painter(&image);
        // Calls the pane's item painter directly, without a paint event, so the result does not
        // depend on where the cell lies in the list or whether it is visible. An index of -1
        // stands for a place with no image.
        view->DrawItem(view->List(), &painter, index, kPosesCell, kPosesCell, 0);
        return image;
    }
    QRect Area() { return CPosesImagesView::GetImageArea(kPosesCell); }
    void SetGuides(const std::vector<CAspectRatios::GUIDE> &guides)
    {
        // Replaces the whole guide list. With an empty list the picture is fitted by its own
        // proportions, which keeps the expected frame simple in tests that are not about guides.
        auto &list = job.doc->GetAspectRatios().guides.GetForWrite();
        list.assign(guides.begin(), guides.end());
    }
    /// The columns of a row that have the colour: first and last, or (-1, -1).
    static std::pair<int, int> Span(const QImage &image, int y, QColor colour)
    {
        // Only the outermost matches are kept and gaps are ignored: matches at columns 5, 6 and 9
        // give (5, 9). The comparison is exact, so this suits flat outline colours and not scaled
        // picture pixels.
        int first = -1, last = -1;
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour) {
                if (first < 0)
                    first = x;
                last = x;
            }
        return {first, last};
    }
};

using PosesImagesWindows = PosesImagesJob;

} // namespace

TEST_F(PosesImagesPaint, BackgroundAndSelectionFrame)
{
    MakeView();
    // A QRect made from two points includes both corners, so the picture area is 178 by 205 px (11
    // to 188 across, 11 to 215 down).
    EXPECT_EQ(Area(), QRect(QPoint(11, 11), QPoint(188, 215)));
    EXPECT_EQ(CPosesImagesView::GetLabelStrip(kPosesCell), QRect(QPoint(0, 220), QPoint(199, 238)));
    const QImage past = Paint(-1);
    EXPECT_EQ(past.pixelColor(100, 100), QColor(208, 208, 208));
    EXPECT_EQ(past.pixelColor(2, 2), QColor(208, 208, 208));

    view->List()->SelectItem(ITEMREF(0), true);
    const QImage selected = Paint(0);
    // The selection frame is 3 px thick and starts 3 px inside the cell. The left side covers
    // columns 3 to 5, so columns 2 and 6 must still be background. The far sides mirror this: 199
    // - 3 = 196 on the right and 249 - 3 = 246 at the bottom.
    for (int x : {3, 4, 5})
        EXPECT_EQ(selected.pixelColor(x, 120), QColor(Qt::black)) << x;
    EXPECT_EQ(selected.pixelColor(2, 120), QColor(208, 208, 208));
    EXPECT_EQ(selected.pixelColor(6, 120), QColor(208, 208, 208));
    for (int y : {3, 4, 5, 244, 245, 246})
        EXPECT_EQ(selected.pixelColor(100, y), QColor(Qt::black)) << y;
    EXPECT_EQ(selected.pixelColor(196, 120), QColor(Qt::black));
    EXPECT_EQ(selected.pixelColor(193, 120), QColor(208, 208, 208));
    // The neighbouring cell was not selected, so the same spot stays background there.
    EXPECT_EQ(Paint(1).pixelColor(4, 120), QColor(208, 208, 208));

    view->ClearSubject();
    // Without a subject the background turns to a lighter grey, 224 instead of 208.
    EXPECT_EQ(Paint(-1).pixelColor(100, 100), QColor(224, 224, 224));
}

TEST_F(PosesImagesPaint, PictureFillsTheEnabledGuide)
{
    UsePictures(1500, 2000, Qt::red);
    SetGuides({CAspectRatios::GUIDE(QStringLiteral("4x5"), 4, 5, 0)});
    MakeView();
    const QRect guide = FitAspectInside(Area(), 4, 5);
    const QRect own = FitAspectInside(Area(), 1500, 2000);
    // The two fits must differ enough to tell apart. In the 178 by 205 area a 4:5 shape is 164 px
    // wide and a 3:4 shape about 154, so the picture's own frame starts some 5 px further in than
    // the guide's. Were they equal, the checks below could not show which one was used.
    ASSERT_LT(guide.left() + 2, own.left());
    QImage image = Paint(0);
    EXPECT_TRUE(PosesNear(image.pixelColor(guide.left() + 1, guide.center().y()), Qt::red));
    EXPECT_TRUE(PosesNear(image.pixelColor(guide.right() - 1, guide.center().y()), Qt::red));
    // The frame has a one-pixel edge just outside the picture, dark on the left and white on the
    // right. Two pixels out is plain background again, which proves the edge is no thicker.
    EXPECT_EQ(image.pixelColor(guide.left() - 1, guide.center().y()), QColor(64, 64, 64));
    EXPECT_EQ(image.pixelColor(guide.right() + 1, guide.center().y()), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(guide.left() - 2, guide.center().y()), QColor(208, 208, 208));

    // a guide turned off does not count: the picture's own aspect
    auto guides = job.doc->GetAspectRatios().guides[0];
    // The flag is changed in a copy of the guide, which SetGuides then puts back as the sole
    // entry.
    guides.on = 0;
    SetGuides({guides});
    image = Paint(0);
    // This column was red while the guide was on. The narrower fit no longer reaches it.
    EXPECT_EQ(image.pixelColor(guide.left() + 1, guide.center().y()), QColor(208, 208, 208));
    EXPECT_TRUE(PosesNear(image.pixelColor(own.left() + 1, own.center().y()), Qt::red));
    EXPECT_EQ(image.pixelColor(own.left() - 1, own.center().y()), QColor(64, 64, 64));
}

TEST_F(PosesImagesPaint, PrimaryCornerMarks)
{
    UsePictures(160, 200, Qt::blue);
    SetGuides({});
    MakeView();
    const QRect frame = FitAspectInside(Area(), 160, 200);
    const QPoint corner(frame.right() - 2, frame.bottom() - 2);
    // three rows, none flagged: red on every image
    EXPECT_EQ(Paint(0).pixelColor(corner), QColor(255, 96, 96));
    // The last of the subject's cells is probed as well, to show that the warning colour is not
    // limited to the first image.
    EXPECT_EQ(Paint(2).pixelColor(corner), QColor(255, 96, 96));
    job.doc->SetMatchPrimary(Row(2), true);
    // Once one row is flagged its image gets the dark corner and the others turn from red to light
    // grey.
    EXPECT_EQ(Paint(1).pixelColor(corner), QColor(32, 32, 32));
    EXPECT_EQ(Paint(0).pixelColor(corner), QColor(196, 196, 196));
    // the triangle ends 8.5 h-units (17 px) from the corner
    EXPECT_TRUE(PosesNear(Paint(1).pixelColor(frame.right() - 20, frame.bottom() - 1), Qt::blue));
    // one row: no corner
    view->SelectSubject(other);
    // The corner pixel shows the picture itself, since with a single image there is no primary to
    // choose.
    EXPECT_TRUE(PosesNear(Paint(0).pixelColor(corner), Qt::blue));
}

TEST_F(PosesImagesPaint, NumberBoxGreyForAnImageOff)
{
    // A 60 by 200 picture makes a frame only about 62 px wide in the 178 px area. That leaves
    // plain background beside it, where most of the number box can be found by its outline colour.
    UsePictures(60, 200, Qt::blue);
    SetGuides({});
    MakeView();
    const QRect frame = FitAspectInside(Area(), 60, 200);
    const int top = frame.top() + 4;
    // Span gives -1 when the colour is absent from the row, so this shows that the box is off by
    // default and that neither picture nor background contains its outline grey.
    EXPECT_EQ(Span(Paint(0), top, QColor(128, 128, 128)).first, -1);
    EXPECT_TRUE(Run(CPosesImagesView::ID_VIEW_NUMBERS));
    EXPECT_TRUE(view->ShowNumbers());
    QImage image = Paint(0);
    // The row scanned is the top edge of the box, 4 px below the top of the frame, so the span
    // gives the left and right ends of the outline. The probes below are placed relative to that
    // right end.
    const auto [left, right] = Span(image, top, QColor(128, 128, 128));
    ASSERT_GE(left, 0);
    EXPECT_GT(right, frame.left()); // the box reaches into the frame, 1 h-unit past its edge
    EXPECT_EQ(image.pixelColor(right - 2, top + 2), QColor(Qt::white));
    // Eight rows down only the side of the outline is left at this column, which shows that the
    // grey run in the top row belongs to a box and not to a single line.
    EXPECT_EQ(image.pixelColor(right, top + 8), QColor(128, 128, 128));
    EXPECT_EQ(image.pixelColor(right + 2, top + 16), QColor(64, 64, 64)); // shadow
    JobImageAdjustments::Of(*job.doc).SetImageOff(Image(1), true);
    image = Paint(0);
    // Switching the image off changes the fill of the number box from white to grey 196, at the
    // same pixel that was white above.
    EXPECT_EQ(image.pixelColor(right - 2, top + 2), QColor(196, 196, 196));
    // the picture itself is not dimmed
    EXPECT_TRUE(PosesNear(image.pixelColor(frame.center()), Qt::blue));
}

TEST_F(PosesImagesPaint, TagIsCutToTheFrame)
{
    UsePictures(160, 200, Qt::black);
    SetGuides({});
    // Eighty wide letters are far longer than the 164 px frame, so the tag has to be limited by
    // the frame and not by its text.
    JobImages::Of(*job.doc).GetImagesList().GetByNumber(1)->fileName =
        QString(80, QLatin1Char('W')) + QStringLiteral(".jpg");
    MakeView();
    EXPECT_TRUE(Run(CPosesImagesView::ID_VIEW_TAGS));
    const QRect frame = FitAspectInside(Area(), 160, 200);
    // The tag's lower edge lies 6 px above the bottom of the frame, and the extra 1 turns that
    // height into the index of its last row.
    const int bottomRow = frame.top() + frame.height() - 6 - 1;
    const QImage image = Paint(0);
    const auto [left, right] = Span(image, bottomRow, QColor(196, 196, 196));
    ASSERT_GE(left, 0);
    // The tag stops 16 px short of the frame on each side: 164 - 32 = 132 px. The span includes
    // both end columns, hence the + 1.
    EXPECT_EQ(right - left + 1, frame.width() - 32);
    // One pixel of difference is allowed because halving an odd sum rounds down.
    EXPECT_LE(std::abs((left + right + 1) / 2 - (frame.left() + frame.right() + 1) / 2), 1);
    // the picture under the tag is faded into 224-255
    const QColor faded = image.pixelColor(left + 1, bottomRow - 1);
    // The picture is pure black, the darkest possible input, so it must land at the bottom of the
    // faded range. Probing one pixel in from the left and one row up keeps clear of the outline.
    EXPECT_GE(faded.red(), 224);
}

TEST_F(PosesImagesPaint, PoseLabelListsTheNamesInOrder)
{
    // The names are stored as 10, front, 2, so the label has to sort them. Numbers compare by
    // value, which puts 2 before 10 although plain text order would not, and the word comes last.
    imageops::SetPoses(job, Row(1), QStringLiteral("10\tfront\t2\t"));
    MakeView();
    EXPECT_EQ(CPosesImagesView::PoseLabelText(JobImageLinks::Of(*job.doc).GetImagePoses(Image(1))),
              QStringLiteral("2 \u00B7 10 \u00B7 front"));
    const int outlineRow = 220; // strip top + 0.75 v-units, moved up by as much
    EXPECT_EQ(Paint(0).pixelColor(100, outlineRow), QColor(128, 128, 128));
    // The row above is still background, so row 220 is the upper edge of the box and the label
    // does not creep into the picture area.
    EXPECT_EQ(Paint(0).pixelColor(100, outlineRow - 1), QColor(208, 208, 208));
    // no names: no box
    EXPECT_EQ(Paint(1).pixelColor(100, outlineRow), QColor(208, 208, 208));
}

TEST_F(PosesImagesPaint, MaskWithoutPixelsLeavesTheFrameWhite)
{
    UsePictures(160, 200, Qt::blue);
    SetGuides({});
    // A mask that is black throughout leaves the picture fully visible, as the first probe
    // confirms. That is the control case for the mask without pixels that follows.
    QImage black(160, 200, QImage::Format_RGB888);
    black.fill(Qt::black);
    auto mask = jvqImage::CreateBitmap();
    mask->SetImage(black);
    JobBackgrounds::Of(*job.doc).SetImageMaskName(Image(1),
                                                  JobBackgrounds::Of(*job.doc).AddMask(mask, QStringLiteral("m.png")));
    JobImageAdjustments::Of(*job.doc).SetImageMaskOn(Image(1), true);
    MakeView();
    const QRect frame = FitAspectInside(Area(), 160, 200);
    EXPECT_TRUE(PosesNear(Paint(0).pixelColor(frame.center()), Qt::blue));
    // No image is ever set on this bitmap, so it has no pixels. It replaces the first mask by name
    // while the image's mask stays switched on.
    auto empty = jvqImage::CreateBitmap();
    JobBackgrounds::Of(*job.doc).SetImageMaskName(Image(1),
                                                  JobBackgrounds::Of(*job.doc).AddMask(empty, QStringLiteral("e.png")));
    const QImage image = Paint(0);
    EXPECT_EQ(image.pixelColor(frame.center()), QColor(Qt::white));
    // The edge line is still drawn, so the white in the middle is a frame without its picture and
    // not a cell that was skipped.
    EXPECT_EQ(image.pixelColor(frame.left() - 1, frame.center().y()), QColor(64, 64, 64));
}

TEST_F(PosesImagesPaint, MaskLiesOverThePictureNotTheGuide)
{
    // a 3:4 picture in a 4:5 guide: the picture reaches past the frame above and below, and
    // so does its mask, whose top tenth is black
    UsePictures(1500, 2000, Qt::red);
    SetGuides({CAspectRatios::GUIDE(QStringLiteral("4x5"), 4, 5, 0)});
    QImage pixels(150, 200, QImage::Format_RGB888);
    pixels.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so the band is finished before the
    // image is handed to the mask.
    QPainter(&pixels).fillRect(QRect(0, 0, 150, 20), Qt::black);
    auto mask = jvqImage::CreateBitmap();
    mask->SetImage(pixels);
    JobBackgrounds::Of(*job.doc).SetImageMaskName(Image(1),
                                                  JobBackgrounds::Of(*job.doc).AddMask(mask, QStringLiteral("m.png")));
    JobImageAdjustments::Of(*job.doc).SetImageMaskOn(Image(1), true);
    MakeView();
    const QRect frame = FitAspectInside(Area(), 4, 5);
    const QRect cover = FitAspectOutside(frame, 1500, 2000);
    // Covering a 164 by 205 frame with a 3:4 picture takes a height of about 219 px, so roughly 7
    // px stick out above and below. With less overhang the two ways of placing the mask could not
    // be told apart.
    ASSERT_GT(frame.top() - cover.top(), 4);
    // Measured on the covering rectangle the black tenth is 21 px, of which about 7 lie above the
    // frame. It therefore ends near row 14 of the frame, where a mask fitted to the frame would
    // end at row 20. The probes stay 3 px off the boundary, where scaling may blend the colours.
    const int bandEnd = cover.top() + cover.height() / 10; // first row below the black band
    const QImage image = Paint(0);
    EXPECT_TRUE(PosesNear(image.pixelColor(frame.center().x(), frame.top() + 1), Qt::red));
    EXPECT_TRUE(PosesNear(image.pixelColor(frame.center().x(), bandEnd - 3), Qt::red));
    // stretched over the frame alone the band would still cover these rows
    ASSERT_LT(bandEnd + 3, frame.top() + frame.height() / 10);
    EXPECT_EQ(image.pixelColor(frame.center().x(), bandEnd + 3), QColor(Qt::white));
}

TEST_F(PosesImagesPaint, ACellTheDocumentCannotAnswerShowsItsBackground)
{
    MakeView();
    // The item is inserted at index 0 with an id that belongs to no image, so Paint(0) has to cope
    // with a failed lookup.
    view->List()->InsertItem(ITEMREF(0), new QString(QStringLiteral("no such image")));
    const QImage image = Paint(0);
    // The points lie in the middle of the picture area, near its corner and in the label strip, so
    // neither frame, picture nor label may have been drawn.
    for (const QPoint &p : {QPoint(100, 100), QPoint(20, 20), QPoint(100, 225)})
        EXPECT_EQ(image.pixelColor(p), QColor(208, 208, 208)) << p.x() << "," << p.y();
}

TEST_F(PosesImagesWindows, StatusStripWidthFollowsTheOptionalIcons)
{
    struct Case {
        bool pose, retouch;
        int width;
    };
    // The primary icon is always required here and the other two are optional. The width is two 7
    // px margins, 16 px per icon and 5 px between icons: one icon gives 30, two give 51 and three
    // give 72.
    for (const Case &c : {Case{true, true, 72}, Case{true, false, 51}, Case{false, true, 51}, Case{false, false, 30}}) {
        GetPoses().SetFindRequirements(true, c.pose, c.retouch);
        // The pane is made in the first round only, so the later rounds check that an existing
        // pane follows a change of the requirements.
        if (!view)
            MakeView();
        EXPECT_EQ(view->StatusStrip()->width(), c.width) << c.pose << c.retouch;
        EXPECT_EQ(view->StatusStrip()->height(), 32);
        // The pose strip takes whatever width the status strip leaves over, so the two always fill
        // the row together.
        EXPECT_EQ(view->AssignStrip()->geometry(), QRect(c.width, 0, view->width() - c.width, 32));
    }
    EXPECT_EQ(view->FocusMarker()->geometry(), QRect(view->width() - 16, view->height() - 16, 11, 11));
    EXPECT_EQ(view->ToolBar()->geometry().bottom(), view->height() - 1);
    EXPECT_EQ(view->List()->geometry().top(), 32);
}

TEST_F(PosesImagesWindows, StatusStripShowsTheSubjectsState)
{
    GetPoses().SetFindRequirements(true, true, true);
    MakeView();
    job.doc->SetItemRetouch(subject, true);
    view->SelectSubject(subject);
    CPosesImagesView::CStatusCtl *strip = view->StatusStrip();
    ASSERT_TRUE(strip->IsShown());
    // State 2 stands for several images with none marked as primary.
    EXPECT_EQ(strip->PrimaryState(), 2);
    EXPECT_TRUE(strip->MissingPoses());
    EXPECT_TRUE(strip->Retouch());
    const QImage image = strip->grab().toImage();
    // icons start one margin (7 px) in, 16 + gap (5) apart, centred in the 32-px strip
    const int y = 8;
    // Icon 0 starts at x = 7 and icon 2 at 7 + 2 * 21 = 49.
    auto iconPixel = [&](int icon, int x, int yy) { return image.pixelColor(7 + icon * 21 + x, y + yy); };
    EXPECT_EQ(iconPixel(0, 14, 14), QColor(255, 96, 96));
    EXPECT_EQ(iconPixel(2, 10, 12), CPosesImagesView::CStatusCtl::Icon(5).pixelColor(10, 12));
    job.doc->SetItemRetouch(subject, false);
    // There is no reselection in between: the strip has to follow the document's change by itself.
    EXPECT_FALSE(strip->Retouch());
    view->ClearSubject();
    EXPECT_FALSE(strip->IsShown());
    EXPECT_FALSE(strip->isEnabled());
}

TEST_F(PosesImagesWindows, LockedCellSizeAndThePicker)
{
    MakeView(600, 400, false); // no cells: no scroll bar
    // The locked width is the client width divided by the cells across, 600 / 4 = 150, so a scroll
    // bar taking part of the 600 px would spoil the figures below.
    ASSERT_EQ(view->List()->GetClientRect().width(), 600);
    view->Arrangement().across = 4;
    view->Arrangement().down = 2;
    view->RelayoutCells();
    EXPECT_TRUE(State(ID_CELL_SIZE).enabled);
    EXPECT_TRUE(Run(ID_LOCK_CELL_SIZE));
    EXPECT_EQ(view->Arrangement().locked, 1);
    EXPECT_EQ(view->Arrangement().lockedWidth, 150);
    EXPECT_FALSE(State(ID_CELL_SIZE).enabled);
    EXPECT_TRUE(State(ID_LOCK_CELL_SIZE).checked);
    view->resize(900, 400);
    EXPECT_EQ(view->Arrangement().lockedWidth, 150);
    // The lock keeps the cell width and lets the count follow the window: 900 / 150 = 6, although
    // 4 across is still the chosen arrangement.
    EXPECT_EQ(view->List()->GetCellsAcross(), 6);
    EXPECT_TRUE(Run(ID_ARRANGE_OFF));
    EXPECT_TRUE(State(ID_ARRANGE_OFF).checked);
}

TEST_F(PosesImagesWindows, SettingsAreReadBack)
{
    MakeView();
    EXPECT_FALSE(view->ShowNumbers());
    EXPECT_FALSE(view->ShowTags());
    Run(CPosesImagesView::ID_VIEW_NUMBERS);
    Run(CPosesImagesView::ID_VIEW_TAGS);
    EXPECT_TRUE(State(CPosesImagesView::ID_VIEW_NUMBERS).checked);
    view->Arrangement().across = 5;
    view->Arrangement().down = 1;
    // Destroying the host takes the pane with it, and the settings must be in the profile by then.
    // The view pointer is stale from here until it is assigned again below.
    host.reset();
    EXPECT_EQ(GetProfileInt(QStringLiteral("Settings\\PosesImageList"), QStringLiteral("View Image Nos"), 0), 1);
    EXPECT_EQ(GetProfileInt(QStringLiteral("Settings\\PosesImageList"), QStringLiteral("CellNoAcross"), 0), 5);
    host = std::make_unique<MainWindowDouble>();
    // The pane is built by hand because MakeView would overwrite the arrangement with 3 by 1 cells
    // and hide the value that was read back.
    view = new CPosesImagesView(*job.doc, GetPoses(), &owner, true, host.get());
    ASSERT_TRUE(view->Create());
    EXPECT_TRUE(view->ShowNumbers());
    EXPECT_TRUE(view->ShowTags());
    EXPECT_EQ(view->Arrangement().across, 5);
}

TEST_F(PosesImagesWindows, PickerChoosesTheGridAndOneByOneTurnsArrangeOff)
{
    MakeView(600, 400);
    QToolBar *bar = view->ToolBar();
    // Growing the default 3 by 1 grid by two columns and one row asks for 5 across.
    ASSERT_TRUE(cellpicker::Pick(bar, ID_CELL_SIZE,
                                 [](CCellSizeCtl &picker) { cellpicker::Click(picker, cellpicker::GrowBy(picker, 2, 1)); }));
    EXPECT_EQ(view->Arrangement().arrange, 1);
    EXPECT_EQ(view->Arrangement().across, 5);
    EXPECT_EQ(view->List()->GetCellsAcross(), 5);
    ASSERT_TRUE(cellpicker::Pick(bar, ID_CELL_SIZE,
                                 [](CCellSizeCtl &picker) { cellpicker::Click(picker, cellpicker::ShrinkToOne(picker)); }));
    EXPECT_EQ(view->Arrangement().arrange, 0);
    EXPECT_EQ(view->List()->GetCellsAcross(), 1);
    EXPECT_EQ(view->List()->GetCellsDown(), 1);
    // while the cell size is locked the picker's button opens nothing
    Run(ID_LOCK_CELL_SIZE);
    // The tool bar is brought up to date by hand, so that its button knows of the lock before it
    // is pressed.
    view->RefreshToolBar();
    // The callback runs only if a picker opens, so reaching it is itself the failure.
    EXPECT_FALSE(cellpicker::Pick(bar, ID_CELL_SIZE, [](CCellSizeCtl &) { ADD_FAILURE(); }));
}
