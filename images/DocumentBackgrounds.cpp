// The document's members for its backgrounds and masks: thin calls into the two picture
// libraries, which reach the job through the document as their host.

#include "images/DocumentBackgrounds.h"

#include "document/Document.h"
#include "images/ImagesList.h"
#include "images/PictureLibrary.h"

// A named namespace: CTheDocument::PictureLibraries, a member of a class of the header, holds
// the host.
namespace document_pictures {

// Lets the picture libraries reach storage, settings and the image list through an interface
// instead of through CTheDocument itself. It holds a plain reference, so it must not outlive the
// document.
class DocumentPictureHost : public IPictureLibraryHost
{
public:
    explicit DocumentPictureHost(CTheDocument &doc) : m_doc(doc) {}

    // Asked of the document on every call and not held here, so the host has no storage of its own
    // that could go stale when the job's root changes.
    std::shared_ptr<IStorage> Root() override { return m_doc.RootStorage(); }
    std::shared_ptr<IStorage> OpenStorage(const std::shared_ptr<IStorage> &parent, const QString &name,
                                          bool create) override
    {
        return m_doc.OpenStorage(parent, name, create);
    }
    std::shared_ptr<IStream> OpenStream(const std::shared_ptr<IStorage> &parent, const QString &name,
                                        bool create) override
    {
        return m_doc.OpenStream(parent, name, create);
    }
    bool IsReadOnly() override { return m_doc.IsReadOnly(); }
    // A library can only set the modified mark through this call, never clear it.
    void SetModified() override { m_doc.SetModified(true); }
    // Read from the document at each call; the host keeps no copy that a change of the stored
    // image size would leave behind.
    std::uint64_t FinalBudget() override { return m_doc.StoredImageSize(); }
    // Only image ids reach this test, never "@" and a number.
    bool ImageExists(const QString &id) override { return m_doc.GetImagesList().Contains(id); }

private:
    CTheDocument &m_doc;
};

} // namespace document_pictures

struct CTheDocument::PictureLibraries
{
    explicit PictureLibraries(CTheDocument &doc)
        : host(doc), backgrounds(BackgroundsFamily(), host), masks(MasksFamily(), host)
    {
    }

    // Must stay declared before the two libraries: members are built in declaration order and both
    // constructors receive the host. Destruction runs in reverse, so the libraries go while the
    // host still exists.
    document_pictures::DocumentPictureHost host;
    CPictureLibrary backgrounds;
    CPictureLibrary masks;
};

CTheDocument::PictureLibraries &CTheDocument::Pictures()
{
    // Both libraries are made together on first use, even when only one is asked for. Whatever
    // goes through Pictures() therefore creates them, while the Clear and Name methods below test
    // the pointer themselves and create nothing.
    if (!m_pictureLibraries)
        m_pictureLibraries = std::make_shared<PictureLibraries>(*this);
    return *m_pictureLibraries;
}

CPictureLibrary &CTheDocument::BackgroundsLibrary() { return Pictures().backgrounds; }
CPictureLibrary &CTheDocument::MasksLibrary() { return Pictures().masks; }

// The cast is unchecked. It holds only as long as the library built from BackgroundsFamily() has a
// table of type Backgrounds; the same goes for Masks and MasksFamily() in the next method.
Backgrounds &CTheDocument::GetBackgrounds() { return static_cast<Backgrounds &>(BackgroundsLibrary().Table()); }
Masks &CTheDocument::GetMasks() { return static_cast<Masks &>(MasksLibrary().Table()); }
CObjectLinksOneMany &CTheDocument::GetBackgroundLinks() { return BackgroundsLibrary().Links(); }
CObjectLinksOneMany &CTheDocument::GetMaskLinks() { return MasksLibrary().Links(); }
// The two families keep their pictures in different caches: backgrounds in a CBitmapCache, masks
// in a MaskCache. The accessors are therefore not interchangeable, though fullSize picks one of a
// library's caches in both.
CBitmapCache &CTheDocument::GetBackgroundCache(bool fullSize) { return BackgroundsLibrary().BitmapCache(fullSize); }
MaskCache &CTheDocument::GetMaskCache(bool fullSize) { return MasksLibrary().PictureCache(fullSize); }

void CTheDocument::ReadBackgroundsPart() { BackgroundsLibrary().ReadPart(); }
void CTheDocument::ReadMasksPart() { MasksLibrary().ReadPart(); }
void CTheDocument::WriteBackgroundsPart() { BackgroundsLibrary().WritePart(); }
void CTheDocument::WriteMasksPart() { MasksLibrary().WritePart(); }

