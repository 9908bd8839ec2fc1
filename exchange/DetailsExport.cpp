/*
 * Turns the items of a job into lines of text, delimited or fixed width, and writes them to a
 * file. Each mapped column is first resolved to a detail field or a pseudo field; the items are
 * then sorted, and each gives one line, or one per image, depending on the settings. A value is
 * fetched, cleaned and only then joined to the line. The writer encodes all lines as one text and
 * replaces the target file only after every byte has been written.
 */
#include "exchange/DetailsExport.h"

#include "common/ColorCorrect.h"
#include "common/Locale.h"
#include "document/Document.h"
#include "document/ItemsSet.h"
#include "document/JobServices.h"
#include "document/SubjectOrder.h"
#include "document/details/Details.h"
#include "exchange/DetailsExportSettings.h"
#include "exchange/DetailsExportText.h"
#include "images/ImagesList.h"
#include "images/JobBackgrounds.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageLinks.h"
#include "platform/text/UnicodeText.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>

// The token is the link between the parts: a column's ID is looked up here, and PseudoFieldValue
// turns the index back into the token to choose its branch. A new entry needs the array size, the
// loop bound in PseudoFieldIndex and a branch there; without the branch its column stays blank.
const EXPORT_PSEUDO_FIELD EXPORT_PSEUDO_FIELDS[22] = {
    {"{name}", EXPORT_PSEUDO_FIELD::IDS_NAME},
    {"{folder}", EXPORT_PSEUDO_FIELD::IDS_FOLDER},
    {"{label}", EXPORT_PSEUDO_FIELD::IDS_LABEL},
    {"{image:no}", EXPORT_PSEUDO_FIELD::IDS_IMAGE_NUMBER},
    {"{image:tag}", EXPORT_PSEUDO_FIELD::IDS_IMAGE_TAG},
    {"{image:filename}", EXPORT_PSEUDO_FIELD::IDS_IMAGE_FILENAME},
    {"{image:pathfilename}", EXPORT_PSEUDO_FIELD::IDS_IMAGE_PATH_FILENAME},
    {"{image:corrections}", EXPORT_PSEUDO_FIELD::IDS_IMAGE_CORRECTIONS},
    {"{image:cropping}", EXPORT_PSEUDO_FIELD::IDS_IMAGE_CROPPING},
    {"{image:pose}", EXPORT_PSEUDO_FIELD::IDS_IMAGE_POSE},
    {"{image:mask_on}", EXPORT_PSEUDO_FIELD::IDS_IMAGE_MASK_ON},
    {"{image:mask}", EXPORT_PSEUDO_FIELD::IDS_IMAGE_MASK},
    {"{image:background_on}", EXPORT_PSEUDO_FIELD::IDS_IMAGE_BACKGROUND_ON},
    {"{image:background}", EXPORT_PSEUDO_FIELD::IDS_IMAGE_BACKGROUND},
    {"{image:chromakey}", EXPORT_PSEUDO_FIELD::IDS_IMAGE_CHROMAKEY},
    {"{image:chromaprotect}", EXPORT_PSEUDO_FIELD::IDS_IMAGE_CHROMAKEY_PROTECT},
    {"{order:code}", EXPORT_PSEUDO_FIELD::IDS_ORDER_CODE},
    {"{order:decoded}", EXPORT_PSEUDO_FIELD::IDS_ORDER_DESCRIPTION},
    {"{order:cost}", EXPORT_PSEUDO_FIELD::IDS_ORDER_COST},
    {"{order:paid}", EXPORT_PSEUDO_FIELD::IDS_ORDER_PAID},
    {"{order:comment}", EXPORT_PSEUDO_FIELD::IDS_ORDER_COMMENT},
    {"{retouch}", EXPORT_PSEUDO_FIELD::IDS_RETOUCH_FLAG},
};

