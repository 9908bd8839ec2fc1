#pragma once
// Objects whose content a host supplies only while it is needed: on-demand pictures (their
// pixels) and holders (their content). A render or a save asks each of them once, before
// it needs it, and tells each that granted afterwards that it may be let go.

#include "engine/imaging/PageObject.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace jvqImage {

class HolderObject;

/// Asked for an on-demand holder's content while a render or a save needs it, and told
/// when it is no longer needed. Access answers true once the content is set (SetContent);
/// false, or an exception, leaves the holder empty for that pass.
class IHolderAccessEvents : public virtual IUnknown
{
public:
    virtual bool OnAccess(HolderObject *holder) = 0;
    virtual void OnRelease(HolderObject *holder) = 0;
};

/// An object fed on demand while it has at least one access sink.
class IOnDemand
{
public:
    virtual ~IOnDemand() = default;
    virtual bool IsOnDemand() const = 0;
    /// Asks every sink; true when all granted. Sinks that granted are remembered for
    /// EndAccess.
    virtual bool BeginAccess() = 0;
    /// Tells the sinks that granted the last BeginAccess that the content is free.
    virtual void EndAccess() = 0;
};

/// The access sinks of one object, by cookie, and those that granted the last access.
/// `Sink` answers OnAccess(Target *) and OnRelease(Target *).
template <class Target, class Sink>
class AccessSinks
{
public:
    std::uint32_t Advise(const std::shared_ptr<Sink> &sink)
    {
        const std::uint32_t cookie = m_next++;
        m_sinks.emplace_back(cookie, sink);
        return cookie;
    }

    /// False for a cookie not advised.
    bool Unadvise(std::uint32_t cookie)
    {
        const auto it =
            std::find_if(m_sinks.begin(), m_sinks.end(), [cookie](const auto &s) { return s.first == cookie; });
        if (it == m_sinks.end())
            return false;
        m_sinks.erase(it);
        return true;
    }

    bool Empty() const { return m_sinks.empty(); }

    bool Begin(Target *target)
    {
        m_granted.clear();
        bool all = true;
        const auto sinks = m_sinks; // a sink may unadvise while it is asked
        for (const auto &entry : sinks) {
            bool granted = false;
            try {
                granted = entry.second->OnAccess(target);
            } catch (...) {
                // A failing host leaves the object empty; the render goes on.
                granted = false;
            }
            if (granted)
                m_granted.push_back(entry.second);
            else
                all = false;
        }
        return all;
    }

    void End(Target *target)
    {
        const auto granted = std::move(m_granted);
        m_granted.clear();
        for (const auto &sink : granted) {
            try {
                sink->OnRelease(target);
            } catch (...) {
                // Release is a courtesy; a failing sink cannot undo a finished render.
            }
        }
    }

private:
    std::uint32_t m_next = 1;
    std::vector<std::pair<std::uint32_t, std::shared_ptr<Sink>>> m_sinks;
    std::vector<std::shared_ptr<Sink>> m_granted;
};

/// Every on-demand object of a tree asked once, in drawing order; a holder is asked before
/// its content is looked into, since its sink sets that content. The objects that were
/// asked are told, in the same order, when this goes.
class OnDemandAccess
{
public:
    explicit OnDemandAccess(const std::shared_ptr<IFrameObject> &root);
    ~OnDemandAccess();
    OnDemandAccess(const OnDemandAccess &) = delete;
    OnDemandAccess &operator=(const OnDemandAccess &) = delete;

    /// An object whose access failed (a sink said no or threw): it shows nothing this pass.
    bool Denied(const IFrameObject *object) const { return m_denied.count(object) != 0; }

private:
    void Visit(const std::shared_ptr<IFrameObject> &object, std::set<const IFrameObject *> &seen);
    void Release();

    std::vector<std::shared_ptr<IFrameObject>> m_asked;
    std::set<const IFrameObject *> m_denied;
};

} // namespace jvqImage
