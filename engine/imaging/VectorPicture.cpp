/*
 * Recognises SVG, WMF and EMF bytes, works out their natural size, and draws or stores them with
 * the source bytes kept unaltered. Input from a file, from memory or from an archive passes
 * through ReadVectorPicture, so a picture that holds a format has been read once before it is
 * drawn. Loads work on locals and assign last, which leaves the object as it was when they fail.
 * File and memory loads answer with an HRESULT, archive loads raise ComError. VectorItem keeps a
 * private copy of its picture and fires a change event after replacing it.
 */
#include "engine/imaging/VectorPicture.h"

#include "engine/imaging/MetafilePlayer.h"

#include "common/Archive.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <cmath>

namespace jvqImage {

namespace {

// 67,108,864 bytes. The limit is tested before a file is read, before bytes are parsed and before
// an archived block is allocated; it also keeps the size within the 32-bit count that Save writes.
constexpr qint64 kMaxPictureBytes = 64 * 1024 * 1024;

[[noreturn]] void InvalidVector(const char *what)
{
    ThrowComError(E_FILE_INVALID, QStringLiteral("jvqImage"), QString::fromLatin1(what), IID_IVectorPicture);
}

// An SVG length in hundredths of a millimetre; 0 when it has no absolute size.
double SvgLength(const QString &text)
{
    // One inch is 2540 hundredths of a millimetre, so "36pt" gives 36 x 2540 / 72 = 1270. Every
    // suffix here has two characters, which the cut of t.size() - 2 below relies on.
    static const struct
    {
        const char *unit;
        double per; // 0.01 mm per unit
    } units[] = {{"mm", 100.0}, {"cm", 1000.0}, {"in", 2540.0}, {"pt", 2540.0 / 72}, {"pc", 2540.0 / 6},
                 {"px", 2540.0 / 96}};
    const QString t = text.trimmed();
    // A percentage depends on the surrounding viewport; 0 sends ReadSvg to the view box instead.
    if (t.isEmpty() || t.endsWith(QLatin1Char('%')))
        return 0;
    for (const auto &u : units)
        if (t.endsWith(QLatin1String(u.unit))) {
            bool ok = false;
            const double v = t.left(t.size() - 2).toDouble(&ok);
            return ok && v > 0 ? v * u.per : 0;
        }
    // A bare number counts as pixels at 96 per inch: "96" gives 2540. A unit that is not in the
    // table, such as "em", also arrives here, fails the conversion and gives 0.
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && v > 0 ? v * 2540.0 / 96 : 0;
}

bool ReadSvg(const QByteArray &bytes, QSizeF *naturalSize)
{
    // This reader goes no further than the root element, whose width and height are needed with
    // their units. The loop skips the XML declaration, comments and document type; atEnd() also
    // turns true on a parse error, so malformed input ends it.
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd() && !xml.isStartElement())
        xml.readNext();
    if (xml.hasError() || !xml.isStartElement() || xml.name() != QLatin1String("svg"))
        return false;
    const auto attributes = xml.attributes();
    double w = SvgLength(attributes.value(QLatin1String("width")).toString());
    double h = SvgLength(attributes.value(QLatin1String("height")).toString());
    // A correct root element does not show that the rest can be drawn, so the renderer has to
    // accept the whole document too.
    QSvgRenderer renderer(bytes);
    if (!renderer.isValid())
        return false;
    const QRectF box = renderer.viewBoxF();
    // With width "50mm", no height and a view box of 200 x 100, w is 5000 and h becomes 5000 x 100
    // / 200 = 2500. With neither side given, a view box of 96 x 48 becomes 2540 x 1270.
    if ((w <= 0 || h <= 0) && box.width() > 0 && box.height() > 0) {
        // One absolute side gives the other by the view box's aspect; none: 96 per inch.
        if (w > 0)
            h = w * box.height() / box.width();
        else if (h > 0)
            w = h * box.width() / box.height();
        else {
            w = box.width() * 2540.0 / 96;
            h = box.height() * 2540.0 / 96;
        }
    }
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!(w > 0) || !(h > 0))
        return false;
    *naturalSize = QSizeF(w, h);
    return true;
}

} // namespace

