/*
 * Keeps an ordered list of child objects, each with a name, frame and placement, and reports edits
 * through FireChanged. Index 0 is the bottom and the last index the top. While an item holds an
 * object, a ChildSink advised on that object turns the child's changes into an Update of the
 * holder; the item's cookie identifies that connection. Code that swaps or drops an object must
 * therefore call Unwatch first, and Watch after a new one is stored. Objects coming in are checked
 * for cycles before the list is touched, so a refusal leaves it unchanged.
 */
#include "engine/imaging/Container.h"

#include <functional>

namespace jvqImage {

namespace {

// Passes a child's changes on to the image holding it. Holds the image weakly: a child
// outliving its holder must not keep it alive.
class ChildSink : public IImageEvents
{
public:
    explicit ChildSink(std::weak_ptr<FrameObjectBase> owner) : m_owner(std::move(owner)) {}
    void OnImageChanged(IFrameObject *) override
    {
        // Once the holder is gone the lock yields null and the notification is dropped.
        if (const auto owner = m_owner.lock())
            owner->Update(0);
    }

private:
    std::weak_ptr<FrameObjectBase> m_owner;
};

} // namespace

// The image is created under a shared_ptr because Watch needs weak_from_this to be live; without
// an owner, children would not be watched.
std::shared_ptr<CompositeImage> CreateCompositeImage(const TJvqSize &size)
{
    auto image = std::make_shared<CompositeImage>();
    image->SetSize(size);
    return image;
}

// Children are shared and may live on, so their sinks are detached here rather than left behind on
// them.
CompositeImage::~CompositeImage()
{
    for (Item &item : m_items)
        Unwatch(item);
}

// Relies on Fail raising: the indexing below has no other guard.
CompositeImage::Item &CompositeImage::At(int index)
{
    if (index < 0 || index >= int(m_items.size()))
        Fail(E_INVALIDARG, QStringLiteral("Item index out of range"));
    return m_items[std::size_t(index)];
}

const CompositeImage::Item &CompositeImage::At(int index) const
{
    if (index < 0 || index >= int(m_items.size()))
        Fail(E_INVALIDARG, QStringLiteral("Item index out of range"));
    return m_items[std::size_t(index)];
}

// Does nothing for an empty item, or while no shared_ptr owns this image. The sink refers to the
// image and not to the item, so the item may be moved within the list afterwards.
void CompositeImage::Watch(Item &item)
{
    if (item.object && !weak_from_this().expired())
        item.cookie = item.object->Advise(std::make_shared<ChildSink>(weak_from_this()));
}

// A cookie of 0 means not watched, which makes a second call harmless. The cookie belongs to the
// current object, so this must run before item.object is replaced.
void CompositeImage::Unwatch(Item &item)
{
    if (item.object && item.cookie) {
        try {
            item.object->Unadvise(item.cookie);
        } catch (const ComError &) {
            // The object no longer knows the cookie: nothing left to detach.
        }
    }
    item.cookie = 0;
}

// Searches the candidate and everything below it for this image. If A holds B, adding A to B is
// refused: the walk starts at A, reaches its item B and finds itself. The same child held in two
// places is allowed, as only a path back to this image counts.
void CompositeImage::CheckNoCycle(const std::shared_ptr<IFrameObject> &object) const
{
    // An image that held itself, directly or below, would be drawn and parsed for ever.
    std::function<bool(const std::shared_ptr<IFrameObject> &)> holdsThis = [&](const std::shared_ptr<IFrameObject> &o) {
        if (!o)
            return false;
        // Both sides are compared as IFrameObject pointers, because that base may sit at another
        // address than the whole object.
        if (dynamic_cast<const IFrameObject *>(o.get()) == static_cast<const IFrameObject *>(this))
            return true;
        const auto image = QueryInterface<IImage>(o);
        if (!image)
            return false;
        for (int i = 0; i < image->GetCount(); ++i)
            if (holdsThis(image->GetItem(i)))
                return true;
        return false;
    };
    if (holdsThis(object))
        Fail(E_INVALIDARG, QStringLiteral("An image cannot hold itself"));
}

std::shared_ptr<IFrameObject> CompositeImage::GetItem(int index) const { return At(index).object; }
QString CompositeImage::GetItemName(int index) const { return At(index).name; }
Frame CompositeImage::GetItemFrame(int index) const { return At(index).frame; }
Placement CompositeImage::GetItemPlacement(int index) const { return At(index).placement; }

void CompositeImage::SetItemName(int index, const QString &name)
{
    At(index).name = name;
    FireChanged();
}

void CompositeImage::SetItemFrame(int index, const Frame &frame)
{
    At(index).frame = frame;
    FireChanged();
}

void CompositeImage::SetItemPlacement(int index, const Placement &placement)
{
    At(index).placement = placement;
    FireChanged();
}

// Gives the first match when an object is held more than once. Null answers -1 even though items
// without an object can exist, so such items are reachable only by index or name.
int CompositeImage::IndexOf(const std::shared_ptr<IFrameObject> &object) const
{
    if (!object)
        return -1;
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].object == object)
            return int(i);
    return -1;
}

