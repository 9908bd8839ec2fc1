#pragma once
// Raised on the document by the images view whenever its selection changes (once for a
// bulk change). No payload: whoever cares asks the view with ImageSelectionRequestEvent
// (images/ImageViewRequests.h).

#include "common/Events.h"

class ImageSelectionChangeEvent : public Event
{
};
