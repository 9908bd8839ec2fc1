#pragma once
// The events of the Images screen. Raised on the document unless a class says otherwise;
// the bars and the other screens follow the images view through them.

#include "common/Events.h"
#include "platform/com/Variant.h"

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

/// Pixels sampled under the mouse in the chroma-key tool: a colour value (VT_I4 or VT_UI4) or a
/// two-dimensional array of them, directly or by reference. Fired on the document before the
/// operation is applied; the event's copy goes with it.
class PrimatteSendSample : public Event
{
public:
    explicit PrimatteSendSample(const Variant &samples) : sample(samples) {}
    Variant sample;
};

/// The auto-compute panel's factors (fractions, -0.5 to 0.5): a preview of the selected images,
/// or with apply their stored keys. Fired on the application's source.
class PrimatteAutoComputeValues : public Event
{
public:
    PrimatteAutoComputeValues(float fgFactor, float bgFactor, bool applyIt) : fg(fgFactor), bg(bgFactor), apply(applyIt) {}
    float fg;
    float bg;
    bool apply;
};

/// The fine-tune panel's parameter text: a preview, or with apply the selected images' key.
/// Fired on the application's source.
class TmpPrimatte : public Event
{
public:
    TmpPrimatte(const QString &parameterText, bool applyIt) : text(parameterText), apply(applyIt) {}
    QString text;
    bool apply;
};

/// The spill colour panel's solid colour (0x00BBGGRR): a preview, or with apply the selected
/// images' key. Fired on the application's source.
class PrimatteSpillSuppressColorValues : public Event
{
public:
    PrimatteSpillSuppressColorValues(std::int32_t colourValue, bool applyIt) : colour(colourValue), apply(applyIt) {}
    std::int32_t colour;
    bool apply;
};
