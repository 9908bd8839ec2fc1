#pragma once
// Reuse of large pixel buffers. Fresh memory costs a page fault per page on first touch,
// which for a full-size photograph is more than its decode; import and printing decode
// one such picture after another, so the buffers of pictures that are gone are kept for
// the next one (a few, bounded in total) instead of being returned to the system.

#include <QImage>

namespace jvqImage {

// A new picture (uninitialised pixels, 4-byte aligned rows). Pictures of at least
// PooledMinimumBytes take their buffer from the pool and give it back when the last copy
// of the QImage is gone; smaller ones are ordinary QImages.
QImage NewPixelImage(int width, int height, QImage::Format format);

// A screen of drafts (about half a megabyte each) is as much a stream of pictures as a
// print run of photographs: each would fault in fresh pages where a gone one's would do.
constexpr qsizetype PooledMinimumBytes = qsizetype(256) << 10;
constexpr qsizetype PoolCapacityBytes = qsizetype(320) << 20;

} // namespace jvqImage
