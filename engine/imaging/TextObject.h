#pragma once
// Text objects of page images: characters with a character format each, paragraphs with an
// alignment, an insertion point and insertion format, labels (named ranges), and the object
// settings that decide the drawn size: fit to frame with its scaling value, or sizes in the
// object's size units. The text always ends with one closing mark (a carriage return) that
// callers never delete: a count of 0 or 1 is an empty text.
//
// Layout is done by QTextLayout at one fixed resolution and scaled when drawn, so a text
// breaks its lines the same way on the screen, on a printer and in a PDF.

#include "engine/imaging/PageObject.h"
#include "engine/imaging/PaintObject.h"
#include "engine/imaging/TextFormat.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QColor;
class QPaintDevice;

namespace jvq {
class Archive;
}

namespace jvqImage {

struct PlacedText;

// The text object and its interfaces: text (object), rich text (runs and insertion),
// paragraphs, the text used for measuring, and the layout settings.
inline constexpr IID IID_ITextObject{0x305D0C9F, 0xB6B2, 0x11D0, {0xB5, 0xD8, 0xA0, 0x33, 0x2E, 0x90, 0x21, 0x4F}};
inline constexpr CLSID CLSID_TextObject{0x305D0C9E, 0xB6B2, 0x11D0, {0xB5, 0xD8, 0xA0, 0x33, 0x2E, 0x90, 0x21, 0x4F}};
inline constexpr IID IID_IRichText{0x369B7630, 0x027D, 0x44F5, {0xBB, 0x9C, 0xC0, 0x74, 0xC5, 0x7C, 0x7E, 0x63}};
inline constexpr IID IID_IRichParagraph{0x369B7631, 0x027D, 0x44F5, {0xBB, 0x9C, 0xC0, 0x74, 0xC5, 0x7C, 0x7E, 0x63}};
inline constexpr IID IID_ITextMeasure{0x369B7633, 0x027D, 0x44F5, {0xBB, 0x9C, 0xC0, 0x74, 0xC5, 0x7C, 0x7E, 0x63}};
inline constexpr IID IID_ITextLayout{0xAAEEDBF6, 0xAE0A, 0x4081, {0x9A, 0xE3, 0xA5, 0xF8, 0x38, 0x0A, 0xF3, 0xD7}};

/// The closing mark every text ends with.
inline constexpr char16_t TEXT_CLOSING_MARK = u'\r';

/// A range of characters.
struct TextRange
{
    int start = 0;
    int length = 0;
    bool operator==(const TextRange &) const = default;
};

/// Characters, formats, paragraphs and labels of a text; no drawing and no events.
class RichTextContent
{
public:
    RichTextContent();

    /// Characters including the closing mark.
    int GetCount() const { return int(m_chars.size()); }
    /// `length` -1: up to the closing mark (excluded).
    QString GetText(int start, int length) const;
    /// Replaces every character but the closing mark; new characters take the insertion format.
    void SetText(const QString &text);

    /// Reads the format of a range (an empty range: of the character at `start`). On input the
    /// mask names the members asked for; on output a bit is cleared where that member differs
    /// over the range.
    void GetCharFormat(int start, int length, TEXT_FORMAT *format) const;
    /// Sets the members the mask names; `length` -1 reaches the end.
    void SetCharFormat(int start, int length, const TEXT_FORMAT &format);
    /// Every member, mask 0xFFFFFFFF.
    TEXT_FORMAT GetInsertionFormat() const;
    /// Sets the members the mask names.
    void SetInsertionFormat(const TEXT_FORMAT &format);

    /// Inserts at the insertion point (which moves past the text) in the insertion format; the
    /// paragraphs it touches take the current paragraph format.
    void Append(const QString &text);
    /// `length` -1: up to the closing mark, which stays.
    void Delete(int start, int length);
    void SetInsertionPoint(int position);
    int GetInsertionPoint() const { return m_insertionPoint; }
    /// Runs of one format over a range (`length` -1: to the end, closing mark included).
    std::vector<TextRange> EnumRuns(int start, int length) const;

    /// The alignment of the paragraphs touched by the range (mask cleared when they differ).
    void GetParaFormat(int start, int length, PARA_FORMAT *format) const;
    void SetParaFormat(int start, int length, const PARA_FORMAT &format);
    PARA_FORMAT GetCurrentParaFormat() const { return m_currentPara; }
    void SetCurrentParaFormat(const PARA_FORMAT &format);

    /// Label names in the order of their first character.
    std::vector<QString> LabelNames() const;
    std::vector<TextRange> LabelRanges(const QString &name) const;
    /// An empty name removes labels from the range.
    void SetLabel(int start, int length, const QString &name);

