/*
 * Carries the state common to the drawable objects and writes their text form. A setter that
 * refuses a value throws before storing it; one that accepts stores first and then calls
 * FireChanged, so sinks see the new state. Duplicate opens a map from originals to copies, and
 * CloneShared consults it for objects reached more than once. DescribeObject walks the tree
 * through the interfaces an object answers to, and builds its lines from DescribeFrame and
 * DescribeVariant.
 */
#include "engine/imaging/PageObject.h"

#include "engine/imaging/Container.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace jvqImage {

// The cookie counter starts again at 1 along with the empty sink list. Effects are cloned one by
// one, so the copy does not hold the original's effect objects.
FrameObjectBase::FrameObjectBase(const FrameObjectBase &other)
    : IUnknown(), IFrameObject(), IEffects(), std::enable_shared_from_this<FrameObjectBase>(),
      m_size(other.m_size), m_imageSize(other.m_imageSize), m_properties(other.m_properties),
      m_fitMode(other.m_fitMode), m_clipOn(other.m_clipOn), m_clip(other.m_clip)
{
    // Sinks stay with the original: a copy starts unobserved.
    m_effects.reserve(other.m_effects.size());
    for (const auto &effect : other.m_effects)
        m_effects.push_back(effect->CloneEffect());
}

std::shared_ptr<IDesignEffect> FrameObjectBase::GetEffect(int index) const
{
    // The negative test has to come before the cast below, where -1 would become a huge index.
    if (index < 0 || index >= int(m_effects.size()))
        ThrowComError(E_INVALIDARG, QStringLiteral("jvqImage"), QStringLiteral("Effect index out of range"), IID_IEffects);
    return m_effects[std::size_t(index)];
}

void FrameObjectBase::ClearEffects()
{
    m_effects.clear();
    FireChanged();
}

// Keeps the caller's pointer, so the caller and this object share one effect; a duplicate gets a
// clone.
void FrameObjectBase::AddEffect(const std::shared_ptr<IDesignEffect> &effect)
{
    if (!effect)
        ThrowComError(E_POINTER, QStringLiteral("jvqImage"), QStringLiteral("No effect"), IID_IEffects);
    m_effects.push_back(effect);
    FireChanged();
}

// Takes the id from the virtual InterfaceId, so a derived kind can put its own on these errors.
// The effect methods throw directly because theirs name IID_IEffects.
void FrameObjectBase::Fail(HRESULT hr, const QString &what) const
{
    ThrowComError(hr, QStringLiteral("jvqImage"), what, InterfaceId());
}

void FrameObjectBase::SetSize(const TJvqSize &size)
{
    // NaN compares false with everything, so the sign tests alone would let it in. Zero is
    // allowed.
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width < 0 || size.height < 0)
        Fail(E_INVALIDARG, QStringLiteral("Invalid size"));
    m_size = size;
    FireChanged();
}

Frame FrameObjectBase::GetFrame() const
{
    // A size of 4 by 2 gives the centre 2, 1. The rotation held in m_size is left out.
    return Frame(m_size.units, m_size.width / 2, m_size.height / 2, m_size.width, m_size.height, 0);
}

std::shared_ptr<IFrameObject> FrameObjectBase::Duplicate() const
{
    CloneMap map;
    return CloneInto(map);
}

std::shared_ptr<IFrameObject> FrameObjectBase::CloneShared(const std::shared_ptr<IFrameObject> &object, CloneMap &map)
{
    if (!object)
        return nullptr;
    const auto found = map.find(object.get());
    if (found != map.end())
        return found->second;
    auto base = std::dynamic_pointer_cast<FrameObjectBase>(object);
    // An object not built on FrameObjectBase cannot be cloned here, so the copy goes on pointing
    // to the original.
    std::shared_ptr<IFrameObject> copy = base ? std::shared_ptr<IFrameObject>(base->CloneInto(map)) : object;
    // One picture held by two items is cloned for the first and found in the map for the second.
    map.emplace(object.get(), copy);
    return copy;
}

Variant FrameObjectBase::GetProperty(const QString &name) const
{
    const auto it = m_properties.find(name);
    return it == m_properties.end() ? Variant() : it->second;
}

void FrameObjectBase::SetProperty(const QString &name, const Variant &value)
{
    // An empty value means absent, so PropertyNames lists only names that have a value. Sinks are
    // told even if nothing was there to erase, unlike in RemoveProperty.
    if (value.IsEmpty())
        m_properties.erase(name);
    else
        m_properties[name] = value;
    FireChanged();
}

void FrameObjectBase::RemoveProperty(const QString &name)
{
    if (m_properties.erase(name))
        FireChanged();
}

std::vector<QString> FrameObjectBase::PropertyNames() const
{
    std::vector<QString> names;
    names.reserve(m_properties.size());
    for (const auto &entry : m_properties)
        names.push_back(entry.first);
    return names;
}

void FrameObjectBase::SetFitMode(std::int32_t mode)
{
    // The modes run from 0 to 3 without gaps; a new one has to widen this test.
    if (mode < FIT_HOLDER || mode > FIT_STRETCH)
        Fail(E_INVALIDARG, QStringLiteral("Invalid fit mode"));
    m_fitMode = mode;
    FireChanged();
}

bool FrameObjectBase::GetClip(Frame *frame) const
{
    // The frame is handed out even when the clip is off; a caller that wants only the answer
    // passes null.
    if (frame)
        *frame = m_clip;
    return m_clipOn;
}

void FrameObjectBase::SetClip(bool on, const Frame &frame)
{
    m_clipOn = on;
    m_clip = frame;
    FireChanged();
}

