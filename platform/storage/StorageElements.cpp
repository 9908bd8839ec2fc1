// The storage and stream objects handed out by the store: thin handles over one
// CompoundFile, each taking the file's lock for the length of a call.

#include "platform/storage/CompoundFile.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <new>

using qv::cfb::CompoundFile;
using qv::cfb::NOSTREAM;
using qv::cfb::OpenToken;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// A view of the name's UTF-16 units; the name must outlive it.
std::u16string_view ToU16(const QString &s) { return {reinterpret_cast<const char16_t *>(s.utf16()), std::size_t(s.size())}; }
// Copies the units into a string of its own, so the result stays valid after the entry it came
// from changes, unlike the views ToU16 gives.
QString FromU16(std::u16string_view s)
{
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}

// The two low bits hold the access part of a mode, and anything but 0 there asks for writing. With
// STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0x1012 & 3 is 2, so the answer is true.
bool WantsWrite(std::uint32_t mode) { return (mode & 3) != STGM_READ; }

// Fills out from the directory entry id. The caller holds the file's lock, since the entry is read
// by reference. grfMode is left at 0: a directory entry has no open mode, so the Stat methods set
// it afterwards from their own handle.
void FillStat(const CompoundFile &f, std::uint32_t id, STATSTG &out, bool withName)
{
    const qv::cfb::Entry &e = f.At(id);
    out = STATSTG();
    // Entry 0 is the root, which reports the path of the file in place of its stored name.
    if (withName)
        out.name = id == 0 ? f.Path() : FromU16(e.name);
    out.type = e.type == qv::cfb::TypeStream ? STGTY_STREAM : STGTY_STORAGE;
    // A storage reports 0 whatever its entry holds in the size field.
    out.size = e.type == qv::cfb::TypeStream ? e.size : 0;
    out.mtime = e.mtime;
    out.ctime = e.ctime;
    std::memcpy(out.clsid, e.clsid, 16);
    out.stateBits = e.stateBits;
}

// A handle on one open stream: the file, the token that marks the element open, the mode it was
// opened in and a seek position of its own. Clones share the token but not the position. Methods
// that reach the element test the token's reverted flag under the file's lock first, because the
// id must not be used once the element is gone.
class CfbStream final : public IStream {
public:
    CfbStream(std::shared_ptr<CompoundFile> file, std::shared_ptr<OpenToken> token, std::uint32_t mode)
        : m_file(std::move(file)), m_token(std::move(token)), m_mode(mode)
    {
    }

    // Reads from the seek position and moves it on by the bytes received. The count is zeroed
    // before the checks, so a caller that passes read finds 0 there after a refused call.
    HRESULT Read(void *buffer, std::uint32_t count, std::uint32_t *read) override
    {
        Lock lock(m_file->mutex);
        if (read)
            *read = 0;
        if (m_token->reverted)
            return STG_E_REVERTED;
        if (!buffer && count)
            return STG_E_INVALIDPOINTER;
        std::uint32_t got = 0;
        // The position and the reported count follow got even when hr is a failure, so the two
        // agree about how far the read came.
        const HRESULT hr = m_file->ReadAt(m_token->id, m_position, buffer, count, got);
        m_position += got;
        if (read)
            *read = got;
        return hr;
    }

    // Needs write access from both this handle's mode and the file. The position and the reported
    // count change only after WriteAt succeeds; a failed write reports 0 bytes and can be repeated
    // at the same place.
    HRESULT Write(const void *buffer, std::uint32_t count, std::uint32_t *written) override
    {
        Lock lock(m_file->mutex);
        if (written)
            *written = 0;
        if (m_token->reverted)
            return STG_E_REVERTED;
        if (!WantsWrite(m_mode) || !m_file->Writable())
            return STG_E_ACCESSDENIED;
        if (!buffer && count)
            return STG_E_INVALIDPOINTER;
        const HRESULT hr = m_file->WriteAt(m_token->id, m_position, buffer, count);
        if (FAILED(hr))
            return hr;
        m_position += count;
        if (written)
            *written = count;
        return S_OK;
    }

