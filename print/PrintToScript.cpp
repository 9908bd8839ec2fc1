/*
 * Writes a print run into one compound file, created by Open, extended by OutputPage and finished
 * or deleted by Close. Open picks a free name, makes the storages and writes the header with a
 * page count of 0, whose position it remembers. OutputPage appends a page record to the header
 * stream and hands the page's image and preview to the image collection under the name that record
 * gives. Close then puts the real count over the 0 and commits. As long as m_storage is set the
 * file counts as unfinished, and both the destructor and a second Open delete it.
 */
#include "print/PrintToScript.h"

#include "color/ColorManagementSettings.h"
#include "color/JobColour.h"
#include "common/ArchiveStream.h"
#include "common/CleanFileName.h"
#include "common/MyException.h"
#include "common/PathUtils.h"
#include "composite/Page.h"
#include "composite/Render.h"
#include "design/CutMarks.h"
#include "document/Document.h"
#include "document/DocumentStrings.h"
#include "platform/com/ComError.h"
#include "platform/com/OleDate.h"
#include "platform/icm/Icm.h"
#include "platform/ui/MessageBox.h"
#include "print/PrintSettings.h"
#include "print/pdf/PdfFileErrors.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <exception>
#include <new>
#include <random>

namespace {

// The numbers after the title: random ones first, then, when that many were taken, every
// number in order, so a folder full of runs of the same job still ends.
constexpr int kNameNumbers = 10000;
constexpr int kRandomNameTries = 100;
// The profile bytes are read in pieces of this size.
constexpr qint64 kProfileChunk = 131072;
// The preview's pixels take about this many bytes at 24 bits.
constexpr double kPreviewBytes = 524288.0;

// The function-local static is built on first use, so a source may be set at any point of the
// program's start-up.
std::function<int()> &NumberSource()
{
    static std::function<int()> source;
    return source;
}

int NextNameNumber()
{
    // The second modulo brings negative numbers into range: a source giving -3 yields -3, then
    // 9997, and 9997 stays. An index of 0 to 9999 keeps the name at four digits.
    if (const auto &source = NumberSource())
        return ((source() % kNameNumbers) + kNameNumbers) % kNameNumbers;
    // Seeded once, on the first call; later calls go on in the same sequence, so quick retries do
    // not draw the same number again just because the clock has not moved.
    static std::minstd_rand generator(
        static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return static_cast<int>(generator() % kNameNumbers);
}

// Collects the job's embedded profile.
class ProfileBytes : public JobColour::ColorProfileStreamOut
{
public:
    bool Write(const std::uint8_t *bytes, std::uint32_t count) override
    {
        // Appends, so a profile delivered in several pieces ends up whole and in order.
        data.append(reinterpret_cast<const char *>(bytes), static_cast<qsizetype>(count));
        return true;
    }
    QByteArray data;
};

void WriteExactly(IStream &stream, const void *bytes, std::uint32_t count)
{
    std::uint32_t written = 0;
    const HRESULT hr = stream.Write(bytes, count, &written);
    if (FAILED(hr))
        ThrowComError(hr);
    // A stream may report success and still take fewer bytes. That counts as a full disk, so a
    // caller that returns normally knows all its bytes were accepted.
    if (written != count)
        ThrowComError(STG_E_MEDIUMFULL);
}

// Runs work and shows whatever it throws in the program's error box. code receives the
// error's own code for COM errors and our exceptions, else 0.
bool RunShowingErrors(const std::function<void()> &work, HRESULT &code)
{
    code = 0;
    try {
        work();
        return true;
    } catch (const ComError &e) {
        code = e.Error();
        ReportComError(e);
    } catch (const CMyException &e) {
        code = e.hr();
        ReportMyException(e);
    } catch (...) {
        // The exception is kept and thrown again inside ReportExceptions, which can then tell its
        // type. code stays 0 here, so callers must go by the false result and not by the code.
        const std::exception_ptr error = std::current_exception();
        ReportExceptions([&] { std::rethrow_exception(error); });
    }
    return false;
}

} // namespace

std::unique_ptr<CPrintToScript> CPrintToScript::Create(CTheDocument *doc)
{
    try {
        return std::make_unique<CPrintToScript>(doc);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

CPrintToScript::CPrintToScript(CTheDocument *doc) : CPrintTo(doc) {}

CPrintToScript::~CPrintToScript()
{
    // A target deleted without Close leaves no half-made file.
    if (m_storage)
        Discard();
}

void CPrintToScript::SetNumberSource(std::function<int()> source)
{
    NumberSource() = std::move(source);
}

std::uint16_t CPrintToScript::CheckWord(const GUID &jobId, std::uint32_t reserved)
{
    std::uint8_t bytes[20];
    const std::uint32_t d1 = jobId.Data1;
    // Multi-byte fields are laid out low byte first whatever the machine's byte order: a Data1 of
    // 0x11223344 gives 44 33 22 11. Data4 is a plain byte array and is copied in order.
    for (int i = 0; i < 4; ++i)
        bytes[i] = std::uint8_t(d1 >> (8 * i));
    bytes[4] = std::uint8_t(jobId.Data2);
    bytes[5] = std::uint8_t(jobId.Data2 >> 8);
    bytes[6] = std::uint8_t(jobId.Data3);
    bytes[7] = std::uint8_t(jobId.Data3 >> 8);
    for (int i = 0; i < 8; ++i)
        bytes[8 + i] = jobId.Data4[i];
    for (int i = 0; i < 4; ++i)
        bytes[16 + i] = std::uint8_t(reserved >> (8 * i));
    std::uint16_t crc = 0xFFFF;
    for (const std::uint8_t b : bytes) {
        // Each byte enters at the top of the register and is shifted out highest bit first, which
        // is what makes the CRC unreflected.
        crc ^= std::uint16_t(b << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? std::uint16_t((crc << 1) ^ 0x1021) : std::uint16_t(crc << 1);
    }
    return crc;
}

QSize CPrintToScript::PreviewSize(double widthInches, double heightInches)
{
    // Below a third of a square inch the area truncates to 0: such a page still gets a
    // preview, as if it covered one unit.
    const double area = std::trunc(widthInches * heightInches * 3.0);
    // The area carries a factor of 3 for the bytes per pixel, so s is pixels per inch. A page of 8
    // x 10 inches has area 240 and s of about 46.74, giving 373 x 467 pixels, or 522573 bytes.
    // Both sides use the same s, which keeps the page's proportions up to rounding.
    const double s = std::sqrt(kPreviewBytes / std::max(1.0, area));
    return QSize(static_cast<int>(std::trunc(widthInches * s)), static_cast<int>(std::trunc(heightInches * s)));
}

QString CPrintToScript::SafeTitle(const QString &title)
{
    return CleanFileName(title);
}

QString CPrintToScript::JobTitle() const
{
    return m_pDoc ? m_pDoc->GetDisplayTitle() : QStringLiteral("<untitled>");
}

bool CPrintToScript::Open()
{
    // A target runs one job per composite in a batch: the file of a job that ended well is
    // no longer this target's to delete.
    if (m_storage)
        Discard();
    m_fileName.clear();
    const QString folder = PrintSettings::Instance()->GetFilenamePath();
    // Cleared first so that an error left by some earlier call is not taken for the reason the
    // folder could not be made. When it is still 0 afterwards, ENOENT stands in. SetError gets
    // true here because the user has already seen a message; errors not yet shown are passed with
    // false.
    errno = 0;
    if (!folder.isEmpty() && !CreateFolderPath(folder)) {
        const int err = errno;
        ShowMessageBox(QStringLiteral("Unable to create directory %1").arg(folder), QString(), MB_OK);
        return SetError(pdf_files::FromErrno(err ? err : ENOENT, pdf_files::FileStep::Create), true);
    }
    if (!CreateJobFile(folder))
        return false;
    m_pageCount = 0;
    return true;
}

bool CPrintToScript::CreateJobFile(const QString &folder)
{
    // Made safe before the title is taken, so that a separator in it cannot cut it short.
    const QString title = GetPathTitle(SafeTitle(JobTitle()));
    const QString prefix = AddTrailingSlash(folder) + QLatin1Char('@') + title;
    // Padded to four digits: title "Class" and number 7 give "@Class_0007.vqp".
    const auto nameOf = [&](int number) {
        return prefix + QStringLiteral("_%1.vqp").arg(number, 4, 10, QLatin1Char('0'));
    };
    // STGM_FAILIFTHERE keeps an existing file from being overwritten and yields the result the
    // loop below retries on.
    const std::uint32_t mode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_FAILIFTHERE;
    HRESULT hr = STG_E_FILEALREADYEXISTS;
    QString name;
    // hr starts as "already exists" so that the first pass runs. Attempts 0 to 99 use drawn
    // numbers; attempt 100 tries 0, and the last, 10099, tries 9999. Any other error ends the loop
    // at once, since another name would not cure it.
    for (int attempt = 0; hr == STG_E_FILEALREADYEXISTS && attempt < kRandomNameTries + kNameNumbers; ++attempt) {
        name = nameOf(attempt < kRandomNameTries ? NextNameNumber() : attempt - kRandomNameTries);
        hr = StgCreateDocfile(name, mode, m_storage, CfbVersion::V4);
    }
    if (FAILED(hr)) {
        m_storage.reset();
        return SetError(hr, false);
    }
    // Set only once the file has been created by this target. Discard deletes whatever m_fileName
    // names, so setting it earlier could remove a file belonging to another run.
    m_fileName = name;

    m_pageWriter = std::make_unique<components::ImageCollection>();
    std::shared_ptr<IStorage> images;
    const std::uint32_t elementMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_FAILIFTHERE;
    hr = m_storage->CreateStream(QStringLiteral("@Header"), elementMode, m_header);
    if (SUCCEEDED(hr))
        hr = m_storage->CreateStorage(QStringLiteral("@Images"), elementMode, images);
    if (SUCCEEDED(hr))
        hr = m_storage->CreateStorage(QStringLiteral("@Bitmaps"), elementMode, m_bitmaps);
    if (FAILED(hr)) {
        // The local reference must go before Discard, which deletes the file and can release only
        // the members.
        images.reset();
        Discard();
        return SetError(hr, false);
    }

    HRESULT code = S_OK;
    const bool written = RunShowingErrors([&] {
        WriteHeader();
        m_pageWriter->Attach(images);
    }, code);
    images.reset();
    if (!written) {
        Discard();
        return SetError(code, true);
    }
    return true;
}

// Writes the fields in the order a reader has to follow, and leaves the page count for last
// because it is not known yet. Failures are thrown; CreateJobFile shows them and deletes the file.
void CPrintToScript::WriteHeader()
{
    const bool ownSpace = m_pDoc && JobColour::Of(*m_pDoc).GetProfileId(-2) != 0;
    const GUID jobId = NewGuid();
    const DATE created = COleDateTime::GetCurrentTime();

    // The magic goes in raw, without the length or other framing an archive string may bring.
    WriteExactly(*m_header, kMagic, sizeof kMagic);
    jvq::TArchiveStream ar(m_header);
    WriteArchiveString(ar, QString::fromLatin1(kTag));
    ar.WriteUInt16(ownSpace ? kVersionOwnSpace : kVersionPlain);
    ar.WriteGuid(jobId);
    ar.WriteUInt32(kReserved);
    WriteArchiveString(ar, LoginName().left(256));
    WriteArchiveString(ar, ShortHostName().left(15));
    ar.WriteDouble(created);
    WriteArchiveString(ar, DocumentString(DocStr::ProductName));
    // The title is stored as the job gives it; only the file name uses the cleaned form.
    WriteArchiveString(ar, JobTitle());
    ar.WriteUInt16(CheckWord(jobId, kReserved));

    const std::int32_t spaceId =
        ownSpace ? JobColour::Of(*m_pDoc).GetProfileId(-2) : ColorManagementSettings::Instance().bitmapSpace;
    ar.WriteInt32(spaceId);
    // Profile bytes follow only for this id, so a reader must look at the id before expecting a
    // length. The raw write shares the stream with ar and has to land right behind that length,
    // which holds only while ar keeps nothing back in a buffer.
    if (spaceId == kProfileIdIccFile) {
        const QByteArray profile = ColorProfileBytes(ownSpace);
        ar.WriteUInt32(static_cast<std::uint32_t>(profile.size()));
        if (!profile.isEmpty())
            WriteExactly(*m_header, profile.constData(), static_cast<std::uint32_t>(profile.size()));
    }

    std::uint64_t position = 0;
    const HRESULT hr = m_header->Seek(0, STREAM_SEEK_CUR, &position);
    if (FAILED(hr))
        ThrowComError(hr);
    // Close comes back to this position, so the count must keep its four bytes and nothing before
    // it may change length.
    m_pageCountPos = static_cast<std::uint32_t>(position);
    const std::uint32_t none = 0;
    WriteExactly(*m_header, &none, sizeof none);
}

QByteArray CPrintToScript::ColorProfileBytes(bool ownSpace)
{
    // Needs a document when ownSpace is true; WriteHeader sets the flag only if there is one.
    if (ownSpace) {
        ProfileBytes sink;
        if (!JobColour::Of(*m_pDoc).StreamColorProfile(sink, -2))
            ThrowComError(E_FAIL);
        return sink.data;
    }
    QString path = ColorManagementSettings::Instance().bitmapSpaceFile;
    if (!icm::MakeColorPathAbsolute(path))
        ThrowComError(HRESULT_FROM_WIN32(pdf_files::kWin32PathNotFound));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        ThrowComError(E_FAIL);
    const qint64 size = file.size();
    // Tested before reserve, so an oversized file costs no memory. A profile of exactly 4194304
    // bytes still passes.
    if (size > kMaxProfileBytes)
        ThrowComError(E_FAIL);
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(size));
    while (true) {
        const QByteArray chunk = file.read(kProfileChunk);
        if (chunk.isEmpty())
            break;
        bytes += chunk;
        // Tested again while reading, because the file can grow after its size was taken.
        if (bytes.size() > kMaxProfileBytes)
            ThrowComError(E_FAIL);
    }
    // An empty chunk means either the end of the file or a failed read; only the file's error
    // state tells them apart.
    if (file.error() != QFileDevice::NoError)
        ThrowComError(E_FAIL);
    return bytes;
}

bool CPrintToScript::BeginOutput(CPrintingDlg *progress)
{
    if (progress)
        progress->SetFileText(m_fileName);
    return true;
}

// Appends one page: its record in "@Header", then its images under the name the record carries.
// The work runs inside RunShowingErrors, and three results come out of it: a thrown error already
// shown, a plain failure in failed, and an image writer's error in writerError.
bool CPrintToScript::OutputPage(CPrintingDlg *, CPage *page, int copies, int variant)
{
    if (!m_storage || !m_header || !m_pageWriter || !m_bitmaps)
        return SetError(E_UNEXPECTED, false);
    // The page saves every print-quality picture the engine asks for into "@Bitmaps" while
    // its image is written; afterwards it lets go of the file again.
    struct ImageStoreScope
    {
        CPage *page;
        std::shared_ptr<IStorage> previous;
        // Runs on every way out, exceptions included, so the page does not keep hold of this run's
        // storage.
        ~ImageStoreScope() { page->SetImageObject(previous); }
    } scope{page, page->GetImageObject()};

    bool failed = false;
    HRESULT writerError = S_OK;
    HRESULT code = S_OK;
    const bool done = RunShowingErrors([&] {
        const QString pageName = MakePageName(page, copies, variant, -1);
        page->SetImageObject(m_bitmaps);
        const auto printImage = page->GetImage(CPage::QualityPrint);
        const auto draftImage = page->GetImage(CPage::QualityDraft);
        if (!printImage || !draftImage) {
            // A return from the lambda counts as success for RunShowingErrors, so the flag carries
            // the failure out. It is recorded with code 0 and without an error box.
            failed = true;
            return;
        }
        (void)printImage->GetSize();
        jvqImage::TJvqSize size = page->GetPageSize();
        // The record and the preview size are both in inches, whatever unit the page uses.
        size.ConvertTo(jvqImage::UNITS_INCH);
        if (size.width == 0 || size.height == 0) {
            failed = true;
            return;
        }
        const QSize previewSize = PreviewSize(size.width, size.height);
        const auto preview = RenderPageToImage(draftImage, previewSize.width(), previewSize.height());
        if (!preview)
            ThrowComError(E_POINTER);
        // The render keeps the image's whole-number aspect; the spooling program expects the
        // preview at exactly the size the page gives.
        if (preview->GetWidth() != previewSize.width() || preview->GetHeight() != previewSize.height())
            preview->Resample(previewSize.width(), previewSize.height(), 24);
        preview->SetStreamOptions(1, 2);
        // Numbered from 0 and only advanced after a page succeeds, so the first page is "Page0"
        // and the names run without gaps.
        const QString imageName = QStringLiteral("Page%1").arg(m_pageCount);

        const bool composite = page->IsCompositePage();
        {
            // Records are appended, so the stream is moved to its end whatever was read or written
            // in it before.
            std::uint64_t end = 0;
            const HRESULT hr = m_header->Seek(0, STREAM_SEEK_END, &end);
            if (FAILED(hr))
                ThrowComError(hr);
            jvq::TArchiveStream ar(m_header);
            ar.WriteUInt16(composite ? kVersionOwnSpace : kVersionPlain);
            ar.WriteUInt32(composite ? 1 : 0);
            WriteArchiveString(ar, pageName);
            WriteArchiveString(ar, imageName);
            ar.WriteUInt32(static_cast<std::uint32_t>(copies));
            ar.WriteDouble(size.width);
            ar.WriteDouble(size.height);
            WriteCutMarks(ar, page->GetCutMarks());
            ar.WriteUInt32(static_cast<std::uint32_t>(PrintSettings::Instance()->Align));
            ar.WriteUInt32(0);
            ar.WriteVariant(Variant());
        }
        try {
            m_pageWriter->WritePage(imageName, printImage, preview);
        } catch (const ComError &e) {
            // Caught here so that it is recorded without the error box; other exception types
            // still reach RunShowingErrors. A code that does not signal failure becomes E_FAIL, or
            // the test after the lambda would take the page for written.
            writerError = FAILED(e.Error()) ? e.Error() : E_FAIL;
        }
    }, code);
    if (!done)
        return SetError(code, true);
    if (failed)
        return SetError(0, false);
    if (FAILED(writerError))
        return SetError(writerError, false);
    ++m_pageCount;
    return true;
}

// Finishes or drops the file. The result tells only whether finishing failed, so a cancelled run,
// closed with false, returns true although its file is deleted.
bool CPrintToScript::Close(bool ok)
{
    bool finished = true;
    if (ok && m_header && m_storage) {
        // The count is what the spooling program trusts: a file whose count did not reach
        // the disk is not a print job.
        std::uint64_t at = 0;
        HRESULT hr = m_header->Seek(m_pageCountPos, STREAM_SEEK_SET, &at);
        if (SUCCEEDED(hr)) {
            const std::uint32_t count = static_cast<std::uint32_t>(m_pageCount);
            std::uint32_t written = 0;
            hr = m_header->Write(&count, sizeof count, &written);
            if (SUCCEEDED(hr) && written != sizeof count)
                hr = STG_E_MEDIUMFULL;
        }
        // The header stream is committed before the storage that contains it, so the storage's
        // commit takes in the final count.
        if (SUCCEEDED(hr))
            hr = m_header->Commit(STGC_DEFAULT);
        if (SUCCEEDED(hr))
            hr = m_storage->Commit(STGC_DEFAULT);
        if (FAILED(hr)) {
            SetError(hr, false);
            finished = false;
        }
    }
    if (ok && finished && m_storage) {
        // Release clears m_storage but leaves m_fileName, so the name can still be asked for and
        // the destructor does not delete the finished file.
        Release();
        return true;
    }
    // With no name there is no file of this target to delete, as after a failed Open, and letting
    // go of the objects is enough.
    if (!m_fileName.isEmpty())
        Discard();
    else
        Release();
    return finished;
}

void CPrintToScript::Release()
{
    // The parts inside the file are let go before the root storage that holds them.
    m_bitmaps.reset();
    m_pageWriter.reset();
    m_header.reset();
    m_storage.reset();
}

void CPrintToScript::Discard()
{
    // Everything is closed before the file is removed. Clearing the name afterwards makes a second
    // call harmless.
    Release();
    if (!m_fileName.isEmpty()) {
        QFile::remove(m_fileName);
        m_fileName.clear();
    }
}
