#include "print/pdf/Pdf.h"

#include "print/pdf/PdfFileErrors.h"

#include "platform/com/ComError.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using pdf_files::FileStep;

namespace {

// Reads exactly count bytes at offset; false at the end of the file or on an error.
bool PdfReadAt(int fd, std::uint64_t offset, std::uint8_t *out, std::size_t count)
{
    while (count > 0) {
        const ssize_t n = ::pread(fd, out, count, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        offset += std::uint64_t(n);
        count -= std::size_t(n);
    }
    return true;
}

// Copies the whole file from its start into the sink. Raises the read error after the
// bytes read before it have gone to the sink.
void PdfCopyFile(int fd, CPdf::SINK &out)
{
    std::vector<char> block(256 * 1024);
    std::uint64_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, block.data(), block.size(), off_t(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            pdf_files::ThrowErrno(errno, FileStep::Read);
        }
        if (n == 0)
            return;
        out.Put(block.data(), std::size_t(n));
        if (out.Failed())
            return;
        offset += std::uint64_t(n);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// IMAGE_FILE

CPdf::IMAGE_FILE::~IMAGE_FILE() { Close(); }

void CPdf::IMAGE_FILE::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_components = 0;
    m_width = 0;
    m_height = 0;
}

bool CPdf::IMAGE_FILE::Open(const std::string &path)
{
    Close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    // The length of the copied bytes is written as a 32-bit integer.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > INT32_MAX) {
        ::close(fd);
        return false;
    }
    const std::uint64_t size = std::uint64_t(info.st_size);

    // Walk the markers from SOI to the first frame header, checking every segment length
    // against the file, and read nothing but the marker heads and the frame header.
    std::uint8_t head[2];
    std::uint64_t pos = 0;
    bool found = false;
    int components = 0;
    std::int32_t width = 0, height = 0;
    if (PdfReadAt(fd, 0, head, 2) && head[0] == 0xFF && head[1] == 0xD8) {
        pos = 2;
        for (;;) {
            if (!PdfReadAt(fd, pos, head, 2) || head[0] != 0xFF)
                break;
            std::uint8_t marker = head[1];
            // Fill bytes: any number of 0xFF before the marker code.
            ++pos;
            while (marker == 0xFF) {
                if (!PdfReadAt(fd, ++pos, &marker, 1))
                    break;
            }
            if (marker == 0xFF)
                break;
            ++pos; // past the marker code
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
                continue; // standalone markers carry no length
            if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA || marker == 0x00)
                break; // a second start, the end or the scan before any frame header
            std::uint8_t lengthBytes[2];
            if (!PdfReadAt(fd, pos, lengthBytes, 2))
                break;
            const unsigned length = unsigned(lengthBytes[0]) << 8 | lengthBytes[1];
            if (length < 2 || pos + length > size)
                break;
            const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (frame) {
                // Huffman-coded baseline, extended and progressive frames only; lossless,
                // hierarchical and arithmetic-coded frames are refused.
                if (marker > 0xC2 || length < 8)
                    break;
                std::uint8_t sof[6];
                if (!PdfReadAt(fd, pos + 2, sof, 6))
                    break;
                const int precision = sof[0];
                height = std::int32_t(unsigned(sof[1]) << 8 | sof[2]);
                width = std::int32_t(unsigned(sof[3]) << 8 | sof[4]);
                components = sof[5];
                if (precision == 8 && (components == 1 || components == 3) && width > 0 && height > 0
                    && length >= 8u + 3u * unsigned(components))
                    found = true;
                break;
            }
            pos += length;
        }
    }
    if (!found) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_components = components;
    m_width = width;
    m_height = height;
    return true;
}

// ---------------------------------------------------------------------------------------
// Payloads

CPdf::FILE_DATA::FILE_DATA(std::string path) : m_path(std::move(path)) {}

CPdf::FILE_DATA::FILE_DATA(const IMAGE_FILE &file) : m_fd(file.Handle()) {}

void CPdf::FILE_DATA::Write(SINK &out)
{
    if (m_fd >= 0) {
        PdfCopyFile(m_fd, out);
        return;
    }
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        pdf_files::ThrowErrno(errno, FileStep::Open);
    try {
        PdfCopyFile(fd, out);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

void CPdf::MEMORY_DATA::Write(SINK &out)
{
    if (m_count != 0)
        out.Put(m_data, m_count);
}
