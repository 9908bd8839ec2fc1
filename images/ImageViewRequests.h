#pragma once
// Questions the images export asks the images view, fired through the document; the view
// answers by writing into the event. With no view attached nobody answers: no selection,
// and an empty set of shown images.

#include "common/Events.h"
#include "common/SharedContainers.h"

#include <QString>

class CTheDocument;

/// The view's selection: kind 0 none, 1 one image (its id in `id`), 2 several (in `ids`).
class ImageSelectionRequestEvent : public Event
{
public:
    bool answered = false;
    int kind = 0;
    QString id;
    ID_LIST ids;
};

/// Type 0: every image the view shows, in its order; 1 the first selected and every image
/// after it; 2 the selected ones; 3 the one image after the first selected.
class ImageSetRequestEvent : public Event
{
public:
    explicit ImageSetRequestEvent(int type = 0) : type(type) {}
    int type;
    bool answered = false;
    ID_LIST ids;
};

/// The images view as the export dialog sees it.
class IImagesViewChoice
{
public:
    virtual ~IImagesViewChoice() = default;
    virtual std::vector<QString> SelectedImageIds() = 0;
    /// The images the view shows (its filter), in its order.
    virtual std::vector<QString> ShownImageIds() = 0;
};

/// Asks through the document's events.
class DocumentViewChoice : public IImagesViewChoice
{
public:
    explicit DocumentViewChoice(CTheDocument &doc) : m_doc(doc) {}
    std::vector<QString> SelectedImageIds() override;
    std::vector<QString> ShownImageIds() override;

private:
    CTheDocument &m_doc;
};
