#pragma once
// A page over a fixed object tree, for the tests of the page base and the renderer: a
// 4 x 3 inch page holding a 2 x 2 grid of cells, each a fill of its own colour or a
// placeholder fed by the page with a job image of that colour.
#include "composite/Page.h"
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/Container.h"
#include "engine/imaging/FillObject.h"
#include "engine/imaging/PageKinds.h"

#include <QColor>
#include <QImage>

#include <vector>

namespace pagetest {

constexpr double kPageWidth = 4.0, kPageHeight = 3.0; // inches

struct Cell
{
    jvqImage::Frame frame; // inches, in the page
    QRgb colour;
};

/// Four cells, 1.5 x 1.2 inches each, centred at (1, 0.75), (3, 0.75), (1, 2.25), (3, 2.25).
inline std::vector<Cell> Cells()
{
    using jvqImage::Frame;
    using jvqImage::UNITS_INCH;
    return {{Frame(UNITS_INCH, 1, 0.75, 1.5, 1.2), qRgb(220, 30, 30)},
            {Frame(UNITS_INCH, 3, 0.75, 1.5, 1.2), qRgb(30, 180, 40)},
            {Frame(UNITS_INCH, 1, 2.25, 1.5, 1.2), qRgb(30, 40, 210)},
            {Frame(UNITS_INCH, 3, 2.25, 1.5, 1.2), qRgb(240, 200, 20)}};
}

inline jvqImage::COLORREF ToColorRef(QRgb c) { return jvqImage::RGB(qRed(c), qGreen(c), qBlue(c)); }

inline std::shared_ptr<jvqImage::CompositeImage> EmptyPageImage()
{
    return jvqImage::CreateCompositeImage(jvqImage::TJvqSize(jvqImage::UNITS_INCH, kPageWidth, kPageHeight));
}

/// The page image with a fill in every cell.
inline std::shared_ptr<jvqImage::CompositeImage> FillsPageImage()
{
    auto image = EmptyPageImage();
    int n = 0;
    for (const Cell &cell : Cells())
        image->Add(jvqImage::CreateFill(ToColorRef(cell.colour)), QStringLiteral("misc/%1").arg(n++), cell.frame,
                   jvqImage::Placement{1, cell.frame});
    return image;
}

/// A page that shows a fixed image in every quality and records what it was asked.
class FixedPage : public CPage
{
public:
    FixedPage(CTheDocument *doc, std::shared_ptr<jvqImage::IFrameObject> image,
              jvqImage::TJvqSize size = jvqImage::TJvqSize(jvqImage::UNITS_INCH, kPageWidth, kPageHeight))
        : CPage(doc), m_image(std::move(image)), m_size(size)
    {
    }
    jvqImage::TJvqSize GetPageSize() override { return m_size; }
    std::shared_ptr<jvqImage::IFrameObject> GetImage(std::int32_t quality) override
    {
        qualities.push_back(quality);
        return m_image;
    }
    void SetSize(const jvqImage::TJvqSize &size) { m_size = size; }

    std::vector<std::int32_t> qualities;

private:
    std::shared_ptr<jvqImage::IFrameObject> m_image;
    jvqImage::TJvqSize m_size;
};

/// Within `tolerance` on each channel.
inline bool Near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

inline std::string ColourText(QRgb c) { return QColor(c).name().toStdString(); }

} // namespace pagetest