namespace {

// One column's value before it is fitted into the line.
struct ExportValue {
    QString text;
    // Handed to FitFixedWidth, so it matters for fixed-width lines only.
    bool numeric = false;
    // Handed to CleanExportValue, for values composed with the field delimiter inside them.
    bool keepsDelimiter = false;
};

// The position of the token in the pseudo-field table, or -1 (compared exactly).
int PseudoFieldIndex(const QString &token)
{
    for (int i = 0; i < 22; ++i)
        if (token == QLatin1String(EXPORT_PSEUDO_FIELDS[i].token))
            return i;
    return -1;
}

// `index` must be a valid table position, and an empty `image` stands for an item without one. The
// order of the branches matters: item and order tokens need no image, corrections and cropping
// supply their own placeholder, and the !hasImage branch then catches the remaining image tokens
// before any of them asks for data of an empty id.
ExportValue PseudoFieldValue(CTheDocument &doc, const DetailsExportSettings &s, int index, const QString &item,
                             const QString &image)
{
    ExportValue v;
    const QString token = QLatin1String(EXPORT_PSEUDO_FIELDS[index].token);
    const bool hasImage = !image.isEmpty();
    if (token == QLatin1String("{name}")) {
        const CDetailsFields &fields = doc.GetItemFields();
        const CDetailsValues values = doc.ItemValues(item);
        const QString first = DETAILS::GetFirstName(fields, values);
        const QString last = DETAILS::GetSurname(fields, values);
        // Without a first name the surname stands alone, with no space before it.
        v.text = first.isEmpty() ? last : first + QLatin1Char(' ') + last;
    } else if (token == QLatin1String("{folder}")) {
        const QString home = doc.GetItemHomeFolder(item);
        // An item without a home folder gives a blank, and no folder name is asked for.
        v.text = home.isEmpty() ? QString() : doc.GetFolderName(home);
    } else if (token == QLatin1String("{label}")) {
        v.text = doc.GetItemLabel(item);
    } else if (token.startsWith(QLatin1String("{order:"))) {
        // The orders part of the job answers through its service; without it no subject
        // has an order.
        IJobOrders *orders = doc.GetOrdersService();
        if (!orders)
            return v;
        // Separates "no order" from a zero value: an unpaid order exports "0" as paid, an item
        // without an order exports a blank, and the cost follows the same rule.
        const bool hasOrder = orders->HasOrder(item);
        if (token == QLatin1String("{order:code}"))
            v.text = orders->GetOrderText(item);
        else if (token == QLatin1String("{order:decoded}"))
            v.text = orders->DescribeOrder(item);
        else if (token == QLatin1String("{order:cost}"))
            v.text = hasOrder ? FormatLocalCurrency(orders->GetOrderTotal(item)) : QString();
        else if (token == QLatin1String("{order:paid}"))
            v.text = hasOrder ? (orders->IsPaid(item) ? QStringLiteral("1") : QStringLiteral("0")) : QString();
        else if (token == QLatin1String("{order:comment}"))
            v.text = orders->GetPaymentComment(item);
    } else if (token == QLatin1String("{retouch}")) {
        v.text = doc.GetItemRetouch(item) ? QStringLiteral("1") : QStringLiteral("0");
    } else if (token == QLatin1String("{image:corrections}")) {
        // Without an image the column still gets a placeholder in the chosen format rather than a
        // blank.
        const int format = s.ImageCorrectionsFormat;
        v.text = hasImage ? FormatColorCorrectText(JobImageAdjustments::Of(doc).GetImageColorCorrect(image), format,
                                                   s.FieldDelimiter)
                          : FormatColorCorrectPlaceholder(format, s.FieldDelimiter);
        // Real text asks ExportFormatKeepsDelimiter about the format, while a placeholder keeps
        // its delimiters in the CorrectionDelimited format only.
        v.keepsDelimiter = hasImage ? ExportFormatKeepsDelimiter(format) : format == CorrectionDelimited;
    } else if (token == QLatin1String("{image:cropping}")) {
        // Works as the corrections do, but with a format setting of its own, so the two columns
        // can differ.
        const int format = s.ImageCroppingFormat;
        v.text = hasImage ? FormatCropScaleText(JobImageAdjustments::Of(doc).GetImageCropScale(image), format,
                                                s.FieldDelimiter)
                          : FormatCropScalePlaceholder(format, s.FieldDelimiter);
        v.keepsDelimiter = hasImage ? ExportFormatKeepsDelimiter(format) : format == CorrectionDelimited;
    } else if (!hasImage) {
        // The value stays blank, yet an image number is still marked numeric, so that fixed-width
        // lines treat the column alike with and without an image.
        v.numeric = token == QLatin1String("{image:no}");
    } else if (token == QLatin1String("{image:no}")) {
        v.text = QString::number(JobImageAdjustments::Of(doc).GetImageNumber(image));
        v.numeric = true;
    } else if (token == QLatin1String("{image:tag}")) {
        // This token and the file name token share one call and differ only in its flag.
        v.text = JobImageAdjustments::Of(doc).GetImageDisplayName(image, false);
    } else if (token == QLatin1String("{image:filename}")) {
        v.text = JobImageAdjustments::Of(doc).GetImageDisplayName(image, true);
    } else if (token == QLatin1String("{image:pathfilename}")) {
        v.text = JobImageAdjustments::Of(doc).GetImageFileName(image);
    } else if (token == QLatin1String("{image:pose}")) {
        // An image can have several poses, which share one column: "A" and "B" become "A;B",
        // whatever the field delimiter is.
        QStringList poses;
        for (const QString &pose : JobImageLinks::Of(doc).GetImagePoses(image))
            poses << pose;
        v.text = poses.join(QLatin1Char(';'));
    } else if (token == QLatin1String("{image:mask_on}")) {
        v.text = JobImageAdjustments::Of(doc).IsImageMaskOn(image) ? QStringLiteral("1") : QStringLiteral("0");
    } else if (token == QLatin1String("{image:mask}")) {
        v.text = JobBackgrounds::Of(doc).GetImageMaskName(image);
    } else if (token == QLatin1String("{image:background_on}")) {
        v.text = JobImageAdjustments::Of(doc).IsImageBackgroundOn(image) ? QStringLiteral("1") : QStringLiteral("0");
    } else if (token == QLatin1String("{image:background}")) {
        v.text = JobBackgrounds::Of(doc).GetImageBackgroundName(image);
    } else if (token == QLatin1String("{image:chromakey}")) {
        v.text = FormatChromaKeyText(JobImageAdjustments::Of(doc).GetImageChromaKey(image));
    } else if (token == QLatin1String("{image:chromaprotect}")) {
        v.text = FormatProtectAreasText(JobImageAdjustments::Of(doc).GetImageChromaKey(image));
    }
    return v;
}

} // namespace

