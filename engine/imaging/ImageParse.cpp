/*
 * Turns a composed image into parse items, each with its frame in the root's coordinates and on
 * the device. ParseInto runs an ImageParser, which makes the root's item and descends through
 * holders' content and images' items, placing each child in its parent's already placed frame and
 * handing clip frames down. The finished items and lists then answer queries from what was stored.
 * Items hold their children strongly and their parent weakly, so the results must be kept alive
 * while parents are asked for.
 */
#include "engine/imaging/ImageParse.h"

#include "engine/imaging/PageKinds.h"

namespace jvqImage {

Frame PlaceInParent(const Frame &parent, const Frame &child)
{
    try {
        // Centre and size are converted separately; the rotation travels with the size, so the
        // result takes its rotation from there.
        const TJvqPoint centre = parent.PointToParent(TJvqPoint(child.units, child.cx, child.cy));
        const TJvqSize size = parent.SizeToParent(TJvqSize(child.units, child.width, child.height, child.rotation));
        return Frame(centre.units, centre.x, centre.y, size.width, size.height, size.rotation);
    } catch (const jvqimage_exception &e) {
        // The engine's own exception is turned into a ComError, so callers of a parse have one
        // error type to handle.
        ThrowComError(E_INVALIDARG, QStringLiteral("jvqImage"), QString::fromLatin1(e.what()), IID_IImage);
    }
}

Frame PlaceImageItem(const Frame &placed, const TJvqSize &own, const Frame &child)
{
    if (own.units != UNITS_ABSTRACT)
        return PlaceInParent(placed, child);
    Frame item = child;
    // Inside an abstract image, an object measured in inches, millimetres or twips counts
    // one abstract unit per inch.
    if (item.units >= UNITS_INCH && item.units <= UNITS_TWIP) {
        // The conversion must come before the relabelling: 25.4 mm becomes 1 inch and then 1
        // abstract unit, whereas relabelling first would leave 25.4 units.
        item = Frame::ToUnits(item, UNITS_INCH);
        item.units = UNITS_ABSTRACT;
    }
    // Abstract items in an abstract place need no fitting, and an own size of zero or less could
    // neither be fitted nor divided by below.
    if (placed.units == UNITS_ABSTRACT || own.width <= 0 || own.height <= 0)
        return PlaceInParent(placed, item);
    // The image's abstract space, scaled uniformly to fit the place and centred on it; its
    // items are placed there as shares of that space.
    Frame fitted;
    try {
        fitted = placed.FitSize(TJvqSize(UNITS_ABSTRACT, own.width, own.height, 0));
    } catch (const jvqimage_exception &e) {
        ThrowComError(E_INVALIDARG, QStringLiteral("jvqImage"), QString::fromLatin1(e.what()), IID_IImage);
    }
    // Dividing by the own size turns the item into shares of the fitted frame. In a 4 x 3 image
    // placed in an 8 x 8 square the fitted frame is 8 x 6, so an item 2 wide becomes a share of
    // 0.5 and ends up 4 wide.
    if (item.units == UNITS_ABSTRACT)
        item = Frame(UNITS_PARENT, item.cx / own.width, item.cy / own.height, item.width / own.width,
                     item.height / own.height, item.rotation);
    return PlaceInParent(fitted, item);
}

namespace {

// The own size of an object that lays its items out in its own space (an image), or the
// parse's "nothing to map" for any other object.
TJvqSize OwnSpace(const std::shared_ptr<IFrameObject> &object)
{
    if (object && QueryInterface<IImage>(object))
        return object->GetSize();
    // These units are not abstract, so PlaceImageItem goes straight to PlaceInParent.
    return TJvqSize(UNITS_PARENT, 1, 1, 0);
}

} // namespace

// Null with S_OK is the answer for the root, and also for an item whose parent has since been
// released.
HRESULT ImageParseItem::GetParent(std::shared_ptr<IImageParseItem> *parent)
{
    if (!parent)
        return E_POINTER;
    *parent = m_parent.lock();
    return S_OK;
}

HRESULT ImageParseItem::GetFrame(Frame *frame) const
{
    if (!frame)
        return E_POINTER;
    *frame = m_device;
    return S_OK;
}

HRESULT ImageParseItem::GetChildren(std::shared_ptr<ImageParseItems> *children) const
{
    if (!children)
        return E_POINTER;
    *children = m_children;
    return S_OK;
}

HRESULT ImageParseItem::GetItemObject(std::shared_ptr<IUnknown> *object)
{
    if (!object)
        return E_POINTER;
    *object = m_object;
    return S_OK;
}

HRESULT ImageParseItem::GetObjectFrame(const Variant &object, Frame *placed) const
{
    if (!placed)
        return E_POINTER;
    if (object.Type() != VT_UNKNOWN || !object.ObjectPtr())
        return E_INVALIDARG;
    // IUnknown is a virtual base, so an object has one IUnknown address whichever interface it is
    // reached through; that makes comparing pointers a test of identity.
    const auto *wanted = static_cast<const IUnknown *>(object.ObjectPtr().get());
    if (m_object && static_cast<const IUnknown *>(m_object.get()) == wanted) {
        *placed = m_placed;
        return S_OK;
    }
    // Searches through m_below, which is filled in flat and tree parses alike. The search is
    // depth-first, so an object placed several times yields its first placement.
    for (const auto &child : m_below)
        if (child->GetObjectFrame(object, placed) == S_OK)
            return S_OK;
    return E_INVALIDARG;
}

HRESULT ImageParseItems::GetCount(std::int32_t *count)
{
    if (!count)
        return E_POINTER;
    *count = std::int32_t(m_items.size());
    return S_OK;
}

namespace {

// Accepts anything that converts to VT_I4. On failure out is left untouched.
bool ToIndex(const Variant &index, std::size_t size, std::size_t *out)
{
    std::int32_t i = 0;
    try {
        i = index.ChangedType(VT_I4).lVal();
    } catch (const ComError &) {
        return false;
    }
    if (i < 0 || std::size_t(i) >= size)
        return false;
    *out = std::size_t(i);
    return true;
}

} // namespace

HRESULT ImageParseItems::Item(const Variant &index, std::shared_ptr<IImageParseItem> *item)
{
    if (!item)
        return E_POINTER;
    std::size_t i = 0;
    if (!ToIndex(index, m_items.size(), &i))
        return E_INVALIDARG;
    *item = m_items[i];
    return S_OK;
}

HRESULT ImageParseItems::Remove(const Variant &index)
{
    std::size_t i = 0;
    if (!ToIndex(index, m_items.size(), &i))
        return E_INVALIDARG;
    // Later items move down by one, so remove several by index from the highest down. Only this
    // list changes: the parent's m_below still holds the item, and GetObjectFrame still finds it.
    m_items.erase(m_items.begin() + std::ptrdiff_t(i));
    return S_OK;
}

std::shared_ptr<ImageParseItem> ImageParseItems::At(int index) const
{
    if (index < 0 || index >= int(m_items.size()))
        return nullptr;
    return m_items[std::size_t(index)];
}

// Lives for one ParseInto call and holds the mapping and the output list by reference, so both
// must outlast it. As a friend of ImageParseItem it fills the private fields directly.
class ImageParser
{
public:
    ImageParser(const TJvqMapping &mapping, std::int32_t flags, ImageParseItems &out)
        : m_mapping(mapping), m_tree((flags & PARSE_TREE) != 0), m_out(out)
    {
    }

