// The PDF file as the writer lays it out (header, objects, streams, cross-reference table,
// trailer), and its life: a temporary file renamed over the path by Finish only, errors
// raised at once and kept, nothing left behind by a failed or aborted document.

#include "PdfTestSupport.h"

#include "print/pdf/PdfFileErrors.h"

#include "common/Compress.h"
#include "platform/com/ComError.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <sys/stat.h>

using namespace pdf_test;

namespace {

// Builds small PDF documents in a temporary folder, reads the finished bytes back and compares
// them with exact text, offsets or a stored golden file. A shared structure check starts at the
// end of the file, follows startxref to the cross-reference table, and from there visits the
// object behind each entry in use. The failure tests swap the write, sync or rename call in the
// options for one that reports an error, then look at the raised code, the kept error and what
// remains in the folder. Documents mostly live in an inner scope, so their destructor has run
// before the result is read.
QString PdfGoldenPath(const char *name)
{
    // QV_SOURCE_DIR must name the root of the source tree. When it is unset the result starts at
    // /tests/print/data/, and the golden comparison then reads from there.
    return qEnvironmentVariable("QV_SOURCE_DIR") + QStringLiteral("/tests/print/data/") + QLatin1String(name);
}

// Expected codes are written as plain Win32 numbers and wrapped here, so 112 becomes 0x80070070,
// the form in which ComError carries them.
HRESULT PdfWin32(std::uint32_t code) { return HRESULT_FROM_WIN32(code); }

// The code of the ComError a call raises, or S_OK when it raises none.
template <typename Call>
HRESULT PdfRaisedBy(Call &&call)
{
    // Only ComError is turned into a result. Another exception type passes through and fails the
    // test, so it cannot be mistaken for an expected code.
    try {
        call();
    } catch (const ComError &e) {
        return e.Error();
    }
    return S_OK;
}

// The structure every finished file has, whatever it holds.
void ExpectWellFormedPdf(const std::string &pdf)
{
    // The ASSERT macros return from this function only, so the calling test carries on with its
    // own checks after a fatal failure here.
    ASSERT_GE(pdf.size(), 19u);
    EXPECT_EQ(pdf.substr(0, 19), std::string("%PDF-1.5\r\n%\x7F\x80\x81\x82\r\n\r\n", 19));
    const std::size_t start = pdf.rfind("startxref\r\n");
    ASSERT_NE(start, std::string::npos);
    // The keyword and its line end take 11 characters, and stoul stops at the line end after the
    // digits. The last startxref is used because payload bytes earlier in the file could contain
    // the same word.
    const std::size_t xref = std::stoul(pdf.substr(start + 11));
    EXPECT_EQ(pdf.substr(xref, 6), "xref\r\n");
    EXPECT_EQ(pdf.substr(xref - 4, 4), "\r\n\r\n"); // the object's empty line, then one more
    std::smatch m;
    // The match results hold iterators into this string, so it has to be a named variable that
    // outlives m, not a temporary passed to regex_search.
    const std::string tail = pdf.substr(xref);
    ASSERT_TRUE(std::regex_search(tail, m, std::regex("^xref\r\n0 ([0-9]+)\r\n")));
    const std::size_t count = std::stoul(m[1]);
    // First byte of entry 0. Each entry is 20 bytes: 10 digits, a space, 5 digits, a space, a
    // letter and the line end. Entry i therefore starts at pos + 20 * i, and its letter stands at
    // index 17.
    std::size_t pos = xref + std::size_t(m.length(0));
    EXPECT_EQ(pdf.substr(pos + 10, 10), " 65535 f\r\n");
    // Entry 0 heads the list of free entries, and its first field names the next free number. The
    // loop expects the free entries in ascending order, each one named by the one before, with the
    // last pointing back to 0.
    std::size_t nextFree = std::stoul(pdf.substr(pos, 10));
    for (std::size_t i = 1; i < count; ++i) {
        const std::string line = pdf.substr(pos + 20 * i, 20);
        ASSERT_TRUE(std::regex_match(line, std::regex("[0-9]{10} 00000 [nf]\r\n"))) << "entry " << i << ": " << line;
        const std::size_t offset = std::stoul(line.substr(0, 10));
        if (line[17] == 'f') {
            // Reserved and never written: on the chain of free entries.
            EXPECT_EQ(nextFree, i);
            nextFree = offset;
            continue;
        }
        // The 8 extra characters are " 0 obj" and the line end, so the offset must hit the first
        // digit of the object number exactly.
        EXPECT_EQ(pdf.substr(offset, std::to_string(i).size() + 8), std::to_string(i) + " 0 obj\r\n") << "entry " << i;
    }
    EXPECT_EQ(nextFree, 0u);
    pos += 20 * count;
    EXPECT_EQ(pdf.substr(pos, 9), "trailer\r\n");
    ASSERT_TRUE(std::regex_search(tail, m, std::regex("\t/Size ([0-9]+)\r\n")));
    EXPECT_EQ(std::stoul(m[1]), count);
    ASSERT_TRUE(std::regex_search(tail, m, std::regex("\t/ID \\[ <([0-9a-f]{32})> <([0-9a-f]{32})> \\]\r\n>>\r\n")));
    EXPECT_EQ(m[1], m[2]);
    EXPECT_EQ(pdf.substr(pdf.size() - 5), "%%EOF");
    EXPECT_EQ(pdf.compare(start - 2, 2, "\r\n"), 0);
}

void PdfWriteOnePage(const std::string &path)
{
    // The fixed identifier keeps the output the same from run to run. Without it the bytes could
    // not be compared with a golden file.
    CPdf pdf(path, 1.5, FixedIdOptions());
    CPdf::PAGE_CONTENT page(612, 792);
    page.SaveState();
    page.Transform(72, 72, 1, 1, 0);
    const CPdf::POINT corners[] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}};
    page.ClipPolygon(corners, true);
    page.RestoreState();
    pdf.WritePage(page);
    pdf.Finish();
}

