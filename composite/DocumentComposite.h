#pragma once
// What the document's composite operations hand out and raise: the resolved subjects of a
// composite, the per-subject print copies, the page tweaks kept per composite and the five
// composite events. The operations themselves are the job's composites part
// (composite/JobComposites.h).
#include "common/Events.h"
#include "common/SharedContainers.h"
#include "common/geometry/JvqFrame.h"
#include "engine/imaging/Container.h"
#include "document/ItemsSet.h"

#include <QString>

#include <cstdint>
#include <map>

struct COMPOSITE_SUBJECTS
{
    ID_LIST subjects;  // included subjects, in id order
    ID_LIST unmatched; // included subjects without any matched image
    ID_LIST noCopy;    // included subjects that get no copy
};

/// Copies per featured subject, and the copies not tied to one (the composite's own page
/// and its extra copies).
struct COMPOSITE_COPIES
{
    std::map<QString, std::int32_t, ObjectIDLess> perSubject;
    std::int32_t other = 0;
};

/// Manual frames of a composite's page objects by object name, one map per page version.
struct PAGE_TWEAKS
{
    using FRAMES = std::map<QString, jvqImage::Frame>;
    FRAMES first;
    FRAMES second;
    bool empty() const { return first.empty() && second.empty(); }
    friend bool operator==(const PAGE_TWEAKS &a, const PAGE_TWEAKS &b)
    {
        return a.first.size() == b.first.size() && a.second.size() == b.second.size() && Same(a.first, b.first) &&
               Same(a.second, b.second);
    }

private:
    static bool Same(const FRAMES &a, const FRAMES &b);
};

using COMPOSITE_TWEAKS = std::map<QString, PAGE_TWEAKS, ObjectIDLess>;

/// The "@Tweaks" content after its stream version word.
void WriteCompositeTweaks(jvq::Archive &ar, const COMPOSITE_TWEAKS &tweaks);
void ReadCompositeTweaks(jvq::Archive &ar, COMPOSITE_TWEAKS &tweaks);

/// True when a page template's image holds a main subject block area or a picture
/// placeholder not bound to a design attribute: such a page shows one featured subject.
bool PageImageFeaturesSubject(const std::shared_ptr<jvqImage::IImage> &image);

class AddCompositeEvent : public Event
{
public:
    AddCompositeEvent(QString k, QString f) : key(std::move(k)), folder(std::move(f)) {}
    QString key;
    QString folder;
};

class RemoveCompositeEvent : public Event
{
public:
    explicit RemoveCompositeEvent(QString k) : key(std::move(k)) {}
    QString key;
};

class CompositeChangedEvent : public Event
{
public:
    explicit CompositeChangedEvent(QString k) : key(std::move(k)) {}
    QString key;
};

class CompositeNameChangedEvent : public Event
{
public:
    explicit CompositeNameChangedEvent(QString k) : key(std::move(k)) {}
    QString key;
};

class CompositeItemsChangedEvent : public Event
{
public:
    CompositeItemsChangedEvent(QString k, CItemsSet set) : key(std::move(k)), items(std::move(set)) {}
    QString key;
    CItemsSet items;
};