    void Run(const std::shared_ptr<IFrameObject> &root, const Frame &frame)
    {
        // The given frame is used only when it is in physical units; otherwise the root's own
        // frame takes its place.
        const bool physical = frame.units >= UNITS_INCH && frame.units <= UNITS_TWIP;
        const Frame placed = physical ? frame : root->GetFrame();
        auto item = Make(root, QString(), placed, nullptr, {});
        // The root goes into the output list in both forms. Appending it before descending keeps
        // parents ahead of their children in a flat parse.
        m_out.Append(item);
        Descend(item, 0);
    }

private:
    // The clip list is taken by value, so a frame added for this item reaches its descendants but
    // not its siblings.
    std::shared_ptr<ImageParseItem> Make(const std::shared_ptr<IFrameObject> &object, const QString &name,
                                         const Frame &placed, const std::shared_ptr<ImageParseItem> &parent,
                                         std::vector<Frame> clip)
    {
        auto item = std::make_shared<ImageParseItem>();
        item->m_object = object;
        item->m_name = name;
        item->m_placed = placed;
        item->m_device = m_mapping.FrameToDevice(placed);
        item->m_parent = parent;
        Frame own;
        // An object's own clip is given in its own space, so it is placed by the same rules as an
        // item of that object.
        if (object && object->GetClip(&own))
            clip.push_back(PlaceImageItem(placed, OwnSpace(object), own));
        item->m_clip.kind = clip.empty() ? 0 : clip.size() == 1 ? 1 : 2;
        for (const Frame &frame : clip)
            item->m_clip.frames.push_back(m_mapping.FrameToDevice(frame));
        // Moved last, because the kind and the device frames above are computed from the list.
        item->m_placedClip = std::move(clip);
        return item;
    }

