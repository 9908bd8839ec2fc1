#pragma once
// Persistence of component objects into a byte stream, the way stored records keep them:
// the object's class id (16 bytes as GUIDs are stored) followed by the object's own data.
// Loading makes a fresh object of the class that the bytes name.
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/com/Unknown.h"

#include <QByteArray>

#include <functional>
#include <memory>

namespace components {

/// An object that can write its state to bytes and read it back.
class IPersistBytes : public virtual IUnknown
{
public:
    virtual CLSID GetClassID() const = 0;
    /// Appends the object's own data (without the class id).
    virtual HRESULT Save(QByteArray &out) const = 0;
    /// Replaces the object's state from its own data; trailing bytes are left alone.
    virtual HRESULT Load(const QByteArray &data) = 0;
};

/// Class id, then the object's data. Fails (and appends nothing) when the object cannot save.
HRESULT SaveObjectToBytes(const IPersistBytes &object, QByteArray &out);

/// Makes an object of the class named at the start of `bytes` with `create` (null when the
/// class is not known) and loads it from the rest. E_FAIL when the bytes are too short,
/// REGDB_E_CLASSNOTREG (0x80040154) when `create` knows no such class, or the object's own
/// failure.
HRESULT LoadObjectFromBytes(const QByteArray &bytes,
                            const std::function<std::shared_ptr<IUnknown>(const CLSID &)> &create,
                            std::shared_ptr<IUnknown> *object);

} // namespace components
