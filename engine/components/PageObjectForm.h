#pragma once
// The byte form of a page object tree, as the image collection keeps one entry (see
// docs/page-collection-form.md): every kind, name, property, frame, placement, clip and
// effect, with objects that fill several items written once. Reading makes fresh objects;
// damaged or foreign bytes fail as a whole with E_FILE_INVALID and make nothing.

#include "engine/imaging/PageObject.h"

#include <QByteArray>

namespace components {

inline constexpr IID IID_IImageCollection{0x305D0CA7, 0xB6B2, 0x11D0, {0xB5, 0xD8, 0xA0, 0x33, 0x2E, 0x90, 0x21, 0x4F}};

/// The first bytes of an entry: "QVPE".
inline constexpr char PageEntryMagic[4] = {'Q', 'V', 'P', 'E'};
inline constexpr std::uint16_t PageEntryVersion = 0x0100;

/// The entry bytes of `root`. Raises ComError (IID_IImageCollection): E_POINTER for a null
/// root, E_INVALIDARG for an object of a kind the form cannot keep (a property holding a
/// foreign object).
QByteArray SavePageEntry(const std::shared_ptr<jvqImage::IFrameObject> &root);

/// The object tree of entry bytes. Raises ComError E_FILE_INVALID, naming what is wrong,
/// for bytes that are not an entry of this form or are damaged.
std::shared_ptr<jvqImage::IFrameObject> LoadPageEntry(const QByteArray &bytes);

} // namespace components
