#pragma once
// Questions the images export asks the images view, fired through the document; the view
// answers by writing into the event. With no view attached nobody answers: no selection,
// and an empty set of shown images.

#include "common/Events.h"
#include "common/SharedContainers.h"

#include <QString>

class CTheDocument;

/// What the view has selected: nothing, one image or several.
enum ImageSelectionKind : int { SelectionNone = 0, SelectionOne = 1, SelectionSeveral = 2 };

/// The view's selection: its kind, one image's id in `id`, several in `ids`.
class ImageSelectionRequestEvent : public Event
{
public:
    bool answered = false;
    int kind = SelectionNone; // an ImageSelectionKind
    QString id;
    ID_LIST ids;
};

/// Which images a set request asks for: every image the view shows, in its order; the first
/// selected and every image after it; the selected ones; the one image after the first selected.
enum ImageSetType : int {
    ImageSetShown = 0,
    ImageSetFromFirstSelected = 1,
    ImageSetSelected = 2,
    ImageSetAfterFirstSelected = 3,
};

class ImageSetRequestEvent : public Event
{
public:
    explicit ImageSetRequestEvent(int type = ImageSetShown) : type(type) {}
    int type; // an ImageSetType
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
