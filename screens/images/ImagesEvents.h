#pragma once
// The events of the Images screen. Raised on the document unless a class says otherwise;
// the bars and the other screens follow the images view through them.

#include "common/Events.h"

#include <QString>

#include <cstdint>

class QKeyEvent;

/// A left button press on an image's cell.
class ImageClickEvent : public Event
{
public:
    explicit ImageClickEvent(const QString &imageId) : id(imageId) {}
    QString id;
};

/// A left double click on an image's cell (not in the chroma-key tool).
class ImageDblClickEvent : public Event
{
public:
    explicit ImageDblClickEvent(const QString &imageId) : id(imageId) {}
    QString id;
};

/// A colour-correction key: slider 1 to 6 (red/cyan, green/magenta, blue/yellow,
/// intensity, contrast, saturation) moved by step +1 or −1 by the correction bar.
class ImageDoColorCorrectEvent : public Event
{
public:
    ImageDoColorCorrectEvent(int sliderNumber, int stepSign) : slider(sliderNumber), step(stepSign) {}
    int slider;
    int step;
};

/// The image filter changed (filter bar).
class ImageFilterEvent : public Event
{
};

/// A key press a bar offers to the images view before handling it itself; the view sets
/// handled when it took the key.
class MessageEvent : public Event
{
public:
    MessageEvent(int virtualKey, unsigned keyFlags, bool shiftHeld, bool ctrlHeld)
        : key(virtualKey), flags(keyFlags), shift(shiftHeld), ctrl(ctrlHeld)
    {
    }
    int key;
    unsigned flags;
    bool shift;
    bool ctrl;
    bool handled = false;
};

/// The chroma-key view mode changed. Fired on the application's source.
class PrimatteViewChange : public Event
{
};

/// The chroma-key operation changed. Fired on the application's source.
class PrimatteOpChange : public Event
{
};
