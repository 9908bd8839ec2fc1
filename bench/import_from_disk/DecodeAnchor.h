#pragma once
// The decode floor of an import, as an anchor: each picture read, decoded by libjpeg-turbo at
// the import's reduction (1/2 of each side), brought down to the final bitmap's size by an
// area-weighted resize and written to a file as its rows deflated by libdeflate at its quickest
// level (the cheapest lossless write there is, and the deflate the import's stored bitmaps get).
// One thread a process: the benchmark starts itself as N such processes over shares of the files.
// No preview, no draft, no EXIF, no job: what is left of an import once everything but the
// decode, one resize and one write is gone.
//
// A process prints one line, the CPU milliseconds its pictures took in each step, summed:
// "decode-anchor pictures P decode D resize R write W".

#include "bench/support/CameraFiles.h"
#include "bench/support/Harness.h"

#include <QFileInfo>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include <csetjmp>
#include <jpeglib.h>
#include <libdeflate.h>
#include <time.h>

namespace benchdecode {

inline const char *const kOption = "--decode-anchor";

/// CPU milliseconds this thread has used.
inline double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

/// Weights are fractions of 1 << kWeightBits: two passes of them stay within 32 bits.
constexpr int kWeightBits = 12;

/// Area-weighted taps of a reduction from `from` samples to `to`: for each output sample, the
/// first source sample and the weights (summing to 1 << kWeightBits) of the samples it covers.
struct Taps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<std::uint32_t> weights; // count[i] per output sample, in order
};

inline Taps AreaTaps(int from, int to)
{
    Taps taps;
    const double scale = double(from) / to;
    for (int i = 0; i < to; ++i) {
        const double a = i * scale, b = (i + 1) * scale;
        const int lo = int(a), hi = std::min(from, int(std::ceil(b)));
        std::vector<double> w;
        for (int s = lo; s < hi; ++s)
            w.push_back(std::min(b, s + 1.0) - std::max(a, double(s)));
        double sum = 0;
        for (double v : w)
            sum += v;
        std::uint32_t given = 0;
        for (std::size_t k = 0; k < w.size(); ++k) {
            const auto q = k + 1 == w.size() ? (1u << kWeightBits) - given
                                             : std::uint32_t(w[k] / sum * (1 << kWeightBits) + 0.5);
            taps.weights.push_back(q);
            given += q;
        }
        taps.first.push_back(lo);
        taps.count.push_back(hi - lo);
    }
    return taps;
}

/// RGB rows (packed, 3 bytes a pixel) reduced to w x h: the rows each output row covers
/// summed by their weights, then the columns.
inline void AreaResize(const std::vector<std::uint8_t> &src, int sw, int sh, std::vector<std::uint8_t> &dst, int w,
                       int h)
{
    const Taps tx = AreaTaps(sw, w), ty = AreaTaps(sh, h);
    dst.resize(std::size_t(w) * h * 3);
    std::vector<std::uint32_t> column(std::size_t(sw) * 3);
    constexpr std::uint32_t half = 1u << (2 * kWeightBits - 1);
    std::size_t yw = 0;
    for (int y = 0; y < h; ++y) {
        std::fill(column.begin(), column.end(), 0u);
        for (int k = 0; k < ty.count[y]; ++k, ++yw) {
            const std::uint32_t wgt = ty.weights[yw];
            const std::uint8_t *row = src.data() + std::size_t(ty.first[y] + k) * sw * 3;
            std::uint32_t *sum = column.data();
            for (int i = 0; i < sw * 3; ++i)
                sum[i] += wgt * row[i];
        }
        std::uint8_t *out = dst.data() + std::size_t(y) * w * 3;
        std::size_t xw = 0;
        for (int x = 0; x < w; ++x) {
            std::uint32_t r = half, g = half, b = half;
            for (int k = 0; k < tx.count[x]; ++k, ++xw) {
                const std::uint32_t *p = column.data() + std::size_t(tx.first[x] + k) * 3;
                const std::uint32_t wgt = tx.weights[xw];
                r += wgt * p[0];
                g += wgt * p[1];
                b += wgt * p[2];
            }
            out[3 * x] = std::uint8_t(r >> (2 * kWeightBits));
            out[3 * x + 1] = std::uint8_t(g >> (2 * kWeightBits));
            out[3 * x + 2] = std::uint8_t(b >> (2 * kWeightBits));
        }
    }
}