// Returns the lines without line ends and adds no heading line. A `How` of 1 gives one line per
// image of an item, any other value one line per item with its primary image.
QStringList BuildDetailsExportLines(CTheDocument &doc, const DetailsExportSettings &s)
{
    const EXPORT_FIELD_MAP &map = s.FieldMap;
    const CDetailsFields &fields = doc.GetItemFields();

    // Detail-field columns resolve once: a name the job does not know stays blank.
    struct Resolved {
        // At most one of `fieldId` and `pseudo` is set. With neither, the column is blank but
        // keeps its place in the line.
        QString fieldId;
        bool numeric = false;
        int pseudo = -1;
    };
    std::vector<Resolved> columns(std::size_t(map.GetCount()));
    for (int c = 0; c < map.GetCount(); ++c) {
        const EXPORT_COLUMN &column = map.At(c);
        Resolved &r = columns[std::size_t(c)];
        // A name takes precedence over an ID: when the job does not know the name, the ID is not
        // tried instead.
        if (!column.Name.isEmpty()) {
            if (fields.HasName(column.Name)) {
                const CDetailsFields::FIELD &field = fields.GetByName(column.Name);
                r.fieldId = field.id;
                // This relies on the order of the field type enumeration: every type from
                // DetailFieldInteger to DetailFieldYesNo counts as numeric, so a type inserted
                // between them would too.
                r.numeric = field.type >= DetailFieldInteger && field.type <= DetailFieldYesNo;
            }
        } else if (!column.ID.isEmpty()) {
            r.pseudo = PseudoFieldIndex(column.ID);
        }
    }

    CItemsSort sort;
    // Has to match the number of keys filled in below; the folder key decides between items that
    // the first key leaves equal.
    sort.keyCount = 2;
    sort.keys[0].type = CItemsSort::KeyItemField;
    sort.keys[1].type = CItemsSort::KeyFolderField;
    // SortItems takes a set, so the order of the lines comes from the sort and not from
    // GetItemIds.
    ID_SET all;
    const ID_LIST allItems = doc.GetItemIds();
    for (const QString &item : allItems.Items())
        all.ids.insert(item);
    const ID_LIST items = doc.SortItems(all, sort);

    // Any file type other than 1 is written in fixed width.
    const bool delimited = s.FileType == 1;
    // The tab setting overrides the delimiter character.
    const QChar separator = s.FieldDelimitedTab ? QLatin1Char('\t') : s.FieldDelimiter;
    QStringList lines;
    for (const QString &item : items.Items()) {
        const QString primary = doc.GetItemPrimaryImage(item);
        std::vector<QString> images;
        // The primary image is held back and added last: images A, B and C with primary B give
        // lines for A, C and B. It is added once, even when the item's image list does not contain
        // it.
        if (s.How == 1) {
            const ID_LIST matched = doc.GetItemImageIds(item);
            for (const QString &image : matched.Items())
                if (image != primary)
                    images.push_back(image);
            if (!primary.isEmpty())
                images.push_back(primary);
        }
        // An item without images still gets one line, with an empty image id, so it does not drop
        // out of the export.
        if (images.empty())
            images.push_back(s.How == 1 ? QString() : primary);

        // Fetched once per item and shared by all its lines.
        const CDetailsValues values = doc.ItemValues(item);
        for (const QString &image : images) {
            QString line;
            for (int c = 0; c < map.GetCount(); ++c) {
                const Resolved &r = columns[std::size_t(c)];
                ExportValue v;
                if (!r.fieldId.isEmpty()) {
                    v.text = VariantToText(values.GetValue(r.fieldId));
                    v.numeric = r.numeric;
                } else if (r.pseudo >= 0) {
                    v = PseudoFieldValue(doc, s, r.pseudo, item, image);
                }
                // Cleaning comes before fitting because it can change the text, and the fixed
                // width has to apply to the final characters.
                const QString text =
                    CleanExportValue(v.text, delimited, s.FieldDelimitedTab, s.FieldDelimiter, v.keepsDelimiter);
                if (delimited) {
                    // The separator goes before every column but the first, blank ones included:
                    // "a", blank and "c" with a comma give "a,,c".
                    if (c)
                        line += separator;
                    line += text;
                } else {
                    // No separator here: a reader finds the columns by position, so every value,
                    // blank ones too, is fitted to its mapped length.
                    line += FitFixedWidth(text, map.LengthAt(c), v.numeric);
                }
            }
            lines << line;
        }
    }
    return lines;
}