bool ReadVectorPicture(const QByteArray &bytes, VectorFormat *format, QSizeF *naturalSize)
{
    if (bytes.isEmpty() || bytes.size() > kMaxPictureBytes)
        return false;
    MetafileInfo info;
    // Bytes recognised as a metafile are settled by the metafile reader: if it refuses them, they
    // are not tried as SVG. Whatever is not recognised goes to the SVG reader.
    switch (SniffMetafile(bytes)) {
    case METAFILE_WMF:
        if (!ReadMetafile(bytes, &info, nullptr))
            return false;
        *format = VECTOR_WMF;
        *naturalSize = info.naturalSize;
        return true;
    case METAFILE_EMF:
        if (!ReadMetafile(bytes, &info, nullptr))
            return false;
        *format = VECTOR_EMF;
        *naturalSize = info.naturalSize;
        return true;
    default:
        break;
    }
    QSizeF size;
    if (!ReadSvg(bytes, &size))
        return false;
    *format = VECTOR_SVG;
    *naturalSize = size;
    return true;
}

HRESULT VectorPicture::LoadBytes(const QByteArray &bytes)
{
    VectorFormat format = VECTOR_NONE;
    QSizeF size;
    if (!ReadVectorPicture(bytes, &format, &size))
        return E_FILE_INVALID;
    // The three members change together, so format, bytes and size describe the same picture.
    m_format = format;
    m_bytes = bytes;
    m_naturalSize = size;
    return S_OK;
}

HRESULT VectorPicture::LoadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return E_CANNOT_OPEN_FILE;
    // Tested before readAll() so that an oversized file is not pulled into memory; LoadBytes
    // repeats the test on the bytes actually read.
    if (file.size() > kMaxPictureBytes)
        return E_FILE_INVALID;
    const QByteArray bytes = file.readAll();
    // readAll() has no failure result of its own, so an interrupted read shows only in error().
    if (file.error() != QFileDevice::NoError)
        return E_CANNOT_OPEN_FILE;
    return LoadBytes(bytes);
}

void VectorPicture::DrawObjectSRGB(QPainter &painter, const QRectF &dest) const
{
    if (dest.isEmpty())
        return;
    switch (m_format) {
    case VECTOR_SVG: {
        // The document is parsed again at each draw, since the picture holds bytes and no
        // renderer.
        QSvgRenderer renderer(m_bytes);
        renderer.render(&painter, dest);
        break;
    }
    case VECTOR_WMF:
    case VECTOR_EMF:
        PlayMetafile(m_bytes, painter, dest);
        break;
    default:
        break;
    }
}

void VectorPicture::Save(jvq::Archive &ar) const
{
    // The natural size is not stored, because Load derives it again from the bytes. An empty
    // picture is written as format 0 and count 0.
    jvq::WriteVersion(ar, 0x0100);
    ar.WriteInt32(m_format);
    ar.WriteUInt32(std::uint32_t(m_bytes.size()));
    ar.WriteBytes(m_bytes.constData(), std::uint32_t(m_bytes.size()));
}

void VectorPicture::Load(jvq::Archive &ar)
{
    try {
        const std::uint16_t version = ar.ReadUInt16();
        // Only the high byte decides: 0x0100 to 0x01FF are read, 0x0200 is refused.
        if ((version >> 8) != 1)
            InvalidVector("Unknown vector picture version");
        const std::int32_t format = ar.ReadInt32();
        const std::uint32_t count = ar.ReadUInt32();
        // The count is checked before ReadByteArray uses it. No format must go with no bytes, and
        // a format with at least one.
        if (format < VECTOR_NONE || format > VECTOR_EMF || count > kMaxPictureBytes
            || (format == VECTOR_NONE) != (count == 0))
            InvalidVector("Damaged vector picture");
        const QByteArray bytes = ar.ReadByteArray(count);
        VectorPicture p;
        if (format != VECTOR_NONE) {
            VectorFormat read = VECTOR_NONE;
            // The stored format number has to agree with what the bytes themselves are recognised
            // as.
            if (!ReadVectorPicture(bytes, &read, &p.m_naturalSize) || read != format)
                InvalidVector("Damaged vector picture");
            p.m_format = read;
            p.m_bytes = bytes;
        }
        *this = std::move(p);
    } catch (const jvq::TArchiveException &) {
        // Archive errors and failed allocations are turned into the same ComError as damaged
        // contents.
        InvalidVector("Damaged vector picture");
    } catch (const std::bad_alloc &) {
        InvalidVector("Damaged vector picture");
    }
}

