/*
 * Answers the export dialog's questions from the open document and its image parts. The object
 * holds only a reference to the document, which must outlive it, and reads afresh on each call.
 * CollectSubjects joins subjects with their chosen images, names and folder paths for the export
 * plan. A final picture comes from RenderFinal at once, or from a job that PrepareFinal readies
 * for a worker.
 */
#include "export/ImageExportJob.h"

#include "common/SharedContainers.h"
#include "document/Document.h"
#include "document/details/DetailsValues.h"
#include "engine/imaging/Bitmap.h"
#include "export/ExportPicturesAhead.h"
#include "images/JobBackgrounds.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageOperations.h"
#include "images/JobImages.h"

std::vector<QString> DocumentExportJob::ImageIds()
{
    return JobImageOperations::Of(m_doc).GetImageIds().Items();
}

bool DocumentExportJob::IsImageBlank(const QString &id)
{
    return JobImageAdjustments::Of(m_doc).IsImageBlank(id);
}

bool DocumentExportJob::IsImageOff(const QString &id)
{
    return JobImageAdjustments::Of(m_doc).IsImageOff(id);
}

QStringList DocumentExportJob::FieldNames()
{
    QStringList names;
    const CDetailsFields &fields = m_doc.GetItemFields();
    for (std::int32_t i = 0; i < fields.GetCount(); ++i)
        names << fields.GetAt(i).name;
    return names;
}

std::vector<ImageExportSubject> DocumentExportJob::CollectSubjects(const std::set<QString> &chosen,
                                                                   const QString &field)
{
    // The field's name is resolved to its id once, ahead of the subjects, and the first match
    // wins. An unknown name leaves the id empty, which selects the surname and first name below.
    QString fieldId;
    if (!field.isEmpty()) {
        const CDetailsFields &fields = m_doc.GetItemFields();
        for (std::int32_t i = 0; i < fields.GetCount(); ++i) {
            if (fields.GetAt(i).name.compare(field, Qt::CaseInsensitive) == 0) {
                fieldId = fields.GetAt(i).id;
                break;
            }
        }
    }

    std::vector<ImageExportSubject> subjects;
    const ID_LIST items = m_doc.GetItemIds();
    for (const QString &item : items.Items()) {
        ImageExportSubject subject;
        subject.id = item;
        const ID_LIST images = m_doc.GetItemImageIds(item);
        for (const QString &image : images.Items()) {
            if (chosen.count(image) == 0)
                continue;
            // The stored file name is fetched for linked images only. For the others the plan uses
            // the number, such as "[12]", when original names are wanted.
            const bool linked = JobImageAdjustments::Of(m_doc).IsImageLinked(image);
            subject.images.push_back({image, int(JobImageAdjustments::Of(m_doc).GetImageNumber(image)), linked,
                                      linked ? JobImageAdjustments::Of(m_doc).GetImageFileName(image) : QString()});
        }
        if (subject.images.empty())
            continue;
        if (fieldId.isEmpty()) {
            // The name is handed over in two parts, "Lee" and ", Ann", so that the plan can
            // shorten the surname first. The second part is never empty here, so the plan falls
            // back to the subject's id only for an empty field value.
            subject.name = m_doc.GetItemLastName(item);
            subject.nameEnd = QStringLiteral(", ") + m_doc.GetItemFirstName(item);
        } else {
            subject.name = VariantToText(m_doc.GetItemValue(item, fieldId));
        }
        // The home folder's levels, top-most first; a folder seen twice ends the walk, so a
        // damaged tree cannot hold the export in a loop.
        QString folder = m_doc.GetItemHomeFolder(item);
        // Without an existing home folder the key and path stay empty, and the plan writes "_"
        // where it needs a folder name.
        if (!folder.isEmpty() && m_doc.FolderExists(folder)) {
            subject.homeFolderKey = folder;
            std::set<QString> seen;
            // The walk goes upwards and prepends: for C inside B inside A the path grows from C to
            // B, C and then A, B, C.
            while (!folder.isEmpty() && seen.insert(folder).second) {
                subject.homeFolderPath.prepend(m_doc.GetFolderName(folder));
                folder = m_doc.GetParentFolderId(folder);
            }
        }
        subjects.push_back(std::move(subject));
    }
    return subjects;
}

ImageExportPictures DocumentExportJob::GetPictures(const QString &id)
{
    ImageExportPictures pictures;
    pictures.mask = JobBackgrounds::Of(m_doc).GetImageMaskBitmap(id, true);
    pictures.background = JobBackgrounds::Of(m_doc).GetImageBackgroundBitmap(id, true);
    pictures.crop = JobImageAdjustments::Of(m_doc).GetImageCropScale(id);
    pictures.display = JobImages::Of(m_doc).GetImageBitmap(id, 4);
    return pictures;
}

std::shared_ptr<jvqImage::IBitmap> DocumentExportJob::RenderFinal(const QString &id)
{
    return JobImages::Of(m_doc).RenderImageBitmap(id);
}

QString DocumentExportJob::ImageFileName(const QString &id)
{
    return JobImageAdjustments::Of(m_doc).GetImageFileName(id);
}

std::function<std::shared_ptr<jvqImage::IBitmap>()> DocumentExportJob::PrepareFinal(const QString &id, QSize out)
{
    try {
        // The crop and the source are read here, on the calling thread, and the job keeps its own
        // copy of the crop. An empty result makes ExportPicturesAhead start nothing for this
        // picture.
        return ExportRenderJob(m_doc, id, JobImageAdjustments::Of(m_doc).GetImageCropScale(id), out);
    } catch (...) {
        // A picture whose source cannot be read is rendered at its turn, where that is reported.
        return {};
    }
}