// On failure this returns false, fills `error` when it is not null, and leaves an existing file at
// `path` as it was.
bool WriteDetailsExportFile(CTheDocument &doc, const DetailsExportSettings &settings, const QString &path,
                            QString *error)
{
    // Data goes to a temporary file that takes the target's place in commit(); leaving the
    // function without a commit discards it.
    QSaveFile file(path);
    // Unbuffered, so that a short write (a full disc, a size limit) shows in write()'s count
    // and the target is never replaced by a cut file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Windows-1252 while every character fits (the bytes peers have always read), else
    // UTF-8 behind its mark, which the details import reads back.
    QString whole;
    // Every line gets a line end, the last one included.
    for (const QString &line : BuildDetailsExportLines(doc, settings)) {
        whole += line;
        whole += QStringLiteral("\r\n");
    }
    // Converted in one piece because the encoding holds for the whole file: a single character
    // outside Windows-1252 switches all of it to UTF-8.
    const QByteArray bytes = text::ToWindows1252OrMarkedUtf8(whole);
    qint64 done = 0;
    // One write may take only part of the data: if 4096 of 10000 bytes are accepted, the next call
    // starts at 4096. A result of 0 or less ends the loop, so a full disc cannot keep it running.
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += n;
    }
    // An export without lines has nothing to write, passes this test with 0 on both sides and
    // commits an empty file.
    if (done != bytes.size()) {
        // A short write does not have to set the file's own error, so the system's error text
        // fills in. It is read before cancelWriting(), which could change errno.
        if (error)
            *error = file.error() != QFileDevice::NoError ? file.errorString() : QString::fromLocal8Bit(std::strerror(errno));
        file.cancelWriting();
        return false;
    }
    // Only here does the new file replace the old one, and this step can still fail after every
    // byte was written.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