struct JpegFailure {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

/// The anchor process: decodes, resizes and writes each file into the folder, as a file named after
/// it; 0 when all went.
inline int RunAnchorProcess(const QString &folder, QSize size, const QStringList &files)
{
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(1);
    std::vector<std::uint8_t> bytes, pixels, resized, packed;
    double decodeMs = 0, resizeMs = 0, writeMs = 0;
    int done = 0;
    for (const QString &path : files) {
        const double start = ThreadCpuMs();
        std::FILE *in = std::fopen(path.toLocal8Bit().constData(), "rb");
        if (!in)
            return 1;
        std::fseek(in, 0, SEEK_END);
        bytes.resize(std::size_t(std::ftell(in)));
        std::fseek(in, 0, SEEK_SET);
        const bool read = std::fread(bytes.data(), 1, bytes.size(), in) == bytes.size();
        std::fclose(in);
        if (!read)
            return 1;
        jpeg_decompress_struct cinfo{};
        JpegFailure failure{};
        cinfo.err = jpeg_std_error(&failure.pub);
        failure.pub.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegFailure *>(c->err)->jump, 1); };
        if (setjmp(failure.jump)) {
            jpeg_destroy_decompress(&cinfo);
            return 1;
        }
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_RGB;
        cinfo.scale_num = 1;
        cinfo.scale_denom = 2;
        jpeg_start_decompress(&cinfo);
        const int sw = int(cinfo.output_width), sh = int(cinfo.output_height);
        pixels.resize(std::size_t(sw) * sh * 3);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW rows[8];
            const int first = int(cinfo.output_scanline);
            int n = 0;
            for (; n < 8 && first + n < sh; ++n)
                rows[n] = pixels.data() + std::size_t(first + n) * sw * 3;
            jpeg_read_scanlines(&cinfo, rows, JDIMENSION(n));
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        const double decoded = ThreadCpuMs();
        AreaResize(pixels, sw, sh, resized, std::min(sw, size.width()), std::min(sh, size.height()));
        const double scaled = ThreadCpuMs();
        packed.resize(libdeflate_zlib_compress_bound(compressor, resized.size()));
        const std::size_t length =
            libdeflate_zlib_compress(compressor, resized.data(), resized.size(), packed.data(), packed.size());
        // Named after its picture, as vipsthumbnail's "%s" names its own: the processes share the
        // folder, and each picture's file is its own.
        const QString out = QStringLiteral("%1/%2.z").arg(folder, QFileInfo(path).completeBaseName());
        std::FILE *file = std::fopen(out.toLocal8Bit().constData(), "wb");
        if (!file || length == 0 || std::fwrite(packed.data(), 1, length, file) != length) {
            if (file)
                std::fclose(file);
            return 1;
        }
        std::fclose(file);
        const double written = ThreadCpuMs();
        decodeMs += decoded - start;
        resizeMs += scaled - decoded;
        writeMs += written - scaled;
        ++done;
    }
    libdeflate_free_compressor(compressor);
    std::printf("decode-anchor pictures %d decode %.3f resize %.3f write %.3f\n", done, decodeMs, resizeMs, writeMs);
    return 0;
}

/// CPU milliseconds of the anchor's steps, summed over its processes.
struct AnchorSteps {
    int pictures = 0;
    double decodeMs = 0, resizeMs = 0, writeMs = 0;
};

/// The anchor as processes at once (this program started with kOption), the files shared out
/// between them in turn. Seconds until the last has ended, negative when one fails.
inline double AnchorProcesses(const QString &program, const QStringList &files, int processes, QSize size,
                              AnchorSteps *steps)
{
    QTemporaryDir out;
    const QStringList leading{QString::fromLatin1(kOption), out.path(), QString::number(size.width()),
                              QString::number(size.height())};
    return benchcamera::SplitProcesses(program, "decode anchor", leading, files, processes,
                                       QProcessEnvironment::systemEnvironment(), [steps](QProcess &anchor) {
        AnchorSteps one;
        if (std::sscanf(anchor.readAllStandardOutput().constData(),
                        "decode-anchor pictures %d decode %lf resize %lf write %lf", &one.pictures, &one.decodeMs,
                        &one.resizeMs, &one.writeMs)
                == 4
            && steps) {
            steps->pictures += one.pictures;
            steps->decodeMs += one.decodeMs;
            steps->resizeMs += one.resizeMs;
            steps->writeMs += one.writeMs;
        }
    });
}

} // namespace benchdecode
