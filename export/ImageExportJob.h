#pragma once
// What the images export needs of the job: its images and their pictures, and its subjects
// with their matched images and home folders. The export dialog works on this interface;
// DocumentExportJob answers it from the open job, tests may answer it themselves.
//
// UI thread only.

#include "images/ImagesList.h"
#include "export/ImageExportPlan.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <set>
#include <vector>

class CTheDocument;
namespace jvqImage {
class IBitmap;
}

/// The parts of one image that make its exported picture.
struct ImageExportPictures
{
    std::shared_ptr<jvqImage::IBitmap> mask;       // null when the image's mask is off
    std::shared_ptr<jvqImage::IBitmap> background; // null when its background is off
    CROPSCALE crop;
    std::shared_ptr<jvqImage::IBitmap> display;    // null for an image without a display bitmap
};

class IImageExportJob
{
public:
    virtual ~IImageExportJob() = default;

    /// Every image of the job in list order.
    virtual std::vector<QString> ImageIds() = 0;
    virtual bool IsImageBlank(const QString &id) = 0;
    virtual bool IsImageOff(const QString &id) = 0;
    /// The subject detail fields' names, in the fields' order.
    virtual QStringList FieldNames() = 0;
    /// Every subject in subject-list order with its matched images that are in `chosen`, in
    /// match order (subjects left without one are left out). `field` names the detail field
    /// whose value names the subject (without regard to case); empty or unknown, the name is
    /// "surname, first name".
    virtual std::vector<ImageExportSubject> CollectSubjects(const std::set<QString> &chosen, const QString &field) = 0;
    /// The mask, background, crop and display picture of the image.
    virtual ImageExportPictures GetPictures(const QString &id) = 0;
    /// The full-quality picture; a missing or unreadable file raises CMyException with
    /// E_CANNOT_FIND_IMAGE_FILE or E_CANNOT_OPEN_IMAGE_FILE.
    virtual std::shared_ptr<jvqImage::IBitmap> RenderFinal(const QString &id) = 0;
    /// The image's stored file name, as the messages about its file show it.
    virtual QString ImageFileName(const QString &id) = 0;
    /// The work that makes RenderFinal's picture on a worker thread, its source read now; with
    /// a non-empty out, decoded only as large as a picture cut and scaled to out needs (see
    /// ExportRenderJob). Null when the job makes none ahead: RenderFinal is asked at the
    /// picture's turn.
    virtual std::function<std::shared_ptr<jvqImage::IBitmap>()> PrepareFinal(const QString &id, QSize out)
    {
        return {};
    }
};

/// The export's view of an open job document.
class DocumentExportJob : public IImageExportJob
{
public:
    explicit DocumentExportJob(CTheDocument &doc) : m_doc(doc) {}

    std::vector<QString> ImageIds() override;
    bool IsImageBlank(const QString &id) override;
    bool IsImageOff(const QString &id) override;
    QStringList FieldNames() override;
    std::vector<ImageExportSubject> CollectSubjects(const std::set<QString> &chosen, const QString &field) override;
    ImageExportPictures GetPictures(const QString &id) override;
    std::shared_ptr<jvqImage::IBitmap> RenderFinal(const QString &id) override;
    QString ImageFileName(const QString &id) override;
    std::function<std::shared_ptr<jvqImage::IBitmap>()> PrepareFinal(const QString &id, QSize out) override;

private:
    CTheDocument &m_doc;
};
