// The job's backgrounds and masks part: the two picture libraries, which reach the job
// through the part as their host, and their parts of the job file.

#include "images/JobBackgrounds.h"

#include "document/Document.h"
#include "images/ImageEvents.h"
#include "images/ImagesList.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImages.h"
#include "images/PictureTables.h"

namespace {

// Lets the picture libraries reach the job's storage, modified flag and image list without knowing
// the document class. It keeps nothing but the document reference and asks again on every call, so
// the libraries get the root storage the document has at that moment.
class JobPicturesHost : public IPictureLibraryHost
{
public:
    explicit JobPicturesHost(CTheDocument &doc) : m_doc(doc) {}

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
    void SetModified() override { m_doc.SetModified(true); }
    std::uint64_t FinalBudget() override { return m_doc.StoredImageSize(); }
    // Only image ids reach this test, never "@" and a number.
    bool ImageExists(const QString &id) override { return JobImages::Of(m_doc).GetImagesList().Contains(id); }

private:
    CTheDocument &m_doc;
};

// Every program that links the images can reach the job's backgrounds and masks; the file's
// parts are registered by RegisterPictureJobParts.
const bool kJobBackgroundsRegistered = (RegisterJobPartObject<JobBackgrounds>(), true);

} // namespace

// Both libraries share the one host and differ only in the family they are given, which is what
// sets backgrounds apart from masks here.
JobBackgrounds::JobBackgrounds(CTheDocument &doc)
    : m_doc(doc), m_host(std::make_unique<JobPicturesHost>(doc)), m_backgrounds(BackgroundsFamily(), *m_host),
      m_masks(MasksFamily(), *m_host)
{
}

JobBackgrounds::~JobBackgrounds() = default;

JobBackgrounds &JobBackgrounds::Of(CTheDocument &doc)
{
    return doc.Part<JobBackgrounds>();
}

const JobBackgrounds &JobBackgrounds::Of(const CTheDocument &doc)
{
    return doc.Part<JobBackgrounds>();
}

Backgrounds &JobBackgrounds::GetBackgrounds()
{
    // The cast is not checked at run time. It relies on BackgroundsFamily() giving this library a
    // table that really is a Backgrounds; GetMasks relies on MasksFamily() in the same way.
    return static_cast<Backgrounds &>(m_backgrounds.Table());
}
Masks &JobBackgrounds::GetMasks()
{
    return static_cast<Masks &>(m_masks.Table());
}

// Both link setters call this after storing the new link, so a listener that asks for the image's
// mask or background gets the new one. The event carries the image number, or -1 when the id is
// not in the images list; the number is looked up only for a listed id.
void JobBackgrounds::AnnounceLinkChange(const QString &id)
{
    ImageChangedEvent changed(
        id, JobImages::Of(m_doc).GetImagesList().Contains(id) ? JobImageAdjustments::Of(m_doc).GetImageNumber(id) : -1);
    m_doc.FireEvent(changed);
    m_doc.SetModified();
}

// The old link is not compared with the new one, so setting the same mask again still raises the
// event and marks the job modified. SetImageBackgroundName behaves alike.
void JobBackgrounds::SetImageMaskName(const QString &id, const QString &maskId)
{
    m_masks.Links().SetOwner(id, maskId);
    AnnounceLinkChange(id);
}

QString JobBackgrounds::GetImageMaskName(const QString &id)
{
    return m_masks.Links().GetOwner(id);
}

PictureBitmap JobBackgrounds::GetImageMaskBitmap(const QString &id, bool fullSize)
{
    // The on/off switch lives in JobImageAdjustments, apart from the link kept here, so
    // GetImageMaskName can still return a mask id while this method returns null.
    if (!JobImageAdjustments::Of(m_doc).IsImageMaskOn(id))
        return nullptr;
    // Zero quarter turns: the mask comes back as stored, and a caller that needs it rotated has to
    // use GetMaskImage itself.
    return GetMaskImage(GetImageMaskName(id), 0, fullSize);
}

void JobBackgrounds::SetImageBackgroundName(const QString &id, const QString &backgroundId)
{
    m_backgrounds.Links().SetOwner(id, backgroundId);
    AnnounceLinkChange(id);
}

QString JobBackgrounds::GetImageBackgroundName(const QString &id)
{
    return m_backgrounds.Links().GetOwner(id);
}

PictureBitmap JobBackgrounds::GetImageBackgroundBitmap(const QString &id, bool fullSize)
{
    if (!JobImageAdjustments::Of(m_doc).IsImageBackgroundOn(id))
        return nullptr;
    const QString background = GetImageBackgroundName(id);
    // GetBackgroundImage has no size argument, unlike GetMaskImage, so the full picture needs its
    // own call; form 2 takes the reduced one from the cache.
    return fullSize ? GetBackgroundImageFull(background) : GetBackgroundImage(background, 2);
}

namespace {

// A picture family's storage with its list and links, which every save writes, also with no
// pictures in the family.
std::vector<JobPartElement> PictureFamilyElements(const QString &storage, const QString &family)
{
    const QString part = QStringLiteral("the %1 part (%2)").arg(family, storage);
    // With "@Masks" and "masks" this yields two elements, @Masks/@List and @Masks/@Links, both
    // under the part text "the masks part (@Masks)" and each with its own text, such as "the masks
    // list (@Masks/@List)".
    return {{storage, QStringLiteral("@List"), part, QStringLiteral("the %1 list (%2/@List)").arg(family, storage)},
            {storage, QStringLiteral("@Links"), part, QStringLiteral("the %1 links (%2/@Links)").arg(family, storage)}};
}

} // namespace

JobPartOps BackgroundsJobPart()
{
    JobPartOps ops;
    // The lambdas capture nothing and find the JobBackgrounds through the document they receive,
    // so one process-wide table entry serves whichever job is being read, written or cleared.
    ops.read = [](CTheDocument &doc) { JobBackgrounds::Of(doc).ReadBackgroundsPart(); };
    ops.write = [](CTheDocument &doc) { JobBackgrounds::Of(doc).WriteBackgroundsPart(); };
    ops.clear = [](CTheDocument &doc) { JobBackgrounds::Of(doc).ClearBackgrounds(); };
    ops.alwaysWritten = PictureFamilyElements(QStringLiteral("@Backgrounds"), QStringLiteral("backgrounds"));
    return ops;
}

JobPartOps MasksJobPart()
{
    JobPartOps ops;
    ops.read = [](CTheDocument &doc) { JobBackgrounds::Of(doc).ReadMasksPart(); };
    ops.write = [](CTheDocument &doc) { JobBackgrounds::Of(doc).WriteMasksPart(); };
    // Empties the masks library only; backgrounds are cleared through their own entry, so emptying
    // a job takes both.
    ops.clear = [](CTheDocument &doc) { JobBackgrounds::Of(doc).ClearMasks(); };
    ops.alwaysWritten = PictureFamilyElements(QStringLiteral("@Masks"), QStringLiteral("masks"));
    return ops;
}

void RegisterPictureJobParts()
{
    // The part object itself is registered when the images are linked (above).
    (void)kJobBackgroundsRegistered;
    // The JobPart value picks the place in the table, so the order of these two calls does not
    // decide the order in which the parts are read or written.
    RegisterJobPart(JobPart::Masks, MasksJobPart());
    RegisterJobPart(JobPart::Backgrounds, BackgroundsJobPart());
}
