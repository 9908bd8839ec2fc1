#pragma once
// The binding of a designer window to the design it edits. Every window that follows the
// design derives from CDesignUser; switching it to another design (or to none) is one call,
// and the new design's OnAttached lets the window reload itself from inside that call.
//
// The design is not owned: whoever owns it switches every user away before deleting it.
// UI thread only.

#include "common/Events.h"
#include "engine/imaging/Container.h"

#include <memory>

class CDesignInstance;
class CParseItemList;

/// The tools bar is about to change several objects at once; listeners may hold their
/// refreshes until DesignMultipleEnd.
class DesignMultipleBegin : public Event {};
class DesignMultipleEnd : public Event {};

/// The canvas now shows this composite (null: none).
class ImageCtlSet : public Event
{
public:
    explicit ImageCtlSet(std::shared_ptr<jvqImage::IImage> shown) : image(std::move(shown)) {}
    std::shared_ptr<jvqImage::IImage> image;
};

/// The canvas selection changed; the list is the canvas's own, valid during the delivery.
class ImageCtlSelectionChange : public Event
{
public:
    explicit ImageCtlSelectionChange(const CParseItemList *items) : selection(items) {}
    const CParseItemList *selection = nullptr;
};

class CDesignUser : public EventSink
{
public:
    /// Attaches to the design's events when one is given; an exception from attaching leaves
    /// nothing attached and passes on.
    explicit CDesignUser(CDesignInstance *design = nullptr);
    ~CDesignUser() override;

    /// Detaches from the design bound so far and attaches to the new one (none for null).
    /// Setting the same design again detaches and attaches, so the window reloads.
    void SetDesign(CDesignInstance *design);
    CDesignInstance *GetDesign() const { return m_design; }

private:
    CDesignInstance *m_design = nullptr;
};
