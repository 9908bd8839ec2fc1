#pragma once
// Separated (CMYK and YCCK) JPEG files written with libjpeg as designers' and labs' programs
// write them: the Adobe marker, every ink stored inverted (255 is no ink), an ICC profile in
// APP2 markers when one is given. Without the marker the inks are stored as they are.

#include <QByteArray>
#include <QColor>
#include <QImage>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace jpeginks {

/// Ink coverage, 0 (none) to 255 (full).
struct Ink {
    std::uint8_t c = 0, m = 0, y = 0, k = 0;
};

inline constexpr Ink kCyan{255, 0, 0, 0};
inline constexpr Ink kMagenta{0, 255, 0, 0};
inline constexpr Ink kYellow{0, 0, 255, 0};
inline constexpr Ink kBlack{0, 0, 0, 255};
inline constexpr Ink kPaper{0, 0, 0, 0};

struct Options {
    bool ycck = false;  // YCCK as Photoshop compresses, else CMYK as it is
    bool adobe = true;  // the Adobe marker, with inverted inks
    QByteArray profile; // embedded when not empty
    int quality = 95;
};

/// A row of square patches, side pixels each, left to right; empty on failure.
inline QByteArray Encode(const std::vector<Ink> &patches, int side, const Options &o)
{
    struct Errors {
        jpeg_error_mgr pub;
        std::jmp_buf jump;
    };
    struct Job {
        jpeg_compress_struct cinfo;
        Errors err;
        unsigned char *buffer = nullptr;
        unsigned long size = 0;
        std::vector<unsigned char> row;
    };
    auto *job = new Job();
    job->cinfo.err = jpeg_std_error(&job->err.pub);
    job->err.pub.error_exit = [](j_common_ptr cinfo) { std::longjmp(reinterpret_cast<Errors *>(cinfo->err)->jump, 1); };
    job->err.pub.output_message = [](j_common_ptr) {};
    if (setjmp(job->err.jump)) {
        jpeg_destroy_compress(&job->cinfo);
        std::free(job->buffer);
        delete job;
        return QByteArray();
    }
    jpeg_create_compress(&job->cinfo);
    jpeg_mem_dest(&job->cinfo, &job->buffer, &job->size);
    const int width = side * int(patches.size());
    job->cinfo.image_width = JDIMENSION(width);
    job->cinfo.image_height = JDIMENSION(side);
    job->cinfo.input_components = 4;
    job->cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&job->cinfo);
    jpeg_set_colorspace(&job->cinfo, o.ycck ? JCS_YCCK : JCS_CMYK);
    job->cinfo.write_Adobe_marker = o.adobe ? TRUE : FALSE;
    jpeg_set_quality(&job->cinfo, o.quality, TRUE);
    jpeg_start_compress(&job->cinfo, TRUE);
    if (!o.profile.isEmpty())
        jpeg_write_icc_profile(&job->cinfo, reinterpret_cast<const JOCTET *>(o.profile.constData()),
                               unsigned(o.profile.size()));
    job->row.resize(std::size_t(width) * 4);
    for (int x = 0; x < width; ++x) {
        const Ink &ink = patches[std::size_t(x / side)];
        const std::uint8_t values[4] = {ink.c, ink.m, ink.y, ink.k};
        for (int i = 0; i < 4; ++i)
            job->row[std::size_t(x) * 4 + std::size_t(i)] = o.adobe ? std::uint8_t(255 - values[i]) : values[i];
    }
    while (job->cinfo.next_scanline < job->cinfo.image_height) {
        JSAMPROW p = job->row.data();
        jpeg_write_scanlines(&job->cinfo, &p, 1);
    }
    jpeg_finish_compress(&job->cinfo);
    const QByteArray out(reinterpret_cast<const char *>(job->buffer), int(job->size));
    jpeg_destroy_compress(&job->cinfo);
    std::free(job->buffer);
    delete job;
    return out;
}

/// The colour at the middle of patch i of a picture decoded from Encode's file (at any scale).
inline QColor PatchColour(const QImage &picture, int patches, int i)
{
    const int w = picture.width() / patches;
    return picture.pixelColor(w * i + w / 2, picture.height() / 2);
}

/// Whether two colours are within tolerance in each of red, green and blue.
inline bool Near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace jpeginks