    /// Format and alignment of one character (0 <= i < count).
    const TEXT_FORMAT &FormatAt(int i) const { return m_formats[std::size_t(i)]; }
    std::uint32_t AlignmentOfParagraphAt(int i) const;
    const QString &Chars() const { return m_chars; }
    double LargestSize() const;

    void Save(jvq::Archive &ar) const;
    /// Raises TArchiveException or ComError E_FILE_INVALID on damaged bytes; on failure this
    /// content is unchanged.
    void Load(jvq::Archive &ar);
    std::vector<QString> Describe() const;

private:
    void ClampRange(int &start, int &length, bool includeMark) const;
    void SetAlignment(int start, int end, std::uint32_t alignment);

    QString m_chars;
    std::vector<TEXT_FORMAT> m_formats;      // one per character, every member valid
    std::vector<std::uint32_t> m_alignment;  // per character; a paragraph's is its last character's
    std::vector<QString> m_labels;           // per character
    TEXT_FORMAT m_insertion;
    PARA_FORMAT m_currentPara;
    int m_insertionPoint = 0;
};

/// The default character format: size 1, black, "Arial".
TEXT_FORMAT DefaultTextFormat();

/// The behaviour shared by text and curved text objects: the rich-text operations with
/// change events, duplicate, dump and persistence of the content.
class RichTextObject : public FrameObjectBase, public IDescribeContent, public IPaintObject
{
public:
    int GetCount() const { return m_content.GetCount(); }
    QString GetText(int start, int length) const { return m_content.GetText(start, length); }
    void SetText(const QString &text);
    void GetCharFormat(int start, int length, TEXT_FORMAT *format) const;
    void SetCharFormat(int start, int length, const TEXT_FORMAT &format);
    TEXT_FORMAT GetInsertionFormat() const { return m_content.GetInsertionFormat(); }
    void SetInsertionFormat(const TEXT_FORMAT &format);
    void Append(const QString &text);
    void Delete(int start, int length);
    void SetInsertionPoint(int position);
    int GetInsertionPoint() const { return m_content.GetInsertionPoint(); }
    std::vector<TextRange> EnumRuns(int start, int length) const { return m_content.EnumRuns(start, length); }
    void GetParaFormat(int start, int length, PARA_FORMAT *format) const;
    void SetParaFormat(int start, int length, const PARA_FORMAT &format);
    PARA_FORMAT GetCurrentParaFormat() const { return m_content.GetCurrentParaFormat(); }
    void SetCurrentParaFormat(const PARA_FORMAT &format);
    std::vector<QString> LabelNames() const { return m_content.LabelNames(); }
    std::vector<TextRange> LabelRanges(const QString &name) const { return m_content.LabelRanges(name); }
    void SetLabel(int start, int length, const QString &name);

    SIZE_UNITS GetSizeUnits() const { return m_sizeUnits; }
    void SetSizeUnits(const SIZE_UNITS &units);
    double GetScaling() const { return m_scaling; }
    void SetScaling(double scaling);

    const RichTextContent &Content() const { return m_content; }

    /// The whole object's own settings and content (not the common frame members: size,
    /// properties, fit mode, clip, effects). Load raises ComError E_FILE_INVALID on damaged
    /// bytes and leaves the object unchanged.
    virtual void Save(jvq::Archive &ar) const = 0;
    virtual void Load(jvq::Archive &ar) = 0;
    QByteArray SaveToBytes() const;
    void LoadFromBytes(const QByteArray &bytes);

protected:
    RichTextObject() = default;
    RichTextObject(const RichTextObject &other);

    void Changed();
    /// Character height in device pixels of a size of 1 when sizes are not fitted.
    double UnitHeight(const QRectF &rect, double devicePerInch) const;

    RichTextContent m_content;
    SIZE_UNITS m_sizeUnits;
    double m_scaling = 1.0;
};

enum : std::int32_t {
    TEXT_VALIGN_TOP = 0,
    TEXT_VALIGN_MIDDLE = 1,
    TEXT_VALIGN_BOTTOM = 2,
    TEXT_WRAP_OFF = 0,
    TEXT_WRAP_ON = 3,
};

/// A text object: the plain text object of the unfeatured list and the rich text of templates.
class TextObject : public RichTextObject
{
public:
    TextObject();

    /// The plain text object's font: the whole text and the insertion format take its face,
    /// weight, italic, underline and strike, and the size height / 256.
    void SetFont(const FONT_RECORD &font);
    FONT_RECORD GetFont() const;

