#include "engine/imaging/JpegCodec.h"

#include "engine/imaging/JpegDcDecode.h"
#include "engine/imaging/PixelPool.h"
#include "platform/icm/Icm.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace jvqImage {

namespace {

// libjpeg reports errors by calling error_exit, which must not return: we jump back to
// the frame that called setjmp. Those frames hold no C++ objects with destructors
// between the setjmp and the libjpeg calls, so the jump skips nothing that needs cleanup.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnErrorExit(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings (premature end of data, corrupt entropy data, bad markers) would give a
// half-decoded picture; we treat every one as a failure.
void OnEmitMessage(j_common_ptr cinfo, int level)
{
    if (level < 0) {
        auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
        (*cinfo->err->format_message)(cinfo, err->message);
        std::longjmp(err->jump, 1);
    }
}

void OnOutputMessage(j_common_ptr) {}

void InstallErrors(ErrorManager &err)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = OnErrorExit;
    err.pub.emit_message = OnEmitMessage;
    err.pub.output_message = OnOutputMessage;
    err.message[0] = 0;
}

void DensityToDpi(const jpeg_decompress_struct &cinfo, JpegInfo &info)
{
    if (cinfo.density_unit == 1) {
        info.xdpi = cinfo.X_density;
        info.ydpi = cinfo.Y_density;
    } else if (cinfo.density_unit == 2) {
        info.xdpi = int(cinfo.X_density * 2.54 + 0.5);
        info.ydpi = int(cinfo.Y_density * 2.54 + 0.5);
    } else {
        info.xdpi = info.ydpi = 0;
    }
}

struct DecodeJob {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    const std::uint8_t *data;
    std::size_t size;
    int denominator;
    qint64 maxPixels;
    bool headerOnly;
    JpegInfo info;
    QImage *out;
    const char *refusal;
    // A CMYK or YCCK file: its ink rows as libjpeg gives them, and the transform through the
    // file's own profile (invalid without one). Held here, not on RunDecode's frame, which
    // libjpeg's errors jump back into.
    std::vector<std::uint8_t> inkRows;
    icm::CmykTransform inks;
};

// Separated files are read as Photoshop writes them: an Adobe marker means every ink is
// stored inverted (255 is no ink), its absence plain values.
bool InksInverted(const jpeg_decompress_struct &cinfo)
{
    return cinfo.saw_Adobe_marker != 0;
}

// The transform of a CMYK file's embedded profile to sRGB; none when the file carries no
// profile or one that is not a usable CMYK profile (the plain conversion is used then).
void PrepareInkTransform(DecodeJob &job)
{
    JOCTET *icc = nullptr;
    unsigned int length = 0;
    if (!jpeg_read_icc_profile(&job.cinfo, &icc, &length) || !icc)
        return;
    const QByteArray bytes(reinterpret_cast<const char *>(icc), qsizetype(length));
    std::free(icc);
    const icm::Profile profile = icm::Profile::FromBytes(bytes);
    if (profile.IsValid())
        job.inks = icm::CmykTransform::Create(profile, icm::Profile::Srgb(), icm::kIntentRelativeColorimetric,
                                              InksInverted(job.cinfo));
}

// What each ink leaves of the paper's white, times the black's share: the usual reading of a
// file that gives no profile.
void PlainInksToRgb(const std::uint8_t *inks, std::uint8_t *rgb, int pixels, bool inverted)
{
    for (int x = 0; x < pixels; ++x, inks += 4, rgb += 3) {
        const int k = inverted ? inks[3] : 255 - inks[3];
        for (int c = 0; c < 3; ++c) {
            const int paper = inverted ? inks[c] : 255 - inks[c];
            rgb[c] = std::uint8_t((paper * k + 127) / 255);
        }
    }
}

