/*
 * Lets tests drive a picture library against a real file on disk while counting its reads and
 * making its writes fail. FakeHost creates the file and wraps its root, and each stream or storage
 * opened or created through a wrapper is wrapped in turn, so all of them share one
 * StorageCounters. A test sets the counters or the host's public fields, runs the library, then
 * inspects the file with Elements and StreamBytes. These inspections pass through the same
 * wrappers, so read pictureReads before calling StreamBytes on a picture stream. Bytes builds
 * records without the production writer, which keeps expected values independent of it.
 */
#pragma once
// Helpers of the backgrounds and masks tests: both families as test parameters, a host over
// a real compound file whose storages and streams can count reads and fail writes, record
// bytes built by hand, and small distinctive pictures.

#include "common/Archive.h"
#include "common/MyException.h"
#include "images/PictureLibrary.h"
#include "platform/storage/Storage.h"
#include "support/ImagingFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace picturetest {

// The text becomes part of the test name, so each family's tableUnit must be unique and hold only
// letters, digits or underscores, as the test framework requires.
inline std::string FamilyName(const ::testing::TestParamInfo<const PICTURE_FAMILY *> &info)
{
    return info.param->tableUnit;
}

// Expands to two arguments, the values and the name function. The parameters are addresses, so the
// two family objects must outlive the test run.
#define PICTURE_FAMILIES ::testing::Values(&BackgroundsFamily(), &MasksFamily()), picturetest::FamilyName