class PdfFileTest : public ::testing::Test {
protected:
    QString Path(const char *name) const { return dir.filePath(QLatin1String(name)); }
    std::string LocalPath(const char *name) const { return Local(Path(name)); }
    // Each test gets its own folder, which is deleted with its contents when the fixture goes. The
    // checks that list the folder rely on it starting empty.
    QTemporaryDir dir;
};

TEST_F(PdfFileTest, HeaderIsTheNineteenBytes)
{
    {
        CPdf pdf(LocalPath("h.pdf"), 1.5);
        pdf.Finish();
    }
    const std::string pdf = ReadAll(Path("h.pdf"));
    // The bytes are spelled out as numbers, so the check does not depend on how a string literal's
    // escapes are read.
    const unsigned char expected[] = {0x25, 0x50, 0x44, 0x46, 0x2D, 0x31, 0x2E, 0x35, 0x0D, 0x0A,
                                      0x25, 0x7F, 0x80, 0x81, 0x82, 0x0D, 0x0A, 0x0D, 0x0A};
    EXPECT_EQ(pdf.substr(0, 19), std::string(reinterpret_cast<const char *>(expected), 19));
}

TEST_F(PdfFileTest, OnePageEqualsGoldenFileAndItsLayout)
{
    PdfWriteOnePage(LocalPath("one.pdf"));
    const std::string pdf = ReadAll(Path("one.pdf"));
    // With QV_UPDATE_GOLDEN set, the golden file is overwritten first and the comparison below
    // passes trivially. The layout checks after it still apply, so a malformed file is reported
    // even while updating.
    if (qEnvironmentVariableIsSet("QV_UPDATE_GOLDEN")) {
        ASSERT_TRUE(WriteAll(PdfGoldenPath("one_page.pdf"), pdf));
    }
    EXPECT_EQ(pdf, ReadAll(PdfGoldenPath("one_page.pdf")));

    ExpectWellFormedPdf(pdf);
    const std::vector<std::size_t> offsets = XrefOffsets(pdf);
    ASSERT_EQ(offsets.size(), 5u);
    // Numbers follow the order of reservation, offsets the order of writing. The page tree holds
    // number 1 from the start but can list its pages only once they are known, so it comes after
    // page 2 and contents 3 and before catalog 4.
    EXPECT_EQ(offsets[2], 19u);
    EXPECT_LT(offsets[2], offsets[3]);
    EXPECT_LT(offsets[3], offsets[1]);
    EXPECT_LT(offsets[1], offsets[4]);
    EXPECT_NE(pdf.find("endobj\r\n\r\n\r\nxref\r\n0 5\r\n0000000000 65535 f\r\n"), std::string::npos);
    EXPECT_NE(pdf.find(" 00000 n\r\n0000000019 00000 n\r\n"), std::string::npos); // entry 2
    EXPECT_NE(pdf.find("trailer\r\n<<\r\n\t/Size 5\r\n\t/Root 4 0 R\r\n\t/ID [ <00112233445566778899aabbccddeeff> "
                       "<00112233445566778899aabbccddeeff> ]\r\n>>\r\nstartxref\r\n"),
              std::string::npos);
    EXPECT_EQ(ObjectAt(pdf, 1), "1 0 obj\r\n<<\r\n\t/Type /Pages\r\n\t/Kids [ 2 0 R ]\r\n\t/Count 1\r\n>>\r\nendobj\r\n\r\n");
    EXPECT_EQ(ObjectAt(pdf, 4), "4 0 obj\r\n<<\r\n\t/Type /Catalog\r\n\t/Pages 1 0 R\r\n>>\r\nendobj\r\n\r\n");
    const std::string content = StreamBytes(ObjectAt(pdf, 3));
    const std::vector<std::uint8_t> text = UncompressBuffer(content.data(), content.size());
    EXPECT_EQ(std::string(text.begin(), text.end()),
              "q\r\n1 0 0 1 72 72 cm\r\n0 0 m\r\n100 0 l\r\n100 50 l\r\n0 50 l\r\nh\r\nW n\r\nQ\r\n");
    EXPECT_TRUE(QpdfAccepts(Path("one.pdf")));
}