    // Adds an item below its parent: into the parent's children in a tree parse (the list
    // made with the first child, so a leaf keeps none), else onto the flat list.
    void Attach(const std::shared_ptr<ImageParseItem> &parent, const std::shared_ptr<ImageParseItem> &item)
    {
        // Recorded in both forms, since GetObjectFrame searches this list even when a flat parse
        // leaves m_children null.
        parent->m_below.push_back(item);
        if (!m_tree) {
            m_out.Append(item);
            return;
        }
        if (!parent->m_children)
            parent->m_children = std::make_shared<ImageParseItems>();
        parent->m_children->Append(item);
    }

    void Descend(const std::shared_ptr<ImageParseItem> &parent, int depth)
    {
        // Far deeper than any page; guards against a tree grown by hand into a loop.
        if (depth > 256)
            ThrowComError(E_INVALIDARG, QStringLiteral("jvqImage"), QStringLiteral("Image tree too deep"), IID_IImage);
        // Tested before IImage, and the branch returns, so an object offering both interfaces is
        // walked as a holder.
        if (const auto holder = QueryInterface<IContentHolder>(parent->m_object)) {
            // A holder's content is its one child, clipped to the holder's frame.
            if (const auto content = holder->GetContent()) {
                std::vector<Frame> inherited = parent->m_placedClip;
                // The holder's frame bounds its content but not the holder itself, so it is added
                // to this copy and not to the parent's list.
                inherited.push_back(parent->m_placed);
                auto item = Make(content, QString(), holder->ContentFrame(parent->m_placed), parent, std::move(inherited));
                Attach(parent, item);
                Descend(item, depth + 1);
            }
            return;
        }
        const auto image = QueryInterface<IImage>(parent->m_object);
        if (!image)
            return;
        const TJvqSize own = parent->m_object->GetSize();
        for (int i = 0; i < image->GetCount(); ++i) {
            if (image->IsRegisteredName(i))
                continue; // a name to find an object by, not a placed item
            // The parent's frame is already in root coordinates, so one placement step is enough
            // at any depth.
            const Frame placed = PlaceImageItem(parent->m_placed, own, image->GetItemFrame(i));
            auto item = Make(image->GetItem(i), image->GetItemName(i), placed, parent, parent->m_placedClip);
            Attach(parent, item);
            // Descending before the next sibling is made gives the depth-first drawing order of
            // the flat list.
            Descend(item, depth + 1);
        }
    }

    const TJvqMapping &m_mapping;
    bool m_tree;
    ImageParseItems &m_out;
};

void ParseInto(const std::shared_ptr<IFrameObject> &root, const TJvqMapping &mapping, const Frame &frame,
               std::int32_t flags, ImageParseItems &out)
{
    // Checked here because Run dereferences the root at once.
    if (!root)
        ThrowComError(E_POINTER, QStringLiteral("jvqImage"), QStringLiteral("No image to parse"), IID_IImage);
    // Items are added to whatever out already holds, and those gathered before an exception stay
    // in it.
    ImageParser(mapping, flags, out).Run(root, frame);
}

} // namespace jvqImage
