/*
 * Supplies the default behaviour of export writers and the constructors that turn a definition's
 * values into export types. The writer base also holds a single picture file made ahead:
 * OfferPictureFile stores it with the bitmap and crop it was made for, and TakePictureFile hands
 * it out once, provided the picture asked for is exactly that one. Types differ mostly in the
 * values they carry, and a derived type adjusts its base's values after construction.
 */
#include "export/wizard/ExportTypes.h"

#include "export/wizard/ExportSettings.h"
#include "images/ImagesList.h"
#include "platform/text/CodePage.h"

bool CExportTo::Begin()
{
    m_counter = 0;
    return true;
}

void CExportTo::End(bool) {}

void CExportTo::GetSort(CItemsSort &sort) const
{
    sort = CItemsSort();
}

void CExportTo::GetItemsSet(CItemsSet &set) const
{
    set = CItemsSet(true);
}

// Defined here because the header only forward-declares CROPSCALE. A shared pointer can hold the
// still incomplete type, since its deleter is fixed where the object is made.
struct CExportTo::OfferedFile {
    ExportBitmapPtr bitmap;
    CROPSCALE crop;
    QByteArray bytes;
};

void CExportTo::OfferPictureFile(ExportBitmapPtr bitmap, const CROPSCALE &crop, QByteArray bytes)
{
    // Empty bytes also clear an earlier offer, so a maker that produced nothing can't leave the
    // previous picture's file behind.
    if (!bitmap || bytes.isEmpty()) {
        m_offered.reset();
        return;
    }
    m_offered = std::make_shared<OfferedFile>(OfferedFile{std::move(bitmap), crop, std::move(bytes)});
}

QByteArray CExportTo::TakePictureFile(const ExportBitmapPtr &bitmap, const ExportBitmapPtr &mask,
                                      const ExportBitmapPtr &background, const CROPSCALE &crop)
{
    // The offer is emptied before any test, so a mismatch drops the bytes too and they can't reach
    // a later picture.
    const std::shared_ptr<OfferedFile> offered = std::exchange(m_offered, nullptr);
    // Bitmaps are compared by identity, not by pixels. The stored pointer keeps the offered bitmap
    // alive, so a new bitmap can't reuse its address and match by accident.
    if (!offered || !bitmap || offered->bitmap != bitmap || mask || background || !(offered->crop == crop))
        return QByteArray();
    return offered->bytes;
}

bool CExportTo::NameLess(const QString &a, const QString &b)
{
    // For "Smith" and "SMITH" neither is less than the other, so the map treats them as one key.
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

void CTxtExportTo::GetItemsSet(CItemsSet &set) const
{
    set = m_export->m_items;
}

STANDARD::STANDARD(const QString &name, int width, int height, int dpi, int format, int bits, int reference,
                   const QString &columns, const QString &imagesFolder, const QString &textFilePath, bool usesGroup)
    : m_name(name), m_width(width), m_height(height), m_dpi(dpi), m_format(format), m_bits(bits),
      m_reference(reference), m_columns(columns), m_imagesFolder(imagesFolder), m_textFilePath(textFilePath),
      m_usesGroup(usesGroup)
{
}

YEARBOOK::YEARBOOK(const QString &name, int width, int height, int dpi, int format, bool greyscale, int largeWidth,
                   int largeHeight, int largeDpi, const QString &columns, const QString &extraNames, int fieldCount,
                   bool hasId, const QString &folder)
    : m_name(name), m_width(width), m_height(height), m_dpi(dpi), m_format(format), m_greyscale(greyscale),
      m_largeWidth(largeWidth), m_largeHeight(largeHeight), m_largeDpi(largeDpi), m_columns(columns),
      m_extraNames(extraNames), m_fieldCount(fieldCount), m_hasId(hasId), m_folder(folder)
{
}

bool YEARBOOK::AllowsLarger() const
{
    // One difference is enough: equal pixel sizes at 300 and 600 dpi still count as a larger
    // choice.
    return m_width != m_largeWidth || m_height != m_largeHeight || m_dpi != m_largeDpi;
}

SIMPLEPHOTO::SIMPLEPHOTO(const QString &name, int width, int height, int dpi, int format, const QString &columns,
                         const QString &extraNames, int fieldCount, const QString &folder)
    : YEARBOOK(name, width, height, dpi, format, false, width, height, dpi, columns, extraNames, fieldCount, true,
               folder)
{
    // Set in the body because these are the base's members, whose defaults are already in place.
    // By printf rules 7 becomes "0007-" here, against "07" with the base's "%.2d".
    m_numbering = QStringLiteral("%.4d-");
    m_groupIndexFiles = false;
}
