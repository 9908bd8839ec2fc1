#pragma once
// The eighth-size decode of a JPEG from its DC coefficients alone.
//
// At 1/8 of each side every 8 x 8 block gives one pixel, which is the block's DC coefficient:
// libjpeg still walks every AC code of the scan to find the next block, and that walk is most
// of an eighth-size decode. Here the AC codes are skipped in runs, through a table that knows
// only how many bits each run takes and how far it moves in the block. A component sampled at
// half the rate both ways (the chroma of 4:2:0) is one that libjpeg decodes at 2 x 2, from some
// of its AC values: those are read, and go through the same 2 x 2 transform.
//
// Only the plainest files are taken: one interleaved baseline (or extended sequential)
// Huffman scan of 8-bit samples, grey or YCbCr, whole-number sampling ratios. The scan must be
// exactly as a well-formed file has it: every code valid, each restart marker where and as it
// should be, nothing left over, and the end-of-image marker straight after the scan. Anything
// else is declined, and the caller decodes through libjpeg. For every file taken, the pixels
// are libjpeg's at scale 1/8 bit for bit: its reduced inverse transforms, its range limit, its
// replicated chroma and its YCbCr conversion.

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <cstdio> // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

namespace jvqImage {

// cinfo has read the header up to the first scan (jpeg_read_header returned); scan is the byte
// after the start-of-scan segment, end the end of the file's bytes. False when declined (out
// is then null); cinfo is left as it was, so libjpeg can go on from the same place.
bool DecodeJpegEighthFromDc(const jpeg_decompress_struct &cinfo, const std::uint8_t *scan,
                            const std::uint8_t *end, QImage &out);

} // namespace jvqImage
