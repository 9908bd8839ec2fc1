/*
 * Walks a profile's header and tag table from a file or from memory and feeds a handler, which can
 * filter profiles and collect their texts. ReadIccProfile checks the header, then takes the table
 * entries in turn: bounds first, then a question to the handler, then the bytes if wanted. Its
 * reads go through ReadIccAt, which borrows the source's memory or falls back to a caller's
 * vector. Codes from the source and the handler mostly pass through unchanged, so both share one
 * number range.
 */
#include "common/IccReader.h"

#include "platform/text/CodePage.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorHandleEof = 38;
constexpr std::uint32_t kErrorReadFault = 30;

constexpr std::uint32_t kHeaderSize = 128;
// With at most 5000 entries of 12 bytes the table is 60000 bytes, so the size product cannot wrap.
constexpr std::uint32_t kMaxTags = 5000;
constexpr std::uint32_t kMaxTagSize = 0x7FFFF;

std::uint32_t BigEndian32(const std::uint8_t *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

IccSignature SignatureAt(const std::uint8_t *p)
{
    return {char(p[0]), char(p[1]), char(p[2]), char(p[3])};
}

std::uint32_t ErrorFromErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return kErrorFileNotFound;
    case EACCES:
    case EPERM:
    // Opening a folder for reading succeeds on Linux; the error shows up at the first pread.
    case EISDIR:
        return kErrorAccessDenied;
    default:
        return kErrorReadFault;
    }
}

// textDescriptionType. Every bound is worked out in 64 bits: the counts come from the file
// and n + 2m + 23 would wrap in 32, letting a crafted tag claim more text than it holds.
int ParseDescription(const std::uint8_t *data, std::uint32_t size, QString &text)
{
    if (size <= 22)
        return IccMalformed;
    const std::uint64_t available = size;
    const std::uint64_t n = BigEndian32(data + 8);
    if (n > 0xFFFFFFE8u || available < n + 23)
        return IccMalformed;
    QString ascii;
    if (n > 0) {
        // The count includes the closing null, which must be there and is left out of the text: n
        // = 5 checks byte 16 and decodes 4 bytes.
        if (data[12 + n - 1] != 0)
            return IccMalformed;
        ascii = text::FromWindows1252(reinterpret_cast<const char *>(data + 12), qsizetype(n - 1));
    }
    const std::uint64_t m = BigEndian32(data + 16 + n);
    if (m >= 0x80000000u || available < n + 2 * m + 23)
        return IccMalformed;
    QString unicode;
    if (m > 0) {
        const std::uint8_t *units = data + 20 + n;
        const std::uint8_t *last = units + 2 * (m - 1);
        if (last[0] != 0 || last[1] != 0)
            return IccMalformed;
        std::uint64_t count = m - 1;
        bool littleEndian = false;
        // A byte order mark is dropped and picks the order; without one the units are big-endian.
        // FF FE 41 00 00 00 has m = 3, so count goes from 2 to 1 and the text is "A".
        if (count > 0 && units[0] == 0xFF && units[1] == 0xFE) {
            littleEndian = true;
            units += 2;
            --count;
        } else if (count > 0 && units[0] == 0xFE && units[1] == 0xFF) {
            units += 2;
            --count;
        }
        unicode.resize(qsizetype(count));
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint8_t *u = units + 2 * i;
            unicode[qsizetype(i)] = littleEndian ? QChar(char16_t(u[0] | (u[1] << 8)))
                                                 : QChar(char16_t((u[0] << 8) | u[1]));
        }
    }
    // The check above covers this length byte at 22 + n + 2m; the bytes it counts must be present
    // but are not decoded.
    const std::uint64_t k = data[22 + n + 2 * m];
    if (available < n + 2 * m + 23 + k)
        return IccMalformed;
    // The ASCII text wins; the Unicode one is used when the former is empty or just a null.
    text = ascii.isEmpty() ? unicode : ascii;
    return 0;
}

} // namespace

IccFileReader::~IccFileReader()
{
    Close();
}

