#pragma once
// What a job merge is given besides the other job: the two choices of "Merge file setup",
// and the order and payment operations it calls on the open job. The merge itself is
// MergeJobFrom (images/ImageMerge.h, which registers it as the part table's merge); its
// subject and field steps live in document/DocumentMerge.cpp.
//
// UI thread only, like the document.

#include "document/JobServices.h"
#include "document/MergeMaps.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class CDetailsFields;

/// The "File Merge" choices.
struct MERGE_SETTINGS
{
    /// When more images come for a subject or folder that has images.
    enum PrimaryChoice : std::int32_t {
        PrimaryFromIncoming = 0, // the incoming primary image becomes the primary image
        PrimaryKeep = 1,         // the current primary marks stay, the new rows get none
        PrimaryReset = 2,        // no row of the object keeps a primary mark
    };
    /// When both jobs have an order for a subject.
    enum OrderChoice : std::int32_t {
        OrderIfNone = 0,  // the incoming order only where there is none
        OrderReplace = 1, // order, paid mark and comment replaced
        OrderAppend = 2,  // the incoming order appended, paid when either was
    };

    std::int32_t primaryImage = PrimaryFromIncoming;
    std::int32_t order = OrderIfNone;

    /// The settings as stored: a value outside 0 to 2 is read as 0.
    static MERGE_SETTINGS FromValues(std::int32_t primaryImage, std::int32_t order)
    {
        MERGE_SETTINGS settings;
        settings.primaryImage = primaryImage >= 0 && primaryImage <= 2 ? primaryImage : 0;
        settings.order = order >= 0 && order <= 2 ? order : 0;
        return settings;
    }
};

/// The order and payment changes of a subject. The orders part of the program installs one
/// object that answers IJobOrders and these together (CTheDocument::SetOrdersService); a
/// job whose orders service cannot change orders takes no orders from a merge. Each change
/// raises its own order or payment event and marks the job modified.
class IJobOrderEdits
{
public:
    virtual ~IJobOrderEdits() = default;
    /// Parses the text into a new order in place of the old; false, changing nothing, when
    /// the order-code parser rejects it.
    virtual bool SetOrderText(const QString &item, const QString &text) = 0;
    /// Parses the text onto a copy of the subject's order; false when it is rejected.
    virtual bool AppendOrderText(const QString &item, const QString &text) = 0;
    /// Removes the subject's order, if any.
    virtual void RemoveOrder(const QString &item) = 0;
    virtual void SetPaid(const QString &item, bool paid) = 0;
    /// An empty text removes the comment.
    virtual void SetPaymentComment(const QString &item, const QString &text) = 0;
    /// The subject's order as its archive record; empty when it has none, or when the
    /// service keeps no records. A merge copies orders by their records: an order read from
    /// a file, or edited by a percent form, may have no code text that parses back to it.
    virtual QByteArray GetOrderRecord(const QString &item)
    {
        (void)item;
        return {};
    }
    /// Stores the order of the record in place of the subject's order, or with append adds
    /// its entries after the subject's own; the code-text rules are not applied again.
    /// False, changing nothing, when the record cannot be read or stored.
    virtual bool SetOrderRecord(const QString &item, const QByteArray &record, bool append)
    {
        (void)item;
        (void)record;
        (void)append;
        return false;
    }
};

/// Maps every field of other onto target: by name (upper-cased), else by id, else by a copy
/// added to target (without its special role when target already has that role). The map
/// takes each of other's field ids to target's. True when fields were added.
bool MergeDetailFields(const CDetailsFields &other, CDetailsFields &target, MERGE_MAPS::ID_MAP &map);
