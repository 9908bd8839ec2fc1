// The cells' composed pictures: kept by what they show, not where, so a cell that moves (a
// scroll) copies its picture. That holds only because a composition is the same wherever its
// frame stands, except for a patterned paper laid from the painter's origin where it shows:
// both are shown here first, then that the kept pictures paint what composing afresh paints.
#include "images/CellPictures.h"

#include "common/BlendTable.h"
#include "common/Utilities.h"
#include "engine/imaging/Bitmap.h"

#include "support/ImagingFixtures.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Detail in every pixel, so a pixel's shift shows.
std::shared_ptr<jvqImage::IBitmap> Detailed(int w, int h, int seed)
{
    auto bitmap = jvqImage::CreateBitmap();
    bitmap->SetImage(imaging_fixtures::Detailed(w, h, seed));
    return bitmap;
}

enum class PaperKind { White, Hatched };

struct Cell {
    PaperKind paper = PaperKind::White;
    std::shared_ptr<jvqImage::IBitmap> picture;
    std::shared_ptr<jvqImage::IBitmap> mask;
    double scale = 1.0; // the crop's scale: below 1 the paper shows around the picture

    CellPictures::Paper PaperOf() const
    {
        return paper == PaperKind::Hatched ? CellPictures::Paper{1, 8} : CellPictures::Paper{2, 0};
    }
    PICTURE_LAYERS Layers(const QRect &frame) const
    {
        PICTURE_LAYERS layers(frame, CropMovedRect(frame, 0.0, 0.0, scale), QSize(), mask != nullptr,
                              CAspectRatios::TRIM());
        const bool hatched = paper == PaperKind::Hatched;
        layers.paper = [hatched](QPainter &p, const QRect &area) {
            p.fillRect(area, Qt::white);
            if (hatched)
                p.fillRect(area, QBrush(QColor(192, 192, 192), Qt::DiagCrossPattern));
        };
        const auto shown = picture;
        layers.draw = [shown](QPainter &p, const QRect &dest, bool) {
            p.drawImage(QRectF(dest), shown->GetImage(), QRectF(0, 0, shown->GetWidth(), shown->GetHeight()));
        };
        const auto matte = mask;
        layers.drawMask = [matte](QPainter &p, const QRect &target) {
            matte->Draw(p, target, QRectF(0, 0, matte->GetWidth(), matte->GetHeight()));
        };
        return layers;
    }
};

const QSize kFrame(90, 130);

// The frame painted at a place of a larger image, cut out again.
QImage PaintedAt(CellPictures *pictures, const Cell &cell, const QPoint &at)
{
    QImage image(at.x() + kFrame.width() + 5, at.y() + kFrame.height() + 5, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    const QRect frame(at, kFrame);
    const PICTURE_LAYERS layers = cell.Layers(frame);
    const BLENDTABLE table;
    {
        QPainter p(&image);
        if (pictures)
            pictures->Paint(p, table, layers,
                            CellPictures::KeyOf(layers, cell.PaperOf(), cell.picture, nullptr, cell.mask));
        else
            PaintPictureLayers(p, table, layers);
    }
    return image.copy(frame);
}

} // namespace

TEST(CellPictures, ACompositionIsTheSameWhereverItsFrameStandsUnlessAPatternedPaperShows)
{
    const auto picture = Detailed(120, 170, 1);
    const auto mask = Detailed(120, 170, 2);
    struct Case {
        const char *what;
        Cell cell;
        bool moves; // the composition changes with the frame's place (not by whole tiles)
    };
    const Case cases[] = {
        {"white paper, picture", Cell{PaperKind::White, picture, nullptr, 1.0}, false},
        {"white paper, masked", Cell{PaperKind::White, picture, mask, 1.0}, false},
        {"white paper, paper around the picture", Cell{PaperKind::White, picture, nullptr, 0.8}, false},
        {"hatched paper covered by the picture", Cell{PaperKind::Hatched, picture, nullptr, 1.0}, false},
        {"hatched paper through the mask", Cell{PaperKind::Hatched, picture, mask, 1.0}, true},
        {"hatched paper around the picture", Cell{PaperKind::Hatched, picture, nullptr, 0.8}, true},
    };
    for (const Case &c : cases) {
        const QImage home = PaintedAt(nullptr, c.cell, QPoint(0, 0));
        // Whole tiles of the hatch away: the same everywhere.
        for (const QPoint at : {QPoint(8, 16), QPoint(240, 96), QPoint(0, 184)})
            EXPECT_EQ(PaintedAt(nullptr, c.cell, at), home) << c.what << " at " << at.x() << "," << at.y();
        // Elsewhere only what shows no hatch.
        for (const QPoint at : {QPoint(3, 0), QPoint(0, 5), QPoint(13, 186)})
            EXPECT_EQ(PaintedAt(nullptr, c.cell, at) != home, c.moves) << c.what << " at " << at.x() << "," << at.y();
    }
}