// ---------------------------------------------------------------------------------------

VectorItem::VectorItem(const VectorItem &other)
    : IUnknown(), IFrameObject(), MaskedObject(other), IDescribeContent(), IPaintObject(),
      m_picture(other.m_picture ? other.m_picture->Copy() : nullptr)
{
}

std::shared_ptr<FrameObjectBase> VectorItem::CloneInto(CloneMap &) const
{
    // The copy constructor is protected, out of reach of std::make_shared, hence the plain new. It
    // copies the picture, so the clone shares none with its source.
    return std::shared_ptr<VectorItem>(new VectorItem(*this));
}

std::shared_ptr<VectorItem> CreateVectorItem(const std::shared_ptr<const VectorPicture> &picture)
{
    auto item = std::make_shared<VectorItem>();
    if (picture) {
        item->SetPicture(picture);
        const QSizeF size = picture->NaturalSize();
        // Hundredths of a millimetre become millimetres: 5000 x 2500 gives a frame of 50 x 25 mm.
        // An empty picture has no positive size and leaves the frame alone.
        if (size.width() > 0 && size.height() > 0)
            item->SetSize(TJvqSize(UNITS_MM, size.width() / 100.0, size.height() / 100.0, 0));
    }
    return item;
}

void VectorItem::SetPicture(const std::shared_ptr<const VectorPicture> &picture)
{
    m_picture = picture ? picture->Copy() : nullptr;
    FireChanged();
}

HRESULT VectorItem::LoadFile(const QString &path)
{
    // A new object is filled instead of the current one, which callers of GetPicture may still
    // hold. A failure fires no change event.
    auto picture = std::make_shared<VectorPicture>();
    const HRESULT hr = picture->LoadFile(path);
    if (FAILED(hr))
        return hr;
    m_picture = std::move(picture);
    FireChanged();
    return S_OK;
}

void VectorItem::Paint(QPainter &painter, const QRectF &rect, IRenderIcmCallback *)
{
    if (m_picture)
        m_picture->DrawObjectSRGB(painter, rect);
}

std::vector<QString> VectorItem::DescribeContent() const
{
    if (!m_picture)
        return {QStringLiteral("vector none")};
    return {QStringLiteral("vector format%1 %2x%3 bytes%4:%5")
                .arg(m_picture->Format())
                .arg(m_picture->NaturalSize().width(), 0, 'g', 10)
                .arg(m_picture->NaturalSize().height(), 0, 'g', 10)
                .arg(m_picture->Bytes().size())
                .arg(qHash(m_picture->Bytes()), 0, 16)};
}

void VectorItem::Save(jvq::Archive &ar) const
{
    jvq::WriteVersion(ar, 0x0100);
    // The flag keeps an item without a picture distinct from one holding an empty picture, which
    // writes 1 and then the empty record.
    ar.WriteByte(m_picture ? 1 : 0);
    if (m_picture)
        m_picture->Save(ar);
}

void VectorItem::Load(jvq::Archive &ar)
{
    std::shared_ptr<VectorPicture> picture;
    try {
        const std::uint16_t version = ar.ReadUInt16();
        if ((version >> 8) != 1)
            InvalidVector("Unknown vector item version");
        const std::uint8_t has = ar.ReadByte();
        if (has > 1)
            InvalidVector("Damaged vector item");
        if (has) {
            picture = std::make_shared<VectorPicture>();
            picture->Load(ar);
        }
    } catch (const jvq::TArchiveException &) {
        InvalidVector("Damaged vector item");
    }
    // Reached only when everything was read; a flag of 0 leaves the local null and so removes the
    // item's picture.
    m_picture = std::move(picture);
    FireChanged();
}

QByteArray VectorItem::SaveToBytes() const
{
    jvq::TArchiveMemory ar(1024);
    Save(ar);
    return ar.ToByteArray();
}

void VectorItem::LoadFromBytes(const QByteArray &bytes)
{
    jvq::TArchiveMemory ar(bytes);
    Load(ar);
}

} // namespace jvqImage