// Record bytes written field by field.
struct Bytes
{
    // Each method appends here and returns the same object, so a record is written as one chain in
    // stored order and taken with .b at the end.
    QByteArray b;
    Bytes &u16(int v)
    {
        // Low byte first: 0x0100 becomes 00 01.
        b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
        return *this;
    }
    Bytes &u32(std::uint32_t v)
    {
        // Also low byte first: 0xDEADBEEF becomes ef be ad de.
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes &text(const QByteArray &t) // short texts only
    {
        // The length is a single byte, so the text may have at most 254 bytes. 255 would give ff,
        // the mark of a wide length, and 300 would be cut to 2c.
        b.append(char(t.size())).append(t);
        return *this;
    }
    // An id carries its own version before its text: id("A") gives 00 01 01 41.
    Bytes &id(const QByteArray &t) { return u16(0x0100).text(t); }
    // The version is the last parameter but the first field written, so a case can ask for a newer
    // record while the others leave it out.
    Bytes &graphic(const QByteArray &file, const QByteArray &mask, std::uint32_t value, std::uint32_t reserved = 0,
                   int version = 0x0100)
    {
        return u16(version).text(file).text(mask).u32(value).u32(reserved);
    }
    Bytes &raw(const QByteArray &bytes)
    {
        b.append(bytes);
        return *this;
    }
};

// Counters shared by every element a counting storage hands out.
struct StorageCounters
{
    int pictureReads = 0;    // Read calls on "-" streams
    bool failWrites = false; // every stream write answers STG_E_MEDIUMFULL
    int writesBeforeFailure = -1; // when not negative: this many writes succeed, then all fail
};

// Forwards to the inner stream and steps in at two points only: Read may count and Write may fail.
// Whether it is a picture stream is settled when it is wrapped, since the stream does not keep its
// name.
class CountingStream : public IStream
{
public:
    CountingStream(std::shared_ptr<IStream> inner, std::shared_ptr<StorageCounters> counters, bool picture)
        : m_inner(std::move(inner)), m_counters(std::move(counters)), m_picture(picture)
    {
    }
    HRESULT Read(void *buffer, std::uint32_t count, std::uint32_t *read) override
    {
        // Counted before the call, so a read that fails or finds the end of the stream counts as
        // well.
        if (m_picture)
            ++m_counters->pictureReads;
        return m_inner->Read(buffer, count, read);
    }
    HRESULT Write(const void *buffer, std::uint32_t count, std::uint32_t *written) override
    {
        // The countdown ends by setting failWrites, which makes the failure last: with 2, two
        // writes pass and the third and later ones fail. To let writes through again a test must
        // clear failWrites and also move this field off 0, or the next write sets the flag again.
        if (m_counters->writesBeforeFailure == 0)
            m_counters->failWrites = true;
        else if (m_counters->writesBeforeFailure > 0)
            --m_counters->writesBeforeFailure;
        // The inner stream is not touched and the written count is not set, so the stored bytes
        // stay as they were.
        if (m_counters->failWrites)
            return STG_E_MEDIUMFULL;
        return m_inner->Write(buffer, count, written);
    }
    HRESULT Seek(std::int64_t move, std::uint32_t origin, std::uint64_t *pos) override
    {
        return m_inner->Seek(move, origin, pos);
    }
    HRESULT SetSize(std::uint64_t size) override { return m_inner->SetSize(size); }
    HRESULT CopyTo(IStream *d, std::uint64_t c, std::uint64_t *r, std::uint64_t *w) override
    {
        // The copy runs from the inner stream, so its reads of this stream do not add to
        // pictureReads.
        return m_inner->CopyTo(d, c, r, w);
    }
    HRESULT Commit(std::uint32_t f) override { return m_inner->Commit(f); }
    HRESULT Revert() override { return m_inner->Revert(); }
    HRESULT LockRegion(std::uint64_t o, std::uint64_t c, std::uint32_t t) override { return m_inner->LockRegion(o, c, t); }
    HRESULT UnlockRegion(std::uint64_t o, std::uint64_t c, std::uint32_t t) override
    {
        return m_inner->UnlockRegion(o, c, t);
    }
    HRESULT Stat(STATSTG &out, std::uint32_t f) override { return m_inner->Stat(out, f); }
    HRESULT Clone(std::shared_ptr<IStream> &out) override
    {
        std::shared_ptr<IStream> inner;
        // A clone gets the same counters and picture flag, or its reads and writes would go
        // unseen. When cloning fails, the caller's pointer is left alone.
        const HRESULT hr = m_inner->Clone(inner);
        if (SUCCEEDED(hr))
            out = std::make_shared<CountingStream>(inner, m_counters, m_picture);
        return hr;
    }

private:
    std::shared_ptr<IStream> m_inner;
    std::shared_ptr<StorageCounters> m_counters;
    bool m_picture;
};

// Passes calls to the inner storage and wraps what it opens or creates, at each level down, so an
// element nested in a sub-storage reaches the same counters.
class CountingStorage : public IStorage
{
public:
    CountingStorage(std::shared_ptr<IStorage> inner, std::shared_ptr<StorageCounters> counters)
        : m_inner(std::move(inner)), m_counters(std::move(counters))
    {
    }
    HRESULT CreateStream(const QString &name, std::uint32_t mode, std::shared_ptr<IStream> &out) override
    {
        // Wrap takes out by reference and its body runs after the inner call, so it sees the
        // stream that call has just stored there.
        return Wrap(m_inner->CreateStream(name, mode, out), name, out);
    }
    HRESULT OpenStream(const QString &name, std::uint32_t mode, std::shared_ptr<IStream> &out) override
    {
        return Wrap(m_inner->OpenStream(name, mode, out), name, out);
    }
    HRESULT CreateStorage(const QString &name, std::uint32_t mode, std::shared_ptr<IStorage> &out) override
    {
        return Wrap(m_inner->CreateStorage(name, mode, out), out);
    }
    HRESULT OpenStorage(const QString &name, std::uint32_t mode, std::shared_ptr<IStorage> &out) override
    {
        return Wrap(m_inner->OpenStorage(name, mode, out), out);
    }
    HRESULT CopyTo(IStorage *dest) override { return m_inner->CopyTo(dest); }
    HRESULT MoveElementTo(const QString &name, IStorage *dest, const QString &newName, std::uint32_t flags) override
    {
        return m_inner->MoveElementTo(name, dest, newName, flags);
    }
    HRESULT Commit(std::uint32_t flags) override { return m_inner->Commit(flags); }
    HRESULT Revert() override { return m_inner->Revert(); }
    HRESULT EnumElements(std::vector<STATSTG> &out) override { return m_inner->EnumElements(out); }
    HRESULT DestroyElement(const QString &name) override { return m_inner->DestroyElement(name); }
    HRESULT RenameElement(const QString &a, const QString &b) override { return m_inner->RenameElement(a, b); }
    HRESULT SetClass(const std::uint8_t clsid[16]) override { return m_inner->SetClass(clsid); }
    HRESULT SetStateBits(std::uint32_t bits, std::uint32_t mask) override { return m_inner->SetStateBits(bits, mask); }
    HRESULT Stat(STATSTG &out, std::uint32_t flags) override { return m_inner->Stat(out, flags); }

private:
    HRESULT Wrap(HRESULT hr, const QString &name, std::shared_ptr<IStream> &out)
    {
        // The wrapper takes over the inner stream and replaces it in the caller's pointer. A
        // leading '-' in the name marks a picture stream; on failure the result code goes back and
        // nothing is wrapped.
        if (SUCCEEDED(hr))
            out = std::make_shared<CountingStream>(out, m_counters, name.startsWith(QLatin1Char('-')));
        return hr;
    }
    HRESULT Wrap(HRESULT hr, std::shared_ptr<IStorage> &out)
    {
        if (SUCCEEDED(hr))
            out = std::make_shared<CountingStorage>(out, m_counters);
        return hr;
    }