TEST(CellPictures, AMovedFrameCopiesItsPictureUnlessTheHatchUnderItMoved)
{
    const auto picture = Detailed(120, 170, 3);
    const auto mask = Detailed(120, 170, 4);
    struct Case {
        const char *what;
        Cell cell;
        int composed; // over the places below
    };
    const Case cases[] = {
        {"white paper, masked", Cell{PaperKind::White, picture, mask, 1.0}, 1},
        {"hatched paper covered by the picture", Cell{PaperKind::Hatched, picture, nullptr, 1.0}, 1},
        // The places fall on three phases of the hatch.
        {"hatched paper through the mask", Cell{PaperKind::Hatched, picture, mask, 1.0}, 3},
        {"hatched paper around the picture", Cell{PaperKind::Hatched, picture, nullptr, 0.8}, 3},
    };
    const QPoint places[] = {QPoint(0, 0), QPoint(8, 16), QPoint(3, 0), QPoint(11, 8), QPoint(0, 5), QPoint(240, 96)};
    for (const Case &c : cases) {
        CellPictures pictures;
        for (int round = 0; round < 2; ++round)
            for (const QPoint at : places)
                EXPECT_EQ(PaintedAt(&pictures, c.cell, at), PaintedAt(nullptr, c.cell, at))
                    << c.what << " at " << at.x() << "," << at.y() << ", round " << round;
        EXPECT_EQ(pictures.Composed(), std::size_t(c.composed)) << c.what;
        EXPECT_EQ(pictures.Count(), std::size_t(c.composed)) << c.what;
    }
}

TEST(CellPictures, TheLeastRecentGoFirstAndComeBackComposedAfresh)
{
    const Cell cells[] = {Cell{PaperKind::White, Detailed(120, 170, 5), nullptr, 1.0},
                          Cell{PaperKind::White, Detailed(120, 170, 6), nullptr, 1.0},
                          Cell{PaperKind::White, Detailed(120, 170, 7), nullptr, 1.0}};
    CellPictures pictures(2);
    const auto paint = [&](int i) {
        const QImage kept = PaintedAt(&pictures, cells[i], QPoint(4, 4));
        EXPECT_EQ(kept, PaintedAt(nullptr, cells[i], QPoint(4, 4))) << "cell " << i;
    };
    paint(0);
    paint(1);
    paint(0); // 0 is now the most recent: 2 puts 1 out
    paint(2);
    EXPECT_EQ(pictures.Composed(), 3u);
    paint(0);
    EXPECT_EQ(pictures.Composed(), 3u);
    paint(1);
    EXPECT_EQ(pictures.Composed(), 4u);
    EXPECT_EQ(pictures.Count(), 2u);

    // A budget smaller than one composition keeps none and still paints.
    CellPictures tight(8, 1000);
    EXPECT_EQ(PaintedAt(&tight, cells[0], QPoint(1, 2)), PaintedAt(nullptr, cells[0], QPoint(1, 2)));
    EXPECT_EQ(tight.Count(), 0u);
    pictures.Clear();
    EXPECT_EQ(pictures.Count(), 0u);
    paint(2);
    EXPECT_EQ(pictures.Composed(), 5u);
}
