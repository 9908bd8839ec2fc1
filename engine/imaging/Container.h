#pragma once
// The composite image: an object holding an ordered list of items, each a named object
// at a frame with a placement. Item 0 is drawn first (bottom); "top" is the end of the
// list. An item frame is in the image's own coordinates (top-left at 0, 0); frames in
// units 2 are fractions of the image's size and so follow it when it is resized.

#include "engine/imaging/MaskHolder.h"
#include "engine/imaging/PageObject.h"

namespace jvqImage {

/// How an item was placed: kind 1 and the frame asked for.
struct Placement
{
    std::int32_t kind = 1;
    Frame frame{UNITS_PARENT, 0.5, 0.5, 1, 1, 0};
};

class IImage : public virtual IFrameObject
{
public:
    virtual int GetCount() const = 0;
    virtual std::shared_ptr<IFrameObject> GetItem(int index) const = 0;
    virtual QString GetItemName(int index) const = 0;
    virtual void SetItemName(int index, const QString &name) = 0;
    virtual Frame GetItemFrame(int index) const = 0;
    virtual void SetItemFrame(int index, const Frame &frame) = 0;
    virtual Placement GetItemPlacement(int index) const = 0;
    virtual void SetItemPlacement(int index, const Placement &placement) = 0;
    /// The index of the first item holding the object, -1 when none does.
    virtual int IndexOf(const std::shared_ptr<IFrameObject> &object) const = 0;

    /// Adds at `position` (-1 or past the end: on top); returns the index taken.
    virtual int Add(const std::shared_ptr<IFrameObject> &object, const QString &name, const Frame &frame,
                    const Placement &placement, int position = -1) = 0;
    /// Inserts under a name at a frame in the place of the first item named `reference`
    /// (that item moves up one); an empty reference adds on top.
    virtual int Insert(const QString &name, const std::shared_ptr<IFrameObject> &object, const Frame &frame,
                       const QString &reference) = 0;
    virtual void Remove(const std::shared_ptr<IFrameObject> &object) = 0;
    virtual void RemoveAt(int index) = 0;
    virtual void RemoveAll() = 0;

    virtual void MoveUp(const std::shared_ptr<IFrameObject> &object) = 0;
    virtual void MoveDown(const std::shared_ptr<IFrameObject> &object) = 0;
    virtual void MoveToTop(const std::shared_ptr<IFrameObject> &object) = 0;
    virtual void MoveToBottom(const std::shared_ptr<IFrameObject> &object) = 0;

    /// Every item holding `old` holds `replacement` instead; frames, names and order stay.
    virtual void Replace(const std::shared_ptr<IFrameObject> &old, const std::shared_ptr<IFrameObject> &replacement) = 0;
    /// The first item of that name holds the object (which may fill other items too).
    virtual void Put(const QString &name, const std::shared_ptr<IFrameObject> &object) = 0;
    /// The object of the first item of that name, null when none.
    virtual std::shared_ptr<IFrameObject> Find(const QString &name) const = 0;
    virtual int FindIndex(const QString &name) const = 0;
    /// Names the item holding the object. With no such item (or a null object) adds a
    /// registered name on top: a slot that Find and Put see and that parsing and rendering
    /// skip, so an object kept only to be found by name is never drawn over the image.
    virtual void RegisterName(const QString &name, const std::shared_ptr<IFrameObject> &object) = 0;
    /// Whether the item is a registered name (a slot) rather than a placed item.
    virtual bool IsRegisteredName(int index) const = 0;

    virtual QString NameOf(const std::shared_ptr<IFrameObject> &object) const = 0;
    virtual Frame FrameOf(const std::shared_ptr<IFrameObject> &object) const = 0;
    virtual void SetFrameOf(const std::shared_ptr<IFrameObject> &object, const Frame &frame) = 0;
    virtual Placement PlacementOf(const std::shared_ptr<IFrameObject> &object) const = 0;
    virtual void SetPlacementOf(const std::shared_ptr<IFrameObject> &object, const Placement &placement) = 0;
};

class CompositeImage : public MaskedObject, public virtual IImage
{
public:
    CompositeImage() = default;
    ~CompositeImage() override;

    int GetCount() const override { return int(m_items.size()); }
    std::shared_ptr<IFrameObject> GetItem(int index) const override;
    QString GetItemName(int index) const override;
    void SetItemName(int index, const QString &name) override;
    Frame GetItemFrame(int index) const override;
    void SetItemFrame(int index, const Frame &frame) override;
    Placement GetItemPlacement(int index) const override;
    void SetItemPlacement(int index, const Placement &placement) override;
    int IndexOf(const std::shared_ptr<IFrameObject> &object) const override;

    int Add(const std::shared_ptr<IFrameObject> &object, const QString &name, const Frame &frame,
            const Placement &placement, int position = -1) override;
    int Insert(const QString &name, const std::shared_ptr<IFrameObject> &object, const Frame &frame,
               const QString &reference) override;
    void Remove(const std::shared_ptr<IFrameObject> &object) override;
    void RemoveAt(int index) override;
    void RemoveAll() override;

    void MoveUp(const std::shared_ptr<IFrameObject> &object) override;
    void MoveDown(const std::shared_ptr<IFrameObject> &object) override;
    void MoveToTop(const std::shared_ptr<IFrameObject> &object) override;
    void MoveToBottom(const std::shared_ptr<IFrameObject> &object) override;

    void Replace(const std::shared_ptr<IFrameObject> &old, const std::shared_ptr<IFrameObject> &replacement) override;
    void Put(const QString &name, const std::shared_ptr<IFrameObject> &object) override;
    std::shared_ptr<IFrameObject> Find(const QString &name) const override;
    int FindIndex(const QString &name) const override;
    void RegisterName(const QString &name, const std::shared_ptr<IFrameObject> &object) override;
    bool IsRegisteredName(int index) const override { return At(index).registered; }
    /// Adds a registered name for the object even when an item holds it already (reading a
    /// saved image, whose slots may name objects placed elsewhere); returns its index.
    int AddRegisteredName(const QString &name, const std::shared_ptr<IFrameObject> &object);

    QString NameOf(const std::shared_ptr<IFrameObject> &object) const override;
    Frame FrameOf(const std::shared_ptr<IFrameObject> &object) const override;
    void SetFrameOf(const std::shared_ptr<IFrameObject> &object, const Frame &frame) override;
    Placement PlacementOf(const std::shared_ptr<IFrameObject> &object) const override;
    void SetPlacementOf(const std::shared_ptr<IFrameObject> &object, const Placement &placement) override;

    QString KindName() const override { return QStringLiteral("image"); }

protected:
    CompositeImage(const CompositeImage &other) : IUnknown(), IFrameObject(), IImage(), MaskedObject(other) {}
    std::shared_ptr<FrameObjectBase> CloneInto(CloneMap &map) const override;
    const IID &InterfaceId() const override { return IID_IImage; }

private:
    struct Item
    {
        QString name;
        std::shared_ptr<IFrameObject> object;
        Frame frame;
        Placement placement;
        std::uint32_t cookie = 0; // our advise on the object, 0 when none
        bool registered = false;  // a slot found by name, never drawn
    };

    Item &At(int index);
    const Item &At(int index) const;
    int RequireIndexOf(const std::shared_ptr<IFrameObject> &object) const;
    void Watch(Item &item);
    void Unwatch(Item &item);
    void CheckNoCycle(const std::shared_ptr<IFrameObject> &object) const;
    void Move(int from, int to);

    std::vector<Item> m_items;
};

std::shared_ptr<CompositeImage> CreateCompositeImage(const TJvqSize &size);

} // namespace jvqImage
