#pragma once
// The events the image store raises through the document's event source. Each carries the
// image's id and number; a number of -1 marks a change of one of the image's attributes
// (crop, colour, chroma key, fine rotation) rather than of the image itself.
//
// Sinks tell them apart by exact type (IsEventOf), so a sink that wants every image event
// lists each class it cares about.

#include "common/Events.h"

#include <QString>

#include <cstdint>

class ImageEvent : public Event
{
public:
    ImageEvent(const QString &imageId, std::int32_t imageNumber) : id(imageId), number(imageNumber) {}
    QString id;
    std::int32_t number;
};

/// A new image; followImages asks the images view to scroll to it.
class ImageAddedEvent : public ImageEvent
{
public:
    ImageAddedEvent(const QString &imageId, std::int32_t imageNumber, std::uint8_t follow)
        : ImageEvent(imageId, imageNumber), followImages(follow)
    {
    }
    std::uint8_t followImages;
};

/// The image's bitmap was replaced (its id stays).
class ImageReplacedEvent : public ImageEvent
{
public:
    using ImageEvent::ImageEvent;
};

/// Raised before an image is removed, while it can still be read.
class ImageRemovingEvent : public ImageEvent
{
public:
    using ImageEvent::ImageEvent;
};

class ImageRemovedEvent : public ImageEvent
{
public:
    using ImageEvent::ImageEvent;
};

/// The image's draft, number or one of its flags changed.
class ImageChangedEvent : public ImageEvent
{
public:
    using ImageEvent::ImageEvent;
};

/// Off or tagged changed.
class ImageStatusEvent : public ImageEvent
{
public:
    using ImageEvent::ImageEvent;
};

class ImageCropScaleChangeEvent : public ImageEvent
{
public:
    using ImageEvent::ImageEvent;
};

class ImageColorCorrectChangeEvent : public ImageEvent
{
public:
    using ImageEvent::ImageEvent;
};

class ImageChromaKeyChangeEvent : public ImageEvent
{
public:
    using ImageEvent::ImageEvent;
};

class ImageRotationChangeEvent : public ImageEvent
{
public:
    using ImageEvent::ImageEvent;
};

/// A batch of insertions begins; views hold their refresh until the stop.
class ImageImportStartEvent : public Event
{
};

/// The batch ended: completed is 1 when it ran to its end, 0 when it was stopped.
class ImageImportStopEvent : public Event
{
public:
    explicit ImageImportStopEvent(std::uint8_t ranToEnd) : completed(ranToEnd) {}
    std::uint8_t completed;
};

/// "Pause importing" was pressed in one of the import windows; paused is the check box as
/// read before the toggle. Receivers read ImportingOn (images/ImportState.h), not the flag.
class ImageImportGoEvent : public Event
{
public:
    explicit ImageImportGoEvent(bool pausedCheck) : paused(pausedCheck) {}
    bool paused;
};
