#pragma once
// Vector pictures: SVG drawn by QtSvg, WMF and EMF by our own metafile player. A picture
// keeps the file's bytes (so it saves exactly what was loaded) and is shown on a page by a
// vector item, which places it stretched over the item's frame.

#include "engine/imaging/MaskHolder.h"
#include "engine/imaging/PageObject.h"
#include "engine/imaging/PaintObject.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>

#include <memory>

class QPainter;

namespace jvq {
class Archive;
}

namespace jvqImage {

inline constexpr IID IID_IVectorPicture{0x5E0C3A11, 0x7B42, 0x4C19, {0x8E, 0x2D, 0x61, 0x0F, 0x4A, 0x93, 0x27, 0x01}};
inline constexpr IID IID_IVectorItem{0x5E0C3A12, 0x7B42, 0x4C19, {0x8E, 0x2D, 0x61, 0x0F, 0x4A, 0x93, 0x27, 0x01}};

enum VectorFormat : std::int32_t {
    VECTOR_NONE = 0,
    VECTOR_SVG = 1,
    VECTOR_WMF = 2,
    VECTOR_EMF = 3,
};

class VectorPicture
{
public:
    VectorPicture() = default;

    /// S_OK; E_CANNOT_OPEN_FILE when the file cannot be read; E_FILE_INVALID when it is no
    /// vector picture we can draw or is damaged. A failure leaves the picture as it was.
    HRESULT LoadFile(const QString &path);
    HRESULT LoadBytes(const QByteArray &bytes);

    std::shared_ptr<VectorPicture> Copy() const { return std::make_shared<VectorPicture>(*this); }
    bool IsEmpty() const { return m_format == VECTOR_NONE; }
    VectorFormat Format() const { return m_format; }
    const QByteArray &Bytes() const { return m_bytes; }
    /// In hundredths of a millimetre; empty for an empty picture.
    QSizeF NaturalSize() const { return m_naturalSize; }

    /// Draws stretched over `dest`, in the picture's own (sRGB) colours.
    void DrawObjectSRGB(QPainter &painter, const QRectF &dest) const;

    void Save(jvq::Archive &ar) const;
    /// Raises ComError E_FILE_INVALID on damaged bytes, leaving the picture unchanged.
    void Load(jvq::Archive &ar);

private:
    VectorFormat m_format = VECTOR_NONE;
    QByteArray m_bytes;
    QSizeF m_naturalSize;
};

/// Which format the bytes hold and their natural size (0.01 mm); false when unusable.
bool ReadVectorPicture(const QByteArray &bytes, VectorFormat *format, QSizeF *naturalSize);

/// A page item showing a vector picture (none: draws nothing).
class VectorItem : public MaskedObject, public IDescribeContent, public IPaintObject
{
public:
    VectorItem() = default;

    std::shared_ptr<VectorPicture> GetPicture() const { return m_picture; }
    /// The item keeps its own copy.
    void SetPicture(const std::shared_ptr<const VectorPicture> &picture);
    /// Loads a file into a new picture; on failure the item keeps its picture.
    HRESULT LoadFile(const QString &path);

    void Paint(QPainter &painter, const QRectF &rect, IRenderIcmCallback *icm) override;
    QString KindName() const override { return QStringLiteral("vector"); }
    std::vector<QString> DescribeContent() const override;

    /// The item's picture (the common frame members are not included).
    void Save(jvq::Archive &ar) const;
    void Load(jvq::Archive &ar);
    QByteArray SaveToBytes() const;
    void LoadFromBytes(const QByteArray &bytes);

protected:
    VectorItem(const VectorItem &other);
    std::shared_ptr<FrameObjectBase> CloneInto(CloneMap &map) const override;
    const IID &InterfaceId() const override { return IID_IVectorItem; }

private:
    std::shared_ptr<VectorPicture> m_picture;
};

std::shared_ptr<VectorItem> CreateVectorItem(const std::shared_ptr<const VectorPicture> &picture = nullptr);

} // namespace jvqImage
