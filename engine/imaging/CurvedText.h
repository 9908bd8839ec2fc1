#pragma once
// Curved text: a rich text laid along a circular arc across its frame, letters spaced by a
// kerning factor, the arc's sweep set by the object. The text object dialog edits a curved
// text through a plain text object: CopyCurvedToText makes one from the curved text's content
// and CopyTextToCurved writes the edited content back.

#include "engine/imaging/TextObject.h"

namespace jvqImage {

inline constexpr IID IID_ICurvedText{0x5E0C3A13, 0x7B42, 0x4C19, {0x8E, 0x2D, 0x61, 0x0F, 0x4A, 0x93, 0x27, 0x01}};

class CurvedTextObject : public RichTextObject
{
public:
    CurvedTextObject();

    /// Letter spacing: 1.0 is normal, 0 sets every letter on the same spot.
    double GetKerning() const { return m_kerning; }
    void SetKerning(double kerning);
    /// The paragraph alignment values: where the text sits along the arc.
    std::int32_t GetAlignment() const { return m_alignment; }
    void SetAlignment(std::int32_t alignment);
    /// The arc's sweep in turns, above 0 and at most 0.5 (0.5 is a half circle).
    double GetSweep() const { return m_sweep; }
    void SetSweep(double turns);

    /// Inserts the first `length` characters (-1: all) at the insertion point.
    void InsertText(const QString &text, int length);

    /// The character height (device pixels) at which the text fits on the arc in `rect`,
    /// times the scaling value.
    double DrawHeight(const QRectF &rect) const;
    void Paint(QPainter &painter, const QRectF &rect, IRenderIcmCallback *icm) override;

    QString KindName() const override { return QStringLiteral("curved-text"); }
    std::vector<QString> DescribeContent() const override;

    void Save(jvq::Archive &ar) const override;
    void Load(jvq::Archive &ar) override;

protected:
    CurvedTextObject(const CurvedTextObject &other);
    std::shared_ptr<FrameObjectBase> CloneInto(CloneMap &map) const override;
    const IID &InterfaceId() const override { return IID_ICurvedText; }

private:
    double m_kerning = 1.0;
    std::int32_t m_alignment = ALIGN_CENTER;
    double m_sweep = 0.25;
};

std::shared_ptr<CurvedTextObject> CreateCurvedText();

/// A new text object carrying the curved text's characters, runs, labels, insertion format,
/// size units and scaling value, with the curved text's alignment on every paragraph and fit
/// to frame off. Raises ComError E_POINTER for a null object.
std::shared_ptr<TextObject> CopyCurvedToText(const std::shared_ptr<const CurvedTextObject> &curved);

/// Replaces the curved text's content by the text object's: characters, runs, insertion
/// format, size units and scaling value, and the first paragraph's alignment when uniform.
/// Labels go back too. Raises ComError E_POINTER for a null object.
void CopyTextToCurved(const std::shared_ptr<const TextObject> &text, const std::shared_ptr<CurvedTextObject> &curved);

} // namespace jvqImage