TEST_F(PdfFileTest, StreamPayloadsOfKnownUnknownAndNoLength)
{
    const std::string fileBytes = "JPEG-ish payload bytes";
    ASSERT_TRUE(WriteAll(Path("payload.bin"), fileBytes));
    std::uint32_t fileStream = 0, emptyStream = 0, emptyContent = 0;
    {
        CPdf pdf(LocalPath("s.pdf"), 1.5);
        // Reserves 1 to 7, of which only 7 is written below. The other six must then appear as
        // free entries, chained 1, 2 and so on up to 6, which points back to 0.
        for (int i = 0; i < 7; ++i)
            pdf.NewObjectNumber();
        CPdf::MEMORY_DATA three("abc", 3);
        EXPECT_EQ(pdf.WriteStreamObject(CPdf::DICTIONARY(), three, 7), 7u);
        // The length of a file payload is not written in its dictionary but as a reference to a
        // further object. The stream takes number 8 and its length 9, so the next stream gets 10.
        CPdf::FILE_DATA file(LocalPath("payload.bin"));
        fileStream = pdf.WriteNewStreamObject(CPdf::DICTIONARY(), file);
        CPdf::EMPTY_DATA nothing;
        emptyStream = pdf.WriteNewStreamObject(CPdf::DICTIONARY(), nothing);
        CPdf::PAGE_CONTENT empty(10, 10);
        emptyContent = pdf.WriteNewStreamObject(CPdf::DICTIONARY(), empty);
        pdf.Finish();
    }
    const std::string pdf = ReadAll(Path("s.pdf"));
    ExpectWellFormedPdf(pdf);
    // Numbers 1 to 6 were reserved and never written.
    EXPECT_NE(pdf.find("xref\r\n0 14\r\n0000000001 65535 f\r\n0000000002 00000 f\r\n0000000003 00000 f\r\n"
                       "0000000004 00000 f\r\n0000000005 00000 f\r\n0000000006 00000 f\r\n0000000000 00000 f\r\n"
                       "0000000019 00000 n\r\n"),
              std::string::npos);
    EXPECT_TRUE(QpdfAccepts(Path("s.pdf")));
    EXPECT_EQ(ObjectAt(pdf, 7), "7 0 obj\r\n<<\r\n\t/Length 3\r\n>>\r\nstream\r\nabc\r\nendstream\r\nendobj\r\n\r\n");

    ASSERT_EQ(fileStream, 8u);
    EXPECT_EQ(ObjectAt(pdf, 8), "8 0 obj\r\n<<\r\n\t/Length 9 0 R\r\n>>\r\nstream\r\n" + fileBytes
                                    + "\r\nendstream\r\nendobj\r\n\r\n");
    const std::vector<std::size_t> offsets = XrefOffsets(pdf);
    // The length object follows its stream directly, since the byte count is known as soon as the
    // payload has been copied.
    EXPECT_EQ(offsets[9], offsets[8] + ObjectAt(pdf, 8).size()); // right after the stream
    EXPECT_EQ(ObjectAt(pdf, 9), "9 0 obj\r\n" + std::to_string(fileBytes.size()) + "\r\nendobj\r\n\r\n");

    // An empty payload has no line end of its own before endstream, while "abc" above is followed
    // by one. That extra line end is not counted in /Length.
    EXPECT_EQ(ObjectAt(pdf, emptyStream),
              std::to_string(emptyStream) + " 0 obj\r\n<<\r\n\t/Length 0\r\n>>\r\nstream\r\nendstream\r\nendobj\r\n\r\n");
    EXPECT_EQ(ObjectAt(pdf, emptyContent), std::to_string(emptyContent)
                                               + " 0 obj\r\n<<\r\n\t/Length 0\r\n\t/Filter /FlateDecode\r\n>>\r\n"
                                                 "stream\r\nendstream\r\nendobj\r\n\r\n");
}

