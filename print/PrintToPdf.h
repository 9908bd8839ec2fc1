#pragma once
// CPrintToPdf: the print target that writes one print run as one PDF file in the PDF output
// folder, one PDF page per page or, when the page is cut at its cut marks, per piece. Each
// image, mask and colour profile goes into the file once, however many pages use it.
//
// The file is named after the job's title and a number drawn from 0 to 10000
// ("Class 5_B_0007.pdf"). The writer builds it beside that name and puts it in place only
// when the run finishes well: a cancelled or failed run leaves no half file, and a file of
// the same name stays as it was. Pages write their images' JPEG copies, and the target its
// temporary JPEG files, into a private working folder (mode 0700) made by Open under the
// temporary folder and removed with everything in it when the target goes. A linked JPEG
// goes in (or is named) with its bytes as the camera wrote them; the page turns and mirrors
// it upright as its EXIF orientation says, since no PDF reader does.
//
// UI thread only; the imaging engine is called synchronously.

#include "common/Md5.h"
#include "common/geometry/JvqFrame.h"
#include "engine/components/ImportAdjust.h"
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/PageObject.h"
#include "print/PrintTo.h"
#include "print/PrintToPdfItems.h"
#include "print/pdf/Pdf.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class QRandomGenerator;

namespace jvqImage {
class ImageParseItems;
class OnDemandAccess;
struct ClipShape;
} // namespace jvqImage

class CPrintToPdf : public CPrintTo
{
public:
    /// The state of one run's PDF: the writer, the page being built, the working folder and
    /// the caches that keep every image, mask and colour space to one object per file.
    struct JOB
    {
        CTheDocument *document = nullptr;
        /// The page being composed; lends FetchPrintBitmap for linked images.
        CPage *page = nullptr;
        QString outputPath;
        QString workingFolder;
        std::unique_ptr<CPdf> writer;
        std::unique_ptr<CPdf::PAGE_CONTENT> content;

        std::map<QString, CPdf::IMAGE_INFO> imagesById;
        std::map<std::uint32_t, IMPORT_ADJUST> correctionsByImage;
        /// The EXIF orientation (2 to 8) of a linked file whose bytes went in as they are,
        /// by image object number: the camera's turn and mirror, drawn with the stored turns.
        std::map<std::uint32_t, int> fileOrientationsByImage;
        std::map<MD5_DIGEST, CPdf::IMAGE_INFO> bitmapsByDigest;
        std::map<MD5_DIGEST, CPdf::IMAGE_INFO> masksByDigest;
        std::map<std::int32_t, std::uint32_t> colorSpaces;
        std::map<std::int32_t, std::uint32_t> builtinProfiles;
        std::map<MD5_DIGEST, std::uint32_t> jobProfiles;

        // Composition of a page or piece into `content`.
        void ComposePage(CPage *page, const jvqImage::Frame &frame);
        void WalkItems(const jvqImage::Frame &visible, const std::shared_ptr<jvqImage::ImageParseItems> &items,
                       const std::shared_ptr<jvqImage::IBitmap> &mask, const jvqImage::Frame &maskFrame);
        void DrawLeaf(const std::shared_ptr<jvqImage::IFrameObject> &object, const jvqImage::Frame &frame,
                      const jvqImage::ClipShape &clip, const std::shared_ptr<jvqImage::IBitmap> &mask,
                      const jvqImage::Frame &maskFrame);
        void DrawBitmapItem(const std::shared_ptr<jvqImage::IFrameObject> &object,
                            const pdf_items::CAPABILITIES &caps, const jvqImage::Frame &frame,
                            const jvqImage::ClipShape &clip, std::shared_ptr<jvqImage::IBitmap> mask,
                            const jvqImage::Frame &maskFrame);
        void DrawContentItem(const pdf_items::CAPABILITIES &caps, const jvqImage::Frame &frame);
        void ClipToFrame(const jvqImage::Frame &frame);

        // Embedding.
        void RegisterColorSpace(std::int32_t profileId);
        std::uint32_t BuiltinColorSpace(std::int32_t id);
        std::uint32_t AddJobProfileColorSpace(std::int32_t profileId);
        CPdf::IMAGE_INFO EmbedImageById(const QString &id, const std::shared_ptr<jvqImage::IFrameObject> &object,
                                        const pdf_items::CAPABILITIES &caps, const jvqImage::RECT &target);
        CPdf::IMAGE_INFO EmbedBitmap(const std::shared_ptr<jvqImage::IBitmap> &bitmap, std::uint32_t colorSpace);
        CPdf::IMAGE_INFO EmbedMask(const std::shared_ptr<jvqImage::IBitmap> &mask);
        IMPORT_ADJUST GetImageCorrection(const CPdf::IMAGE_INFO &info) const;
        /// The EXIF orientation recorded for the image's file; 1 (as stored) when none.
        int GetFileOrientation(const CPdf::IMAGE_INFO &info) const;

    private:
        // The page image's on-demand access while a page is composed: what its host refused
        // shows nothing, nor does what it holds.
        const jvqImage::OnDemandAccess *access = nullptr;
        // The job image a reference ("@n" or an id) names; empty when the job has none.
        QString ImageIdOf(const QString &reference) const;
        // A linked file may go in as it is: no adjustment of the image but quarter turns
        // (an image the job does not know has none).
        bool IsUnadjusted(const QString &imageId) const;
        std::string MakeTemporaryJpeg() const;
    };

    /// A new target on the document, or null when memory runs out.
    static std::unique_ptr<CPrintToPdf> Create(CTheDocument *doc);

    explicit CPrintToPdf(CTheDocument *doc);
    ~CPrintToPdf() override;

    bool Open() override;
    bool OutputPage(CPrintingDlg *progress, CPage *page, int copies, int variant) override;
    /// ok: the file is finished and put in place; else it is dropped. False when finishing
    /// failed (the error is recorded).
    bool Close(bool ok) override;

    /// Writes the part of the page the frame covers (the unit frame: all of it) as one
    /// PDF page. False on failure (recorded) or when the run was cancelled.
    bool WritePdfPage(CPage *page, const jvqImage::Frame &frame);

    const JOB &Job() const { return m_job; }
    JOB &Job() { return m_job; }
    /// The generator the file number is drawn from; null restores the system's.
    static void SetRandomGenerator(QRandomGenerator *generator);

private:
    bool Fail(std::int32_t code) { return SetError(code, false); }

    JOB m_job;
};

/// True for a text of more than one character that begins with two backslashes.
bool IsUncPath(const QString &path);