    // Moves the position relative to the start, the present position or the stream's end. With a
    // size of 100, a move of -30 from the end gives 70, while -130 gives -30 and is refused. A
    // refused seek leaves both the position and newPosition untouched.
    HRESULT Seek(std::int64_t move, std::uint32_t origin, std::uint64_t *newPosition) override
    {
        Lock lock(m_file->mutex);
        if (m_token->reverted)
            return STG_E_REVERTED;
        std::int64_t base = 0;
        switch (origin) {
        case STREAM_SEEK_SET:
            base = 0;
            break;
        case STREAM_SEEK_CUR:
            base = std::int64_t(m_position);
            break;
        case STREAM_SEEK_END:
            base = std::int64_t(m_file->At(m_token->id).size);
            break;
        default:
            return STG_E_INVALIDFUNCTION;
        }
        const std::int64_t target = base + move;
        if (target < 0)
            return STG_E_INVALIDFUNCTION;
        // A target beyond the end is accepted: seeking does not change the stream's size.
        m_position = std::uint64_t(target);
        if (newPosition)
            *newPosition = m_position;
        return S_OK;
    }

    // Changes the element's size but not this handle's position, which can therefore lie beyond
    // the new end after a cut.
    HRESULT SetSize(std::uint64_t size) override
    {
        Lock lock(m_file->mutex);
        if (m_token->reverted)
            return STG_E_REVERTED;
        if (!WantsWrite(m_mode) || !m_file->Writable())
            return STG_E_ACCESSDENIED;
        return m_file->SetSize(m_token->id, size);
    }

    // Copies up to count bytes from this stream's position to dest's position, moving both. No
    // lock is held across the loop: Read gives the file's lock back before dest->Write runs, so
    // this method does not hold one file's lock while waiting for another's.
    HRESULT CopyTo(IStream *dest, std::uint64_t count, std::uint64_t *read, std::uint64_t *written) override
    {
        if (read)
            *read = 0;
        if (written)
            *written = 0;
        if (!dest)
            return STG_E_INVALIDPOINTER;
        // Pieces are at most 1 MiB. A count of 2.5 MiB takes three rounds: 1 MiB, 1 MiB and 0.5
        // MiB.
        std::vector<std::uint8_t> buf(std::size_t(1) << 20);
        std::uint64_t doneRead = 0;
        std::uint64_t doneWritten = 0;
        HRESULT hr = S_OK;
        while (doneRead < count) {
            // The minimum is taken in 64 bits before narrowing; since it cannot exceed the buffer
            // size, the cast loses nothing even for a count above 4 GiB.
            const std::uint32_t want = std::uint32_t(std::min<std::uint64_t>(buf.size(), count - doneRead));
            std::uint32_t got = 0;
            hr = Read(buf.data(), want, &got);
            // Reading 0 bytes means the source has ended. That is no error: hr is still a success,
            // and the caller learns of the shorter copy from the two totals.
            if (FAILED(hr) || got == 0)
                break;
            doneRead += got;
            std::uint32_t put = 0;
            hr = dest->Write(buf.data(), got, &put);
            // Added before the result is tested, so the totals are also right for a failed write:
            // read then includes the piece that was fetched, written only what dest reported.
            doneWritten += put;
            if (FAILED(hr))
                break;
        }
        if (read)
            *read = doneRead;
        if (written)
            *written = doneWritten;
        return hr;
    }