TEST_F(PdfFileTest, ContentIsCompressedOncePerTextLength)
{
    CPdf::PAGE_CONTENT content(10, 10);
    content.SaveState();
    const std::int64_t first = content.GetLength();
    // The address of the buffer is compared, not its contents: a second compression of the same
    // text would give equal bytes and go unnoticed.
    const std::uint8_t *const data = content.GetCompressed().data();
    EXPECT_EQ(content.GetLength(), first);
    EXPECT_EQ(content.GetCompressed().data(), data); // not made again
    // Adding an operator lengthens the text, so the cached result is stale and must be made again.
    // The decompressed text below has to hold both operators.
    content.RestoreState();
    const std::vector<std::uint8_t> &again = content.GetCompressed();
    const std::vector<std::uint8_t> text = UncompressBuffer(again.data(), again.size());
    EXPECT_EQ(std::string(text.begin(), text.end()), "q\r\nQ\r\n");
    CPdf::MEMORY_SINK sink;
    content.Write(sink);
    EXPECT_EQ(sink.Bytes(), std::string(again.begin(), again.end()));
}

TEST_F(PdfFileTest, NoPagesWritesAnEmptyPageTreeReadersAccept)
{
    {
        CPdf pdf(LocalPath("empty.pdf"), 1.5);
        pdf.Finish();
        EXPECT_TRUE(pdf.IsDone());
    }
    const std::string pdf = ReadAll(Path("empty.pdf"));
    ExpectWellFormedPdf(pdf);
    EXPECT_EQ(ObjectAt(pdf, 1), "1 0 obj\r\n<<\r\n\t/Type /Pages\r\n\t/Kids [ ]\r\n\t/Count 0\r\n>>\r\nendobj\r\n\r\n");
    EXPECT_EQ(ObjectAt(pdf, 2), "2 0 obj\r\n<<\r\n\t/Type /Catalog\r\n\t/Pages 1 0 R\r\n>>\r\nendobj\r\n\r\n");
    EXPECT_TRUE(QpdfAccepts(Path("empty.pdf")));
}

