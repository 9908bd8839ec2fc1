#pragma once
// Events of an image's links and of image selection, raised through the document.

#include "common/Events.h"
#include "common/SharedContainers.h"
#include "images/ImageBulkEvents.h"

#include <QString>

#include <cstdint>

/// The image's folder link changed; folder is empty when the link was removed.
class ImageFolderEvent : public Event
{
public:
    ImageFolderEvent(const QString &imageId, const QString &folderId) : image(imageId), folder(folderId) {}
    QString image;
    QString folder;
};

/// The folder's picture changed: raised for a folder losing its picture (with the old
/// image) and for the folder getting one (with the new image).
class ImageForFolderEvent : public Event
{
public:
    ImageForFolderEvent(const QString &folderId, const QString &imageId) : folder(folderId), image(imageId) {}
    QString folder;
    QString image;
};

/// The screens that show images select the named ones: form 0 names one image by id,
/// form 1 a list of them.
class ImageSelectEvent : public Event
{
public:
    enum : std::int32_t { Single = 0, List = 1 };
    ImageSelectEvent(std::int32_t selectForm, const QString &imageId, const ID_LIST &imageIds)
        : form(selectForm), id(imageId), ids(imageIds)
    {
    }
    std::int32_t form;
    QString id;
    ID_LIST ids;
};