int CompositeImage::RequireIndexOf(const std::shared_ptr<IFrameObject> &object) const
{
    if (!object)
        Fail(E_POINTER, QStringLiteral("No object"));
    const int index = IndexOf(object);
    if (index < 0)
        Fail(E_INVALIDARG, QStringLiteral("The object is not an item of this image"));
    return index;
}

// A position outside 0..count, such as -1, means on top. With three items, position 1 puts the
// object between the first and second, while -1 or 7 gives index 3. The index actually used is
// returned.
int CompositeImage::Add(const std::shared_ptr<IFrameObject> &object, const QString &name, const Frame &frame,
                        const Placement &placement, int position)
{
    if (!object)
        Fail(E_POINTER, QStringLiteral("No object"));
    CheckNoCycle(object);
    if (position < 0 || position > int(m_items.size()))
        position = int(m_items.size());
    Item item{name, object, frame, placement, 0};
    // Done before the move so that the cookie travels into the list with the item.
    Watch(item);
    m_items.insert(m_items.begin() + position, std::move(item));
    FireChanged();
    return position;
}

// The new item takes the index of the reference, which shifts up by one, so it lands directly
// beneath it. An empty reference leaves -1, which Add turns into the top.
int CompositeImage::Insert(const QString &name, const std::shared_ptr<IFrameObject> &object, const Frame &frame,
                           const QString &reference)
{
    int position = -1;
    if (!reference.isEmpty()) {
        position = FindIndex(reference);
        if (position < 0)
            Fail(E_INVALIDARG, QStringLiteral("No item named \"%1\"").arg(reference));
    }
    Placement placement;
    placement.frame = frame;
    return Add(object, name, frame, placement, position);
}

void CompositeImage::Remove(const std::shared_ptr<IFrameObject> &object)
{
    RemoveAt(RequireIndexOf(object));
}

void CompositeImage::RemoveAt(int index)
{
    // At also checks the index, which guards the erase below.
    Unwatch(At(index));
    m_items.erase(m_items.begin() + index);
    FireChanged();
}

void CompositeImage::RemoveAll()
{
    for (Item &item : m_items)
        Unwatch(item);
    m_items.clear();
    FireChanged();
}

// The target is the index after the move, not a gap in the old list: moving 0 to 2 in A, B, C, D
// gives B, C, A, D. The indexes are not checked here, so callers must pass valid ones. Equal
// indexes return without a notification, which is what MoveUp on the top item and MoveDown on the
// bottom one come to.
void CompositeImage::Move(int from, int to)
{
    if (from == to)
        return;
    Item item = std::move(m_items[std::size_t(from)]);
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + to, std::move(item));
    FireChanged();
}

void CompositeImage::MoveUp(const std::shared_ptr<IFrameObject> &object)
{
    const int index = RequireIndexOf(object);
    Move(index, std::min(index + 1, GetCount() - 1));
}

void CompositeImage::MoveDown(const std::shared_ptr<IFrameObject> &object)
{
    const int index = RequireIndexOf(object);
    Move(index, std::max(index - 1, 0));
}

void CompositeImage::MoveToTop(const std::shared_ptr<IFrameObject> &object)
{
    Move(RequireIndexOf(object), GetCount() - 1);
}