TEST_F(PdfFileTest, AbortLeavesNoFileAndExistingFileUntilFinishReplacesIt)
{
    {
        CPdf pdf(LocalPath("new.pdf"), 1.5);
        pdf.WriteNewObject(CPdf::VALUE(CPdf::DICTIONARY("Test")));
        // The temporary file sits in the folder of the target path, so the final rename stays
        // within one file system and can replace the old file in a single step.
        EXPECT_EQ(Entries(dir.path()).size(), 1u); // the temporary file
        pdf.Abort();
        // Abort may be repeated, and Finish after Abort neither raises nor creates the file.
        pdf.Abort();
        pdf.Finish(); // done: nothing more
    }
    EXPECT_TRUE(Entries(dir.path()).isEmpty());

    ASSERT_TRUE(WriteAll(Path("old.pdf"), "the previous job"));
    // An unusual mode is set so that the last part can tell whether the replacement takes over the
    // permissions of the file it replaces.
    ASSERT_EQ(::chmod(QFile::encodeName(Path("old.pdf")).constData(), 0640), 0);
    {
        CPdf pdf(LocalPath("old.pdf"), 1.5);
        EXPECT_EQ(ReadAll(Path("old.pdf")), "the previous job"); // not truncated by creation
        pdf.WriteNewObject(CPdf::VALUE(1));
        pdf.Abort();
    }
    EXPECT_EQ(ReadAll(Path("old.pdf")), "the previous job");
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("old.pdf")});
    {
        CPdf pdf(LocalPath("old.pdf"), 1.5);
        pdf.WriteNewObject(CPdf::VALUE(1));
        EXPECT_EQ(ReadAll(Path("old.pdf")), "the previous job");
        pdf.Finish();
        pdf.Abort(); // a finished document stays
    }
    ExpectWellFormedPdf(ReadAll(Path("old.pdf")));
    // Qt keeps owner, user, group and other permissions in one hexadecimal digit each. The mask
    // 0x0777 drops the owner digit, so mode 0640 is left as 0x0640.
    EXPECT_EQ(QFileInfo(Path("old.pdf")).permissions() & 0x0777,
              QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup);
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("old.pdf")});
}

TEST_F(PdfFileTest, DestroyedUnfinishedLeavesCompleteFile)
{
    {
        CPdf pdf(LocalPath("d.pdf"), 1.5);
        CPdf::PAGE_CONTENT page(200, 100);
        // Neither Finish nor Abort follows, so the destructor has to complete the document. Code
        // that wants to discard a document must therefore call Abort itself.
        pdf.WritePage(page);
    }
    const std::string pdf = ReadAll(Path("d.pdf"));
    ExpectWellFormedPdf(pdf);
    EXPECT_TRUE(QpdfAccepts(Path("d.pdf")));
}

TEST_F(PdfFileTest, MissingFolderIsPathNotFoundAtConstruction)
{
    EXPECT_EQ(PdfRaisedBy([&] { CPdf pdf(Local(dir.filePath(QStringLiteral("no/such/x.pdf"))), 1.5); }), PdfWin32(3));
    // A folder at the target could never be replaced by the rename. It is refused at construction,
    // before any work is put into the document.
    EXPECT_EQ(PdfRaisedBy([&] { CPdf pdf(Local(dir.path()), 1.5); }), PdfWin32(5)); // a folder at the path
    EXPECT_TRUE(Entries(dir.path()).isEmpty());
}

