#pragma once
// Parsing a composed image: the root, then every item depth-first in drawing order, each
// with its parent, its frame placed in the root's coordinates, that frame on the device
// and the clip frames that bound it.
//
// The shape a page walker (the PDF composer) relies on: GetFrame gives the item's device
// frame (units 0, pixels at the mapping's resolution, y down); GetClipShape gives device
// frames too; in a tree parse GetChildren gives null for a leaf (an item with nothing
// below it) and the list of children otherwise. Registered names are not items.

#include "engine/imaging/ImagingInterfaces.h"
#include "engine/imaging/Container.h"

namespace jvqImage {

/// Parse flag: items keep their children in a tree; without it one flat list.
constexpr std::int32_t PARSE_TREE = 0x200;

/// The clip that bounds an item: kind 0 none, 1 one frame, 2 several (all apply).
struct ClipShape
{
    std::int32_t kind = 0;
    std::vector<Frame> frames; // device frames (units 0) through the parse's mapping
};

class ImageParseItems;

class ImageParseItem : public IImageParseItem
{
public:
    HRESULT GetParent(std::shared_ptr<IImageParseItem> *parent) override;
    /// An object is handed out as its IUnknown.
    HRESULT GetItemObject(std::shared_ptr<IUnknown> *object) override;

    /// The device frame, as GetDeviceFrame.
    HRESULT GetFrame(Frame *frame) const;
    /// The children of a tree parse; null for a leaf and in a flat parse.
    HRESULT GetChildren(std::shared_ptr<ImageParseItems> *children) const;

    std::shared_ptr<IFrameObject> Object() const { return m_object; }
    std::shared_ptr<ImageParseItem> Parent() const { return m_parent.lock(); }
    QString Name() const { return m_name; }
    Frame GetPlacedFrame() const { return m_placed; }
    Frame GetDeviceFrame() const { return m_device; }
    ClipShape GetClipShape() const { return m_clip; }
    /// The children in a tree parse; null for a leaf and in a flat parse.
    std::shared_ptr<ImageParseItems> Children() const { return m_children; }
    /// The placed frame of an object (a VT_UNKNOWN holding its IUnknown) found at or below
    /// this item; E_INVALIDARG when it is not there.
    HRESULT GetObjectFrame(const Variant &object, Frame *placed) const;

private:
    friend class ImageParser;
    std::weak_ptr<ImageParseItem> m_parent;
    std::shared_ptr<IFrameObject> m_object;
    QString m_name;
    Frame m_placed;
    Frame m_device;
    ClipShape m_clip;               // device frames
    std::vector<Frame> m_placedClip; // the same placed, handed down to the children
    std::shared_ptr<ImageParseItems> m_children;
    std::vector<std::shared_ptr<ImageParseItem>> m_below; // direct children, both forms
};

class ImageParseItems : public IImageParseItems
{
public:
    HRESULT GetCount(std::int32_t *count) override;
    HRESULT Item(const Variant &index, std::shared_ptr<IImageParseItem> *item) override;
    HRESULT Remove(const Variant &index);
    void Append(std::shared_ptr<ImageParseItem> item) { m_items.push_back(std::move(item)); }
    std::shared_ptr<ImageParseItem> At(int index) const;
    int Count() const { return int(m_items.size()); }

private:
    std::vector<std::shared_ptr<ImageParseItem>> m_items;
};

/// Parses `root` into `out`. A `frame` in physical units places the root there; any other
/// frame stands for the root's own frame (its size, top-left at 0, 0). Device frames come
/// from `mapping`. Items of an image laid out in abstract units are placed as PlaceImageItem
/// says. Raises ComError E_INVALIDARG when an item's units cannot be placed in its parent.
void ParseInto(const std::shared_ptr<IFrameObject> &root, const TJvqMapping &mapping, const Frame &frame,
               std::int32_t flags, ImageParseItems &out);

/// The frame of a child item placed in its parent's placed frame.
Frame PlaceInParent(const Frame &parent, const Frame &child);

/// The frame of an item of an image whose own size is `own`, the image being placed at
/// `placed`. An image laid out in abstract units fills a place in other units by its own
/// space scaled uniformly to fit and centred (as FitSize), so its abstract items only ever
/// meet an abstract frame; an item in inches, millimetres or twips inside an abstract image
/// counts one abstract unit per inch. Anything else is PlaceInParent.
Frame PlaceImageItem(const Frame &placed, const TJvqSize &own, const Frame &child);

} // namespace jvqImage
