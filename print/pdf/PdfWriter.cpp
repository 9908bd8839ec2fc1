/*
 * Writes a PDF document to a temporary file beside its target and renames it into place when it is
 * complete. The constructor opens that file and writes the header. Objects follow as they come,
 * with their byte offsets kept in m_offsets under their numbers, and Finish adds the page tree,
 * the catalog, and the cross-reference table and trailer built from those offsets. A failure of
 * the file is kept in m_error and ends the document, while an error from a payload's source goes
 * to the caller and leaves the document open. The destructor finishes a document that was neither
 * finished nor aborted, so unwanted output needs a call to Abort.
 */
#include "print/pdf/Pdf.h"

#include "print/pdf/PdfFileErrors.h"

#include "platform/com/ComError.h"

#include <QRandomGenerator>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using pdf_files::FileStep;

// The open temporary file, written through the injectable write call.
class CPdf::FILE_SINK : public CPdf::SINK {
public:
    // Takes over the descriptor. The calls are held by reference, so the options they belong to
    // must outlive the sink.
    FILE_SINK(int fd, std::size_t bufferSize, const FILE_CALLS &calls) : SINK(bufferSize), m_fd(fd), m_calls(calls)
    {
    }
    // Bytes still in the buffer are not written here, so a complete file needs a Flush first, as
    // Finish does.
    ~FILE_SINK() override { Close(); }

    int Handle() const { return m_fd; }
    // Closes the file; returns 0 or the errno of a failed close.
    int Close()
    {
        if (m_fd < 0)
            return 0;
        const int rc = ::close(m_fd);
        // Forgotten even if the close failed: the number may already belong to another file, and a
        // second close would hit that one.
        m_fd = -1;
        return rc == 0 ? 0 : errno;
    }

protected:
    void Emit(const char *data, std::size_t count) override
    {
        if (m_fd < 0)
            ThrowComError(E_HANDLE);
        while (count > 0) {
            // A write may take fewer bytes than it was given. If 60 of 100 are taken, the next
            // round offers the remaining 40. An interrupted write took nothing and is repeated as
            // it was.
            const ssize_t n = m_calls.write(m_fd, data, count);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                pdf_files::ThrowErrno(errno, FileStep::Write);
            }
            // A write that takes nothing and reports nothing: the medium is full.
            if (n == 0)
                ThrowComError(HRESULT_FROM_WIN32(pdf_files::kWin32DiskFull));
            data += n;
            count -= std::size_t(n);
        }
    }

private:
    int m_fd;
    const FILE_CALLS &m_calls;
};

namespace {

void PdfSystemRandom(std::uint8_t *bytes, std::size_t count)
{
    while (count > 0) {
        const quint32 word = QRandomGenerator::system()->generate();
        // Bytes come in words of four, and a shorter rest takes only part of the last word: 6
        // bytes use 4 and then 2.
        const std::size_t n = std::min<std::size_t>(count, sizeof word);
        std::memcpy(bytes, &word, n);
        bytes += n;
        count -= n;
    }
}

// "/out/a.pdf" gives "/out", "/a.pdf" gives "/" and a bare "a.pdf" gives the current folder.
std::string PdfFolderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// 1234 at width 10 becomes "0000001234". A value longer than the width is written in full, not
// cut.
void PdfAppendZeroPadded(std::string &out, std::uint64_t value, int width)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    const int length = int(result.ptr - digits);
    if (length < width)
        out.append(std::size_t(width - length), '0');
    out.append(digits, result.ptr);
}