void CTheDocument::ClearBackgrounds()
{
    // Without libraries nothing has been read or added, so there is nothing to clear, and clearing
    // a document that never used backgrounds does not build them.
    if (m_pictureLibraries)
        m_pictureLibraries->backgrounds.Clear();
}

void CTheDocument::ClearMasks()
{
    if (m_pictureLibraries)
        m_pictureLibraries->masks.Clear();
}

void CTheDocument::PurgeUnusedBackgrounds() { BackgroundsLibrary().PurgeUnused(); }
void CTheDocument::PurgeUnusedMasks() { MasksLibrary().PurgeUnused(); }
IStoragePtr CTheDocument::OpenBackgroundsStorage() { return BackgroundsLibrary().OpenPartStorage(); }
IStoragePtr CTheDocument::OpenMasksStorage() { return MasksLibrary().OpenPartStorage(); }

void CTheDocument::WriteBackgroundImage(const QString &id, const std::shared_ptr<jvqImage::IBitmap> &picture)
{
    BackgroundsLibrary().WriteImage(id, picture);
}

void CTheDocument::WriteMaskImage(const QString &id, const std::shared_ptr<jvqImage::IBitmap> &picture)
{
    MasksLibrary().WriteImage(id, picture);
}

std::shared_ptr<jvqImage::IBitmap> CTheDocument::LoadBackgroundImage(const QString &id, bool fullSize)
{
    return BackgroundsLibrary().LoadImage(id, fullSize);
}

std::shared_ptr<jvqImage::IBitmap> CTheDocument::LoadMaskImage(const QString &id, bool fullSize)
{
    return MasksLibrary().LoadImage(id, fullSize);
}

QString CTheDocument::AddBackground(const std::shared_ptr<jvqImage::IBitmap> &picture, const QString &name)
{
    return BackgroundsLibrary().Add(picture, name);
}

QString CTheDocument::AddMask(const std::shared_ptr<jvqImage::IBitmap> &picture, const QString &name)
{
    return MasksLibrary().Add(picture, name);
}

std::shared_ptr<jvqImage::IBitmap> CTheDocument::GetBackgroundImage(const QString &id, int form)
{
    return BackgroundsLibrary().GetBackground(id, form);
}

std::shared_ptr<jvqImage::IBitmap> CTheDocument::GetBackgroundImageFull(const QString &id)
{
    return BackgroundsLibrary().GetBackgroundFull(id);
}

std::shared_ptr<jvqImage::IBitmap> CTheDocument::GetMaskImage(const QString &id, std::int32_t quarterTurns,
                                                              bool fullSize)
{
    return MasksLibrary().GetMask(id, quarterTurns, fullSize);
}

QString CTheDocument::GetBackgroundName(const QString &id) const
{
    // A const method cannot call Pictures(), which may create the libraries. Until something else
    // has created them, every id gets an empty name.
    return m_pictureLibraries ? m_pictureLibraries->backgrounds.Name(id) : QString();
}

QString CTheDocument::GetMaskName(const QString &id) const
{
    return m_pictureLibraries ? m_pictureLibraries->masks.Name(id) : QString();
}

JobPartOps BackgroundsJobPart()
{
    // The operations capture nothing and get their document as an argument, so one set serves
    // every document. Each goes through the document's own member, which decides whether the
    // libraries are created: reading and writing do so, clearing does not.
    JobPartOps ops;
    ops.read = [](CTheDocument &doc) { doc.ReadBackgroundsPart(); };
    ops.write = [](CTheDocument &doc) { doc.WriteBackgroundsPart(); };
    ops.clear = [](CTheDocument &doc) { doc.ClearBackgrounds(); };
    return ops;
}

JobPartOps MasksJobPart()
{
    JobPartOps ops;
    ops.read = [](CTheDocument &doc) { doc.ReadMasksPart(); };
    ops.write = [](CTheDocument &doc) { doc.WriteMasksPart(); };
    ops.clear = [](CTheDocument &doc) { doc.ClearMasks(); };
    return ops;
}

void RegisterPictureJobParts()
{
    // Needed once per process, before the part table is used for a job, because the table is
    // shared by all documents.
    RegisterJobPart(JobPart::Masks, MasksJobPart());
    RegisterJobPart(JobPart::Backgrounds, BackgroundsJobPart());
}
