// The images view's refusals and labels checked with real input and painted cells: Delete in a
// job opened read-only, a file-name tag too long for its picture, the "  7  " number label, and
// the columns-by-rows picker of the view's layout bar driven with the mouse.
#include "ImagesViewFixture.h"

#include "CellPickerDriver.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageOperations.h"
#include "platform/ui/DialogSeam.h"
#include "shell/CellLayoutBar.h"

#include <QFontMetrics>
#include <QPainter>

using namespace imagesview;

namespace {

const QColor kUnpainted(255, 0, 255);

QImage Canvas(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(kUnpainted);
    return image;
}

bool Dark(const QColor &c, int below = 128)
{
    return c.red() < below && c.green() < below && c.blue() < below;
}

} // namespace

struct ImagesModeGaps : ImagesViewTest {
    ui::RecordingDialogs dialogs;
};

TEST_F(ImagesModeGaps, DeleteInAJobOpenedReadOnlyRemovesNothingAndAsksNothing)
{
    Fill(4);
    const QString path = job.Save();
    ASSERT_TRUE(job.doc->CloseFile());
    ASSERT_TRUE(job.doc->OpenFile(path, true));
    ASSERT_TRUE(job.doc->IsReadOnly());
    view->Refresh();
    ASSERT_EQ(view->CellIds().size(), 4u);
    ui::ScopedDialogs scoped(dialogs);
    host->commands.clear();
    view->List()->SelectItem(1, true);
    const int beepsBefore = beeps;

    Key(Qt::Key_Delete);
    // Refused without a word: nothing posted, nothing asked, no beep, every image kept.
    EXPECT_TRUE(host->commands.empty());
    EXPECT_TRUE(dialogs.messageBoxes.empty());
    EXPECT_EQ(beeps, beepsBefore);
    EXPECT_EQ(JobImageOperations::Of(*job.doc).GetImageCount(), 4);
    EXPECT_EQ(view->CellIds().size(), 4u);
    EXPECT_EQ(SelectedNumbers(), std::vector<int>{2});

    // The same key in the same job opened for writing asks for the removal.
    ASSERT_TRUE(job.doc->CloseFile());
    ASSERT_TRUE(job.doc->OpenFile(path, false));
    ASSERT_FALSE(job.doc->IsReadOnly());
    view->Refresh();
    view->List()->SelectItem(1, true);
    Key(Qt::Key_Delete);
    EXPECT_EQ(host->commands, std::vector<int>{ID_REMOVE_IMAGES});
}

TEST_F(ImagesModeGaps, ALongTagEndsInAnEllipsisInsideThePicture)
{
    options->values.showFileNames = true;
    const QString longName = QStringLiteral("W").repeated(120) + QStringLiteral(".jpg");
    const QString id = AddImage(Solid(300, 400, Qt::red), longName);
    view->Refresh();
    const QRect cell(0, 0, 200, 260);
    QImage image = Canvas(cell.size());
    {
        QPainter p(&image);
        ASSERT_TRUE(view->DrawCell(&p, cell, id, false));
    }
    // The tag is framed in (196, 196, 196) over the frosted picture.
    QRect tag;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == QColor(196, 196, 196))
                tag |= QRect(x, y, 1, 1);
    ASSERT_FALSE(tag.isEmpty());
    const QRect picture = CImagesView::GetCellImageRect(cell);
    EXPECT_TRUE(picture.contains(tag));
    EXPECT_LT(tag.width(), picture.width());

    // Ink of the text inside the frame: columns from the left, with each column's height.
    const QRect inside = tag.adjusted(1, 1, -1, -1);
    int firstInk = -1, lastInk = -1;
    auto columnSpan = [&](int x) {
        int top = -1, bottom = -1;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            if (Dark(image.pixelColor(x, y))) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        return top < 0 ? 0 : bottom - top + 1;
    };
    for (int x = inside.left(); x <= inside.right(); ++x)
        if (columnSpan(x) > 0) {
            if (firstInk < 0)
                firstInk = x;
            lastInk = x;
        }
    ASSERT_GE(firstInk, 0);
    // The text stops short of the frame (it is not cut off at the edge) ...
    EXPECT_LT(lastInk, inside.right() - 1);
    // ... and ends in dots: the last inked column is a dot, much lower than a "W".
    int tallest = 0;
    for (int x = firstInk; x < firstInk + 4; ++x)
        tallest = std::max(tallest, columnSpan(x));
    EXPECT_GE(tallest, 4);
    EXPECT_LE(columnSpan(lastInk), tallest / 2);
    std::string spans;
    for (int x = firstInk; x <= lastInk; ++x)
        spans += std::to_string(columnSpan(x));
    SCOPED_TRACE(spans);
    // Three dots: the last three runs of ink are all low, with paper between them.
    int runs = 0, highestInDots = 0;
    for (int x = lastInk; x >= firstInk; --x) {
        if (columnSpan(x) > 0 && columnSpan(x + 1) == 0 && ++runs > 3)
            break;
        highestInDots = std::max(highestInDots, columnSpan(x));
    }
    EXPECT_EQ(runs, 4) << spans; // three dots, then the text before them
    EXPECT_LE(highestInDots, tallest / 2) << spans;
}