    bool GetFitToFrame() const { return m_fit; }
    void SetFitToFrame(bool on);
    std::int32_t GetVerticalAlignment() const { return m_valign; }
    void SetVerticalAlignment(std::int32_t alignment);
    std::int32_t GetWrapMode() const { return m_wrap; }
    void SetWrapMode(std::int32_t mode);
    /// 1: the text lists several items and an item (ended by an item-boundary mark) is never
    /// broken across lines.
    std::int32_t GetItemLayout() const { return m_itemLayout; }
    void SetItemLayout(std::int32_t on);

    /// The character height, in the units of `mapping`'s device, of the largest character
    /// size at which the text fits inside `frame` mapped. `context` may be null (the layout
    /// resolution is fixed). Raises ComError E_INVALIDARG when the frame maps to nothing.
    double Measure(QPaintDevice *context, const TJvqMapping &mapping, const Frame &frame, std::int32_t flags) const;
    /// The largest character size drawn at `r` x the frame's height; fit to frame goes off.
    /// `layoutAspect`, when above 0, is the width / height of the rectangle in which that
    /// size was found: lines then break at that shape's width, not at the drawn rectangle's,
    /// so that a preview, a bitmap, a printer and a PDF, whose rectangles round differently,
    /// break a text at the same places. 0 breaks at the drawn rectangle's width. A shape
    /// beyond 100000 : 1 either way (no frame has one) raises ComError E_INVALIDARG here, and
    /// is dropped (0) when a stored text is loaded.
    void SetRelativeSize(double r, double layoutAspect = 0);
    double GetLayoutAspect() const { return m_layoutAspect; }
    /// The two calls after a size change: both lay the text out again.
    void UpdateLayout(std::int32_t flags);
    void UpdateExtent(std::int32_t flags, std::int32_t reserved);
    /// The largest character size drawn at `height` x `factor` in `units`; fit goes off.
    void SetTextHeight(std::int32_t flags, std::int32_t units, double height, double factor);

    /// Text metrics in character-size units (a size of 1 is one unit): the height of the line
    /// that the range's characters need, and the height of all lines of the text unwrapped.
    /// Their ratio is the share of a fitted frame's height that one such line takes.
    double RunLineHeight(int start, int length) const;
    double LinesHeight() const;

    /// The largest character height (device pixels) at which the text fits `rect`.
    double FittingHeight(const QSizeF &rect) const;
    /// The largest character height this object draws with in `rect`.
    double DrawHeight(const QRectF &rect, double devicePerInch) const;

    void Paint(QPainter &painter, const QRectF &rect, IRenderIcmCallback *icm) override;
    void PaintAtResolution(QPainter &painter, const QRectF &rect, IRenderIcmCallback *icm,
                           double devicePerInch) override;
    /// Paint with the device's resolution known (PDF content, tests); colours go through
    /// `icm` when given.
    void PaintAt(QPainter &painter, const QRectF &rect, double devicePerInch, IRenderIcmCallback *icm = nullptr);
    /// The character position under `point`, and the caret of a position, in what PaintAt
    /// draws into the same rectangle at the same resolution.
    int PositionAt(const QRectF &rect, double devicePerInch, const QPointF &point) const;
    QRectF CaretRect(const QRectF &rect, double devicePerInch, int position) const;
    /// The layout those three make, for a caller that keeps it until the object changes
    /// (TextLayoutEngine.h draws it and answers caret and hit test from it).
    PlacedText Place(const QRectF &rect, double devicePerInch) const;

    QString KindName() const override { return QStringLiteral("text"); }
    std::vector<QString> DescribeContent() const override;

    void Save(jvq::Archive &ar) const override;
    void Load(jvq::Archive &ar) override;

protected:
    TextObject(const TextObject &other);
    std::shared_ptr<FrameObjectBase> CloneInto(CloneMap &map) const override;
    const IID &InterfaceId() const override { return IID_ITextObject; }

private:
    PlacedText PlaceWith(const QRectF &rect, double devicePerInch,
                         const std::function<QColor(const QColor &)> &colour) const;

    bool m_fit = true;
    std::int32_t m_valign = TEXT_VALIGN_TOP;
    std::int32_t m_wrap = TEXT_WRAP_ON;
    std::int32_t m_itemLayout = 0;
    double m_layoutAspect = 0; // with a relative size: the shape its lines break in
};

std::shared_ptr<TextObject> CreateTextObject();

/// The persisted form of a text object as a byte string attribute ("unfeatured-text"):
/// a VT_BSTR whose UTF-16 units carry the bytes two by two.
Variant TextObjectToAttribute(const TextObject &text);
/// Null for an empty value; a value of another type gives a fresh, empty text object;
/// damaged bytes raise ComError E_FILE_INVALID.
std::shared_ptr<TextObject> TextObjectFromAttribute(const Variant &value);

} // namespace jvqImage
