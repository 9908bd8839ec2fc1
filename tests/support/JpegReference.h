#pragma once
// libjpeg called straight, beside the program's own JPEG code: the reference its eighth-size
// decode is held to, and an encoder with every choice a file can make (sampling, restart
// markers, optimised or progressive codes, colour space).

#include <QByteArray>
#include <QImage>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include <jpeglib.h>

namespace jpegref {

struct Errors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

inline void Fail(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<Errors *>(cinfo->err)->jump, 1);
}

inline void Warned(j_common_ptr cinfo, int level)
{
    // A warning is a failure, as the program treats it.
    if (level < 0)
        std::longjmp(reinterpret_cast<Errors *>(cinfo->err)->jump, 1);
}

inline void Quiet(j_common_ptr) {}

// libjpeg's own decode at 1/denominator, as the program asks it (grey stays grey, everything
// else RGB): a null image on any error or warning.
inline QImage Decode(const QByteArray &bytes, int denominator = 8)
{
    struct Job {
        jpeg_decompress_struct cinfo;
        Errors err;
        QImage image;
    };
    auto *job = new Job();
    job->cinfo.err = jpeg_std_error(&job->err.pub);
    job->err.pub.error_exit = Fail;
    job->err.pub.emit_message = Warned;
    job->err.pub.output_message = Quiet;
    if (setjmp(job->err.jump)) {
        jpeg_destroy_decompress(&job->cinfo);
        delete job;
        return QImage();
    }
    jpeg_create_decompress(&job->cinfo);
    jpeg_mem_src(&job->cinfo, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&job->cinfo, TRUE);
    const bool grey = job->cinfo.num_components == 1 && job->cinfo.jpeg_color_space == JCS_GRAYSCALE;
    job->cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    job->cinfo.scale_num = 1;
    job->cinfo.scale_denom = unsigned(denominator);
    jpeg_start_decompress(&job->cinfo);
    job->image = QImage(int(job->cinfo.output_width), int(job->cinfo.output_height),
                   grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    while (job->cinfo.output_scanline < job->cinfo.output_height) {
        JSAMPROW row = job->image.scanLine(int(job->cinfo.output_scanline));
        jpeg_read_scanlines(&job->cinfo, &row, 1);
    }
    jpeg_finish_decompress(&job->cinfo);
    jpeg_destroy_decompress(&job->cinfo);
    QImage image = std::move(job->image);
    delete job;
    return image;
}

struct Options {
    int quality = 90;
    int h = 2, v = 2;         // the first component's sampling; the others' are 1 x 1
    int restartMcus = 0;      // a restart marker every so many MCUs (0: none)
    bool optimise = false;    // Huffman tables made for the picture
    bool progressive = false;
    bool arithmetic = false;
    J_COLOR_SPACE space = JCS_YCbCr; // what the file holds: JCS_YCbCr, JCS_GRAYSCALE, JCS_RGB, JCS_CMYK
};

// Encodes an RGB888 or Grayscale8 picture (CMYK files take the RGB bytes plus a fourth
// channel of 0); an empty array on failure.
inline QByteArray Encode(const QImage &picture, const Options &o)
{
    struct Job {
        jpeg_compress_struct cinfo;
        Errors err;
        unsigned char *buffer = nullptr;
        unsigned long size = 0;
    };
    auto *job = new Job();
    QByteArray out;
    job->cinfo.err = jpeg_std_error(&job->err.pub);
    job->err.pub.error_exit = Fail;
    job->err.pub.output_message = Quiet;
    if (setjmp(job->err.jump)) {
        jpeg_destroy_compress(&job->cinfo);
        std::free(job->buffer);
        delete job;
        return QByteArray();
    }
    jpeg_create_compress(&job->cinfo);
    jpeg_mem_dest(&job->cinfo, &job->buffer, &job->size);
    const bool greyIn = picture.format() == QImage::Format_Grayscale8;
    const QImage in = greyIn ? picture : picture.convertToFormat(QImage::Format_RGB888);
    job->cinfo.image_width = JDIMENSION(in.width());
    job->cinfo.image_height = JDIMENSION(in.height());
    job->cinfo.input_components = greyIn ? 1 : o.space == JCS_CMYK ? 4 : 3;
    job->cinfo.in_color_space = greyIn ? JCS_GRAYSCALE : o.space == JCS_CMYK ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&job->cinfo);
    jpeg_set_colorspace(&job->cinfo, o.space);
    jpeg_set_quality(&job->cinfo, o.quality, TRUE);
    job->cinfo.comp_info[0].h_samp_factor = o.h;
    job->cinfo.comp_info[0].v_samp_factor = o.v;
    for (int c = 1; c < job->cinfo.num_components; ++c)
        job->cinfo.comp_info[c].h_samp_factor = job->cinfo.comp_info[c].v_samp_factor = 1;
    job->cinfo.restart_interval = unsigned(o.restartMcus);
    job->cinfo.optimize_coding = o.optimise ? TRUE : FALSE;
    job->cinfo.arith_code = o.arithmetic ? TRUE : FALSE;
    if (o.progressive)
        jpeg_simple_progression(&job->cinfo);
    jpeg_start_compress(&job->cinfo, TRUE);
    std::vector<unsigned char> row(std::size_t(in.width()) * 4);
    while (job->cinfo.next_scanline < job->cinfo.image_height) {
        const unsigned char *line = in.constScanLine(int(job->cinfo.next_scanline));
        JSAMPROW p = const_cast<unsigned char *>(line);
        if (o.space == JCS_CMYK && !greyIn) {
            for (int x = 0; x < in.width(); ++x) {
                row[std::size_t(x) * 4 + 0] = line[x * 3 + 0];
                row[std::size_t(x) * 4 + 1] = line[x * 3 + 1];
                row[std::size_t(x) * 4 + 2] = line[x * 3 + 2];
                row[std::size_t(x) * 4 + 3] = 0;
            }
            p = row.data();
        }
        jpeg_write_scanlines(&job->cinfo, &p, 1);
    }
    jpeg_finish_compress(&job->cinfo);
    out = QByteArray(reinterpret_cast<const char *>(job->buffer), int(job->size));
    jpeg_destroy_compress(&job->cinfo);
    std::free(job->buffer);
    delete job;
    return out;
}

} // namespace jpegref
