#pragma once
// The small set of operations through which pages, their builders and the renderer turn
// program data into imaging-engine objects and back: the draw request every page drawing
// passes to CPage::Draw with its device mapping; the parse of an object over a rectangle;
// the re-creation of a child inside its container; and BuildObjectFrames, which fills the
// objects of a copied template (rich texts, barcodes, pictures named by a field or a design
// attribute, fill colours taken from fields) from a token source.
//
// UI thread only. Objects belong to the caller; nothing here keeps state between calls
// except the picture cache of one BuildObjectFrames call. Failing engine calls raise
// ComError; the program's own failures are CMyException with the source "Render".

#include "document/InfoSource.h"
#include "engine/imaging/Container.h"
#include "engine/imaging/ImageParse.h"
#include "engine/imaging/PageObject.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>

class QPainter;

/// A mapping onto a device rectangle, with the rectangle that bounds the drawing.
struct DEVICE_MAPPING
{
    jvqImage::TJvqMapping mapping{jvqImage::RECT{}};
    jvqImage::RECT clip;
    std::uint16_t flag = 0;
};

/// The device rectangle with an identity mapping, the clip rectangle and flag 0. Callers
/// then map a frame onto the device (mapping.SetFrameToRect / SetFrameToFrame).
DEVICE_MAPPING InitDeviceMapping(const jvqImage::RECT &device, const jvqImage::RECT &clip);

/// Render options of a draw request: kind 1 and the frame (in the units of the request's
/// page frame) that bounds what is drawn: the page itself, or a cut piece of it.
struct PAGE_DRAW_OPTIONS
{
    std::int32_t kind = 1;
    jvqImage::Frame frame;
};

/// Draw flags.
constexpr std::int32_t PAGE_DRAW_PRINT = 0x01;  // printer colour management instead of display
constexpr std::int32_t PAGE_DRAW_MIRROR = 0x20; // mirrored left to right

/// One request to draw a page, passed by value to CPage::Draw.
struct PAGE_DRAW
{
    QPainter *dc = nullptr;
    /// 0 screen, 1 draft, 2 print. Previews pass 0, every print and file output 2.
    std::int32_t quality = 0;
    DEVICE_MAPPING mapping;
    /// Where the page lies, in the units of the mapping's source frame.
    jvqImage::Frame frame;
    PAGE_DRAW_OPTIONS options;
    std::int32_t flags = 0;
    /// 0 the whole page; n > 0 only the n-th placed subject's cell, at screen quality.
    std::int32_t subject = 0;
};

/// The named properties of an object, as BuildObjectFrames hands them to a source as the
/// context of its value-with-context operation.
using PROPERTY_MAP = std::map<QString, Variant>;

/// The object's frame interface; null when it has none (or is null).
std::shared_ptr<jvqImage::IFrameObject> QueryFrameInterface(const std::shared_ptr<IUnknown> &object);

/// The object's parse items (every depth, each with its parent item, the object itself
/// first), with device frames mapped from the object's own extent onto `rect`. Callers
/// parse with the unit rectangle (0, 0, 1, 1) to read frames as fractions of the object.
/// A rotated object size raises jvqImage::IllegalMappingParameter.
std::shared_ptr<jvqImage::ImageParseItems> MapRectToFrame(const std::shared_ptr<jvqImage::IFrameObject> &object,
                                                          const jvqImage::RECT &rect);

/// Puts a fresh copy of `object` into `container` in the object's place (every item that
/// held it), and returns the copy. Null object: null. No container: CMyException
/// E_UNEXPECTED.
std::shared_ptr<jvqImage::IFrameObject> AddChildFrame(const std::shared_ptr<jvqImage::IImage> &container,
                                                      const std::shared_ptr<jvqImage::IFrameObject> &object);

/// Fills every object of a copied template image for the source: texts get their tokens
/// replaced, barcodes their text expanded, holders their picture, fills their colours.
/// `printFlag` asks the source for print-quality pictures.
void BuildObjectFrames(const std::shared_ptr<jvqImage::IFrameObject> &image, CInfoSource *source, bool printFlag);

/// Every named property of the object (empty names skipped).
PROPERTY_MAP CollectObjectProperties(const std::shared_ptr<jvqImage::IFrameObject> &object);
