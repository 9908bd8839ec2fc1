#pragma once
// The object kinds a page template is made of besides pictures, fills and texts: the areas
// that the composite page builder replaces (subject blocks area, main subject block,
// unfeatured subjects list, subject blocks spacer), and the holders whose content is set
// later (the plain placeholder, the main image hole and the labeled holder). Holders show
// their content in their frame by their fill mode and clip it to that frame.

#include "engine/imaging/ImageAccess.h"
#include "engine/imaging/MaskHolder.h"
#include "engine/imaging/PageObject.h"

#include <array>

namespace jvqImage {

inline constexpr IID IID_ISubjectBlocksArea{0xED234911, 0xD90F, 0x11D3, {0x99, 0xFD, 0x00, 0x80, 0xC8, 0xBA, 0xD7, 0xD8}};
inline constexpr IID IID_IMainSubjectBlock{0xED234921, 0xD90F, 0x11D3, {0x99, 0xFD, 0x00, 0x80, 0xC8, 0xBA, 0xD7, 0xD8}};
inline constexpr IID IID_IUnfeaturedList{0xED234931, 0xD90F, 0x11D3, {0x99, 0xFD, 0x00, 0x80, 0xC8, 0xBA, 0xD7, 0xD8}};
inline constexpr IID IID_IBlocksSpacer{0xF499BED1, 0x8A63, 0x48EC, {0xBA, 0x7C, 0xFC, 0x63, 0xFA, 0xAE, 0x71, 0xF4}};
inline constexpr IID IID_IDesignAttribute{0x28005991, 0x0184, 0x11D4, {0x91, 0xFE, 0x00, 0x80, 0xC8, 0xD8, 0x12, 0xCE}};
inline constexpr IID IID_IIdentityGuid{0x305D0C61, 0xB6B2, 0x11D0, {0xB5, 0xD8, 0xA0, 0x33, 0x2E, 0x90, 0x21, 0x4F}};
inline constexpr IID IID_IImageHolder{0x305D0C64, 0xB6B2, 0x11D0, {0xB5, 0xD8, 0xA0, 0x33, 0x2E, 0x90, 0x21, 0x4F}};

/// Size of the holder record; its first 32-bit field is the fill mode.
constexpr std::size_t HolderRecordSize = 64;
using HolderRecord = std::array<std::uint8_t, HolderRecordSize>;

/// An object whose content (any drawable object, or none) is set from outside. Parsing
/// lists the content as the holder's one child.
class IContentHolder : public virtual IUnknown
{
public:
    virtual std::shared_ptr<IFrameObject> GetContent() const = 0;
    /// Null empties the holder.
    virtual void SetContent(const std::shared_ptr<IFrameObject> &content) = 0;
    /// Where the content lies when the holder is placed at `placed` (same units): fitted,
    /// filled or stretched by the fill mode (0 and 1 fit).
    virtual Frame ContentFrame(const Frame &placed) const = 0;
};

/// An object carrying an identity GUID of its own, kept by duplicate and by persistence.
class IIdentityGuid : public virtual IUnknown
{
public:
    virtual GUID GetIdentity() const = 0;
    virtual void SetIdentity(const GUID &guid) = 0;
};

/// An object whose picture is named by a value (the labeled holder): the page builder reads
/// the value as text and asks the subject's tokens for it.
class IDesignAttribute : public virtual IUnknown
{
public:
    virtual Variant GetValue() const = 0;
    virtual void PutValue(const Variant &value) = 0;
    virtual QString GetLabel() const = 0;
    virtual void PutLabel(const QString &label) = 0;
};

/// The four area kinds draw nothing: they only mark where the builder puts blocks.
enum class AreaKind : std::int32_t {
    SubjectBlocks = 1,
    MainSubjectBlock = 2,
    UnfeaturedList = 3,
    BlocksSpacer = 4,
};

class AreaObject : public FrameObjectBase
{
public:
    explicit AreaObject(AreaKind kind) : m_kind(kind) {}
    AreaKind Kind() const { return m_kind; }
    QString KindName() const override;

protected:
    AreaObject(const AreaObject &other) : IUnknown(), IFrameObject(), FrameObjectBase(other), m_kind(other.m_kind) {}
    std::shared_ptr<FrameObjectBase> CloneInto(CloneMap &map) const override;

private:
    AreaKind m_kind;
};

// One class per area kind, so the kind is asked like every other interface.
class SubjectBlocksArea : public AreaObject
{
public:
    SubjectBlocksArea() : AreaObject(AreaKind::SubjectBlocks) {}
protected:
    SubjectBlocksArea(const SubjectBlocksArea &other) : IUnknown(), IFrameObject(), AreaObject(other) {}
    std::shared_ptr<FrameObjectBase> CloneInto(CloneMap &map) const override;
    const IID &InterfaceId() const override { return IID_ISubjectBlocksArea; }
};
class MainSubjectBlock : public AreaObject
{
public:
    MainSubjectBlock() : AreaObject(AreaKind::MainSubjectBlock) {}
protected:
    MainSubjectBlock(const MainSubjectBlock &other) : IUnknown(), IFrameObject(), AreaObject(other) {}
    std::shared_ptr<FrameObjectBase> CloneInto(CloneMap &map) const override;
    const IID &InterfaceId() const override { return IID_IMainSubjectBlock; }
};
class UnfeaturedList : public AreaObject
{
public:
    UnfeaturedList() : AreaObject(AreaKind::UnfeaturedList) {}
protected:
    UnfeaturedList(const UnfeaturedList &other) : IUnknown(), IFrameObject(), AreaObject(other) {}
    std::shared_ptr<FrameObjectBase> CloneInto(CloneMap &map) const override;
    const IID &InterfaceId() const override { return IID_IUnfeaturedList; }
};
class BlocksSpacer : public AreaObject
{
public:
    BlocksSpacer() : AreaObject(AreaKind::BlocksSpacer) {}
protected:
    BlocksSpacer(const BlocksSpacer &other) : IUnknown(), IFrameObject(), AreaObject(other) {}
    std::shared_ptr<FrameObjectBase> CloneInto(CloneMap &map) const override;
    const IID &InterfaceId() const override { return IID_IBlocksSpacer; }
};

std::shared_ptr<AreaObject> CreateArea(AreaKind kind, const TJvqSize &size = TJvqSize(UNITS_INCH, 1, 1, 0));

/// Which holder a HolderObject is.
enum class HolderKind : std::int32_t {
    Placeholder = 1, // the builder's plain placeholder
    Hole = 2,        // the template's main image
    Labeled = 3,     // filled by the picture its value names
};

/// A holder: content, the 64-byte holder record and an identity GUID.
class HolderObject : public MaskedObject,
                     public IContentHolder,
                     public IIdentityGuid,
                     public IDescribeContent,
                     public IOnDemand
{
public:
    explicit HolderObject(HolderKind kind);
    ~HolderObject() override;

    HolderKind Kind() const { return m_kind; }

    std::shared_ptr<IFrameObject> GetContent() const override { return m_content; }
    void SetContent(const std::shared_ptr<IFrameObject> &content) override;
    Frame ContentFrame(const Frame &placed) const override;

    HolderRecord GetHolderRecord() const { return m_record; }
    void SetHolderRecord(const HolderRecord &record);
    /// The record's first field.
    std::int32_t GetHolderFillMode() const;
    void SetHolderFillMode(std::int32_t mode);

    GUID GetIdentity() const override { return m_identity; }
    void SetIdentity(const GUID &guid) override;

    /// Image access: a holder is filled on demand while it has at least one access sink.
    std::uint32_t AdviseAccess(const std::shared_ptr<IHolderAccessEvents> &sink);
    void UnadviseAccess(std::uint32_t cookie);
    bool IsOnDemand() const override { return !m_access.Empty(); }
    bool BeginAccess() override { return m_access.Begin(this); }
    void EndAccess() override { m_access.End(this); }

    QString KindName() const override;
    std::vector<QString> DescribeContent() const override;

protected:
    HolderObject(const HolderObject &other, CloneMap &map);
    std::shared_ptr<FrameObjectBase> CloneInto(CloneMap &map) const override;
    const IID &InterfaceId() const override { return IID_IImageHolder; }
    void Watch();
    void Unwatch();

private:
    HolderKind m_kind;
    std::shared_ptr<IFrameObject> m_content;
    std::uint32_t m_contentCookie = 0;
    HolderRecord m_record{};
    GUID m_identity{};
    AccessSinks<HolderObject, IHolderAccessEvents> m_access;
};

/// The labeled holder: a holder that is also a design attribute.
class LabeledHolder : public HolderObject, public IDesignAttribute
{
public:
    LabeledHolder() : HolderObject(HolderKind::Labeled) {}

    Variant GetValue() const override { return m_value; }
    void PutValue(const Variant &value) override;
    QString GetLabel() const override { return m_label; }
    void PutLabel(const QString &label) override;

    std::vector<QString> DescribeContent() const override;

protected:
    LabeledHolder(const LabeledHolder &other, CloneMap &map);
    std::shared_ptr<FrameObjectBase> CloneInto(CloneMap &map) const override;
    const IID &InterfaceId() const override { return IID_IDesignAttribute; }

private:
    Variant m_value;
    QString m_label;
};

/// A holder of the kind, sized, with a fresh identity GUID.
std::shared_ptr<HolderObject> CreateHolder(HolderKind kind, const TJvqSize &size = TJvqSize(UNITS_INCH, 1, 1, 0));

/// The GUID text of an object's identity: 32 upper-case hexadecimal digits, no braces, no
/// dashes (Data1, Data2, Data3, then the eight bytes).
QString FormatGuidText(const GUID &guid);

} // namespace jvqImage