    // Streams are direct within their root's transaction.
    HRESULT Commit(std::uint32_t) override { return Reverted() ? STG_E_REVERTED : S_OK; }
    HRESULT Revert() override { return Reverted() ? STG_E_REVERTED : S_OK; }
    HRESULT LockRegion(std::uint64_t, std::uint64_t, std::uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(std::uint64_t, std::uint64_t, std::uint32_t) override { return STG_E_INVALIDFUNCTION; }

    HRESULT Stat(STATSTG &out, std::uint32_t flags) override
    {
        Lock lock(m_file->mutex);
        if (m_token->reverted)
            return STG_E_REVERTED;
        FillStat(*m_file, m_token->id, out, !(flags & STATFLAG_NONAME));
        out.grfMode = m_mode;
        return S_OK;
    }

    // The clone starts at this stream's position and moves independently from there. Because it
    // holds the same token, the element stays open until the last of the clones and the stream
    // itself are released, and a revert reaches them all.
    HRESULT Clone(std::shared_ptr<IStream> &out) override
    {
        Lock lock(m_file->mutex);
        if (m_token->reverted)
            return STG_E_REVERTED;
        auto clone = std::make_shared<CfbStream>(m_file, m_token, m_mode);
        clone->m_position = m_position;
        out = std::move(clone);
        return S_OK;
    }

private:
    // Takes the lock for callers that do not hold it; the flag is shared with other handles and
    // must not be read without it.
    bool Reverted()
    {
        Lock lock(m_file->mutex);
        return m_token->reverted;
    }

    // The file outlives the token: the token's release takes the file's lock.
    std::shared_ptr<CompoundFile> m_file;
    // Must stay declared after m_file: members are destroyed in reverse order, so the token goes
    // first, while the file and its mutex still exist.
    std::shared_ptr<OpenToken> m_token;
    std::uint32_t m_mode;
    std::uint64_t m_position = 0;
};

// A handle on one storage, either the root or an element below it. Creating and opening children
// runs through Acquire, which pairs a token from CreateElement or OpenElement with a new handle.
// Public methods take the file's lock and then call each other or the private helpers; the mutex
// is recursive, so taking it again on the same thread is allowed.
class CfbStorage final : public IStorage {
public:
    // A root storage: no token, the element is the directory's root entry.
    CfbStorage(std::shared_ptr<CompoundFile> file, std::uint32_t mode)
        : m_file(std::move(file)), m_mode(mode), m_root(true)
    {
    }
    CfbStorage(std::shared_ptr<CompoundFile> file, std::shared_ptr<OpenToken> token, std::uint32_t mode)
        : m_file(std::move(file)), m_token(std::move(token)), m_mode(mode), m_root(false)
    {
    }

    // Only the root tells the file that it is going; an element below it just drops its token. The
    // lock is confined to the inner block so that it is released before m_file is destroyed, which
    // may free the file and the mutex with it.
    ~CfbStorage() override
    {
        if (m_root) {
            Lock lock(m_file->mutex);
            m_file->RootReleased();
        }
    }

    CompoundFile *File() const { return m_file.get(); }

    HRESULT CreateStream(const QString &name, std::uint32_t mode, std::shared_ptr<IStream> &out) override
    {
        return Acquire<CfbStream>(&CfbStorage::CreateElement, name, mode, qv::cfb::TypeStream, out);
    }

    HRESULT OpenStream(const QString &name, std::uint32_t mode, std::shared_ptr<IStream> &out) override
    {
        return Acquire<CfbStream>(&CfbStorage::OpenElement, name, mode, qv::cfb::TypeStream, out);
    }

    HRESULT CreateStorage(const QString &name, std::uint32_t mode, std::shared_ptr<IStorage> &out) override
    {
        return Acquire<CfbStorage>(&CfbStorage::CreateElement, name, mode, qv::cfb::TypeStorage, out);
    }

    HRESULT OpenStorage(const QString &name, std::uint32_t mode, std::shared_ptr<IStorage> &out) override
    {
        return Acquire<CfbStorage>(&CfbStorage::OpenElement, name, mode, qv::cfb::TypeStorage, out);
    }

