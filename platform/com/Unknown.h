#pragma once
// The root of component objects. Components are plain C++ classes held by std::shared_ptr;
// asking an object for an interface is a dynamic cast, so an object "has" an interface
// exactly when it derives from it.

#include <memory>

class IUnknown {
public:
    virtual ~IUnknown() = default;
};

// The object's interface I, or null when it does not have it.
template <class I, class From>
std::shared_ptr<I> QueryInterface(const std::shared_ptr<From> &object)
{
    return std::dynamic_pointer_cast<I>(object);
}