TEST_F(ImagesModeGaps, TheNumberLabelIsTheNumberWithTwoSpacesEachSide)
{
    Fill(7);
    const QString id = IdOf(7);
    const QRect label = CImagesView::GetCellLabelRect(QRect(0, 0, 200, 260));
    QFont font(DefaultControlFaceName());
    font.setPixelSize(int(16 * 7.2 / 8));
    const QFontMetrics metrics(font);
    const int boxLeft = label.left() + 2; // a quarter of the 8-pixel horizontal unit
    const int boxWidth = metrics.horizontalAdvance(QStringLiteral("  7  "));
    const int boxTop = label.top() + (label.height() - 15) / 2;
    auto paint = [&] {
        QImage image = Canvas(QSize(200, 260));
        QPainter p(&image);
        view->DrawNumberLabel(&p, label, id, false, false);
        return image;
    };
    struct Ink {
        int left = 1 << 20, right = -1, darkest = 255;
    };
    auto ink = [&](const QImage &image, const QColor &paper) {
        Ink out;
        for (int y = boxTop + 1; y < boxTop + 15; ++y)
            for (int x = boxLeft + 1; x < boxLeft + boxWidth; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c == paper)
                    continue;
                out.left = std::min(out.left, x);
                out.right = std::max(out.right, x);
                out.darkest = std::min(out.darkest, c.red());
            }
        return out;
    };
    const int spaces = metrics.horizontalAdvance(QStringLiteral("  "));

    const QImage on = paint();
    // The box is as wide as "  7  ": its outline stands one past it, white paper inside.
    EXPECT_EQ(on.pixelColor(boxLeft + boxWidth, boxTop + 7), QColor(128, 128, 128));
    EXPECT_EQ(on.pixelColor(boxLeft + 1, boxTop + 7), QColor(Qt::white));
    EXPECT_EQ(on.pixelColor(boxLeft + boxWidth - 1, boxTop + 7), QColor(Qt::white));
    const Ink black = ink(on, Qt::white);
    ASSERT_GE(black.right, 0);
    // The "7" alone stands in the middle, two spaces of paper on each side.
    EXPECT_GE(black.left, boxLeft + spaces - 2);
    EXPECT_LE(black.right, boxLeft + boxWidth - spaces + 1);
    EXPECT_LT(black.darkest, 40);

    // An image turned off: grey paper, the text in (64, 64, 64).
    JobImageAdjustments::Of(*job.doc).SetImageOff(id, true);
    const QImage off = paint();
    EXPECT_EQ(off.pixelColor(boxLeft + 1, boxTop + 7), QColor(196, 196, 196));
    const Ink grey = ink(off, QColor(196, 196, 196));
    ASSERT_GE(grey.right, 0);
    EXPECT_GE(grey.darkest, 60);
    EXPECT_LE(grey.darkest, 72);
    EXPECT_EQ(grey.left, black.left);
}

TEST_F(ImagesModeGaps, ThePickerChosenWithTheMouseSetsTheGrid)
{
    Fill(3);
    host->move(150, 40);
    view->Arrangement().across = 3;
    view->Arrangement().down = 2;
    view->RelayoutCells();
    const int in = int(2.5 * 8 / 4);
    const QPoint opening = view->mapToGlobal(QPoint(in, view->height() - in));
    int openedAt = 0;
    const bool opened = cellpicker::Pick(view->ToolBar(), ID_CELL_SIZE, [&](CCellSizeCtl &picker) {
        const int pitch = picker.GetCellWidth() + picker.GetGapWidth();
        EXPECT_TRUE(picker.geometry().adjusted(-pitch, -pitch, pitch, pitch).contains(opening));
        openedAt = picker.m_columns * 10 + picker.m_rows;
        cellpicker::Click(picker, cellpicker::GrowBy(picker, 1, 2));
    });
    ASSERT_TRUE(opened);
    EXPECT_EQ(openedAt, 32);
    EXPECT_EQ(view->Arrangement().across, 4);
    EXPECT_EQ(view->Arrangement().down, 4);
    EXPECT_EQ(view->List()->GetCellsAcross(), 4);
    EXPECT_EQ(view->List()->GetCellsDown(), 4);

    // One cell: Arrange off, the grid kept for the second button.
    ASSERT_TRUE(cellpicker::Pick(view->ToolBar(), ID_CELL_SIZE,
                                 [&](CCellSizeCtl &picker) { cellpicker::Click(picker, cellpicker::ShrinkToOne(picker)); }));
    EXPECT_EQ(view->Arrangement().arrange, 0);
    EXPECT_EQ(view->List()->GetCellsAcross(), 1);
    ExecuteCommand(*view, ID_ARRANGE_ON);
    EXPECT_EQ(view->List()->GetCellsAcross(), 4);
    EXPECT_EQ(view->List()->GetCellsDown(), 4);

    // Locked: the button is disabled.
    QTest::mouseClick(cellpicker::ButtonOf(view->ToolBar(), ID_LOCK_CELL_SIZE), Qt::LeftButton);
    EXPECT_FALSE(QueryCommand(*view, ID_CELL_SIZE).enabled);
    EXPECT_FALSE(cellpicker::ButtonOf(view->ToolBar(), ID_CELL_SIZE)->isEnabled());
    EXPECT_FALSE(cellpicker::Pick(view->ToolBar(), ID_CELL_SIZE, [](CCellSizeCtl &) { ADD_FAILURE(); }));
}
