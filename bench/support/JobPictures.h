#pragma once
// What the owner-drawn view benchmarks share: a synthetic picture that is not one flat colour
// (so no drawing path can take a shortcut), a new job with its images part installed, and a
// page of cells painted through the cell list against plain QPainter::drawImage of the same
// bitmaps into the same rectangles.
#include "controls/OwnerCellCtl.h"
#include "document/Document.h"
#include "document/JobApplication.h"
#include "engine/imaging/Bitmap.h"
#include "images/ImageOptions.h"
#include "images/ImageStore.h"
#include "images/JobImages.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <vector>

namespace benchharness {

/// A w × h picture of colour ramps shifted by seed.
inline std::shared_ptr<jvqImage::IBitmap> SyntheticPicture(int w, int h, int seed)
{
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            line[3 * x] = uchar((x + seed) & 0xFF);
            line[3 * x + 1] = uchar((y * 3 + seed) & 0xFF);
            line[3 * x + 2] = uchar((x + y) & 0xFF);
        }
    }
    auto bitmap = jvqImage::CreateBitmap();
    bitmap->SetImage(image);
    return bitmap;
}

/// A new, empty job in a temporary folder, with the images part and default image options.
struct BenchJobFile {
    QTemporaryDir dir;
    HeadlessJobApplication app;
    std::unique_ptr<CTheDocument> doc;

    BenchJobFile()
    {
        app.filesPath = dir.path();
        doc = std::make_unique<CTheDocument>(&app);
        InstallImagesJobPart(*doc);
        JobImages::Of(*doc).Store().SetOptions(std::make_shared<ImageOptionValues>());
        if (!doc->NewFile())
            std::abort();
    }
};

/// A page of a cell list and the bitmaps its cells show, with the rectangles they fill.
struct BenchPage {
    COwnerCellCtl *list = nullptr;
    std::vector<std::shared_ptr<jvqImage::IBitmap>> bitmaps;
    std::vector<QRect> rects;
    QImage target;

    void Open(COwnerCellCtl *cells)
    {
        list = cells;
        target = QImage(list->GetClientRect().size(), QImage::Format_RGB32);
    }
    void Add(std::shared_ptr<jvqImage::IBitmap> bitmap, const QRect &rect)
    {
        bitmaps.push_back(std::move(bitmap));
        rects.push_back(rect);
    }
    /// The cell list paints its page; a page whose bitmaps are cached never waits for them.
    void PaintCells()
    {
        QPainter p(&target);
        const QRect client = list->GetClientRect();
        list->Paint(&p, client, client);
        if (!list->GetDeferredDraws().empty())
            std::abort();
    }
    void PlainDraw()
    {
        QPainter p(&target);
        for (std::size_t i = 0; i < bitmaps.size(); ++i)
            p.drawImage(rects[i], bitmaps[i]->GetImage());
    }
};

} // namespace benchharness