void FrameObjectBase::Update(std::int32_t)
{
    FireChanged();
}

void FrameObjectBase::SetImageSize(const TJvqSize &size)
{
    m_imageSize = size;
    FireChanged();
}

std::uint32_t FrameObjectBase::Advise(const std::shared_ptr<IImageEvents> &sink)
{
    if (!sink)
        Fail(E_POINTER, QStringLiteral("No event sink"));
    // Cookies count up from 1, so a removed sink's number does not pass to the next one;
    // FireChanged tells sinks apart by it.
    const std::uint32_t cookie = m_nextCookie++;
    m_sinks.emplace_back(cookie, sink);
    return cookie;
}

void FrameObjectBase::Unadvise(std::uint32_t cookie)
{
    const auto it = std::find_if(m_sinks.begin(), m_sinks.end(), [cookie](const auto &s) { return s.first == cookie; });
    if (it == m_sinks.end())
        Fail(E_INVALIDARG, QStringLiteral("Unknown advise cookie"));
    m_sinks.erase(it);
}

void FrameObjectBase::FireChanged()
{
    // The copied list keeps each sink alive through its call and the loop valid while sinks come
    // and go. A sink added meanwhile first hears of a later change.
    const auto snapshot = m_sinks;
    for (const auto &[cookie, sink] : snapshot) {
        // A sink that an earlier one unadvised is not called any more.
        const bool still = std::any_of(m_sinks.begin(), m_sinks.end(), [c = cookie](const auto &s) { return s.first == c; });
        if (still)
            sink->OnImageChanged(this);
    }
}

QString DescribeFrame(const Frame &f)
{
    // Ten significant digits hide rounding noise: 0.30000000000000004 is written as 0.3.
    return QStringLiteral("[u%1 %2,%3 %4x%5 r%6]")
        .arg(f.units)
        .arg(f.cx, 0, 'g', 10)
        .arg(f.cy, 0, 'g', 10)
        .arg(f.width, 0, 'g', 10)
        .arg(f.height, 0, 'g', 10)
        .arg(f.rotation, 0, 'g', 10);
}

QString DescribeVariant(const Variant &value)
{
    switch (value.Type()) {
    case VT_EMPTY:
        return QStringLiteral("empty");
    case VT_BSTR:
        return QStringLiteral("bstr:\"%1\"").arg(value.Text());
    case VT_R8:
        // Seventeen digits for a double, and nine for a float below, tell any two finite values
        // apart.
        return QStringLiteral("r8:%1").arg(value.dblVal(), 0, 'g', 17);
    case VT_R4:
        return QStringLiteral("r4:%1").arg(double(value.fltVal()), 0, 'g', 9);
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return QStringLiteral("object");
    default:
        break;
    }
    if (value.IsArray()) {
        const SafeArray *array = value.parray();
        if (!array)
            return QStringLiteral("array");
        const auto bytes = array->Data();
        const QByteArray raw(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
        return QStringLiteral("array:vt%1:%2:%3").arg(array->ElementType()).arg(raw.size()).arg(qHash(raw), 0, 16);
    }
    return QStringLiteral("vt%1:%2").arg(value.Type()).arg(value.RawBits(), 0, 16);
}

namespace {

// A child goes two levels deeper because its item line takes the one between: two spaces for the
// item, four for the child.
void DescribeInto(const std::shared_ptr<IFrameObject> &object, int depth, QStringList &lines)
{
    const QString indent(depth * 2, QLatin1Char(' '));
    if (!object) {
        lines << indent + QStringLiteral("null");
        return;
    }
    const TJvqSize size = object->GetSize();
    QString line = indent + object->KindName()
        + QStringLiteral(" size[u%1 %2x%3 r%4] fit%5")
              .arg(size.units)
              .arg(size.width, 0, 'g', 10)
              .arg(size.height, 0, 'g', 10)
              .arg(size.rotation, 0, 'g', 10)
              .arg(object->GetFitMode());
    Frame clip;
    if (object->GetClip(&clip))
        line += QStringLiteral(" clip") + DescribeFrame(clip);
    lines << line;
    // The two-argument form of arg fills both markers at once, so a %2 inside a property name
    // stays as it is.
    for (const QString &name : object->PropertyNames())
        lines << indent + QStringLiteral("  @%1=%2").arg(name, DescribeVariant(object->GetProperty(name)));
    if (const auto image = QueryInterface<IImage>(object)) {
        for (int i = 0; i < image->GetCount(); ++i) {
            const Placement p = image->GetItemPlacement(i);
            lines << indent + QStringLiteral("  item \"%1\" %2 place%3%4")
                                  .arg(image->GetItemName(i), DescribeFrame(image->GetItemFrame(i)))
                                  .arg(p.kind)
                                  .arg(DescribeFrame(p.frame));
            DescribeInto(image->GetItem(i), depth + 2, lines);
        }
    }
    if (const auto describable = std::dynamic_pointer_cast<IDescribeContent>(object))
        for (const QString &extra : describable->DescribeContent())
            lines << indent + QStringLiteral("  ") + extra;
    if (const auto effects = std::dynamic_pointer_cast<IEffects>(object))
        for (int i = 0; i < effects->GetEffectCount(); ++i)
            lines << indent + QStringLiteral("  effect ") + effects->GetEffect(i)->DescribeEffect();
}

} // namespace

QString DescribeObject(const std::shared_ptr<IFrameObject> &object)
{
    QStringList lines;
    DescribeInto(object, 0, lines);
    return lines.join(QLatin1Char('\n'));
}

} // namespace jvqImage