bool IccFileReader::Open(const QString &path)
{
    Close();
    const QByteArray name = QFile::encodeName(path);
    m_handle = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (m_handle < 0) {
        m_lastError = ErrorFromErrno(errno);
        m_handle = -1;
        return false;
    }
    m_lastError = 0;
    return true;
}

void IccFileReader::Close()
{
    if (m_handle >= 0)
        ::close(m_handle);
    m_handle = -1;
}

int IccFileReader::Read(std::uint32_t offset, const std::uint8_t *&buffer, std::uint32_t size)
{
    if (!buffer)
        return NoBuffer;
    if (m_handle < 0) {
        m_lastError = kErrorReadFault;
        return Failed;
    }
    auto *target = const_cast<std::uint8_t *>(buffer);
    std::uint64_t done = 0;
    while (done < size) {
        // pread may return fewer bytes than asked, so the loop goes on from done until size is
        // reached.
        const ssize_t got = ::pread(m_handle, target + done, size - done, off_t(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            m_lastError = ErrorFromErrno(errno);
            return Failed;
        }
        if (got == 0) {
            m_lastError = kErrorHandleEof;
            return Incomplete;
        }
        done += std::uint64_t(got);
    }
    return Ok;
}

int IccMemoryReader::Read(std::uint32_t offset, const std::uint8_t *&buffer, std::uint32_t size)
{
    // Summed in 64 bits: offset 0xFFFFFFFF with size 2 would wrap to 1 in 32 and pass.
    if (std::uint64_t(offset) + size > std::uint64_t(m_bytes.size()))
        return Incomplete;
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(m_bytes.constData()) + offset;
    // The lent pointer leads into m_bytes, so it must not be used after this reader is gone.
    if (!buffer)
        buffer = bytes;
    else if (size > 0)
        std::memcpy(const_cast<std::uint8_t *>(buffer), bytes, size);
    return Ok;
}

int ReadIccAt(jvq::iccReader &source, std::uint32_t offset, std::uint32_t size,
              std::vector<std::uint8_t> &owned, const std::uint8_t *&data)
{
    const std::uint8_t *buffer = nullptr;
    int result = source.Read(offset, buffer, size);
    if (result == jvq::iccReader::NoBuffer) {
        // At least one byte, so that data() is not null for size 0 and the second Read is not
        // answered with NoBuffer again. Reusing owned can invalidate what an earlier call handed
        // out from it.
        owned.assign(std::max<std::uint32_t>(size, 1), 0); // throws std::bad_alloc when memory runs out
        buffer = owned.data();
        result = source.Read(offset, buffer, size);
    }
    if (result == jvq::iccReader::Ok)
        data = buffer;
    return result;
}

int ReadIccProfile(jvq::iccReader &source, IccHandler &handler)
{
    std::vector<std::uint8_t> headerBytes;
    const std::uint8_t *header = nullptr;
    int result = ReadIccAt(source, 0, kHeaderSize, headerBytes, header);
    // A source under 128 bytes is simply no profile; past this point a short source is reported as
    // Incomplete.
    if (result == jvq::iccReader::Incomplete)
        return IccNotAProfile;
    if (result != jvq::iccReader::Ok)
        return result;
    if (std::memcmp(header + 36, "acsp", 4) != 0)
        return IccNotAProfile;
    // The header may point into the source's memory; keep our own copy for the tag walk.
    std::array<std::uint8_t, kHeaderSize> headerCopy;
    std::memcpy(headerCopy.data(), header, kHeaderSize);
    result = handler.Header(headerCopy.data());
    if (result != 0)
        return result;
    const std::uint64_t profileSize = BigEndian32(headerCopy.data());

    std::vector<std::uint8_t> countBytes;
    const std::uint8_t *countData = nullptr;
    result = ReadIccAt(source, kHeaderSize, 4, countBytes, countData);
    if (result != jvq::iccReader::Ok)
        return result;
    const std::uint32_t tagCount = BigEndian32(countData);
    if (tagCount > kMaxTags)
        return IccMalformed;

    std::vector<std::uint8_t> tableBytes;
    const std::uint8_t *tableData = nullptr;
    result = ReadIccAt(source, kHeaderSize + 4, tagCount * 12, tableBytes, tableData);
    if (result != jvq::iccReader::Ok)
        return result;
    // The tag reads below may reuse the source's buffers; walk a copy of the table.
    const std::vector<std::uint8_t> table(tableData, tableData + std::size_t(tagCount) * 12);

    std::vector<std::uint8_t> tagBytes;
    for (std::uint32_t i = 0; i < tagCount; ++i) {
        const std::uint8_t *entry = table.data() + std::size_t(i) * 12;
        const IccSignature signature = SignatureAt(entry);
        const std::uint64_t offset = BigEndian32(entry + 4);
        const std::uint64_t size = BigEndian32(entry + 8);
        // The subtraction is evaluated only when offset is below profileSize, so it cannot wrap.
        // With profileSize 1000, offset 996 and size 8 fail because 8 exceeds 4. Tags the handler
        // would skip are checked too.
        if (offset >= profileSize || size > profileSize - offset || offset % 4 != 0 || size < 8)
            return IccMalformed;
        // Asking before reading saves the read of unwanted tags and exempts them from the
        // kMaxTagSize limit.
        result = handler.Tag(signature, nullptr, 0);
        if (result == 2)
            continue;
        if (result != 0)
            return result;
        if (size > kMaxTagSize)
            return IccMalformed;
        const std::uint8_t *data = nullptr;
        result = ReadIccAt(source, std::uint32_t(offset), std::uint32_t(size), tagBytes, data);
        if (result != jvq::iccReader::Ok)
            return result;
        result = handler.Tag(signature, data, std::uint32_t(size));
        if (result != 0 && result != 2)
            return result;
    }
    return IccAllTagsWalked;
}

int ParseIccTextTag(const std::uint8_t *data, std::uint32_t size, QString &text)
{
    if (size <= 7)
        return IccMalformed;
    if (std::memcmp(data, "text", 4) == 0) {
        std::uint32_t length = size - 8;
        // One closing null is dropped if present: a 12-byte tag holding "abc" and a null goes from
        // length 4 to 3.
        if (length > 0 && data[8 + length - 1] == 0)
            --length;
        text = text::FromWindows1252(reinterpret_cast<const char *>(data + 8), qsizetype(length));
        return 0;
    }
    if (std::memcmp(data, "desc", 4) == 0)
        return ParseDescription(data, size, text);
    return IccTypeNotRead;
}

int IccDescriptionReader::Header(const std::uint8_t *header)
{
    const auto inList = [](const std::vector<IccSignature> &list, IccSignature code) {
        return list.empty() || std::find(list.begin(), list.end(), code) != list.end();
    };
    // A rejected profile ends the walk with 1, the same result as when all four texts were seen;
    // the seen flags tell the two apart in a fresh reader.
    if (!inList(classFilter, SignatureAt(header + 12)) || !inList(colorSpaceFilter, SignatureAt(header + 16)))
        return 1;
    return 0;
}

int IccDescriptionReader::Tag(IccSignature signature, const std::uint8_t *data, std::uint32_t size)
{
    QString *text = nullptr;
    bool *seen = nullptr;
    if (signature == MakeIccSignature("desc")) {
        text = &description;
        seen = &descriptionSeen;
    } else if (signature == MakeIccSignature("dmnd")) {
        text = &manufacturer;
        seen = &manufacturerSeen;
    } else if (signature == MakeIccSignature("dmdd")) {
        text = &model;
        seen = &modelSeen;
    } else if (signature == MakeIccSignature("cprt")) {
        text = &copyright;
        seen = &copyrightSeen;
    }
    if (text) {
        *seen = true;
        // Answers the question before AllSeen is asked: the flag is already set, so the fourth
        // text would otherwise end the walk with its bytes unread.
        if (!data)
            return 0;
        QString parsed;
        // A malformed or unsupported tag leaves its text empty but still counts as seen, and does
        // not fail the walk. A duplicate reached later overwrites the earlier text.
        if (ParseIccTextTag(data, size, parsed) == 0)
            *text = parsed;
        else
            text->clear();
    }
    return AllSeen() ? 1 : 2;
}
