#pragma once
// The drawable objects of layered page images. Every object has a size in physical or
// relative units, named properties, a fit mode, an optional clip frame and change events;
// a duplicate is a deep, independent copy. Objects are held by std::shared_ptr; their kind
// is asked with QueryInterface (null is "no"). Failures raise ComError carrying the
// interface's id. Objects belong to the user-interface thread.

#include "common/geometry/JvqFrame.h"
#include "engine/imaging/Effects.h"
#include "platform/com/ComError.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace jvqImage {

inline constexpr IID IID_IFrameObject{0x305D0C51, 0xB6B2, 0x11D0, {0xB5, 0xD8, 0xA0, 0x33, 0x2E, 0x90, 0x21, 0x4F}};
inline constexpr IID IID_IImage{0x305D0C53, 0xB6B2, 0x11D0, {0xB5, 0xD8, 0xA0, 0x33, 0x2E, 0x90, 0x21, 0x4F}};
inline constexpr IID IID_IPictureOnDemand{0x305D0C52, 0xB6B2, 0x11D0, {0xB5, 0xD8, 0xA0, 0x33, 0x2E, 0x90, 0x21, 0x4F}};
inline constexpr IID IID_IImageEvents{0x305D0C5F, 0xB6B2, 0x11D0, {0xB5, 0xD8, 0xA0, 0x33, 0x2E, 0x90, 0x21, 0x4F}};

/// How an object's content sits in its frame.
enum FitMode : std::int32_t {
    FIT_HOLDER = 0, // as the holding item says
    FIT_FIT = 1,    // whole content inside the frame, aspect kept
    FIT_FILL = 2,   // frame covered, aspect kept
    FIT_STRETCH = 3,
};

class IFrameObject;

/// Told synchronously of every change of an object or of anything below it. A sink may
/// unadvise itself or edit the object from inside the call.
class IImageEvents : public virtual IUnknown
{
public:
    virtual void OnImageChanged(IFrameObject *source) = 0;
};

/// Every drawable object.
class IFrameObject : public virtual IUnknown
{
public:
    virtual TJvqSize GetSize() const = 0;
    virtual void SetSize(const TJvqSize &size) = 0;
    /// The object's own frame: its size centred on the origin of its own coordinates
    /// (top-left at 0, 0).
    virtual Frame GetFrame() const = 0;
    /// An independent deep copy: children, names, properties and clip.
    virtual std::shared_ptr<IFrameObject> Duplicate() const = 0;

    /// Absent names read as an empty value.
    virtual Variant GetProperty(const QString &name) const = 0;
    virtual void SetProperty(const QString &name, const Variant &value) = 0;
    virtual void RemoveProperty(const QString &name) = 0;
    /// Names in sorted order.
    virtual std::vector<QString> PropertyNames() const = 0;

    virtual std::int32_t GetFitMode() const = 0;
    virtual void SetFitMode(std::int32_t mode) = 0;

    /// The clip frame is in the object's own coordinates, placed like a child.
    virtual bool GetClip(Frame *frame) const = 0;
    virtual void SetClip(bool on, const Frame &frame) = 0;

    /// Accepted for compatibility (flag 0); tells the sinks that the object changed.
    virtual void Update(std::int32_t flags) = 0;
    /// The natural size of the content (a picture's pixels, a text's extent), physical units.
    virtual void SetImageSize(const TJvqSize &size) = 0;

    virtual std::uint32_t Advise(const std::shared_ptr<IImageEvents> &sink) = 0;
    virtual void Unadvise(std::uint32_t cookie) = 0;

    /// A short name of the kind ("image", "picture", "fill"...), used by diagnostics.
    virtual QString KindName() const = 0;
};

/// Content that an object adds to DescribeObject (text runs, picture settings).
class IDescribeContent : public virtual IUnknown
{
public:
    virtual std::vector<QString> DescribeContent() const = 0;
};

/// Common behaviour of every object: properties, fit mode, clip, events and copying.
class FrameObjectBase : public virtual IFrameObject,
                        public IEffects,
                        public std::enable_shared_from_this<FrameObjectBase>
{
public:
    TJvqSize GetSize() const override { return m_size; }
    void SetSize(const TJvqSize &size) override;
    Frame GetFrame() const override;
    std::shared_ptr<IFrameObject> Duplicate() const override;

    Variant GetProperty(const QString &name) const override;
    void SetProperty(const QString &name, const Variant &value) override;
    void RemoveProperty(const QString &name) override;
    std::vector<QString> PropertyNames() const override;

    std::int32_t GetFitMode() const override { return m_fitMode; }
    void SetFitMode(std::int32_t mode) override;

    bool GetClip(Frame *frame) const override;
    void SetClip(bool on, const Frame &frame) override;

    void Update(std::int32_t flags) override;
    void SetImageSize(const TJvqSize &size) override;
    TJvqSize GetImageSize() const { return m_imageSize; }

    std::uint32_t Advise(const std::shared_ptr<IImageEvents> &sink) override;
    void Unadvise(std::uint32_t cookie) override;

    // The object's effects; a duplicate gets copies of them.
    int GetEffectCount() const override { return int(m_effects.size()); }
    std::shared_ptr<IDesignEffect> GetEffect(int index) const override;
    void ClearEffects() override;
    void AddEffect(const std::shared_ptr<IDesignEffect> &effect) override;

    /// Copies shared below one duplicate stay shared in the copy: the map takes each
    /// original to its copy.
    using CloneMap = std::map<const IFrameObject *, std::shared_ptr<IFrameObject>>;
    static std::shared_ptr<IFrameObject> CloneShared(const std::shared_ptr<IFrameObject> &object, CloneMap &map);

protected:
    FrameObjectBase() = default;
    FrameObjectBase(const FrameObjectBase &other);
    FrameObjectBase &operator=(const FrameObjectBase &) = delete;

    /// A new object of the same kind holding copies of this one's values.
    virtual std::shared_ptr<FrameObjectBase> CloneInto(CloneMap &map) const = 0;
    /// Tells every sink, over a snapshot: sinks may unadvise or edit meanwhile.
    void FireChanged();
    [[noreturn]] void Fail(HRESULT hr, const QString &what) const;
    virtual const IID &InterfaceId() const { return IID_IFrameObject; }

    TJvqSize m_size{UNITS_INCH, 1, 1, 0};
    TJvqSize m_imageSize{UNITS_INCH, 0, 0, 0};

private:
    std::map<QString, Variant> m_properties;
    std::int32_t m_fitMode = FIT_HOLDER;
    bool m_clipOn = false;
    Frame m_clip{UNITS_PARENT, 0.5, 0.5, 1, 1, 0};
    std::uint32_t m_nextCookie = 1;
    std::vector<std::pair<std::uint32_t, std::shared_ptr<IImageEvents>>> m_sinks;
    std::vector<std::shared_ptr<IDesignEffect>> m_effects;
};

/// A readable account of an object and everything below it: kinds, names, frames,
/// placements, properties and clips, one line each. Two trees with equal content give
/// equal texts; used to compare copies and reloaded files.
QString DescribeObject(const std::shared_ptr<IFrameObject> &object);

/// The text of a value for DescribeObject (type and content).
QString DescribeVariant(const Variant &value);

/// The text of a frame for DescribeObject.
QString DescribeFrame(const Frame &frame);

} // namespace jvqImage