std::string PdfObjectLine(std::uint32_t objectNumber)
{
    std::string line;
    pdf_format::AppendInteger(line, objectNumber);
    line += " 0 obj\r\n";
    return line;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Life of the document

CPdf::CPdf(std::string outputPath, double version) : CPdf(std::move(outputPath), version, OPTIONS()) {}

CPdf::CPdf(std::string outputPath, double version, OPTIONS options)
    : m_path(std::move(outputPath)), m_version(version), m_options(std::move(options))
{
    // Calls left unset are filled with the system's, because later code uses them without testing
    // them.
    if (!m_options.random)
        m_options.random = PdfSystemRandom;
    if (!m_options.calls.write)
        m_options.calls.write = [](int fd, const void *data, std::size_t count) { return ::write(fd, data, count); };
    if (!m_options.calls.sync)
        m_options.calls.sync = [](int fd) { return ::fsync(fd); };
    if (!m_options.calls.rename)
        m_options.calls.rename = [](const char *from, const char *to) { return ::rename(from, to); };

    if (m_path.empty())
        ThrowComError(HRESULT_FROM_WIN32(pdf_files::kWin32PathNotFound));
    // The finished file replaces what is there in one rename; the replacement keeps the
    // permissions of the file it replaces.
    struct stat existing {};
    // A path that cannot be examined counts as having no file to replace. If there is a real
    // obstacle, creating the temporary file reports it.
    const bool replacing = ::stat(m_path.c_str(), &existing) == 0;
    if (replacing && S_ISDIR(existing.st_mode))
        ThrowComError(HRESULT_FROM_WIN32(pdf_files::kWin32AccessDenied));

    int fd = -1;
    // Only a name that is already taken leads to another try, up to 101 in all, and any other
    // error is thrown at once. The file lies in the target's folder because a rename cannot cross
    // file systems.
    for (int attempt = 0; fd < 0; ++attempt) {
        static constexpr char kPdfTempLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::string candidate = m_path + ".";
        for (int i = 0; i < 6; ++i)
            candidate.push_back(kPdfTempLetters[QRandomGenerator::global()->bounded(int(sizeof kPdfTempLetters - 1))]);
        // O_EXCL makes the call fail rather than open a file or link that already bears the name.
        fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_tempPath = std::move(candidate);
        } else if (errno != EEXIST || attempt >= 100) {
            pdf_files::ThrowErrno(errno, FileStep::Create);
        }
    }
    // The mode given to open is narrowed by the process's umask, so the old permissions have to be
    // set separately. A failure here is not treated as an error.
    if (replacing)
        ::fchmod(fd, existing.st_mode & 07777);
    m_sink = std::make_unique<FILE_SINK>(fd, m_options.bufferSize, m_options.calls);
    // Entry 0 is the head of the free list in the cross-reference table, so real objects start at
    // 1 and their numbers index this vector directly.
    m_offsets.push_back(0);
    try {
        WriteHeader();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the file is
        // closed and removed here.
        m_sink.reset();
        ::unlink(m_tempPath.c_str());
        throw;
    }
}

CPdf::~CPdf()
{
    if (!m_done) {
        try {
            Finish();
        } catch (...) {
            // A destructor reports nothing; a failed finish has removed its file already.
        }
    }
    // After a successful Finish the path is empty and nothing is removed. Otherwise this takes
    // away a file that is still there.
    RemoveTemporaryFile();
}

// May be called repeatedly, since closing twice is harmless and the path is cleared. The sink
// object stays, so its state can still be asked for.
void CPdf::RemoveTemporaryFile()
{
    if (m_sink)
        m_sink->Close();
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}

// Never returns. The first error is the one kept and thrown, even when later ones arrive with
// another code.
void CPdf::Fail(HRESULT hr)
{
    if (m_error == S_OK)
        m_error = hr;
    RemoveTemporaryFile();
    ThrowComError(m_error);
}

// Runs a step that writes to the file. A failure of the file itself is kept as the
// document's error and ends the document; any other failure passes through untouched.
template <typename Body>
auto CPdf::Guarded(Body &&body) -> decltype(body())
{
    try {
        return body();
    } catch (const ComError &e) {
        // Guarded steps nest, for example WriteObject inside Finish, so one failure can come
        // through here twice. The second pass finds the first code kept and no file left to
        // remove.
        if (m_sink && m_sink->Failed())
            Fail(e.Error());
        throw;
    }
}