    // Works in two stages: under the lock it takes a list of the children and the class id, then
    // without the lock it copies the children one by one by name. The list is a snapshot, so a
    // child removed by another thread in between makes its copy fail with the open's error.
    HRESULT CopyTo(IStorage *dest) override
    {
        if (!dest)
            return STG_E_INVALIDPOINTER;
        std::vector<STATSTG> kids;
        std::uint8_t clsid[16];
        {
            Lock lock(m_file->mutex);
            HRESULT hr = Check();
            if (FAILED(hr))
                return hr;
            // Copying a storage into itself or below itself would never end.
            if (auto *target = dynamic_cast<CfbStorage *>(dest); target && target->m_file == m_file) {
                if (m_file->IsAncestor(Id(), target->Id()))
                    return STG_E_ACCESSDENIED;
            }
            // Takes the lock a second time on this thread, which the recursive mutex permits.
            hr = EnumElements(kids);
            if (FAILED(hr))
                return hr;
            std::memcpy(clsid, m_file->At(Id()).clsid, 16);
        }
        // The destination is called without this file's lock held, so two files copied into
        // each other from two threads cannot deadlock.
        if (std::any_of(clsid, clsid + 16, [](std::uint8_t b) { return b != 0; })) {
            const HRESULT hr = dest->SetClass(clsid);
            if (FAILED(hr))
                return hr;
        }
        for (const STATSTG &kid : kids) {
            const HRESULT hr = CopyElement(kid, dest, kid.name);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }

    // A move is a copy followed by a destroy of the source; any flags value other than
    // STGMOVE_COPY moves. The new name is validated before anything is opened. Moving an element
    // onto its own name fails: the copy has the source open, so the same element cannot be opened
    // again as the target, and the destroy is not reached.
    HRESULT MoveElementTo(const QString &name, IStorage *dest, const QString &newName, std::uint32_t flags) override
    {
        if (!dest)
            return STG_E_INVALIDPOINTER;
        HRESULT hr = qv::cfb::ValidateName(newName);
        if (FAILED(hr))
            return hr;
        STATSTG st;
        {
            Lock lock(m_file->mutex);
            std::uint32_t id = 0;
            if (FAILED(hr = Check()) || FAILED(hr = FindChild(name, id)))
                return hr;
            FillStat(*m_file, id, st, true);
        }
        hr = CopyElement(st, dest, newName);
        if (FAILED(hr) || flags == STGMOVE_COPY)
            return hr;
        // Reached only after the whole copy succeeded. The handles CopyElement opened on the
        // source are closed by now, so the destroy does not meet them.
        return DestroyElement(name);
    }

    HRESULT Commit(std::uint32_t flags) override
    {
        Lock lock(m_file->mutex);
        const HRESULT hr = Check();
        if (FAILED(hr))
            return hr;
        if (!m_root)
            return S_OK; // direct within the root's transaction
        return m_file->Commit(flags);
    }

    // Drops uncommitted changes for a transacted root. For an element below the root, or a root
    // opened in direct mode, it reports success and undoes nothing.
    HRESULT Revert() override
    {
        Lock lock(m_file->mutex);
        const HRESULT hr = Check();
        if (FAILED(hr))
            return hr;
        if (!m_root || !m_file->Transacted())
            return S_OK;
        return m_file->Revert();
    }

    // The list is emptied before the check, so a reverted storage leaves out empty and not with
    // old contents.
    HRESULT EnumElements(std::vector<STATSTG> &out) override
    {
        Lock lock(m_file->mutex);
        out.clear();
        const HRESULT hr = Check();
        if (FAILED(hr))
            return hr;
        const auto &kids = m_file->At(Id()).children;
        out.reserve(kids.size());
        for (const std::uint32_t id : kids) {
            STATSTG st;
            FillStat(*m_file, id, st, true);
            out.push_back(std::move(st));
        }
        return S_OK;
    }

    // Unlike a rename or a replacing create, this does not first test whether the element is open.
    HRESULT DestroyElement(const QString &name) override
    {
        Lock lock(m_file->mutex);
        std::uint32_t id = 0;
        HRESULT hr = CheckWritable();
        if (FAILED(hr) || FAILED(hr = FindChild(name, id)))
            return hr;
        return m_file->Destroy(Id(), id);
    }

    // Checks run in a fixed order that decides the error: write access, an invalid old name, an
    // invalid new name, a missing element, a taken new name, then an open element.
    HRESULT RenameElement(const QString &oldName, const QString &newName) override
    {
        Lock lock(m_file->mutex);
        HRESULT hr = CheckWritable();
        if (FAILED(hr))
            return hr;
        std::uint32_t id = NOSTREAM;
        const HRESULT found = FindChild(oldName, id);
        if (found == STG_E_INVALIDNAME)
            return found;
        // found is looked at last, so an invalid new name is reported even when the old element
        // does not exist.
        if (FAILED(hr = qv::cfb::ValidateName(newName)) || FAILED(hr = found))
            return hr;
        const std::uint32_t other = m_file->Find(Id(), ToU16(newName));
        // Finding the element itself is no conflict. Names compare by their upper-cased units, so
        // renaming "@List" to "@LIST" finds the same id and must be let through.
        if (other != NOSTREAM && other != id)
            return STG_E_FILEALREADYEXISTS;
        // The token is taken only to learn whether the element is open: the request fails if
        // someone holds it. It is dropped again before the rename, so the element is not left
        // marked open.
        std::shared_ptr<OpenToken> probe;
        hr = m_file->AcquireToken(id, probe);
        if (FAILED(hr))
            return hr; // open elements keep their names
        probe.reset();
        return m_file->Rename(Id(), id, ToU16(newName));
    }

    HRESULT SetClass(const std::uint8_t clsid[16]) override
    {
        Lock lock(m_file->mutex);
        const HRESULT hr = CheckWritable();
        if (FAILED(hr))
            return hr;
        m_file->SetClass(Id(), clsid);
        return S_OK;
    }

    HRESULT SetStateBits(std::uint32_t bits, std::uint32_t mask) override
    {
        Lock lock(m_file->mutex);
        const HRESULT hr = CheckWritable();
        if (FAILED(hr))
            return hr;
        m_file->SetStateBits(Id(), bits, mask);
        return S_OK;
    }

    HRESULT Stat(STATSTG &out, std::uint32_t flags) override
    {
        Lock lock(m_file->mutex);
        const HRESULT hr = Check();
        if (FAILED(hr))
            return hr;
        FillStat(*m_file, Id(), out, !(flags & STATFLAG_NONAME));
        out.grfMode = m_mode;
        return S_OK;
    }

private:
    // The root is directory entry 0 and has no token; for any other storage the token must be set,
    // as its id is read without a test.
    std::uint32_t Id() const { return m_root ? 0 : m_token->id; }

    // The caller holds the lock. A root has no token and therefore passes.
    HRESULT Check() const
    {
        if (m_token && m_token->reverted)
            return STG_E_REVERTED;
        return S_OK;
    }

    // The child called name: STG_E_FILENOTFOUND where this storage holds no such child, or the
    // name's own error where it is no valid name. A child the file holds is found by the name it
    // is listed under, also where that name is one no element may be given here (another writer
    // may have stored a '!').
    HRESULT FindChild(const QString &name, std::uint32_t &id) const
    {
        id = NOSTREAM;
        // Empty and overlong names skip the lookup and go on to ValidateName, which settles the
        // error.
        if (!name.isEmpty() && name.size() <= int(qv::cfb::MaxNameLength))
            id = m_file->Find(Id(), ToU16(name));
        if (id != NOSTREAM)
            return S_OK;
        const HRESULT hr = qv::cfb::ValidateName(name);
        return FAILED(hr) ? hr : STG_E_FILENOTFOUND;
    }

    // The reverted state is tested before access, so a dead handle answers STG_E_REVERTED even if
    // it was opened for reading. Writing needs both the handle's own mode and a writable file.
    HRESULT CheckWritable() const
    {
        const HRESULT hr = Check();
        if (FAILED(hr))
            return hr;
        if (!WantsWrite(m_mode) || !m_file->Writable())
            return STG_E_ACCESSDENIED;
        return S_OK;
    }

    using ElementAccess = HRESULT (CfbStorage::*)(const QString &, std::uint32_t, std::uint8_t,
                                                  std::shared_ptr<OpenToken> &);

    // Creates or opens (access) the child name of the given type and hands it out as an Element opened
    // in mode; out is empty where that fails.
    template <class Element, class Interface>
    HRESULT Acquire(ElementAccess access, const QString &name, std::uint32_t mode, std::uint8_t type,
                    std::shared_ptr<Interface> &out)
    {
        // Released before the new open. If out held the last handle on the same element, its token
        // is gone by the time access runs, and the element can be opened again into the same
        // pointer.
        out.reset();
        std::shared_ptr<OpenToken> token;
        // Calls CreateElement or OpenElement, which take and release the lock themselves. The
        // handle is built after that without the lock; the token already keeps the element marked
        // open.
        const HRESULT hr = (this->*access)(name, mode, type, token);
        if (SUCCEEDED(hr))
            out = std::make_shared<Element>(m_file, std::move(token), mode);
        return hr;
    }

    // Adds a new child and returns the token that marks it open. Creation needs write access
    // twice: from this storage, and in the mode requested for the new element.
    HRESULT CreateElement(const QString &name, std::uint32_t mode, std::uint8_t type,
                          std::shared_ptr<OpenToken> &token)
    {
        Lock lock(m_file->mutex);
        HRESULT hr = CheckWritable();
        if (FAILED(hr))
            return hr;
        if (FAILED(hr = qv::cfb::ValidateName(name)))
            return hr;
        if (!WantsWrite(mode))
            return STG_E_ACCESSDENIED;
        const std::u16string_view key = ToU16(name);
        const std::uint32_t existing = m_file->Find(Id(), key);
        if (existing != NOSTREAM) {
            // The type of the existing element is not compared: with STGM_CREATE a stream can take
            // the place of a storage and the reverse.
            if (!(mode & STGM_CREATE))
                return STG_E_FILEALREADYEXISTS;
            std::shared_ptr<OpenToken> probe;
            hr = m_file->AcquireToken(existing, probe);
            if (FAILED(hr))
                return hr; // an open element is not replaced under its user
            probe.reset();
            m_file->Destroy(Id(), existing);
        }
        std::uint32_t id = 0;
        hr = m_file->AddElement(Id(), key, type, id);
        if (FAILED(hr))
            return hr;
        return m_file->AcquireToken(id, token);
    }

    // Opens an existing child of the wanted type. An invalid name is reported first, then refused
    // write access, then a missing element. Asking to write through a read-only storage thus gives
    // STG_E_ACCESSDENIED even for a name that does not exist.
    HRESULT OpenElement(const QString &name, std::uint32_t mode, std::uint8_t type, std::shared_ptr<OpenToken> &token)
    {
        Lock lock(m_file->mutex);
        HRESULT hr = Check();
        if (FAILED(hr))
            return hr;
        std::uint32_t id = NOSTREAM;
        const HRESULT found = FindChild(name, id);
        if (found == STG_E_INVALIDNAME)
            return found;
        if (WantsWrite(mode) && (!WantsWrite(m_mode) || !m_file->Writable()))
            return STG_E_ACCESSDENIED;
        // A child of the other type counts as not found. The order of the two tests matters: after
        // a failed lookup id is NOSTREAM and must not be given to At.
        if (FAILED(found) || m_file->At(id).type != type)
            return STG_E_FILENOTFOUND;
        return m_file->AcquireToken(id, token);
    }

    // A stream copied onto one that exists replaces its bytes in one write from its start, which
    // the store takes whole or not at all, and is then cut after them (its old bytes put back if
    // the cut fails): a copy that fails leaves the old stream as it was.
    static constexpr std::uint64_t kWholeCopyLimit = 0x7FFFFFFFu;

    // Reads size bytes from the stream's start into memory and leaves the position after them.
    // size must not exceed kWholeCopyLimit, because it is narrowed to 32 bits for the single Read;
    // the callers check this.
    static HRESULT ReadWhole(IStream &stream, std::uint64_t size, QByteArray &out)
    {
        try {
            out.resize(qsizetype(size));
        } catch (const std::bad_alloc &) {
            return E_OUTOFMEMORY;
        }
        HRESULT hr = stream.Seek(0, STREAM_SEEK_SET, nullptr);
        std::uint32_t read = 0;
        if (SUCCEEDED(hr) && size > 0)
            hr = stream.Read(out.data(), std::uint32_t(size), &read);
        // Fewer bytes than the recorded size count as damage, so a partial buffer is not passed on
        // as the whole stream.
        if (SUCCEEDED(hr) && read != std::uint32_t(size))
            hr = STG_E_DOCFILECORRUPT;
        return hr;
    }

    // Writes all the bytes with one call from the stream's start. Splitting it would lose the
    // whole-or-nothing effect that ReplaceStreamBytes builds on. An empty array writes nothing,
    // and bytes beyond the end of the array are left in the stream.
    static HRESULT WriteWhole(IStream &stream, const QByteArray &bytes)
    {
        HRESULT hr = stream.Seek(0, STREAM_SEEK_SET, nullptr);
        std::uint32_t written = 0;
        if (SUCCEEDED(hr) && !bytes.isEmpty())
            hr = stream.Write(bytes.constData(), std::uint32_t(bytes.size()), &written);
        if (SUCCEEDED(hr) && written != std::uint32_t(bytes.size()))
            hr = STG_E_MEDIUMFULL;
        return hr;
    }

    // Reads the source completely before touching the target. Going from 100 bytes to 60, it saves
    // the 100, writes the 60 and cuts at 60; if the cut fails, the 100 are written back. Going
    // from 60 to 100, the write itself extends the stream and no cut is needed.
    static HRESULT ReplaceStreamBytes(IStream &from, std::uint64_t size, IStream &to)
    {
        QByteArray bytes;
        HRESULT hr = ReadWhole(from, size, bytes);
        if (FAILED(hr))
            return hr;
        STATSTG old;
        if (FAILED(hr = to.Stat(old, STATFLAG_NONAME)))
            return hr;
        // The tail a shorter copy cuts off is kept, to be put back if the cut fails.
        const bool shrinks = old.size > size;
        QByteArray oldBytes;
        // Old bytes too large to be held for putting back make the copy fail here, before the
        // target has been changed.
        if (shrinks && old.size > kWholeCopyLimit)
            return E_OUTOFMEMORY;
        if (shrinks && FAILED(hr = ReadWhole(to, old.size, oldBytes)))
            return hr;
        if (FAILED(hr = WriteWhole(to, bytes)))
            return hr;
        if (shrinks && FAILED(hr = to.SetSize(size))) {
            // Best effort: a second failure here leaves the new bytes before the old tail.
            WriteWhole(to, oldBytes);
            return hr;
        }
        return S_OK;
    }

    // Copies one child into dest under newName, calling itself through CopyTo for storages. what
    // is a snapshot of the child; the source is opened again by name, so it must not be open
    // elsewhere.
    HRESULT CopyElement(const STATSTG &what, IStorage *dest, const QString &newName)
    {
        constexpr std::uint32_t readMode = STGM_READ | STGM_SHARE_EXCLUSIVE;
        constexpr std::uint32_t writeMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
        if (what.type == STGTY_STREAM) {
            std::shared_ptr<IStream> from;
            std::shared_ptr<IStream> to;
            HRESULT hr = OpenStream(what.name, readMode, from);
            if (FAILED(hr))
                return hr;
            // Tried without STGM_CREATE first, to tell a stream made here, which may be removed
            // after a failure, from one that was there before.
            hr = dest->CreateStream(newName, writeMode, to);
            const bool created = SUCCEEDED(hr);
            // An existing stream within the limit has its bytes replaced in place. If it is larger
            // to copy than the limit, or the name cannot be opened as a stream, for example
            // because a storage holds it, the create below replaces the element.
            if (hr == STG_E_FILEALREADYEXISTS && what.size <= kWholeCopyLimit
                && SUCCEEDED(dest->OpenStream(newName, writeMode, to)))
                return ReplaceStreamBytes(*from, what.size, *to);
            if (hr == STG_E_FILEALREADYEXISTS)
                hr = dest->CreateStream(newName, writeMode | STGM_CREATE, to);
            if (FAILED(hr))
                return hr;
            std::uint64_t read = 0;
            std::uint64_t written = 0;
            hr = from->CopyTo(to.get(), what.size, &read, &written);
            // created is still false when an existing element was replaced, so the cleanup covers
            // only names that were free before.
            if (FAILED(hr) && created) {
                // A copy that fails leaves no element it made behind.
                to.reset();
                // The handle is let go first, so the stream is no longer open when it is removed.
                // The result of the removal is ignored and the caller gets the error of the copy.
                dest->DestroyElement(newName);
            }
            return hr;
        }
        std::shared_ptr<IStorage> from;
        std::shared_ptr<IStorage> to;
        HRESULT hr = OpenStorage(what.name, readMode, from);
        if (FAILED(hr))
            return hr;
        hr = dest->OpenStorage(newName, writeMode, to);
        // Not found also covers a stream that bears this name, as OpenElement answers so for the
        // wrong type. The create below passes STGM_CREATE for that case and replaces the stream.
        // An existing storage is opened instead and merged into.
        const bool created = hr == STG_E_FILENOTFOUND;
        if (created)
            hr = dest->CreateStorage(newName, writeMode | STGM_CREATE, to);
        if (FAILED(hr))
            return hr;
        // Goes down one level: CopyTo lists the children of from and calls CopyElement for each.
        hr = from->CopyTo(to.get());
        // Removes a storage made here together with what was already copied into it; a storage
        // that existed before stays.
        if (FAILED(hr) && created) {
            to.reset();
            dest->DestroyElement(newName);
        }
        return hr;
    }

    std::shared_ptr<CompoundFile> m_file;
    // Null for a root. Declared after m_file so that it is released first, while the file still
    // exists.
    std::shared_ptr<OpenToken> m_token;
    std::uint32_t m_mode;
    bool m_root;
};

} // namespace

// out is cleared first, which releases a storage it held before the file is created. The handle
// built here is a root, so its destructor will call RootReleased.
HRESULT StgCreateDocfile(const QString &path, std::uint32_t mode, std::shared_ptr<IStorage> &out, CfbVersion version)
{
    out.reset();
    std::shared_ptr<CompoundFile> file;
    const HRESULT hr = CompoundFile::Create(path, mode, version, file);
    if (FAILED(hr))
        return hr;
    out = std::make_shared<CfbStorage>(std::move(file), mode);
    return S_OK;
}

HRESULT StgOpenStorage(const QString &path, std::uint32_t mode, std::shared_ptr<IStorage> &out)
{
    out.reset();
    // Opening does not create, so the flag is refused before the file is touched.
    if (mode & STGM_CREATE)
        return STG_E_INVALIDFUNCTION;
    std::shared_ptr<CompoundFile> file;
    const HRESULT hr = CompoundFile::Open(path, mode, file);
    if (FAILED(hr))
        return hr;
    out = std::make_shared<CfbStorage>(std::move(file), mode);
    return S_OK;
}

bool GetStorageWriteStats(IStorage *storage, StorageWriteStats &out)
{
    // The cast gives null for a null pointer as well as for a foreign implementation, and both
    // return false. Any storage of the file will do, not just the root, as the counters belong to
    // the file.
    auto *s = dynamic_cast<CfbStorage *>(storage);
    if (!s)
        return false;
    Lock lock(s->File()->mutex);
    s->File()->Stats(out);
    return true;
}

void SetCommitWriteHook(CommitWriteHook hook) { qv::cfb::SetCommitWriteHookImpl(std::move(hook)); }

void SetStorageFaultHook(StorageFaultHook hook) { qv::cfb::SetStorageFaultHookImpl(std::move(hook)); }

// Passes pointer and length straight on without building strings, so the views need no terminator
// and nothing is allocated here.
int CompareElementNames(QStringView a, QStringView b)
{
    return qv::cfb::CompareNames({reinterpret_cast<const char16_t *>(a.utf16()), std::size_t(a.size())},
                                 {reinterpret_cast<const char16_t *>(b.utf16()), std::size_t(b.size())});
}

int CompareElementNames(const QString &a, const QString &b)
{
    return qv::cfb::CompareNames(ToU16(a), ToU16(b));
}

std::uint64_t HashElementName(const QString &name)
{
    return qv::cfb::HashName(ToU16(name));
}