bool RunDecode(DecodeJob &job)
{
    job.cinfo.err = &job.err.pub;
    InstallErrors(job.err);
    if (setjmp(job.err.jump)) {
        jpeg_destroy_decompress(&job.cinfo);
        return false;
    }
    jpeg_create_decompress(&job.cinfo);
    if (job.size == 0 || job.size > (std::size_t(1) << 31)) {
        job.refusal = "no data";
        jpeg_destroy_decompress(&job.cinfo);
        return false;
    }
    jpeg_mem_src(&job.cinfo, job.data, static_cast<unsigned long>(job.size));
    if (!job.headerOnly)
        jpeg_save_markers(&job.cinfo, JPEG_APP0 + 2, 0xFFFF); // ICC profile chunks
    jpeg_read_header(&job.cinfo, TRUE);
    job.info.width = int(job.cinfo.image_width);
    job.info.height = int(job.cinfo.image_height);
    job.info.components = job.cinfo.num_components;
    DensityToDpi(job.cinfo, job.info);
    if (job.headerOnly) {
        jpeg_destroy_decompress(&job.cinfo);
        return true;
    }
    if (qint64(job.cinfo.image_width) * qint64(job.cinfo.image_height) > job.maxPixels) {
        job.refusal = "picture larger than the pixel limit";
        jpeg_destroy_decompress(&job.cinfo);
        return false;
    }
    // Progressive files buffer coefficients for the whole picture: bound that too, so a
    // hostile header cannot make libjpeg allocate far beyond the pixel limit.
    job.cinfo.mem->max_memory_to_use = long(std::min<qint64>(job.maxPixels * 8 + (64 << 20), LONG_MAX / 2));

    // An eighth of each side is the DC coefficients alone, which a plain file gives without
    // libjpeg's walk through every AC code; a file that path declines decodes below.
    if (job.denominator == 8 && job.cinfo.src
        && DecodeJpegEighthFromDc(job.cinfo, job.cinfo.src->next_input_byte,
                                  job.cinfo.src->next_input_byte + job.cinfo.src->bytes_in_buffer, *job.out)) {
        jpeg_destroy_decompress(&job.cinfo);
        return true;
    }
    const J_COLOR_SPACE space = job.cinfo.jpeg_color_space;
    const int components = job.cinfo.num_components;
    const bool grey = components == 1 && space == JCS_GRAYSCALE;
    // Separated files (CMYK, or YCCK as Photoshop compresses them): libjpeg gives the inks,
    // which become RGB here.
    const bool inks = components == 4 && (space == JCS_CMYK || space == JCS_YCCK);
    if (!grey && !inks && !(components == 3 && (space == JCS_YCbCr || space == JCS_RGB))) {
        job.refusal = "colour space not supported";
        jpeg_destroy_decompress(&job.cinfo);
        return false;
    }
    job.cinfo.out_color_space = grey ? JCS_GRAYSCALE : inks ? JCS_CMYK : JCS_RGB;
    job.cinfo.scale_num = 1;
    job.cinfo.scale_denom = unsigned(job.denominator);
    if (inks)
        PrepareInkTransform(job);
    jpeg_start_decompress(&job.cinfo);
    const int w = int(job.cinfo.output_width);
    const int h = int(job.cinfo.output_height);
    *job.out = NewPixelImage(w, h, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (job.out->isNull()) {
        job.refusal = "out of memory";
        jpeg_destroy_decompress(&job.cinfo);
        return false;
    }
    const std::size_t inkRowBytes = std::size_t(w) * 4;
    if (inks)
        job.inkRows.resize(inkRowBytes * 8);
    JSAMPROW rows[8];
    while (job.cinfo.output_scanline < job.cinfo.output_height) {
        const int first = int(job.cinfo.output_scanline);
        int n = 0;
        for (; n < 8 && first + n < h; ++n)
            rows[n] = inks ? job.inkRows.data() + inkRowBytes * std::size_t(n) : job.out->scanLine(first + n);
        const int read = int(jpeg_read_scanlines(&job.cinfo, rows, JDIMENSION(n)));
        for (int r = 0; inks && r < read; ++r) {
            if (job.inks.IsValid())
                job.inks.Convert(rows[r], job.out->scanLine(first + r), w);
            else
                PlainInksToRgb(rows[r], job.out->scanLine(first + r), w, InksInverted(job.cinfo));
        }
    }
    jpeg_finish_decompress(&job.cinfo);
    jpeg_destroy_decompress(&job.cinfo);
    return true;
}

struct EncodeJob {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    const QImage *image;
    int quality;
    int xdpi, ydpi;
    unsigned char *buffer;
    unsigned long bufferSize;
};

bool RunEncode(EncodeJob &job)
{
    job.cinfo.err = &job.err.pub;
    InstallErrors(job.err);
    if (setjmp(job.err.jump)) {
        jpeg_destroy_compress(&job.cinfo);
        return false;
    }
    jpeg_create_compress(&job.cinfo);
    jpeg_mem_dest(&job.cinfo, &job.buffer, &job.bufferSize);
    const QImage &img = *job.image;
    const bool grey = img.format() == QImage::Format_Grayscale8;
    job.cinfo.image_width = JDIMENSION(img.width());
    job.cinfo.image_height = JDIMENSION(img.height());
    job.cinfo.input_components = grey ? 1 : 3;
    job.cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&job.cinfo);
    jpeg_set_quality(&job.cinfo, job.quality, TRUE);
    job.cinfo.dct_method = JDCT_ISLOW;
    if (job.xdpi > 0 && job.ydpi > 0 && job.xdpi <= 65535 && job.ydpi <= 65535) {
        job.cinfo.write_JFIF_header = TRUE;
        job.cinfo.density_unit = 1;
        job.cinfo.X_density = UINT16(job.xdpi);
        job.cinfo.Y_density = UINT16(job.ydpi);
    }
    jpeg_start_compress(&job.cinfo, TRUE);
    while (job.cinfo.next_scanline < job.cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(img.constScanLine(int(job.cinfo.next_scanline)));
        jpeg_write_scanlines(&job.cinfo, &row, 1);
    }
    jpeg_finish_compress(&job.cinfo);
    jpeg_destroy_compress(&job.cinfo);
    return true;
}

} // namespace

