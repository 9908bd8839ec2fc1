#pragma once
// The objects of a page image or a filled block as the builders walk them: a parse over
// the unit rectangle, each object with the container holding it.
#include "engine/imaging/Container.h"

#include <memory>
#include <vector>

struct PAGE_PARSE_ITEM
{
    std::shared_ptr<jvqImage::IFrameObject> object;
    /// The container whose item holds the object; null for the parsed object itself.
    std::shared_ptr<jvqImage::IImage> parent;
    /// The object's frame placed in the parsed object's own coordinates.
    jvqImage::Frame placed;
};

/// Every object of the tree in parse order, the root first. The content of a holder is left
/// out: it is no item of a container, and whether a holder has content yet differs from
/// subject to subject, so positions in this list are the same for every copy of a template.
std::vector<PAGE_PARSE_ITEM> ParsePageObjects(const std::shared_ptr<jvqImage::IFrameObject> &object);
