/*
 * Draws a page into a QImage through a painter, then passes the pixels to an engine bitmap that
 * processes and saves them. Create has to succeed first, the caller draws through the painter, and
 * Save ends the drawing by way of TakeBitmap. That step empties the object, so a second Save needs
 * another Create.
 */
#include "print/BitmapDC.h"

#include "engine/imaging/ImagingInterfaces.h"
#include "platform/com/ComError.h"
#include "platform/com/Unknown.h"

#include <cmath>
#include <new>

namespace {

// The engine's JPEG save code: the only format that takes the quality.
constexpr int kBitmapFormatJpeg = 10;

// The fraction is cut off: 300 dpi comes to 11811.02 and gives 11811.
int DotsPerMetre(int dpi)
{
    return static_cast<int>(dpi * 39.37007874015748);
}

} // namespace

int PixelsForInches(double inches, int dpi)
{
    const double px = std::round(inches * dpi);
    // Tested before the cast, because converting a double that does not fit an int is undefined.
    // 4.99999 in at 300 dpi is 1499.997, which rounds to 1500.
    if (!std::isfinite(px) || px < 1 || px >= 2147483647.0)
        return 0;
    return static_cast<int>(px);
}

CPrintTo::CBitmapDC::CBitmapDC(bool palette) : m_bPalette(palette) {}

CPrintTo::CBitmapDC::~CBitmapDC()
{
    m_painter.reset();
}

bool CPrintTo::CBitmapDC::Create(int dpiX, int dpiY, int width, int height)
{
    // The painter goes before the image it draws on. A failed call leaves neither, even when an
    // earlier one had succeeded.
    m_painter.reset();
    m_image = QImage();
    if (width <= 0 || height <= 0 || dpiX <= 0 || dpiY <= 0)
        return false;
    QImage image(width, height, QImage::Format_RGB888);
    if (image.isNull())
        return false;
    // The resolution the engine gives the bitmap too, so handing the pixels over does not
    // make it touch (and so copy) them.
    image.setDotsPerMeterX(DotsPerMetre(dpiX));
    image.setDotsPerMeterY(DotsPerMetre(dpiY));
    image.fill(Qt::white);
    m_image = std::move(image);
    m_nDpiX = dpiX;
    m_nDpiY = dpiY;
    m_painter = std::make_unique<QPainter>(&m_image);
    if (!m_painter->isActive()) {
        m_painter.reset();
        m_image = QImage();
        return false;
    }
    return true;
}

std::shared_ptr<jvqImage::IBitmap> CPrintTo::CBitmapDC::TakeBitmap()
{
    m_painter.reset();
    if (m_image.isNull())
        return nullptr;
    auto bitmap = jvqImage::CreateBitmap();
    bitmap->Reset(0);
    {
        // The block drops this last local handle before the bitmap is returned, so nothing here
        // still shares the pixels.
        const QImage pixels = std::move(m_image);
        m_image = QImage();
        bitmap->SetImage(pixels);
    }
    return bitmap;
}

HRESULT CPrintTo::CBitmapDC::Save(const QString &file, const Variant &formatSettings, const SharpenValues &sharpen,
                                  int format, int quality, bool mirror, int quarterTurns)
{
    const std::shared_ptr<jvqImage::IBitmap> bitmap = TakeBitmap();
    if (!bitmap)
        return E_POINTER;
    if (mirror) {
        const auto edit = QueryInterface<jvqImage::IImageEdit>(bitmap);
        if (!edit)
            ThrowComError(E_NOINTERFACE);
        edit->FlipX();
    }
    if (const auto resolution = QueryInterface<jvqImage::IResolution>(bitmap))
        resolution->SetResolution(m_nDpiX, m_nDpiY);
    else
        ThrowComError(E_NOINTERFACE);
    if (!VariantIsEmpty(formatSettings) && !ApplyVariantSettings(formatSettings, bitmap))
        ThrowComError(E_NOINTERFACE);
    if (sharpen.on) {
        const auto edit = QueryInterface<jvqImage::IImageEdit>(bitmap);
        if (!edit)
            ThrowComError(E_NOINTERFACE);
        edit->Sharpen(sharpen.kernel, sharpen.strength);
    }
    if (m_bPalette)
        bitmap->ReduceColors();
    // The engine takes a fraction of a full turn: 3 quarter turns become 0.75.
    if (quarterTurns != 0)
        bitmap->Rotate(static_cast<float>(quarterTurns) * 0.25f);
    // Only the save reports by return code; errors of the steps above leave as exceptions.
    try {
        bitmap->SaveFile(file, format, 0, format == kBitmapFormatJpeg ? quality : 0);
    } catch (const ComError &e) {
        // An exception carrying a success code must not read as success to the caller, so it
        // becomes E_FAIL.
        return FAILED(e.Error()) ? e.Error() : E_FAIL;
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
