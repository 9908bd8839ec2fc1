// The match view's cells painted into images and probed: background, rules and marker, the
// picture with crop, mask and tabs, the labels with their lock and main-image marks, and the
// deferred load of uncached pictures.
#include "MatchTestSupport.h"

#include "common/AspectRatios.h"
#include "common/BlendTable.h"
#include "common/Utilities.h"
#include "images/CellPictures.h"
#include "images/JobBackgrounds.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageOperations.h"
#include "images/JobImages.h"
#include "images/JobStoredBitmaps.h"

#include <QPainter>

using namespace matchtest;

namespace {

const QRect kMatchCell(0, 0, 200, 150);

bool MatchNear(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

std::shared_ptr<jvqImage::IBitmap> MatchPixels(const QImage &image)
{
    auto bitmap = jvqImage::CreateBitmap();
    bitmap->SetImage(image.convertToFormat(QImage::Format_RGB888));
    return bitmap;
}

std::shared_ptr<jvqImage::IBitmap> MatchSolid(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(colour);
    return MatchPixels(image);
}

struct MatchPaint : MatchJob {
    /// Paints the cell of the index into a 200 × 150 image; drawn tells what the cell answered.
    QImage Paint(int index, int state = COwnerCellCtl::DRAW_NORMAL, bool *drawn = nullptr)
    {
        QImage image(kMatchCell.size(), QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        const bool result = view->DrawItem(view->List(), &painter, index, kMatchCell, kMatchCell, state);
        if (drawn)
            *drawn = result;
        return image;
    }
    QString AddPicture(const std::shared_ptr<jvqImage::IBitmap> &bitmap, const QString &name = QString())
    {
        const int number = JobImageOperations::Of(*job.doc).GetImageCount() + 1;
        const QString stored = JobStoredBitmaps::Of(*job.doc).CreateImageBitmaps(bitmap, false, {}).id;
        JobImageOperations::Of(*job.doc).InsertImage(
            -1, stored, name.isEmpty() ? QStringLiteral("img%1.jpg").arg(number) : name, false, {});
        return imageops::Id(job, number);
    }
    QRect Frame(int w, int h) { return FitAspectInside(CMatchView::GetImageRect(kMatchCell), w, h); }
    /// Label box of a raised label: the label area less its insets, moved up and left.
    QRect RaisedBox()
    {
        const QRect area = CMatchView::GetLabelRect(kMatchCell);
        return QRect(area.left() + 2 - 1, area.top() + 2 - 1, area.width() - 2 - 3, area.height() - 2 - 6);
    }
};

} // namespace

TEST_F(MatchPaint, BackgroundRulesAndMarker)
{
    job.Fill(1);
    MakeView();
    EXPECT_EQ(CMatchView::GetImageRect(kMatchCell), QRect(QPoint(11, 5), QPoint(192, 120)));
    EXPECT_EQ(CMatchView::GetLabelRect(kMatchCell).top(), 125);

    const QImage past = Paint(-1);
    EXPECT_EQ(Px(past, 100, 75), QColor(224, 224, 224));
    EXPECT_EQ(Px(past, 100, 0), QColor(Qt::white));
    EXPECT_EQ(Px(past, 100, 149), QColor(64, 64, 64));

    Select(1); // the append cell
    const QImage unselected = Paint(0);
    EXPECT_EQ(Px(unselected, 4, 75), QColor(208, 208, 208));
    const QImage selected = Paint(1);
    EXPECT_EQ(Px(selected, 100, 75), QColor(208, 208, 208));
    EXPECT_EQ(Px(selected, 4, 75), QColor(64, 64, 64));
    EXPECT_EQ(Px(selected, 0, 75), QColor(Qt::black));
    EXPECT_EQ(Px(selected, 7, 75), QColor(Qt::black));
    EXPECT_EQ(Px(selected, 8, 75), QColor(208, 208, 208));
}

TEST_F(MatchPaint, BlankRowsUnmatchedRowsAndMissingImages)
{
    AddPicture(MatchSolid(40, 60, Qt::red));
    const QString a = Subject("A");
    job.doc->MatchWithSubject(QString(), a); // a blank-image row
    job.doc->MatchWithMisc(QString(), QStringLiteral("seven"));
    job.doc->GetMatchTable().Lookup(Row(2)).number = 7; // names no image
    MakeView();
    const QImage unmatched = Paint(0);
    EXPECT_TRUE(MatchNear(Px(unmatched, Frame(40, 60).center().x(), Frame(40, 60).center().y()), Qt::red));
    EXPECT_EQ(Px(unmatched, 100, 137), QColor(208, 208, 208));

    const QImage blank = Paint(1);
    EXPECT_EQ(Px(blank, 100, 60), QColor(208, 208, 208));
    EXPECT_EQ(Px(blank, RaisedBox().right() - 20, RaisedBox().top() + 3), QColor(Qt::white));

    const QImage seven = Paint(2);
    const QRect area = CMatchView::GetImageRect(kMatchCell);
    bool dark = false, framed = false;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = Px(seven, x, y);
            dark |= c.red() < 100 && std::abs(x - area.center().x()) < 12 && std::abs(y - area.center().y()) < 12;
            framed |= c == QColor(Qt::white);
        }
    EXPECT_TRUE(dark);
    EXPECT_FALSE(framed);
}

TEST_F(MatchPaint, PictureFrameCropAndScale)
{
    // Blue outside a red middle column, so the scale and the shift show at its edges.
    QImage picture(40, 60, QImage::Format_RGB888);
    picture.fill(Qt::blue);
    QPainter(&picture).fillRect(QRect(10, 0, 20, 60), Qt::red);
    const QString id = AddPicture(MatchPixels(picture));
    MakeView();
    view->RouteCommand(CMatchView::ID_VIEW_NUMBERS, true, nullptr); // numbers off
    const QRect F = Frame(40, 60);
    const int y = F.center().y();
    const QImage plain = Paint(0);
    EXPECT_EQ(Px(plain, F.left() - 6, y), QColor(208, 208, 208));
    EXPECT_EQ(Px(plain, F.left() - 1, y), QColor(64, 64, 64));
    EXPECT_EQ(Px(plain, F.center().x(), F.top() - 1), QColor(64, 64, 64));
    EXPECT_EQ(Px(plain, F.right() + 1, y), QColor(Qt::white));
    EXPECT_EQ(Px(plain, F.center().x(), F.bottom() + 1), QColor(Qt::white));
    const int edge = F.left() + F.width() / 4;
    EXPECT_TRUE(MatchNear(Px(plain, edge - 3, y), Qt::blue));
    EXPECT_TRUE(MatchNear(Px(plain, edge + 3, y), Qt::red));

    CROPSCALE crop;
    crop.scale = 1.25;
    JobImageAdjustments::Of(*job.doc).SetImageCropScale(id, crop);
    const QImage scaled = Paint(0);
    EXPECT_TRUE(MatchNear(Px(scaled, edge - 3, y), Qt::red));
    EXPECT_TRUE(MatchNear(Px(scaled, F.center().x(), y), Qt::red));

    crop.scale = 1.0;
    crop.x = 0.1;
    JobImageAdjustments::Of(*job.doc).SetImageCropScale(id, crop);
    const QImage shifted = Paint(0);
    const int shift = int(F.width() * 0.1);
    EXPECT_EQ(Px(shifted, F.left() + shift - 2, y), QColor(Qt::white));
    EXPECT_TRUE(MatchNear(Px(shifted, F.left() + shift + 1, y), Qt::blue));
    EXPECT_TRUE(MatchNear(Px(shifted, edge + shift + 3, y), Qt::red));
}

TEST_F(MatchPaint, MaskBlendsThroughTheProductTable)
{
    const QString id = AddPicture(MatchSolid(150, 200, Qt::red));
    QImage maskPixels(150, 200, QImage::Format_RGB888);
    maskPixels.fill(Qt::white);
    QPainter(&maskPixels).fillRect(QRect(50, 60, 50, 80), Qt::black);
    JobBackgrounds::Of(*job.doc).SetImageMaskName(
        id, JobBackgrounds::Of(*job.doc).AddMask(MatchPixels(maskPixels), QStringLiteral("m.png")));
    JobImageAdjustments::Of(*job.doc).SetImageMaskOn(id, true);
    MakeView();
    view->RouteCommand(CMatchView::ID_VIEW_NUMBERS, true, nullptr);
    const QRect F = Frame(150, 200);
    const QImage masked = Paint(0);
    EXPECT_TRUE(MatchNear(Px(masked, F.center().x(), F.center().y()), Qt::red));
    EXPECT_EQ(Px(masked, F.left() + 3, F.top() + 3), QColor(Qt::white));

    QImage grey(150, 200, QImage::Format_RGB888);
    grey.fill(QColor(128, 128, 128));
    JobBackgrounds::Of(*job.doc).SetImageMaskName(
        id, JobBackgrounds::Of(*job.doc).AddMask(MatchPixels(grey), QStringLiteral("g.png")));
    const QImage blended = Paint(0);
    EXPECT_TRUE(MatchNear(Px(blended, F.center().x(), F.center().y()), QColor(255, 128, 128), 1));

    // With the trim aspect on, the mask covers only the trim rectangle: white outside it.
    QImage black(150, 200, QImage::Format_RGB888);
    black.fill(Qt::black);
    JobBackgrounds::Of(*job.doc).SetImageMaskName(
        id, JobBackgrounds::Of(*job.doc).AddMask(MatchPixels(black), QStringLiteral("b.png")));
    job.doc->GetAspectRatios().trim = {1, 4, 5};
    const QImage trimmed = Paint(0);
    const QRect trim = FitAspectInside(QRect(QPoint(0, 0), F.size()), 4, 5).translated(F.topLeft());
    ASSERT_LT(trim.height(), F.height());
    EXPECT_EQ(Px(trimmed, F.center().x(), F.top() + 1), QColor(Qt::white));
    EXPECT_TRUE(MatchNear(Px(trimmed, F.center().x(), trim.top() + 2), Qt::red));
}

TEST_F(MatchPaint, NumberTabsTagsAndCameraCards)
{
    const QString id = AddPicture(MatchSolid(40, 60, Qt::black), QStringLiteral("a-very-long-file-name-for-the-tag.jpg"));
    AddPicture(MatchSolid(1, 60, Qt::black));
    MakeView();
    const QRect F = Frame(40, 60);
    const int tabTop = F.top() + 4, tabBottom = tabTop + 16 - 1;
    const QImage numbered = Paint(0);
    // The tab reaches left of the frame; its outline and white fill.
    int outline = -1;
    for (int x = CMatchView::GetImageRect(kMatchCell).left() - 5; x < F.left(); ++x)
        if (Px(numbered, x, tabTop + 6) == QColor(32, 32, 32)) {
            outline = x;
            break;
        }
    ASSERT_GE(outline, 0);
    EXPECT_EQ(Px(numbered, outline + 1, tabTop + 1), QColor(Qt::white));
    EXPECT_EQ(Px(numbered, outline, tabBottom), QColor(32, 32, 32));
    JobImageAdjustments::Of(*job.doc).SetImageOff(id, true);
    EXPECT_EQ(Px(Paint(0), outline + 1, tabTop + 1), QColor(196, 196, 196));

    view->RouteCommand(CMatchView::ID_VIEW_NUMBERS, true, nullptr);
    view->RouteCommand(CMatchView::ID_VIEW_TAGS, true, nullptr);
    const QImage tagged = Paint(0);
    // Black under the tag becomes 224; its outline is light grey and it stays within the
    // frame width less 4 pixels.
    const int y = F.bottom() - 5 - 6;
    bool faded = false;
    int left = -1, right = -1;
    for (int x = F.left(); x <= F.right(); ++x) {
        faded |= Px(tagged, x, y) == QColor(224, 224, 224);
        if (Px(tagged, x, y) == QColor(196, 196, 196)) {
            if (left < 0)
                left = x;
            right = x;
        }
    }
    EXPECT_TRUE(faded);
    ASSERT_GE(left, 0);
    EXPECT_LE(right - left + 1, F.width() - 4);

    // Camera cards on a bitmap one pixel wide: no strip, and the cell still draws.
    view->RouteCommand(CMatchView::ID_VIEW_CAMERA_CARDS, true, nullptr);
    bool drawn = false;
    const QImage narrow = Paint(1, COwnerCellCtl::DRAW_NORMAL, &drawn);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(Px(narrow, 30, CMatchView::GetImageRect(kMatchCell).bottom() - 1), QColor(208, 208, 208));
    // A wide one gets a strip along the bottom of the image area.
    const QImage wide = Paint(0);
    EXPECT_EQ(Px(wide, 100, CMatchView::GetImageRect(kMatchCell).bottom() - 2).red() < 100, true);
}

TEST_F(MatchPaint, LabelsLocksAndMainImageCorners)
{
    job.Fill(4);
    const QString a = Subject("A"), b = Subject("B");
    const QString folder = job.doc->AddFolder(QString(), QStringLiteral("Class"), {});
    job.doc->MatchWithFolder(Row(0), folder);
    job.doc->MatchWithSubject(Row(1), a);
    job.doc->MatchWithSubject(Row(2), b);
    job.doc->MatchWithSubject(Row(3), b);
    job.doc->MatchWithMisc(QString(), QStringLiteral("M"));
    MakeView();
    const QRect box = RaisedBox();
    const QPoint fillAt(box.right() - 30, box.top() + 3);
    EXPECT_EQ(Px(Paint(0), fillAt.x(), fillAt.y()), QColor(220, 240, 255));
    EXPECT_EQ(Px(Paint(1), fillAt.x(), fillAt.y()), QColor(Qt::white));
    EXPECT_EQ(Px(Paint(4), fillAt.x(), fillAt.y()), QColor(230, 255, 240));
    // Raised over a shadow.
    EXPECT_EQ(Px(Paint(1), box.right() + 2, box.bottom() + 2), QColor(64, 64, 64));

    const QPoint corner(box.right() - 2, box.bottom() - 2);
    EXPECT_EQ(Px(Paint(1), corner.x(), corner.y()), QColor(Qt::white)); // one row: none
    EXPECT_EQ(Px(Paint(2), corner.x(), corner.y()), QColor(255, 96, 96));
    job.doc->SetMatchPrimary(Row(3), true);
    EXPECT_EQ(Px(Paint(3), corner.x(), corner.y()), QColor(32, 32, 32));
    EXPECT_EQ(Px(Paint(2), corner.x(), corner.y()), QColor(196, 196, 196));
    // Primary-first off and both marked: the later row counts.
    job.doc->SetMatchPrimary(Row(2), true);
    job.doc->SetPrimaryImageFirst(false);
    EXPECT_EQ(Px(Paint(3), corner.x(), corner.y()), QColor(32, 32, 32));
    job.doc->SetPrimaryImageFirst(true);
    EXPECT_EQ(Px(Paint(2), corner.x(), corner.y()), QColor(32, 32, 32));

    // A locked row is flat with a bar on its top edge.
    job.doc->SetMatchLocked(Row(1), true);
    const QImage locked = Paint(1);
    const QRect flat = box.translated(1, 1);
    EXPECT_EQ(Px(locked, flat.right() + 2, flat.bottom() + 2), QColor(208, 208, 208));
    EXPECT_EQ(Px(locked, flat.center().x(), flat.top() - 2), QColor(32, 32, 32));
    // A locked table flattens every label; bars only on locked rows.
    job.doc->SetMatchTableLocked(true);
    const QImage other = Paint(0);
    EXPECT_EQ(Px(other, flat.right() + 2, flat.bottom() + 2), QColor(208, 208, 208));
    EXPECT_NE(Px(other, flat.center().x(), flat.top() - 2), QColor(32, 32, 32));
    EXPECT_EQ(Px(Paint(1), flat.center().x(), flat.top() - 2), QColor(32, 32, 32));
}

TEST_F(MatchPaint, TheOrdinaryPassLeavesUncachedPicturesToIdleTime)
{
    AddPicture(MatchSolid(40, 60, Qt::red));
    MakeView();
    const QString image = imageops::Id(job, 1);
    JobImages::Of(*job.doc).Store().Cache().RemoveAll();
    ASSERT_FALSE(JobImages::Of(*job.doc).GetCachedImageBitmap(image, 4));
    bool drawn = true;
    Paint(0, COwnerCellCtl::DRAW_MAYDEFER, &drawn);
    EXPECT_FALSE(drawn);
    EXPECT_FALSE(JobImages::Of(*job.doc).GetCachedImageBitmap(image, 4));
    const QImage idle = Paint(0, COwnerCellCtl::DRAW_IDLE, &drawn);
    EXPECT_TRUE(drawn);
    EXPECT_TRUE(MatchNear(Px(idle, Frame(40, 60).center().x(), Frame(40, 60).center().y()), Qt::red));
}

TEST_F(MatchPaint, ARowTheDocumentCannotAnswerForShowsTheCellsBackground)
{
    AddPicture(MatchSolid(40, 60, Qt::red));
    AddPicture(MatchSolid(40, 60, Qt::blue));
    const QString a = Subject("A");
    job.doc->MatchWithSubject(Row(0), a);
    MakeView();
    Select(0);
    const QRect frame = Frame(40, 60);
    ASSERT_TRUE(MatchNear(Px(Paint(0), frame.center().x(), frame.center().y()), Qt::red));

    // The row goes from the table behind the view's back: every question about it throws.
    const QString gone = Row(0);
    job.doc->GetMatchTable().Remove(gone);
    ASSERT_ANY_THROW(job.doc->MatchHasImage(gone));
    for (int state : {COwnerCellCtl::DRAW_NORMAL, COwnerCellCtl::DRAW_MAYDEFER, COwnerCellCtl::DRAW_IDLE}) {
        SCOPED_TRACE(state);
        bool drawn = false;
        QImage cell;
        EXPECT_NO_THROW(cell = Paint(0, state, &drawn));
        // Drawn as far as the document was not asked: background, rules and the selection
        // marker; no picture, no label. It counts as drawn, so idle time does not retry it.
        EXPECT_TRUE(drawn);
        EXPECT_EQ(Px(cell, frame.center().x(), frame.center().y()), QColor(208, 208, 208));
        EXPECT_EQ(Px(cell, 100, 137), QColor(208, 208, 208));
        EXPECT_EQ(Px(cell, 100, 0), QColor(Qt::white));
        EXPECT_EQ(Px(cell, 100, 149), QColor(64, 64, 64));
        EXPECT_EQ(Px(cell, 4, 75), QColor(64, 64, 64));
        EXPECT_EQ(Px(cell, 0, 75), QColor(Qt::black));
    }
    // The list paints on around it: the next row still shows its picture.
    ASSERT_TRUE(JobImages::Of(*job.doc).GetImageBitmap(imageops::Id(job, 2), 4)); // cached, so the pass draws it
    const QRect client = view->List()->GetClientRect();
    QImage list(client.size(), QImage::Format_RGB32);
    {
        QPainter painter(&list);
        EXPECT_NO_THROW(view->List()->Paint(&painter, client, client));
    }
    const QRect next = FitAspectInside(CMatchView::GetImageRect(Cell(1)), 40, 60);
    EXPECT_TRUE(MatchNear(Px(list, next.center().x(), next.center().y()), Qt::blue));
}

// A scroll shows the pictures of the rows still on the page in other cells: copied from what
// the paint before the scroll kept (the paper is plain, so a picture is the same wherever
// its cell stands), and looking as they did. Only the newly shown row is composed.
TEST_F(MatchPaint, AScrolledPageCopiesThePicturesItKept)
{
    for (int i = 0; i < 16; ++i) {
        QImage picture(60 + i, 80, QImage::Format_RGB888);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixelColor(x, y, QColor((x * 9 + i * 40) & 0xFF, (y * 5 + x * y) & 0xFF, (x ^ y) & 0xFF));
        AddPicture(MatchPixels(picture));
    }
    QImage maskPixels(60, 80, QImage::Format_RGB888);
    maskPixels.fill(QColor(90, 90, 90));
    QPainter(&maskPixels).fillRect(QRect(10, 10, 30, 40), Qt::black);
    const QString masked = imageops::Id(job, 6); // in the second row
    JobBackgrounds::Of(*job.doc).SetImageMaskName(
        masked, JobBackgrounds::Of(*job.doc).AddMask(MatchPixels(maskPixels), QStringLiteral("m.png")));
    JobImageAdjustments::Of(*job.doc).SetImageMaskOn(masked, true);
    for (int number = 1; number <= 16; ++number)
        ASSERT_TRUE(JobImages::Of(*job.doc).GetImageBitmap(imageops::Id(job, number), 4));
    MakeView();
    const int across = 4;
    Select(0);
    CellPictures &kept = CellPictures::ForCells();
    kept.Clear();
    const std::size_t composedFirst = kept.Composed();
    const QImage before = Grab();
    const std::size_t composedBefore = kept.Composed();
    EXPECT_EQ(composedBefore - composedFirst, 12u);

    // A row down, as the scroll bar's arrow scrolls (the view's wheel does not scroll).
    view->List()->HandleScroll(COwnerCellCtl::SB_LINEDOWN, 0);
    const int top = view->List()->GetTopIndex();
    ASSERT_EQ(top, across);
    const QImage after = Grab();
    // Composed: the pictures that were not on the page (rows 12 to 15), and those whose cell
    // changed its size (the rows of the grid may differ by a pixel in height).
    std::size_t recomposed = 0;
    for (int v = top; v < 12; ++v) {
        if (Cell(v).size() != Cell(v - top).size()) {
            ++recomposed;
            continue;
        }
        EXPECT_EQ(after.copy(Cell(v - top)), before.copy(Cell(v))) << "row " << v;
    }
    EXPECT_LT(recomposed, std::size_t(12 - top)); // some cells are copied
    EXPECT_EQ(kept.Composed() - composedBefore, std::size_t(std::min(16, top + 12) - 12) + recomposed);
    kept.SetLimit(0);
    const QImage afresh = Grab();
    kept.SetLimit(CellPictures::kKept);
    EXPECT_EQ(after, afresh);
}