// A second call after success, or a call after Abort, does nothing. A document that has failed
// throws its stored error again.
void CPdf::Finish()
{
    if (m_error != S_OK)
        ThrowComError(m_error);
    if (m_done)
        return;
    // The order matters: the catalog refers to the page tree, the trailer refers to the catalog,
    // and the table needs the offsets of both.
    Guarded([&] {
        WritePagesTree();
        WriteCatalog();
        WriteXrefAndTrailer();
        m_sink->Flush();
    });
    // The contents are forced to disk before the rename, so that a crash cannot leave the final
    // name on an incomplete file.
    if (m_options.calls.sync(m_sink->Handle()) != 0)
        Fail(pdf_files::FromErrno(errno, FileStep::Write));
    // Some file systems report a delayed write error only at close, so its result counts as much
    // as that of a write.
    if (const int err = m_sink->Close())
        Fail(pdf_files::FromErrno(err, FileStep::Write));
    if (m_options.calls.rename(m_tempPath.c_str(), m_path.c_str()) != 0)
        Fail(pdf_files::FromErrno(errno, FileStep::Create));
    // Cleared after the rename so that RemoveTemporaryFile has nothing left to delete.
    m_tempPath.clear();
    m_done = true;
    // The rename itself reaches the disk with the folder; the file is complete either way.
    const int folder = ::open(PdfFolderOf(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

void CPdf::Abort()
{
    if (m_done)
        return;
    // Marks the document as ended first, which also keeps the destructor from finishing it.
    m_done = true;
    RemoveTemporaryFile();
}

// ---------------------------------------------------------------------------------------
// Objects

std::uint32_t CPdf::NewObjectNumber()
{
    // Offset 0 means reserved but not yet written. No object can have it, because the header
    // stands at the start of the file.
    m_offsets.push_back(0);
    return std::uint32_t(m_offsets.size() - 1);
}

std::uint32_t CPdf::WriteObject(const VALUE &value, std::uint32_t objectNumber)
{
    // Only numbers handed out by NewObjectNumber are accepted. 0 is never one of them.
    if (objectNumber == 0 || objectNumber >= m_offsets.size())
        ThrowComError(E_INVALIDARG);
    if (!Writable())
        return objectNumber;
    Guarded([&] {
        // Taken before the object line, since the table must point at that line, and stored only
        // after the whole object was put, so an interrupted object stays marked as unwritten.
        const std::uint64_t offset = m_sink->Position();
        m_sink->Put(PdfObjectLine(objectNumber));
        value.Write(*m_sink, 1);
        m_sink->Put("\r\nendobj\r\n\r\n");
        m_offsets[objectNumber] = offset;
    });
    return objectNumber;
}

std::uint32_t CPdf::WriteNewObject(const VALUE &value) { return WriteObject(value, NewObjectNumber()); }

std::uint32_t CPdf::WriteStreamObject(const DICTIONARY &dictionary, STREAM_DATA &payload, std::uint32_t objectNumber)
{
    if (objectNumber == 0 || objectNumber >= m_offsets.size())
        ThrowComError(E_INVALIDARG);
    if (!Writable())
        return objectNumber;
    Guarded([&] {
        DICTIONARY complete = dictionary;
        const std::int64_t length = payload.GetLength();
        std::uint32_t lengthObject = 0;
        // Length stands in the dictionary, ahead of the data. When the payload gives a negative
        // length or one too large for an int, the entry refers to a separate object that is
        // written after the stream, when the count is known.
        if (length < 0 || length > INT32_MAX) {
            lengthObject = NewObjectNumber();
            complete["Length"] = REFERENCE{lengthObject};
        } else {
            complete["Length"] = int(length);
        }
        if (payload.IsFlateEncoded())
            complete["Filter"] = NAME{"FlateDecode"};

        const std::uint64_t offset = m_sink->Position();
        m_sink->Put(PdfObjectLine(objectNumber));
        complete.Write(*m_sink, 1);
        m_sink->Put("\r\nstream\r\n");
        const std::uint64_t before = m_sink->Position();
        // A payload that cannot read its source has written what it could; the stream is
        // closed and its length told as usual, so the document stays sound, and the error
        // goes to the caller afterwards.
        std::exception_ptr payloadError;
        try {
            payload.Write(*m_sink);
        } catch (const ComError &) {
            // A failure of the sink itself cannot be mended by closing the stream, so it goes on
            // to Guarded, which ends the document.
            if (m_sink->Failed())
                throw;
            payloadError = std::current_exception();
        }
        // Measured before the line end is added, because that is not part of the data. Positions
        // 500 and 740 give a length of 240.
        const std::uint64_t count = m_sink->Position() - before;
        if (count != 0)
            m_sink->Put("\r\n");
        m_sink->Put("endstream\r\nendobj\r\n\r\n");
        m_offsets[objectNumber] = offset;
        if (lengthObject != 0)
            WriteObject(VALUE(int(std::min<std::uint64_t>(count, INT32_MAX))), lengthObject);
        // Thrown only after the object and its length are complete. The sink has not failed, so
        // Guarded lets the error pass and further objects can be written.
        if (payloadError)
            std::rethrow_exception(payloadError);
    });
    return objectNumber;
}

std::uint32_t CPdf::WriteNewStreamObject(const DICTIONARY &dictionary, STREAM_DATA &payload)
{
    return WriteStreamObject(dictionary, payload, NewObjectNumber());
}

// ---------------------------------------------------------------------------------------
// Header and tail

void CPdf::WriteHeader()
{
    std::string header = "%PDF-";
    pdf_format::AppendReal(header, m_version);
    // The comment line holds bytes above 0x7F, by which transfer programs recognise the file as
    // binary.
    header += "\r\n%\x7F\x80\x81\x82\r\n\r\n";
    Guarded([&] { m_sink->Put(header); });
}

void CPdf::WritePagesTree()
{
    // A document without pages still gets a page tree, so its catalog names a real object.
    if (m_pageTree == 0)
        m_pageTree = NewObjectNumber();
    ARRAY kids;
    kids.reserve(m_pages.size());
    for (const std::uint32_t page : m_pages)
        kids.push_back(REFERENCE{page});
    DICTIONARY pages("Pages");
    pages.Set("Kids", kids).Set("Count", int(m_pages.size()));
    WriteObject(pages, m_pageTree);
}

void CPdf::WriteCatalog()
{
    DICTIONARY catalog("Catalog");
    catalog.Set("Pages", REFERENCE{m_pageTree});
    m_catalog = WriteNewObject(catalog);
}

// Must come after the last object, since a number handed out later would be missing from the table
// and from Size.
void CPdf::WriteXrefAndTrailer()
{
    m_sink->Put("\r\n");
    const std::uint64_t xref = m_sink->Position();
    std::string table = "xref\r\n0 ";
    pdf_format::AppendInteger(table, std::int64_t(m_offsets.size()));
    table += "\r\n";
    // An entry is 20 bytes long: ten digits, a space, five digits, a space, a letter and the line
    // end.
    table.reserve(table.size() + 20 * m_offsets.size());
    // A number reserved but never written (an object whose making failed) is listed as a
    // free entry, so no entry points a reader at something that is not its object. Free
    // entries chain from entry 0, each naming the next, the last naming 0.
    std::vector<std::uint64_t> nextFree(m_offsets.size(), 0);
    // Runs backwards, so the next free number is already known at each step. With five entries of
    // which 2 and 4 were never written, 4 names 0, 2 names 4 and entry 0 names 2.
    for (std::size_t i = m_offsets.size(), next = 0; i-- > 0;) {
        if (i == 0 || m_offsets[i] == 0) {
            nextFree[i] = next;
            next = i;
        }
    }
    for (std::size_t i = 0; i < m_offsets.size(); ++i) {
        if (i == 0) {
            PdfAppendZeroPadded(table, nextFree[0], 10);
            table += " 65535 f\r\n";
        } else if (m_offsets[i] == 0) {
            PdfAppendZeroPadded(table, nextFree[i], 10);
            table += " 00000 f\r\n";
        } else {
            PdfAppendZeroPadded(table, m_offsets[i], 10);
            table += " 00000 n\r\n";
        }
    }
    table += "trailer\r\n";
    m_sink->Put(table);

    // The two parts of ID are equal in a newly made file. By the PDF format, only a later update
    // changes the second.
    std::vector<std::uint8_t> id(16);
    m_options.random(id.data(), id.size());
    DICTIONARY trailer;
    // Size is one more than the highest object number, which is the length of the vector because
    // entry 0 is counted.
    trailer.Set("Size", int(m_offsets.size()))
        .Set("Root", REFERENCE{m_catalog})
        .Set("ID", ARRAY{VALUE(id), VALUE(id)});
    trailer.Write(*m_sink, 1);

    std::string tail = "\r\nstartxref\r\n";
    pdf_format::AppendInteger(tail, std::int64_t(xref));
    tail += "\r\n%%EOF";
    m_sink->Put(tail);
}
