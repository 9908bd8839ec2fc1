/*
 * Implements the areas and holders of a page template: creating them by kind, cloning, describing
 * them, and placing a holder's content. A holder owns its content and subscribes to its change
 * events through a small sink, so a change inside the content reaches the holder as an Update
 * call. That subscription needs a shared owner, so it starts in SetContent or after a clone is
 * wrapped in its shared_ptr, not in a constructor. The fill mode is stored in the first four bytes
 * of the holder record, and ContentFrame reads it from there to choose between fitting, filling
 * and stretching.
 */
#include "engine/imaging/PageKinds.h"

#include "engine/imaging/PictureItem.h"

#include <QRectF>

#include <cmath>
#include <cstring>

namespace jvqImage {

namespace {

// Passes a holder's content changes on to the holder; holds the holder weakly.
class ContentSink : public IImageEvents
{
public:
    explicit ContentSink(std::weak_ptr<FrameObjectBase> owner) : m_owner(std::move(owner)) {}
    void OnImageChanged(IFrameObject *) override
    {
        // The lock keeps the holder alive during the call; once the holder is gone, a late event
        // is dropped. A strong pointer here would close a cycle from holder to content to sink and
        // back.
        if (const auto owner = m_owner.lock())
            owner->Update(0);
    }

private:
    std::weak_ptr<FrameObjectBase> m_owner;
};

// Both sides of such a size are absolute lengths, so their ratio is a usable aspect.
bool IsPhysical(std::int32_t units)
{
    return units == UNITS_DEVICE || units == UNITS_INCH || units == UNITS_MM || units == UNITS_TWIP;
}

// A frame of the given aspect (width over height) fitted into or covering `placed`.
Frame AspectFrame(const Frame &placed, double aspect, bool fill)
{
    // Written as a negated comparison so that NaN is rejected too; the frame is then returned
    // unchanged and no division by zero follows.
    if (!(aspect > 0) || !std::isfinite(aspect) || placed.width <= 0 || placed.height <= 0)
        return placed;
    const double frameAspect = placed.width / placed.height;
    double w = placed.width, h = placed.height;
    // In a 4 by 2 frame with aspect 1, fitting keeps the height and gives 2 by 2, while filling
    // keeps the width and gives 4 by 4, which overhangs the frame. Centre, units and rotation stay
    // as they were.
    if ((frameAspect > aspect) != fill)
        w = h * aspect;
    else
        h = w / aspect;
    return Frame(placed.units, placed.cx, placed.cy, w, h, placed.rotation);
}

} // namespace

QString AreaObject::KindName() const
{
    switch (m_kind) {
    case AreaKind::SubjectBlocks:
        return QStringLiteral("blocks-area");
    case AreaKind::MainSubjectBlock:
        return QStringLiteral("main-block-area");
    case AreaKind::UnfeaturedList:
        return QStringLiteral("unfeatured-area");
    case AreaKind::BlocksSpacer:
        return QStringLiteral("blocks-spacer");
    }
    return QStringLiteral("area");
}

// The map goes unused because an area refers to no other object. Subclasses override this with
// their own type; a copy made here would be a plain AreaObject and lose their InterfaceId.
std::shared_ptr<FrameObjectBase> AreaObject::CloneInto(CloneMap &) const
{
    return std::shared_ptr<AreaObject>(new AreaObject(*this));
}

std::shared_ptr<FrameObjectBase> SubjectBlocksArea::CloneInto(CloneMap &) const
{
    return std::shared_ptr<SubjectBlocksArea>(new SubjectBlocksArea(*this));
}

std::shared_ptr<FrameObjectBase> MainSubjectBlock::CloneInto(CloneMap &) const
{
    return std::shared_ptr<MainSubjectBlock>(new MainSubjectBlock(*this));
}

std::shared_ptr<FrameObjectBase> UnfeaturedList::CloneInto(CloneMap &) const
{
    return std::shared_ptr<UnfeaturedList>(new UnfeaturedList(*this));
}

std::shared_ptr<FrameObjectBase> BlocksSpacer::CloneInto(CloneMap &) const
{
    return std::shared_ptr<BlocksSpacer>(new BlocksSpacer(*this));
}

std::shared_ptr<AreaObject> CreateArea(AreaKind kind, const TJvqSize &size)
{
    std::shared_ptr<AreaObject> area;
    switch (kind) {
    case AreaKind::SubjectBlocks:
        area = std::make_shared<SubjectBlocksArea>();
        break;
    case AreaKind::MainSubjectBlock:
        area = std::make_shared<MainSubjectBlock>();
        break;
    case AreaKind::UnfeaturedList:
        area = std::make_shared<UnfeaturedList>();
        break;
    case AreaKind::BlocksSpacer:
        area = std::make_shared<BlocksSpacer>();
        break;
    }
    // The switch has no default, so a number outside the enum arrives here as null and is refused
    // before SetSize is called on it.
    if (!area)
        ThrowComError(E_INVALIDARG, QStringLiteral("jvqImage"), QStringLiteral("Unknown area kind"), IID_IFrameObject);
    area->SetSize(size);
    return area;
}

// -- Holders ---------------------------------------------------------------------------

HolderObject::HolderObject(HolderKind kind) : m_kind(kind)
{
    SetHolderFillMode(FIT_FIT);
}

// The copy starts with no access sinks and a zero content cookie, since both belong to the
// original's subscriptions. It can't watch its content yet: weak_from_this is still expired during
// construction, so CloneInto does that afterwards.
HolderObject::HolderObject(const HolderObject &other, CloneMap &map)
    : IUnknown(), IFrameObject(), MaskedObject(other), IContentHolder(), IIdentityGuid(), IDescribeContent(),
      IOnDemand(),
      m_kind(other.m_kind), m_content(CloneShared(other.m_content, map)), m_record(other.m_record),
      m_identity(other.m_identity)
{
}

HolderObject::~HolderObject()
{
    Unwatch();
}

std::shared_ptr<FrameObjectBase> HolderObject::CloneInto(CloneMap &map) const
{
    auto copy = std::shared_ptr<HolderObject>(new HolderObject(*this, map));
    copy->Watch();
    return copy;
}

// Does nothing without content or while no shared_ptr owns the holder. Call Unwatch first when
// already watching, or the earlier cookie is overwritten and can't be unadvised.
void HolderObject::Watch()
{
    if (m_content && !weak_from_this().expired())
        m_contentCookie = m_content->Advise(std::make_shared<ContentSink>(weak_from_this()));
}

// Must run while m_content is still the object that issued the cookie. Zero means not watching, so
// calling it twice is harmless.
void HolderObject::Unwatch()
{
    if (m_content && m_contentCookie) {
        try {
            m_content->Unadvise(m_contentCookie);
        } catch (const ComError &) {
            // The content no longer knows the cookie: nothing left to detach.
        }
    }
    m_contentCookie = 0;
}

std::uint32_t HolderObject::AdviseAccess(const std::shared_ptr<IHolderAccessEvents> &sink)
{
    if (!sink)
        Fail(E_POINTER, QStringLiteral("No access sink"));
    return m_access.Advise(sink);
}

void HolderObject::UnadviseAccess(std::uint32_t cookie)
{
    if (!m_access.Unadvise(cookie))
        Fail(E_INVALIDARG, QStringLiteral("Unknown advise cookie"));
}

void HolderObject::SetContent(const std::shared_ptr<IFrameObject> &content)
{
    // Both sides are compared as IFrameObject pointers, because addresses of different base
    // subobjects can differ for one object. The check precedes Unwatch, so a refused call leaves
    // the old content and its subscription in place.
    if (content && dynamic_cast<const IFrameObject *>(content.get()) == static_cast<const IFrameObject *>(this))
        Fail(E_INVALIDARG, QStringLiteral("A holder cannot hold itself"));
    Unwatch();
    m_content = content;
    Watch();
    FireChanged();
}

Frame HolderObject::ContentFrame(const Frame &placed) const
{
    if (!m_content)
        return placed;
    const std::int32_t mode = GetHolderFillMode();
    if (mode == FIT_STRETCH)
        return placed;
    const bool fill = mode == FIT_FILL;
    // A picture that leaves fitting to its holder lies by the aspect it shows.
    if (const auto picture = std::dynamic_pointer_cast<PictureItem>(m_content)) {
        // A picture with a fit mode of its own gets the whole frame and does its own fitting
        // there.
        if (picture->GetFitMode() != FIT_HOLDER)
            return placed;
        // The square is only a probe for the shown proportions: a dest of 1000 by 500 gives aspect
        // 2, so a 3 by 3 frame fits it as 3 by 1.5.
        QRectF dest, source;
        if (!picture->Layout(QRectF(0, 0, 1000, 1000), &dest, &source) || dest.height() <= 0)
            return placed;
        return AspectFrame(placed, dest.width() / dest.height(), fill);
    }
    const TJvqSize size = m_content->GetSize();
    if (!IsPhysical(size.units) || size.width <= 0 || size.height <= 0)
        return placed;
    return AspectFrame(placed, size.width / size.height, fill);
}

void HolderObject::SetHolderRecord(const HolderRecord &record)
{
    // The mode is copied out with memcpy because the record is a plain byte array without int32
    // alignment. It's checked before anything is stored, so a refused record changes nothing.
    std::int32_t mode = 0;
    std::memcpy(&mode, record.data(), sizeof mode);
    if (mode < FIT_HOLDER || mode > FIT_STRETCH)
        Fail(E_INVALIDARG, QStringLiteral("Invalid holder fill mode"));
    m_record = record;
    FireChanged();
}

std::int32_t HolderObject::GetHolderFillMode() const
{
    std::int32_t mode = 0;
    std::memcpy(&mode, m_record.data(), sizeof mode);
    return mode;
}

void HolderObject::SetHolderFillMode(std::int32_t mode)
{
    // Edits a copy, so the other 60 bytes are kept and SetHolderRecord does the range check and
    // the change event.
    HolderRecord record = m_record;
    std::memcpy(record.data(), &mode, sizeof mode);
    SetHolderRecord(record);
}

void HolderObject::SetIdentity(const GUID &guid)
{
    m_identity = guid;
    FireChanged();
}

QString HolderObject::KindName() const
{
    switch (m_kind) {
    case HolderKind::Placeholder:
        return QStringLiteral("placeholder");
    case HolderKind::Hole:
        return QStringLiteral("hole");
    case HolderKind::Labeled:
        return QStringLiteral("labeled-holder");
    }
    return QStringLiteral("holder");
}

std::vector<QString> HolderObject::DescribeContent() const
{
    const QByteArray record(reinterpret_cast<const char *>(m_record.data()), int(m_record.size()));
    std::vector<QString> lines{QStringLiteral("holder record %1 identity %2")
                                   .arg(QString::fromLatin1(record.toHex()), FormatGuidText(m_identity))};
    if (!m_content) {
        lines.push_back(QStringLiteral("content none"));
        return lines;
    }
    // Nested content is described recursively, and each level indents its lines by two more
    // spaces.
    lines.push_back(QStringLiteral("content:"));
    for (const QString &line : DescribeObject(m_content).split(QLatin1Char('\n')))
        lines.push_back(QStringLiteral("  ") + line);
    return lines;
}

LabeledHolder::LabeledHolder(const LabeledHolder &other, CloneMap &map)
    : IUnknown(), IFrameObject(), HolderObject(other, map), IDesignAttribute(), m_value(other.m_value),
      m_label(other.m_label)
{
}

std::shared_ptr<FrameObjectBase> LabeledHolder::CloneInto(CloneMap &map) const
{
    auto copy = std::shared_ptr<LabeledHolder>(new LabeledHolder(*this, map));
    copy->Watch();
    return copy;
}

void LabeledHolder::PutValue(const Variant &value)
{
    // Only plain values are taken; object references are refused before the stored value changes.
    if (value.Type() == VT_UNKNOWN || value.Type() == VT_DISPATCH)
        Fail(E_INVALIDARG, QStringLiteral("A label value cannot be an object"));
    m_value = value;
    FireChanged();
}

void LabeledHolder::PutLabel(const QString &label)
{
    m_label = label;
    FireChanged();
}

std::vector<QString> LabeledHolder::DescribeContent() const
{
    std::vector<QString> lines = HolderObject::DescribeContent();
    // The label line goes first, ahead of the holder's own record and content lines.
    lines.insert(lines.begin(), QStringLiteral("label \"%1\" value %2").arg(m_label, DescribeVariant(m_value)));
    return lines;
}

std::shared_ptr<HolderObject> CreateHolder(HolderKind kind, const TJvqSize &size)
{
    std::shared_ptr<HolderObject> holder;
    switch (kind) {
    case HolderKind::Placeholder:
    case HolderKind::Hole:
        holder = std::make_shared<HolderObject>(kind);
        break;
    case HolderKind::Labeled:
        holder = std::make_shared<LabeledHolder>();
        break;
    }
    if (!holder)
        ThrowComError(E_INVALIDARG, QStringLiteral("jvqImage"), QStringLiteral("Unknown holder kind"), IID_IImageHolder);
    holder->SetSize(size);
    // Each new holder gets its own identity, whereas a clone keeps the one it was copied from.
    holder->SetIdentity(NewGuid());
    return holder;
}

// Fields are zero-padded to fixed widths, so the text is always 8 + 4 + 4 + 16 = 32 digits;
// IID_IImageHolder gives 305D0C64B6B211D0B5D8A0332E90214F.
QString FormatGuidText(const GUID &g)
{
    QString text = QStringLiteral("%1%2%3")
                       .arg(g.Data1, 8, 16, QLatin1Char('0'))
                       .arg(g.Data2, 4, 16, QLatin1Char('0'))
                       .arg(g.Data3, 4, 16, QLatin1Char('0'));
    for (std::uint8_t b : g.Data4)
        text += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
    return text.toUpper();
}

} // namespace jvqImage
