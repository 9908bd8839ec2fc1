#pragma once
// Turning a job image into page objects and page objects into pictures: a picture object
// made from a bitmap with its crop, aspect, mask and background; a page object rendered
// into a new 24-bit sRGB bitmap; and a bitmap cut and scaled by its crop record. Used by the
// image exports, the page builders and the print-job file target. UI thread only.

#include "engine/imaging/Bitmap.h"
#include "engine/imaging/PageObject.h"

#include <memory>

struct CROPSCALE;

/// A new picture object showing `bitmap` moved and scaled by the crop record, trimmed to
/// the record's aspect when its trim flag is set (the aspect turned to lie like the
/// bitmap), with the mask over it and the background under it when given. Its size is the
/// shown part of the bitmap in pixels (device units). Invalid crop values raise ComError.
std::shared_ptr<jvqImage::IFrameObject> CreateImageFrame(const std::shared_ptr<jvqImage::IBitmap> &bitmap,
                                                         const std::shared_ptr<jvqImage::IBitmap> &mask,
                                                         const std::shared_ptr<jvqImage::IBitmap> &background,
                                                         const CROPSCALE &crop);

/// The object as a new 24-bit bitmap converted to sRGB: the largest size of the object's
/// aspect (the whole-number parts of its size) inside maxWidth x maxHeight (the whole of it
/// when either part is 0), white where the object draws nothing. Null when the bitmap
/// cannot be made; a failure while drawing is shown in the error box and the bitmap is
/// still returned.
std::shared_ptr<jvqImage::IBitmap> RenderPageToImage(const std::shared_ptr<jvqImage::IFrameObject> &object,
                                                     int maxWidth, int maxHeight);

/// The bitmap cut and scaled as the crop record says: the same bitmap for the identity
/// record, else a new one holding the window of the source that the record shows (parts
/// beyond the source white), trimmed to the record's aspect when asked. The source is left
/// as it was. Null for an empty bitmap, an empty window or any failure.
std::shared_ptr<jvqImage::IBitmap> ApplyCropScale(const std::shared_ptr<jvqImage::IBitmap> &bitmap,
                                                  const CROPSCALE &crop);