TEST(PdfFileErrors, ErrnoBecomesThePrintingCodes)
{
    using pdf_files::FileStep;
    // The same errno can need a different code for each step: ENOENT is a missing folder (3) when
    // creating but a missing file (2) when opening, and EIO is 29 for a write and 30 for a read.
    struct Case {
        int err;
        FileStep step;
        HRESULT expected;
    } const cases[] = {
        {ENOENT, FileStep::Create, PdfWin32(3)}, {ENOENT, FileStep::Open, PdfWin32(2)}, {ENOTDIR, FileStep::Create, PdfWin32(3)},
        {EACCES, FileStep::Create, PdfWin32(5)}, {EPERM, FileStep::Write, PdfWin32(5)}, {EROFS, FileStep::Create, PdfWin32(5)},
        {ENOSPC, FileStep::Write, PdfWin32(112)}, {EDQUOT, FileStep::Write, PdfWin32(112)}, {EIO, FileStep::Write, PdfWin32(29)},
        {EIO, FileStep::Read, PdfWin32(30)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pdf_files::FromErrno(c.err, c.step), c.expected) << "errno " << c.err;
}

// Fails the n-th write with the given errno; counts every write.
struct PdfFailingWrites {
    int failAt;
    int error;
    int calls = 0;

    // The write function captures this object's address, so the object must outlive each document
    // that uses the options and must not be moved meanwhile.
    CPdf::OPTIONS Options()
    {
        CPdf::OPTIONS options = FixedIdOptions();
        options.bufferSize = 64; // every few objects reach the file
        options.calls.write = [this](int fd, const void *data, std::size_t count) -> ssize_t {
            // Only the one call fails and later ones would succeed. A writer that carried on after
            // the error would therefore show up in the call count.
            if (++calls == failAt) {
                errno = error;
                return -1;
            }
            return ::write(fd, data, count);
        };
        return options;
    }
};

TEST_F(PdfFileTest, DiskFullOnNthWriteIsRaisedKeptAndLeavesNoFile)
{
    ASSERT_TRUE(WriteAll(Path("job.pdf"), "the previous job"));
    PdfFailingWrites writes{3, ENOSPC};
    {
        CPdf pdf(LocalPath("job.pdf"), 1.5, writes.Options());
        HRESULT raised = S_OK;
        int objects = 0;
        // Output is buffered, so the object that triggers the third write is not known in advance.
        // The limit of 100 ends the loop if no error ever comes.
        while (raised == S_OK && objects < 100) {
            raised = PdfRaisedBy([&] { pdf.WriteNewObject(CPdf::VALUE(CPdf::DICTIONARY("Filler"))); });
            ++objects;
        }
        EXPECT_EQ(raised, PdfWin32(112));
        EXPECT_EQ(writes.calls, 3);
        EXPECT_EQ(pdf.Error(), PdfWin32(112));
        // Checked while the document still exists: the temporary file goes at the moment of the
        // error, not in the destructor.
        EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("job.pdf")}); // temporary file gone

        // Later calls do nothing; Finish raises the kept error again.
        EXPECT_EQ(PdfRaisedBy([&] {
                      // After the failure these calls return without raising, and those that give
                      // an object number give 0. A caller may thus run to the end and learn of the
                      // error from Finish.
                      CPdf::PAGE_CONTENT page(10, 10);
                      pdf.WritePage(page);
                      pdf.WriteNewObject(CPdf::VALUE(1));
                      EXPECT_EQ(pdf.AddIccColorSpace("icc", 3), 0u);
                  }),
                  S_OK);
        EXPECT_EQ(writes.calls, 3);
        EXPECT_EQ(PdfRaisedBy([&] { pdf.Finish(); }), PdfWin32(112));
        EXPECT_EQ(PdfRaisedBy([&] { pdf.Finish(); }), PdfWin32(112));
        EXPECT_EQ(writes.calls, 3);
    }
    EXPECT_EQ(ReadAll(Path("job.pdf")), "the previous job");
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("job.pdf")});
}

TEST_F(PdfFileTest, FailuresWhileFinishingLeaveTheOldFile)
{
    // Each case replaces a single system call and leaves the others at their defaults, so the
    // expected code can come only from that step. A write that returns 0 sets no errno and must
    // count as a full disk, not be retried for ever.
    struct Case {
        const char *name;
        std::function<void(CPdf::OPTIONS &)> inject;
        HRESULT expected;
    } const cases[] = {
        {"write of the tail",
         [](CPdf::OPTIONS &o) {
             o.calls.write = [](int, const void *, std::size_t) -> ssize_t {
                 errno = EIO;
                 return -1;
             };
         },
         PdfWin32(29)},
        {"write that takes nothing", [](CPdf::OPTIONS &o) { o.calls.write = [](int, const void *, std::size_t) -> ssize_t { return 0; }; },
         PdfWin32(112)},
        {"sync",
         [](CPdf::OPTIONS &o) {
             // Space may run out only when the system flushes its own buffers, after each write
             // has reported success. The sync result must therefore be checked before the rename.
             o.calls.sync = [](int) {
                 errno = ENOSPC;
                 return -1;
             };
         },
         PdfWin32(112)},
        {"rename",
         [](CPdf::OPTIONS &o) {
             o.calls.rename = [](const char *, const char *) {
                 errno = EACCES;
                 return -1;
             };
         },
         PdfWin32(5)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteAll(Path("job.pdf"), "the previous job"));
        CPdf::OPTIONS options;
        c.inject(options);
        {
            // Construction is not expected to raise even when write is replaced: the header stays
            // in the buffer, and the first write comes from Finish.
            CPdf pdf(LocalPath("job.pdf"), 1.5, options);
            EXPECT_EQ(PdfRaisedBy([&] { pdf.Finish(); }), c.expected);
            EXPECT_EQ(PdfRaisedBy([&] { pdf.Finish(); }), c.expected);
        }
        EXPECT_EQ(ReadAll(Path("job.pdf")), "the previous job");
        EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("job.pdf")});
    }
}

