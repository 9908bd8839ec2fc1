#pragma once
// What the job's tokens, subject order and selection ask of the parts of the program that
// keep graphics and orders. Those parts install their answers into the document
// (CTheDocument::SetGraphicsService, SetOrdersService); a document without them answers as
// a job with no graphics and no orders, so the model runs and is tested on its own.
//
// UI thread only, like the document.
#include "common/Locale.h"
#include "document/DocumentImageLookup.h"
#include "document/details/DetailsValues.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace jvqImage {
class IBitmap;
class IFrameObject;
class VectorPicture;
}

/// The imaging objects of one loaded job graphic. kind 0 is nothing loaded (every field
/// empty), 1 a bitmap, 2 a vector picture; frame is the placeable item that shows it, which
/// designs and pages draw. The colour (0x00BBGGRR, -1 none) and the mask say what of a bitmap
/// shows transparent; whoever draws the bitmap applies them. Copies share the objects.
/// What a job graphic holds (GRAPHIC_IMAGES::kind, also the kind a graphic stream stores).
enum GraphicKind : std::int32_t { GraphicKindNone = 0, GraphicKindBitmap = 1, GraphicKindVector = 2 };

struct GRAPHIC_IMAGES
{
    std::int32_t kind = GraphicKindNone; // a GraphicKind
    std::shared_ptr<jvqImage::IFrameObject> frame;
    std::shared_ptr<jvqImage::IBitmap> bitmap;
    std::shared_ptr<jvqImage::VectorPicture> object;
    std::int32_t transparentColour = -1;
    std::shared_ptr<jvqImage::IBitmap> mask;

    bool IsLoaded() const { return kind != GraphicKindNone; }
    void Clear() { *this = GRAPHIC_IMAGES(); }
};

/// A loaded graphic with where it came from: the graphic's file text (or the name asked for)
/// and the full path it was found at (may be empty).
struct GRAPHIC_CACHE_ENTRY : GRAPHIC_IMAGES
{
    QString file;
    QString path;
};

class IJobGraphics
{
public:
    virtual ~IJobGraphics() = default;
    /// flag is handed through from the token's caller unchanged (non-zero: for printing).
    /// Loaded when kind is not 0; the frame is the picture a token shows.
    virtual GRAPHIC_CACHE_ENTRY LoadGraphic(const QString &name, std::int32_t flag) = 0;
};

/// Kinds of ordered items, as the order's copy counts take them.
enum OrderItemKind : std::int32_t { OrderPortraitPack = 1, OrderCompositeGroup = 2, OrderTraditionalGroup = 3 };

/// A subject's order and payment, as tokens and the "has ordered" test read them.
class IJobOrders
{
public:
    virtual ~IJobOrders() = default;
    virtual bool HasOrder(const QString &item) = 0;
    virtual QString FormatOrder(const QString &item) = 0;
    virtual QString GetOrderText(const QString &item) = 0;
    virtual QString DescribeOrder(const QString &item) = 0;
    virtual COleCurrency GetOrderTotal(const QString &item) = 0;
    virtual bool IsPaid(const QString &item) = 0;
    virtual QString GetPaymentComment(const QString &item) = 0;
    /// Item code and total copies over the order's items of the kind, in the order's order;
    /// empty when the subject has no order.
    virtual std::vector<std::pair<QString, std::int32_t>> GetCopiesByCode(const QString &item, std::int32_t kind) = 0;
    virtual std::int32_t CountCopies(const QString &item, std::int32_t kind) = 0;
};

/// The options of the "Settings" section that decide whether a subject has ordered.
struct HAS_ORDERED_OPTIONS
{
    bool hasOrderedOrder = false;
    bool pack = false;
    /// Portrait-pack codes that do not count, separated by ";".
    QString packIgnore;
    bool composite = false;
    bool group = false;
};

/// The image store's answers to the subject tokens and the subject order. The image store
/// implements it on the object it installs with CTheDocument::SetImageLookup, so the job
/// has one image seam; a look-up without these answers gives no image tokens.
class IJobImageTokens : public IJobImageLookup
{
public:
    /// 0 for an image the job does not have.
    virtual std::int32_t GetImageNumber(const QString &imageId) = 0;
    /// The stored file name, or a linked image's path; flag 0 as the subject order asks.
    virtual QString GetImageDisplayName(const QString &imageId, std::int32_t flag) = 0;
    virtual bool IsImageLinked(const QString &imageId) = 0;
    virtual std::int32_t GetImageCount() = 0;
    /// The image's values of the job's image fields; false for an unknown image.
    virtual bool GetImageValues(const QString &imageId, CDetailsValues &values) = 0;
};
