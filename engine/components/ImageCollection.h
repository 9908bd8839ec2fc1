#pragma once
// The image collection: named page object trees kept in a sub-storage of a compound file
// (design templates keep their images in one, print-job files their pages). Each entry is
// a stream of its own in the byte form of PageObjectForm.h; an index stream names them (see
// docs/page-collection-form.md). Failures raise ComError with IID_IImageCollection.

#include "engine/components/PageObjectForm.h"
#include "engine/imaging/Bitmap.h"
#include "platform/storage/Storage.h"

#include <vector>

namespace components {

/// What an entry is loaded for. Both loads give fresh objects alike; a caller that only shows
/// the page says so with ViewOnly.
enum class CollectionLoad : std::int32_t { ForEdit = 0, ViewOnly = 1 };

class ImageCollection
{
public:
    ImageCollection() = default;

    /// Takes the storage. An empty storage becomes an empty collection; one written by
    /// another program, or whose index is damaged, gives E_FILE_INVALID and the collection
    /// stays detached, the storage untouched.
    void Attach(const std::shared_ptr<IStorage> &storage);
    bool IsAttached() const { return m_storage != nullptr; }

    /// Names in the order they were first added.
    std::vector<QString> Names() const;
    bool Has(const QString &name) const;

    /// Stores the object under the name, replacing an entry of that name in one step: the
    /// old entry goes only once the new one is written, and a failed add keeps it. Pictures
    /// fed on demand are asked for their pixels while they are written.
    void Add(const QString &name, const std::shared_ptr<jvqImage::IFrameObject> &object);
    /// E_INVALIDARG when the name is not there.
    void Remove(const QString &name);
    /// Fresh objects read from the entry, for either CollectionLoad; `arg` is always 0.
    /// E_INVALIDARG for a missing name, a mode outside CollectionLoad or another `arg`,
    /// E_FILE_INVALID for a damaged entry (the other entries stay readable).
    std::shared_ptr<jvqImage::IFrameObject> Load(const QString &name, CollectionLoad mode = CollectionLoad::ForEdit,
                                                 std::int32_t arg = 0) const;

    /// A page of a print job: its image under the name and its preview bitmap beside it.
    void WritePage(const QString &name, const std::shared_ptr<jvqImage::IFrameObject> &printImage,
                   const std::shared_ptr<jvqImage::IBitmap> &preview);
    /// The preview stored with a page, null when the entry has none.
    std::shared_ptr<jvqImage::IBitmap> LoadPreview(const QString &name) const;

private:
    struct Entry
    {
        QString name;
        std::uint32_t serial = 0;
        bool preview = false;
    };

    void Store(const QString &name, const std::shared_ptr<jvqImage::IFrameObject> &object,
               const std::shared_ptr<jvqImage::IBitmap> &preview);
    void RequireAttached() const;
    const Entry *Find(const QString &name) const;
    void WriteIndex(const std::vector<Entry> &entries, std::uint32_t nextSerial);

    std::shared_ptr<IStorage> m_storage;
    std::vector<Entry> m_entries;
    std::uint32_t m_nextSerial = 1;
};

/// The index stream's name, and those of an entry's streams.
inline constexpr const char *CollectionIndexName = "@Index";
QString EntryStreamName(std::uint32_t serial);
QString PreviewStreamName(std::uint32_t serial);

/// Reads an index's bytes (for the fuzzer); E_FILE_INVALID when damaged.
void ParseCollectionIndex(const QByteArray &bytes);

} // namespace components