void CompositeImage::MoveToBottom(const std::shared_ptr<IFrameObject> &object)
{
    Move(RequireIndexOf(object), 0);
}

// Swaps every item holding the old object, not just the first, and keeps their names, frames and
// placements. The lookup serves only to raise an error when there is none.
void CompositeImage::Replace(const std::shared_ptr<IFrameObject> &old, const std::shared_ptr<IFrameObject> &replacement)
{
    RequireIndexOf(old);
    if (!replacement)
        Fail(E_POINTER, QStringLiteral("No object"));
    CheckNoCycle(replacement);
    for (Item &item : m_items) {
        if (item.object != old)
            continue;
        Unwatch(item);
        item.object = replacement;
        Watch(item);
    }
    FireChanged();
}

// Unlike Replace, this accepts null, which empties the item but keeps its name and place for a
// later Put. With duplicate names the first one is changed.
void CompositeImage::Put(const QString &name, const std::shared_ptr<IFrameObject> &object)
{
    const int index = FindIndex(name);
    if (index < 0)
        Fail(E_INVALIDARG, QStringLiteral("No item named \"%1\"").arg(name));
    if (object)
        CheckNoCycle(object);
    Item &item = m_items[std::size_t(index)];
    Unwatch(item);
    item.object = object;
    Watch(item);
    FireChanged();
}

std::shared_ptr<IFrameObject> CompositeImage::Find(const QString &name) const
{
    const int index = FindIndex(name);
    return index < 0 ? nullptr : m_items[std::size_t(index)].object;
}

int CompositeImage::FindIndex(const QString &name) const
{
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].name == name)
            return int(i);
    return -1;
}

// An object already in the list is merely renamed, at its first occurrence. Null is never found by
// IndexOf, so registering a name without an object appends a new item each time.
void CompositeImage::RegisterName(const QString &name, const std::shared_ptr<IFrameObject> &object)
{
    const int index = IndexOf(object);
    if (index >= 0) {
        m_items[std::size_t(index)].name = name;
        FireChanged();
        return;
    }
    AddRegisteredName(name, object);
}

int CompositeImage::AddRegisteredName(const QString &name, const std::shared_ptr<IFrameObject> &object)
{
    if (object)
        CheckNoCycle(object);
    // The final true marks the item as registered; Add leaves that flag at its default.
    Item item{name, object, Frame(UNITS_PARENT, 0.5, 0.5, 1, 1, 0), Placement{}, 0, true};
    Watch(item);
    m_items.push_back(std::move(item));
    FireChanged();
    return int(m_items.size()) - 1;
}

QString CompositeImage::NameOf(const std::shared_ptr<IFrameObject> &object) const
{
    return m_items[std::size_t(RequireIndexOf(object))].name;
}

Frame CompositeImage::FrameOf(const std::shared_ptr<IFrameObject> &object) const
{
    return m_items[std::size_t(RequireIndexOf(object))].frame;
}

void CompositeImage::SetFrameOf(const std::shared_ptr<IFrameObject> &object, const Frame &frame)
{
    SetItemFrame(RequireIndexOf(object), frame);
}

Placement CompositeImage::PlacementOf(const std::shared_ptr<IFrameObject> &object) const
{
    return m_items[std::size_t(RequireIndexOf(object))].placement;
}

void CompositeImage::SetPlacementOf(const std::shared_ptr<IFrameObject> &object, const Placement &placement)
{
    SetItemPlacement(RequireIndexOf(object), placement);
}

// The copy is entered in the map before the children are cloned, so that it can already be found
// there while they are. The loop appends, and so counts on the copy constructor leaving the copy's
// list empty.
std::shared_ptr<FrameObjectBase> CompositeImage::CloneInto(CloneMap &map) const
{
    auto copy = std::shared_ptr<CompositeImage>(new CompositeImage(*this));
    map.emplace(static_cast<const IFrameObject *>(this), copy);
    for (const Item &item : m_items) {
        // The cookie restarts at 0, since the old one belongs to the source's connection; Watch
        // then connects the cloned child to the copy.
        Item clone{item.name, CloneShared(item.object, map), item.frame, item.placement, 0, item.registered};
        copy->Watch(clone);
        copy->m_items.push_back(std::move(clone));
    }
    return copy;
}

} // namespace jvqImage
