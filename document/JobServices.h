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
class IFrameObject;
}

/// A job graphic loaded for a picture token. loaded is true when the job has a graphic of
/// that name; the objects are the imaging objects that make it up, the first being its
/// image object (null when it has none). The objects are released with the record.
struct GRAPHIC_IMAGES
{
    bool loaded = false;
    std::vector<std::shared_ptr<jvqImage::IFrameObject>> objects;

    std::shared_ptr<jvqImage::IFrameObject> ImageObject() const
    {
        return objects.empty() ? nullptr : objects.front();
    }
};

class IJobGraphics
{
public:
    virtual ~IJobGraphics() = default;
    /// flag is handed through from the token's caller unchanged.
    virtual GRAPHIC_IMAGES LoadGraphic(const QString &name, std::int32_t flag) = 0;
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
