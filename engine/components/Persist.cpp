/*
 * Turns an object into its class id plus its own data and back again. Saving hands the caller
 * bytes once the object has succeeded; loading clears the caller's pointer first and sets it last,
 * so a failure leaves it null.
 */
#include "engine/components/Persist.h"

namespace components {

namespace {
constexpr HRESULT kClassNotRegistered = static_cast<HRESULT>(0x80040154u);
}

HRESULT SaveObjectToBytes(const IPersistBytes &object, QByteArray &out)
{
    // A local array takes the data, because an object may have written part of it before Save
    // fails.
    QByteArray data = GuidToBytes(object.GetClassID());
    const HRESULT hr = object.Save(data);
    if (FAILED(hr))
        return hr;
    out.append(data);
    return S_OK;
}

HRESULT LoadObjectFromBytes(const QByteArray &bytes,
                            const std::function<std::shared_ptr<IUnknown>(const CLSID &)> &create,
                            std::shared_ptr<IUnknown> *object)
{
    if (!object)
        return E_POINTER;
    object->reset();
    if (bytes.size() < 16)
        return E_FAIL;
    const std::optional<GUID> clsid = GuidFromBytes(bytes.left(16));
    if (!clsid)
        return E_FAIL;
    std::shared_ptr<IUnknown> made = create ? create(*clsid) : nullptr;
    if (!made)
        return kClassNotRegistered;
    const auto persist = QueryInterface<IPersistBytes>(made);
    if (!persist)
        return E_NOINTERFACE;
    const HRESULT hr = persist->Load(bytes.mid(16));
    if (FAILED(hr))
        return hr;
    *object = std::move(made);
    return S_OK;
}

} // namespace components