    std::shared_ptr<IStorage> m_inner;
    std::shared_ptr<StorageCounters> m_counters;
};

// A job as a picture library sees it: a compound file in a temporary folder, the images that
// exist, the modified flag and the final budget.
class FakeHost : public IPictureLibraryHost
{
public:
    FakeHost()
    {
        // A constructor cannot use the fatal assertions, so a failure here is recorded and
        // construction goes on.
        EXPECT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("job.vqk"));
        std::shared_ptr<IStorage> file;
        EXPECT_TRUE(SUCCEEDED(StgCreateDocfile(path, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, file)));
        // The counters exist by now, because member initialisers run before the constructor's
        // body.
        root = std::make_shared<CountingStorage>(file, counters);
    }

    std::shared_ptr<IStorage> Root() override { return root; }
    std::shared_ptr<IStorage> OpenStorage(const std::shared_ptr<IStorage> &parent, const QString &name,
                                          bool create) override
    {
        if (!parent)
            ThrowComError(E_POINTER);
        std::shared_ptr<IStorage> out;
        // Opening is tried first and creation follows only when the element is not found, create
        // is set and the host is not read-only. In a read-only host a missing element therefore
        // ends in the exception below, even with create set.
        HRESULT hr = parent->OpenStorage(name, Access() | STGM_SHARE_EXCLUSIVE, out);
        if (hr == STG_E_FILENOTFOUND && create && !readOnly)
            hr = parent->CreateStorage(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, out);
        if (FAILED(hr))
            throw CMyException(hr, "hr", "DocumentFile", 2034);
        return out;
    }
    std::shared_ptr<IStream> OpenStream(const std::shared_ptr<IStorage> &parent, const QString &name,
                                        bool create) override
    {
        if (!parent)
            ThrowComError(E_POINTER);
        std::shared_ptr<IStream> out;
        // Follows the same steps as OpenStorage. The order matters because STGM_CREATE replaces an
        // existing stream, so creating straight away would lose its bytes.
        HRESULT hr = parent->OpenStream(name, Access() | STGM_SHARE_EXCLUSIVE, out);
        if (hr == STG_E_FILENOTFOUND && create && !readOnly)
            hr = parent->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, out);
        if (FAILED(hr))
            throw CMyException(hr, "hr", "DocumentFile", 2057);
        return out;
    }
    bool IsReadOnly() override { return readOnly; }
    // Nothing in the host clears the flag again; a test that checks a second step must reset it
    // itself.
    void SetModified() override { modified = true; }
    std::uint64_t FinalBudget() override { return budget; }
    bool ImageExists(const QString &id) override { return images.count(id) != 0; }

    // The names of the elements of a storage under the root; empty when it is missing.
    QStringList Elements(const QString &storage)
    {
        std::shared_ptr<IStorage> sub;
        if (FAILED(root->OpenStorage(storage, STGM_READ | STGM_SHARE_EXCLUSIVE, sub)))
            return {};
        std::vector<STATSTG> all;
        sub->EnumElements(all);
        QStringList names;
        for (const STATSTG &s : all)
            names << s.name;
        // Sorted, so a test can compare the names without relying on the order of enumeration.
        names.sort();
        return names;
    }

    // The bytes of a stream of a storage under the root; null when it is missing.
    QByteArray StreamBytes(const QString &storage, const QString &name)
    {
        std::shared_ptr<IStorage> sub;
        std::shared_ptr<IStream> stream;
        if (FAILED(root->OpenStorage(storage, STGM_READ | STGM_SHARE_EXCLUSIVE, sub)) ||
            FAILED(sub->OpenStream(name, STGM_READ | STGM_SHARE_EXCLUSIVE, stream)))
            return {};
        // Empty but not null, which lets isNull() tell a stream without bytes from a missing one.
        QByteArray out("", 0);
        char buffer[65536];
        for (;;) {
            std::uint32_t got = 0;
            // A failed read ends the loop just as the end of the stream does, and the bytes
            // gathered so far are returned.
            if (FAILED(stream->Read(buffer, sizeof buffer, &got)) || got == 0)
                break;
            out.append(buffer, int(got));
        }
        return out;
    }

    // Replaces (or makes) one stream of a storage under the root, making the storage too.
    void PutStream(const QString &storage, const QString &name, const QByteArray &bytes)
    {
        // This goes through the counting wrappers, so prepare streams before switching on write
        // failures. The assertions below leave only this method; the calling test runs on.
        std::shared_ptr<IStorage> sub = OpenStorage(root, storage, true);
        std::shared_ptr<IStream> stream;
        ASSERT_TRUE(SUCCEEDED(sub->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, stream)));
        std::uint32_t written = 0;
        ASSERT_TRUE(SUCCEEDED(stream->Write(bytes.constData(), std::uint32_t(bytes.size()), &written)));
    }

    // Declared before root and so destroyed after it: the host lets go of the file before the
    // temporary folder is removed.
    QTemporaryDir dir;
    QString path;
    std::shared_ptr<StorageCounters> counters = std::make_shared<StorageCounters>();
    std::shared_ptr<IStorage> root;
    bool readOnly = false;
    bool modified = false;
    std::uint64_t budget = 0;
    std::set<QString> images;

private:
    // Evaluated at each open, so changing readOnly affects later opens, not elements already open.
    // The root itself stays opened for reading and writing.
    std::uint32_t Access() const { return readOnly ? STGM_READ : STGM_READWRITE; }
};

// A new engine bitmap holding the image.
inline PictureBitmap MakePicture(const QImage &image)
{
    PictureBitmap bitmap = jvqImage::CreateBitmap();
    // The same format as in PicturePixels, so source and result can be compared pixel by pixel.
    bitmap->SetImage(image.convertToFormat(QImage::Format_RGB888));
    return bitmap;
}

inline PictureBitmap MakePicture(int w, int h) { return MakePicture(imaging_fixtures::Gradient(w, h)); }

// The pixels of a picture as RGB888.
inline QImage PicturePixels(const PictureBitmap &picture)
{
    // A null picture gives a null image, so a test can compare the result without checking the
    // pointer first.
    return picture ? picture->GetImage().convertToFormat(QImage::Format_RGB888) : QImage();
}

} // namespace picturetest