// A payload that delivers some bytes and then fails to read, as a file can.
class PdfFailingPayload : public CPdf::STREAM_DATA {
public:
    void Write(CPdf::SINK &out) override
    {
        // These 5 bytes are already in the document when the read fails, so the stream has to be
        // closed around them and its length object must say 5.
        out.Put("12345", 5);
        ThrowComError(HRESULT_FROM_WIN32(pdf_files::kWin32ReadFault));
    }
};

TEST_F(PdfFileTest, UnreadablePayloadClosesItsStreamThenRaisesAndTheDocumentGoesOn)
{
    const QString gone = Path("gone.jpg");
    ASSERT_TRUE(WriteAll(gone, "bytes of a file that vanishes"));
    {
        CPdf pdf(LocalPath("p.pdf"), 1.5);
        PdfFailingPayload midway;
        // A payload that cannot be read is the caller's problem, not the document's. The code is
        // raised once but not kept, which the check of Error() below confirms.
        EXPECT_EQ(PdfRaisedBy([&] { pdf.WriteNewStreamObject(CPdf::DICTIONARY(), midway); }), PdfWin32(30));
        // Naming a missing file raises nothing yet. The error comes when the payload is written,
        // after the dictionary, so objects 3 and 4 become an empty stream and its length 0.
        CPdf::FILE_DATA missing(Local(dir.filePath(QStringLiteral("missing.jpg"))));
        EXPECT_EQ(PdfRaisedBy([&] { pdf.WriteNewStreamObject(CPdf::DICTIONARY(), missing); }), PdfWin32(2));

        // The file a reader opened is copied even when its path is gone by then.
        CPdf::IMAGE_FILE opened;
        const std::string jpeg = JpegHeader(0xC0, 8, 4, 4, 3);
        ASSERT_TRUE(WriteAll(gone, jpeg));
        ASSERT_TRUE(opened.Open(Local(gone)));
        // On Linux an open file keeps its contents after its name is removed, so the copy has to
        // read through the open file and not by path.
        ASSERT_TRUE(QFile::remove(gone));
        CPdf::FILE_DATA copied(opened);
        EXPECT_EQ(pdf.WriteNewStreamObject(CPdf::DICTIONARY(), copied), 5u);
        EXPECT_EQ(pdf.Error(), S_OK);
        pdf.Finish();
    }
    const std::string pdf = ReadAll(Path("p.pdf"));
    ExpectWellFormedPdf(pdf);
    EXPECT_EQ(ObjectAt(pdf, 1), "1 0 obj\r\n<<\r\n\t/Length 2 0 R\r\n>>\r\nstream\r\n12345\r\nendstream\r\nendobj\r\n\r\n");
    EXPECT_EQ(ObjectAt(pdf, 2), "2 0 obj\r\n5\r\nendobj\r\n\r\n");
    EXPECT_EQ(ObjectAt(pdf, 3), "3 0 obj\r\n<<\r\n\t/Length 4 0 R\r\n>>\r\nstream\r\nendstream\r\nendobj\r\n\r\n");
    EXPECT_EQ(ObjectAt(pdf, 4), "4 0 obj\r\n0\r\nendobj\r\n\r\n");
    EXPECT_EQ(StreamBytes(ObjectAt(pdf, 5)), JpegHeader(0xC0, 8, 4, 4, 3));
    EXPECT_TRUE(QpdfAccepts(Path("p.pdf")));
}

} // namespace
