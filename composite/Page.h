#pragma once
// CPage: the printable page every renderer and print target works on. It answers what a
// print target asks (texts, page count and index, size, cut marks), hands out the page as
// an imaging-engine object tree in one of three qualities, draws itself through a draw
// request, and feeds the engine subject pixels on demand.
//
// That last part is the image-access connection: the page's object tree holds placeholders
// that name a job image by a reference instead of carrying pixels; when the engine needs
// them it asks the page (the access sink), which fetches the bitmap from the job, dresses
// the placeholder's picture with crop, aspect, mask, background and colour space, and lets
// go of the pixels when told. Links are kept by the placeholder's identity and hold no
// reference on it; the owner disconnects its placeholders before the page goes.
//
// Built on the UI thread with the job document; everything runs there. The engine raises
// the access requests synchronously from inside a render or a save, so a print-quality
// request may show the retry box in the middle of a print job.

#include "composite/PageFrames.h"
#include "design/CutMarks.h"
#include "document/DocumentUser.h"
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/PageKinds.h"
#include "engine/imaging/PageObject.h"
#include "platform/storage/Storage.h"

#include <QSizeF>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>

class CPage : public CTheDocumentUser
{
public:
    /// Image qualities of GetImage, Draw and the links.
    enum Quality : std::int32_t { QualityScreen = 0, QualityDraft = 1, QualityPrint = 2 };

    /// One placeholder whose access requests the page answers.
    struct IMAGE_LINK
    {
        std::int32_t quality = QualityScreen;
        QString reference; // an image id, or "@" and an image number
        std::uint32_t cookie = 0;
    };

    /// Print quality takes the job images' draft bitmaps instead of their full-quality ones.
    /// One flag for every page; the print command sets it, nothing else writes it.
    static bool s_useDrafts;

    /// doc may be null (a page that follows no job, as the cutter's header page).
    explicit CPage(CTheDocument *doc);
    ~CPage() override;
    CPage(const CPage &) = delete;
    CPage &operator=(const CPage &) = delete;

    // What print targets ask. Texts are empty, one page, index 0 unless a page says more.
    virtual QString GetTitle();
    virtual QString GetTextN();
    virtual QString GetTextT();
    virtual QString GetFileText();
    virtual QString GetTextC();
    virtual std::int32_t GetPageCount();
    virtual std::int32_t GetPageIndex();
    /// Selects a page and returns the previous index; the base has one page: -1, no change.
    virtual std::int32_t SetPageIndex(std::int32_t index);
    virtual jvqImage::TJvqSize GetPageSize() = 0;
    /// The page as an object tree in the quality; null when there is none.
    virtual std::shared_ptr<jvqImage::IFrameObject> GetImage(std::int32_t quality) = 0;
    virtual bool IsCompositeKind();
    virtual void BuildPageImage();
    virtual bool HasPendingImages();
    virtual bool UpdateLayout();
    virtual bool LoadNextImage(std::int32_t *loaded);
    virtual void LoadAllImages();
    virtual CUTMARKS GetCutMarks();
    virtual bool IsCompositePage();
    /// White under the page's frame, then the page's image for the request's quality drawn
    /// colour-managed (printer management for PAGE_DRAW_PRINT, else display), bounded by the
    /// options' frame and the mapping's clip. No image: nothing is drawn. A failing render
    /// raises ComError.
    virtual void Draw(PAGE_DRAW request);

    /// Print-quality bitmaps go into this storage as streams, one per image, instead of
    /// into the placeholders (print-job files). Null by default.
    void SetImageObject(const std::shared_ptr<IStorage> &storage);
    std::shared_ptr<IStorage> GetImageObject() const { return m_imageStore; }
    /// Folder prefix (ending with a separator) under which print-quality bitmaps are saved
    /// as JPEG copies (PDF output). Empty by default.
    void SetName(const QString &name);
    QString GetName() const { return m_name; }

    /// Starts answering the placeholder's access requests with the job image `reference`
    /// in `quality`. A placeholder already connected: CMyException E_UNEXPECTED (the first
    /// link kept); an object that is no on-demand holder: CMyException E_NOINTERFACE.
    void ConnectImage(const std::shared_ptr<IUnknown> &image, std::int32_t quality, const QString &reference);
    /// Stops answering them; quiet for an object that is not connected.
    void DisconnectImage(const std::shared_ptr<IUnknown> &image);
    bool IsImageConnected(const std::shared_ptr<IUnknown> &image) const;

    /// The print-quality bitmap of a job image (the draft one with s_useDrafts); null for a
    /// reference the job does not know, or when the operator ignores a missing file.
    std::shared_ptr<jvqImage::IBitmap> FetchPrintBitmap(const QString &reference);
    /// The same for a picture drawn in a holder `cell` device pixels large: a JPEG file linked
    /// from disk is decoded only as large as the cell needs at that size, after its crop
    /// (PrintDecodeReduction, composite/Render.h), unless the image is turned by an angle,
    /// chroma-keyed or sharpened (steps that work in pixels); anything else, and an empty
    /// cell, as FetchPrintBitmap(reference).
    std::shared_ptr<jvqImage::IBitmap> FetchPrintBitmap(const QString &reference, const QSizeF &cell);

    /// The access sink the engine calls; it forwards to the page while the page lives and
    /// answers "no" afterwards.
    class XImageAccessEventsSink;
    /// The sink as the engine sees it (what ConnectImage advises on each placeholder).
    std::shared_ptr<jvqImage::IHolderAccessEvents> GetImageAccessEventsSink() const;

protected:
    /// Renders the image for the request onto request.dc, colour-managed for a printer
    /// (PAGE_DRAW_PRINT) or the display, bounded by the options' frame and the mapping's clip
    /// (mirrored with the drawing). A failing render raises ComError. What Draw does after
    /// the white; pages that draw into a painter of their own use it too.
    static void RenderColourManaged(const std::shared_ptr<jvqImage::IFrameObject> &image, const PAGE_DRAW &request);
    /// Fills the placeholder's picture with the job image in the quality. Throws on failure.
    virtual void OnImageAccess(jvqImage::IContentHolder *item, const QString &reference, std::int32_t quality);
    /// Frees the pixels the placeholder's picture holds.
    virtual void OnImageRelease(jvqImage::HolderObject *item);

private:
    friend class XImageAccessEventsSink;
    bool AccessRequest(jvqImage::HolderObject *item);
    void ReleaseRequest(jvqImage::HolderObject *item);
    // Steps of a print-quality access.
    void StoreInImageStore(const std::shared_ptr<jvqImage::IFrameObject> &content, const QString &reference,
                           const std::shared_ptr<jvqImage::IBitmap> &bitmap);
    bool SaveJpegCopy(const std::shared_ptr<jvqImage::IFrameObject> &content, const QString &reference,
                      const std::shared_ptr<jvqImage::IBitmap> &bitmap);

    /// While a print-quality Draw renders: the device size of every connected placeholder
    /// on the output, by identity, so that its picture is decoded no larger than it is drawn.
    void MeasurePrintCells(const std::shared_ptr<jvqImage::IFrameObject> &image, const PAGE_DRAW &request);
    /// The cell a placeholder's print-quality picture is decoded for; empty: whole.
    QSizeF PrintCellOf(const void *identity, bool linked) const;

    std::shared_ptr<IStorage> m_imageStore;
    QString m_name;
    std::map<const void *, QSizeF> m_printCells;
    std::shared_ptr<XImageAccessEventsSink> m_xImageAccessEventsSink;
    /// By the placeholder's identity (its most-derived address); no reference held.
    std::map<const void *, IMAGE_LINK> m_links;
};