bool ReadJpegInfo(const std::uint8_t *data, std::size_t size, JpegInfo &info)
{
    auto job = std::make_unique<DecodeJob>();
    std::memset(&job->cinfo, 0, sizeof job->cinfo);
    job->data = data;
    job->size = size;
    job->denominator = 1;
    job->maxPixels = 0;
    job->headerOnly = true;
    job->out = nullptr;
    job->refusal = nullptr;
    if (!RunDecode(*job))
        return false;
    info = job->info;
    return true;
}

int JpegScaledSide(int side, int denominator)
{
    return denominator <= 1 ? side : int((qint64(side) + denominator - 1) / denominator);
}

QImage DecodeJpeg(const std::uint8_t *data, std::size_t size, int denominator, qint64 maxPixels,
                  JpegInfo *info, QString *error)
{
    if (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8)
        denominator = 1;
    QImage result;
    auto job = std::make_unique<DecodeJob>();
    std::memset(&job->cinfo, 0, sizeof job->cinfo);
    job->data = data;
    job->size = size;
    job->denominator = denominator;
    job->maxPixels = maxPixels;
    job->headerOnly = false;
    job->out = &result;
    job->refusal = nullptr;
    if (!RunDecode(*job)) {
        if (error)
            *error = job->refusal ? QString::fromLatin1(job->refusal) : QString::fromLatin1(job->err.message);
        return QImage();
    }
    if (info)
        *info = job->info;
    return result;
}

QByteArray EncodeJpeg(const QImage &image, int quality, int xdpi, int ydpi, QString *error)
{
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("empty picture");
        return QByteArray();
    }
    QImage src = image;
    if (src.format() != QImage::Format_Grayscale8 && src.format() != QImage::Format_RGB888)
        src = src.convertToFormat(QImage::Format_RGB888);
    auto job = std::make_unique<EncodeJob>();
    std::memset(&job->cinfo, 0, sizeof job->cinfo);
    job->image = &src;
    job->quality = std::clamp(quality, 1, 100);
    job->xdpi = xdpi;
    job->ydpi = ydpi;
    job->buffer = nullptr;
    job->bufferSize = 0;
    const bool ok = RunEncode(*job);
    QByteArray bytes;
    if (ok && job->buffer)
        bytes = QByteArray(reinterpret_cast<const char *>(job->buffer), qsizetype(job->bufferSize));
    else if (error)
        *error = QString::fromLatin1(job->err.message);
    std::free(job->buffer);
    return bytes;
}

} // namespace jvqImage
