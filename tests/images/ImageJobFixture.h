#pragma once
// A job document with the images part for the image store's tests: a new job in a temporary
// folder, pictures made in code and stored as images, and the raw streams of the job file.

#include "common/Archive.h"
#include "common/MyException.h"
#include "document/Document.h"
#include "document/JobApplication.h"
#include "images/ImageEvents.h"
#include "images/ImageStore.h"
#include "images/ImagesList.h"
#include "images/JobImages.h"
#include "images/JobStoredBitmaps.h"
#include "engine/imaging/Bitmap.h"
#include "platform/storage/Storage.h"
#include "support/ImagingFixtures.h"
#include "support/StoredBytes.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>
#include <vector>

namespace imagejob {

inline std::shared_ptr<jvqImage::IBitmap> Picture(int w, int h)
{
    auto bitmap = jvqImage::CreateBitmap();
    bitmap->SetImage(imaging_fixtures::Gradient(w, h));
    return bitmap;
}

inline QImage Pixels(const std::shared_ptr<jvqImage::IBitmap> &bitmap)
{
    return bitmap ? bitmap->GetImage().convertToFormat(QImage::Format_RGB888) : QImage();
}

/// A new, untitled job with the images part; Save gives it a file in the folder.
struct ImageJob {
    QTemporaryDir dir;
    HeadlessJobApplication app;
    std::unique_ptr<CTheDocument> doc;
    std::shared_ptr<ImageOptionValues> options = std::make_shared<ImageOptionValues>();

    ImageJob()
    {
        app.filesPath = dir.path();
        doc = std::make_unique<CTheDocument>(&app);
        InstallImagesJobPart(*doc);
        JobImages::Of(*doc).Store().SetOptions(options);
        EXPECT_TRUE(doc->NewFile());
    }

    QString Path(const QString &name) const { return dir.filePath(name); }

    /// Saves under the name in the folder (Save As the first time, Save afterwards).
    QString Save(const QString &name = QStringLiteral("Job.vqk"))
    {
        if (doc->IsUntitled()) {
            app.nextSavePath = Path(name);
            EXPECT_TRUE(doc->SaveFileAs());
        } else {
            EXPECT_TRUE(doc->SaveFile());
        }
        return doc->GetPathName();
    }

    /// Stores the bitmap as a new image with that number and adds its record; returns the id.
    /// A null bitmap adds a blank placeholder.
    QString Add(std::int32_t number, const std::shared_ptr<jvqImage::IBitmap> &bitmap,
                const QString &fileName = QString(), bool previewOnly = false, const IMPORT_ADJUST &adjust = {})
    {
        CImagesList::IMAGE image;
        const IMAGEBITMAP stored = JobStoredBitmaps::Of(*doc).CreateImageBitmaps(bitmap, previewOnly, adjust);
        image.id = stored.id;
        image.number = number;
        image.fileName = fileName;
        image.flags = CImagesList::FlagReplaced | (bitmap ? 0u : std::uint32_t(CImagesList::FlagBlank));
        if (previewOnly) {
            image.flags |= CImagesList::FlagPreviewOnly;
            image.SetCorrection(adjust);
        }
        JobImages::Of(*doc).GetImagesList().Add(image);
        return image.id;
    }
};

/// A second document that opens a saved job.
struct Reader {
    HeadlessJobApplication app;
    std::unique_ptr<CTheDocument> doc;

    explicit Reader(const QString &path, bool readOnly = false)
    {
        doc = std::make_unique<CTheDocument>(&app);
        InstallImagesJobPart(*doc);
        opened = doc->OpenFile(path, readOnly);
    }
    bool opened = false;
};

using storedbytes::StreamBytes;

/// Replaces (or creates) one stream of the open job's images part, inside the image's
/// storage when id is not empty.
inline void PutImageStream(CTheDocument &doc, const QString &id, const QString &name, const QByteArray &bytes)
{
    IStoragePtr storage = JobStoredBitmaps::Of(doc).OpenImagesStorage();
    if (!id.isEmpty()) {
        IStoragePtr sub;
        ASSERT_TRUE(SUCCEEDED(storage->OpenStorage(MakeImageStorageName(id), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, sub)));
        storage = sub;
    }
    IStreamPtr stream;
    ASSERT_TRUE(SUCCEEDED(storage->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, stream)));
    std::uint32_t written = 0;
    ASSERT_TRUE(SUCCEEDED(stream->Write(bytes.constData(), std::uint32_t(bytes.size()), &written)));
}

/// Writes the list over the images list of a closed job file, as a save writes it: how a
/// file that an earlier version saved with a list that the open refuses is made again.
inline void WriteImagesList(const QString &path, const CImagesList &list)
{
    jvq::TArchiveMemory ar;
    ar.WriteUInt16(0x0100);
    // Written with the repeats the save would refuse: that is the file made.
    [[maybe_unused]] const CImagesList::Repeats repeats = list.Write(ar);
    std::shared_ptr<IStorage> root;
    ASSERT_TRUE(SUCCEEDED(StgOpenStorage(path, STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root)));
    std::shared_ptr<IStorage> images;
    ASSERT_TRUE(SUCCEEDED(
        root->OpenStorage(JobStoredBitmaps::GetImagesStorageName(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, images)));
    std::shared_ptr<IStream> stream;
    ASSERT_TRUE(SUCCEEDED(
        images->CreateStream(QStringLiteral("@List"), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, stream)));
    std::uint32_t written = 0;
    ASSERT_TRUE(SUCCEEDED(stream->Write(ar.Data(), ar.Length(), &written)));
    stream.reset();
    images.reset();
    ASSERT_TRUE(SUCCEEDED(root->Commit(STGC_DEFAULT)));
}

using storedbytes::FileBytes;

/// Records every image event it receives, with the document's modified flag at that moment.
class RecordingSink : public EventSink
{
public:
    struct Seen {
        const std::type_info *type;
        QString id;
        std::int32_t number;
        bool modified;
    };

    explicit RecordingSink(CTheDocument &doc) : m_doc(doc) { doc.Attach(this); }

    std::int32_t OnEvent(EventSource *, Event *event) override
    {
        if (auto *image = dynamic_cast<ImageEvent *>(event))
            seen.push_back({&typeid(*event), image->id, image->number, m_doc.IsModified()});
        return 0;
    }

    template <class E>
    int Count() const
    {
        int n = 0;
        for (const auto &s : seen)
            n += *s.type == typeid(E) ? 1 : 0;
        return n;
    }

    std::vector<Seen> seen;

private:
    CTheDocument &m_doc;
};

} // namespace imagejob
