/*
 * Walks an object tree once, asks on-demand objects for access on the way, and remembers which
 * were asked and which refused. The constructor does the asking and the destructor ends the
 * access, so the object must live as long as the content is used.
 */
#include "engine/imaging/ImageAccess.h"

#include "engine/imaging/Container.h"
#include "engine/imaging/PageKinds.h"

namespace jvqImage {

OnDemandAccess::OnDemandAccess(const std::shared_ptr<IFrameObject> &root)
{
    std::set<const IFrameObject *> seen;
    try {
        Visit(root, seen);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the objects asked so far are
        // released here.
        Release();
        throw;
    }
}

OnDemandAccess::~OnDemandAccess()
{
    Release();
}

void OnDemandAccess::Release()
{
    const auto asked = std::move(m_asked);
    m_asked.clear();
    for (const auto &object : asked)
        if (auto *source = dynamic_cast<IOnDemand *>(object.get()))
            source->EndAccess();
}

void OnDemandAccess::Visit(const std::shared_ptr<IFrameObject> &object, std::set<const IFrameObject *> &seen)
{
    // An object reached by two paths, or through a cycle, is visited once.
    if (!object || !seen.insert(object.get()).second)
        return;
    if (auto *source = dynamic_cast<IOnDemand *>(object.get()); source && source->IsOnDemand()) {
        // Noted before asking, so an exception from BeginAccess still leads to EndAccess.
        m_asked.push_back(object);
        if (!source->BeginAccess())
            m_denied.insert(object.get());
    }
    if (const auto image = QueryInterface<IImage>(object))
        for (int i = 0; i < image->GetCount(); ++i)
            Visit(image->GetItem(i), seen);
    if (const auto holder = QueryInterface<IContentHolder>(object); holder && !Denied(object.get()))
        Visit(holder->GetContent(), seen);
}

} // namespace jvqImage
