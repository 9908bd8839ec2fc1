#include "engine/imaging/JpegDcDecode.h"

#include "engine/imaging/PixelPool.h"

#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jvqImage {

namespace {

// Words are read from the bytes as they lie and swapped into the order the codes run in.
static_assert(std::endian::native == std::endian::little);

constexpr int kDcLook = 9;  // bits the DC table looks ahead
constexpr int kAcLook = 12; // bits the AC skip table looks ahead

// A Huffman table in canonical form, as libjpeg derives it, for codes longer than a lookahead.
struct Canonical {
    std::int32_t maxcode[18] = {}; // largest code of each length, -1 when there is none
    std::int32_t valoffset[18] = {};
    std::uint8_t vals[256] = {};
    int count = 0;
    std::uint8_t sizes[257] = {};
    std::uint32_t codes[256] = {};

    // False for a table libjpeg would refuse, or one with no codes at all.
    bool Build(const JHUFF_TBL *table, bool dc)
    {
        if (!table)
            return false;
        int p = 0;
        for (int l = 1; l <= 16; ++l) {
            const int n = table->bits[l];
            if (p + n > 256)
                return false;
            for (int i = 0; i < n; ++i)
                sizes[p++] = std::uint8_t(l);
        }
        sizes[p] = 0;
        count = p;
        if (count == 0)
            return false;
        std::uint32_t code = 0;
        int si = sizes[0];
        p = 0;
        while (sizes[p]) {
            while (sizes[p] == si)
                codes[p++] = code++;
            if (code >= (std::uint32_t(1) << si))
                return false;
            code <<= 1;
            ++si;
        }
        p = 0;
        for (int l = 1; l <= 16; ++l) {
            if (table->bits[l]) {
                valoffset[l] = p - std::int32_t(codes[p]);
                p += table->bits[l];
                maxcode[l] = std::int32_t(codes[p - 1]);
            } else {
                maxcode[l] = -1;
            }
        }
        maxcode[17] = 0x7FFFFFFF;
        for (int i = 0; i < count; ++i) {
            vals[i] = table->huffval[i];
            if (dc && vals[i] > 15)
                return false;
        }
        return true;
    }

    // The code at the top of 16 bits: its length and symbol, or length 0 for no valid code.
    void Decode(std::uint32_t peek16, int &length, int &symbol) const
    {
        for (int l = 1; l <= 16; ++l) {
            const std::int32_t code = std::int32_t(peek16 >> (16 - l));
            if (code <= maxcode[l]) {
                const std::int32_t index = code + valoffset[l];
                if (index < 0 || index >= count)
                    break;
                length = l;
                symbol = vals[index];
                return;
            }
        }
        length = 0;
        symbol = 0;
    }

    // Every code of at most `look` bits, filled into a table indexed by the next `look` bits:
    // (length << 8) | symbol, 0 where the code is longer.
    void Lookahead(int look, std::uint16_t *table) const
    {
        std::memset(table, 0, sizeof(std::uint16_t) << look);
        for (int i = 0; i < count && sizes[i] <= look; ++i) {
            const int spare = look - sizes[i];
            const std::uint32_t first = codes[i] << spare;
            for (std::uint32_t j = 0; j < (std::uint32_t(1) << spare); ++j)
                table[first + j] = std::uint16_t((sizes[i] << 8) | vals[i]);
        }
    }
};

// One entry of the AC skip table, for the next kAcLook bits of a block's AC codes: the bits to
// drop (the codes and their magnitude bits), the guard (how far the block's position moves
// before the last code, plus one when that code ends the block: the entry holds only while the
// position plus the guard stays within the block), and the step to add to the position (64
// for an end of block, which ends the block whatever the position). Codes follow one another
// in an entry while each fits whole in the lookahead; a first code longer than the lookahead
// gives an entry whose guard no position passes, so that code is decoded the long way.
constexpr std::uint32_t kDropMask = 31;
constexpr int kGuardShift = 8;
constexpr std::uint32_t kGuardMask = 127;
constexpr int kStepShift = 16;
constexpr std::uint32_t kNoGuard = 127;

std::uint32_t SkipEntry(std::uint32_t drop, std::uint32_t advance, bool eob)
{
    if (drop == 0)
        return kNoGuard << kGuardShift;
    return drop | ((advance + (eob ? 1 : 0)) << kGuardShift) | ((eob ? 64 : advance) << kStepShift);
}

struct AcTable {
    Canonical canonical;
    std::array<std::uint32_t, 1 << kAcLook> skip{};
    std::array<std::uint16_t, 1 << kAcLook> single{}; // one code at a time, for blocks whose values count

    bool Build(const JHUFF_TBL *table)
    {
        if (!canonical.Build(table, false))
            return false;
        canonical.Lookahead(kAcLook, single.data());
        const std::uint32_t all = (1u << kAcLook) - 1;
        for (std::uint32_t p = 0; p <= all; ++p) {
            std::uint32_t used = 0, advance = 0;
            bool eob = false;
            for (;;) {
                const int rest = kAcLook - int(used);
                const std::uint16_t e = single[(p << used) & all];
                const int length = e >> 8;
                if (e == 0 || length > rest)
                    break;
                const int r = (e & 0xFF) >> 4, s = e & 15;
                if (s == 0 && r != 15) {
                    used += std::uint32_t(length);
                    eob = true;
                    break;
                }
                const std::uint32_t step = s == 0 ? 16 : std::uint32_t(r) + 1;
                // The first code may spill its magnitude bits past the lookahead; the ones
                // after it only join when they fit whole.
                if (used != 0 && (length + s > rest || advance + step > 63))
                    break;
                used += std::uint32_t(length + s);
                advance += step;
                if (used >= std::uint32_t(kAcLook) || advance >= 63)
                    break;
            }
            skip[p] = SkipEntry(used, advance, eob);
        }
        return true;
    }
};

struct DcTable {
    Canonical canonical;
    std::array<std::uint16_t, 1 << kDcLook> look{};

    bool Build(const JHUFF_TBL *table)
    {
        if (!canonical.Build(table, true))
            return false;
        canonical.Lookahead(kDcLook, look.data());
        return true;
    }
};

// A place in the clean bytes: the word of bits ahead, most significant first, and how many of
// them count. The hot loops copy it into a local and back, so it lives in registers there
// (the byte loads could otherwise alias it).
struct BitCursor {
    const std::uint8_t *p = nullptr; // the next byte for the word
    std::uint64_t word = 0;
    int bits = 0;

    // At least 56 bits in the word afterwards: whole bytes up to its size, and the bits of the
    // bytes after them below (the same bits the next refill adds).
    void Need()
    {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        word |= __builtin_bswap64(w) >> bits;
        p += (63 - bits) >> 3;
        bits |= 56;
    }

    void Drop(int n)
    {
        word <<= n;
        bits -= n;
    }
};

// Writes a hot loop's local copy of a cursor back when the loop ends.
struct WriteBack {
    BitCursor &to;
    const BitCursor &from;
    ~WriteBack() { to = from; }
};

// The next code through a lookahead table, or the canonical table when it is longer: false
// when no code of the table starts there. The cursor holds at least 16 bits.
bool NextCode(const BitCursor &bits, const std::uint16_t *look, int lookBits, const Canonical &canonical, int &length,
              int &symbol)
{
    if (const std::uint16_t e = look[bits.word >> (64 - lookBits)]) {
        length = e >> 8;
        symbol = e & 0xFF;
        return true;
    }
    canonical.Decode(std::uint32_t(bits.word >> 48), length, symbol);
    return length != 0;
}

// A value's `size` magnitude bits, as JPEG codes a signed value.
std::int32_t Extend(std::int32_t raw, int size)
{
    return raw < (1 << (size - 1)) ? raw - (1 << size) + 1 : raw;
}

// The entropy-coded bits of one restart interval, read through a small buffer of its bytes
// with the stuffed zero after each 0xFF taken out (so the buffer stays in the cache while the
// codes are read), most significant first in a 64-bit word refilled without a branch. Past the
// interval's end the bytes read as zeros, and are counted, so a damaged scan is told from a
// well-formed one.
class ScanBits {
public:
    ScanBits() : m_data(new std::uint8_t[kChunk + kTail]) {}

    // The interval whose bytes start at `from`.
    void Start(const std::uint8_t *from, const std::uint8_t *end)
    {
        m_raw = from;
        m_end = end;
        m_done = false;
        m_before = 0;
        m_at = BitCursor();
        m_at.p = m_last = m_data.get();
        Fill();
    }

    // Before a block: more bytes when the buffer holds fewer than a block can take.
    void Top()
    {
        if (!m_done && m_last - m_at.p < std::ptrdiff_t(kTail))
            Fill();
    }

    BitCursor &Cursor() { return m_at; }

    // Whether the codes ran on past the interval's end into the zeros after it.
    bool Overran() const { return m_done && Consumed() > Size() * 8; }

    // Whether the interval ended as a well-formed one does: nothing past it read, fewer than 8
    // of its bits left over. RawEnd() is then where the marker after it starts.
    bool EndedCleanly()
    {
        if (!m_done)
            Fill();
        return m_done && !Overran() && Size() * 8 - Consumed() < 8;
    }
    const std::uint8_t *RawEnd() const { return m_raw; }

private:
    static constexpr std::size_t kChunk = std::size_t(64) << 10;
    static constexpr std::size_t kTail = 512; // more than a block's codes can take

    std::uint64_t Consumed() const
    {
        return (m_before + std::uint64_t(m_at.p - m_data.get())) * 8 - std::uint64_t(m_at.bits);
    }
    std::uint64_t Size() const { return m_before + std::uint64_t(m_last - m_data.get()); }

    // Moves the bytes not yet read to the front and adds clean bytes after them, up to the
    // next marker, the end, or the buffer's size.
    void Fill()
    {
        std::uint8_t *front = m_data.get();
        const std::size_t keep = m_last > m_at.p ? std::size_t(m_last - m_at.p) : 0;
        std::memmove(front, m_at.p, keep);
        m_before += std::uint64_t(m_at.p - front);
        m_at.p = front;
        std::uint8_t *out = front + keep;
        // Output never runs ahead of input, and a pair 0xFF 0x00 may end one byte past the
        // window: the window is a byte short of the room.
        const std::size_t room = kChunk - keep;
        const std::uint8_t *window = m_raw + std::min<std::size_t>(room - 1, std::size_t(m_end - m_raw));
        const std::uint8_t *p = m_raw;
        bool marker = false;
        while (p < window && !marker) {
#if defined(__SSE2__)
            const __m128i all = _mm_set1_epi8(char(0xFF));
            while (window - p >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out), v);
                const unsigned ff = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, all)));
                if (ff) {
                    const int before = __builtin_ctz(ff);
                    out += before;
                    p += before;
                    break;
                }
                out += 16;
                p += 16;
            }
#endif
            while (p < window && *p != 0xFF)
                *out++ = *p++;
            if (p < window) {
                if (m_end - p >= 2 && p[1] == 0) {
                    *out++ = 0xFF;
                    p += 2;
                } else {
                    marker = true;
                }
            }
        }
        m_raw = p;
        m_done = marker || p >= m_end;
        m_last = out;
        std::memset(out, 0, kTail);
    }

    std::unique_ptr<std::uint8_t[]> m_data;
    const std::uint8_t *m_raw = nullptr; // the next byte of the scan not yet in the buffer
    const std::uint8_t *m_end = nullptr;
    bool m_done = false;                  // the interval's bytes are all in
    std::uint64_t m_before = 0;           // bytes moved out of the buffer, read
    std::uint8_t *m_last = nullptr;       // the end of the bytes in the buffer
    BitCursor m_at;
};

// libjpeg's post-transform range limit: the value centred on 128, index masked to 10 bits.
std::uint8_t RangeLimited(int value)
{
    const int index = value & 1023;
    if (index < 128)
        return std::uint8_t(128 + index);
    if (index < 512)
        return 255;
    if (index < 896)
        return 0;
    return std::uint8_t(index - 896);
}

// libjpeg's sample for a dequantised DC after its 1 x 1 inverse transform: descaled by 8.
std::uint8_t DcSample(int dequantised)
{
    return RangeLimited((dequantised + 4) >> 3);
}

// Position in the block of the k-th coefficient of the zigzag; runs that pass the end land on
// the last, as in libjpeg.
constexpr std::uint8_t kNatural[64 + 16] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,
    6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31,
    39, 46, 53, 60, 61, 54, 47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

// libjpeg's reduced inverse transform to 2 x 2 (fixed point, 13 fraction bits), which it uses
// for a component sampled at half the picture's rate both ways when the rest decode at 1/8.
// libjpeg has it twice, in C and in SIMD, and the two part ways only where a value leaves the
// range a picture's own coefficients keep to: the SIMD multiplies the quantisers in 16 bits,
// keeps the first pass's odd columns in 16 bits, adds in 32 bits and clamps where the C wraps.
// False for a block that leaves that range (only a damaged file's can), so it is left to
// libjpeg; for every other block both give these samples.
bool Idct2x2(const std::int16_t *block, const std::int32_t *quant, std::uint8_t *out0, std::uint8_t *out1)
{
    constexpr int constBits = 13, pass1Bits = 2;
    constexpr std::int64_t c7 = 5906, c5 = 6967, c3 = 10426, c1 = 29692;
    const auto in = [](std::int64_t x, std::int64_t low, std::int64_t high) { return x >= low && x <= high; };
    constexpr std::int64_t i16Low = -32768, i16High = 32767;
    constexpr std::int64_t i32Low = std::int64_t(-2147483647) - 1, i32High = 2147483647;
    const auto descale = [&](std::int64_t x, int n, bool &ok) {
        const std::int64_t rounded = x + (std::int64_t(1) << (n - 1));
        ok = ok && in(rounded, i32Low, i32High);
        return rounded >> n;
    };
    bool ok = true;
    std::int64_t work[2][8] = {};
    for (const int col : {0, 1, 3, 5, 7}) {
        std::int64_t dq[8] = {};
        for (const int row : {0, 1, 3, 5, 7}) {
            dq[row] = std::int64_t(block[row * 8 + col]) * quant[row * 8 + col];
            ok = ok && in(dq[row], i16Low, i16High);
        }
        const std::int64_t even = dq[0] * (std::int64_t(1) << (constBits + 2));
        const std::int64_t odd = dq[7] * -c7 + dq[5] * c5 + dq[3] * -c3 + dq[1] * c1;
        work[0][col] = descale(even + odd, constBits - pass1Bits + 2, ok);
        work[1][col] = descale(even - odd, constBits - pass1Bits + 2, ok);
        for (const auto &w : work)
            ok = ok && (col == 0 ? in(w[col], -65536, 65535) : in(w[col], i16Low, i16High));
    }
    std::uint8_t *outs[2] = {out0, out1};
    for (int row = 0; row < 2 && ok; ++row) {
        const std::int64_t *w = work[row];
        const std::int64_t even = w[0] * (std::int64_t(1) << (constBits + 2));
        const std::int64_t odd = w[7] * -c7 + w[5] * c5 + w[3] * -c3 + w[1] * c1;
        constexpr int bits = constBits + pass1Bits + 3 + 2;
        const std::int64_t a = descale(even + odd, bits, ok), b = descale(even - odd, bits, ok);
        ok = ok && in(a, -512, 511) && in(b, -512, 511);
        outs[row][0] = RangeLimited(int(a));
        outs[row][1] = RangeLimited(int(b));
    }
    return ok;
}

// libjpeg's YCbCr to RGB tables, 16-bit fixed point.
struct YccTables {
    int crR[256], cbB[256];
    std::int32_t crG[256], cbG[256];

    YccTables()
    {
        constexpr int bits = 16;
        constexpr std::int32_t half = std::int32_t(1) << (bits - 1);
        const auto fix = [](double x) { return std::int32_t(x * (1 << bits) + 0.5); };
        for (int i = 0; i < 256; ++i) {
            const std::int32_t x = i - 128;
            crR[i] = int((fix(1.40200) * x + half) >> bits);
            cbB[i] = int((fix(1.77200) * x + half) >> bits);
            crG[i] = -fix(0.71414) * x;
            cbG[i] = -fix(0.34414) * x + half;
        }
    }
};

std::uint8_t Clamp(int v)
{
    return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// One AC code: `end` when it ends the block, else the zeros it passes (`run`) and the bits of
// the value after them (`size`; 0 for a run of sixteen zeros and no value).
struct AcCode {
    int run = 0;
    int size = 0;
    bool end = false;
};

// Reads one AC code and drops it (not its value's bits); false when no code starts there. The
// cursor holds at least 16 bits.
bool NextAc(BitCursor &bits, const AcTable &act, AcCode &code)
{
    int length, symbol;
    if (!NextCode(bits, act.single.data(), kAcLook, act.canonical, length, symbol))
        return false;
    bits.Drop(length);
    code.run = symbol >> 4;
    code.size = symbol & 15;
    code.end = code.size == 0 && code.run != 15;
    return true;
}

// Past a block's AC codes without their values. False on a code no table holds.
bool SkipAc(BitCursor &at, const AcTable &act)
{
    BitCursor bits = at;
    const WriteBack back{at, bits};
    std::uint32_t k = 1;
    for (;;) {
        bits.Need();
        const std::uint32_t entry = act.skip[bits.word >> (64 - kAcLook)];
        if (k + ((entry >> kGuardShift) & kGuardMask) <= 64) {
            bits.Drop(int(entry & kDropMask));
            k += entry >> kStepShift;
            if (k >= 64)
                return true;
            continue;
        }
        // One code the long way: longer than the lookahead, or a run that would pass the
        // block's end.
        AcCode code;
        if (!NextAc(bits, act, code))
            return false;
        if (code.end)
            return true;
        bits.Drop(code.size);
        k += code.size ? std::uint32_t(code.run) + 1 : 16;
        if (k >= 64)
            return true;
    }
}

// A block's AC values into `values` (zeros where none), as libjpeg reads them.
bool ReadAc(BitCursor &at, const AcTable &act, std::int16_t *values)
{
    BitCursor bits = at;
    const WriteBack back{at, bits};
    for (int k = 1; k < 64;) {
        bits.Need();
        AcCode code;
        if (!NextAc(bits, act, code))
            return false;
        if (code.end)
            return true;
        if (code.size == 0) {
            k += 16;
            continue;
        }
        k += code.run;
        const int m = code.size;
        const std::int32_t raw = std::int32_t(bits.word >> (64 - m));
        bits.Drop(m);
        values[kNatural[k]] = std::int16_t(Extend(raw, m));
        ++k;
    }
    return true;
}

struct Component {
    int h = 1, v = 1;        // blocks in an MCU across and down
    int dc = 0, ac = 0;      // the tables it uses
    int scale = 1;           // samples a block gives across and down: 1, or 2 (its AC values count)
    std::int32_t quant[64] = {}; // its quantisers, in the block's order
    int stride = 0, rows = 0; // of its plane
    std::vector<std::uint8_t> plane;
    std::int32_t predictor = 0;
};

} // namespace

bool DecodeJpegEighthFromDc(const jpeg_decompress_struct &cinfo, const std::uint8_t *scan,
                            const std::uint8_t *end, QImage &out)
{
    out = QImage();
    const int n = cinfo.num_components;
    const bool grey = n == 1 && cinfo.jpeg_color_space == JCS_GRAYSCALE;
    const bool ycc = n == 3 && cinfo.jpeg_color_space == JCS_YCbCr;
    if (cinfo.progressive_mode || cinfo.arith_code || cinfo.data_precision != 8 || (!grey && !ycc)
        || cinfo.comps_in_scan != n || cinfo.Ss != 0 || cinfo.Se != DCTSIZE2 - 1 || cinfo.Ah != 0 || cinfo.Al != 0
        || !scan || scan > end || cinfo.image_width == 0 || cinfo.image_height == 0)
        return false;
    const int width = int(cinfo.image_width), height = int(cinfo.image_height);
    const int hmax = cinfo.max_h_samp_factor, vmax = cinfo.max_v_samp_factor;
    if (hmax < 1 || vmax < 1)
        return false;

    // The tables, each built once however many components share it.
    struct Tables {
        DcTable dc[NUM_HUFF_TBLS];
        AcTable ac[NUM_HUFF_TBLS];
    };
    const auto tables = std::make_unique<Tables>();
    DcTable *dcTables = tables->dc;
    AcTable *acTables = tables->ac;
    bool dcBuilt[NUM_HUFF_TBLS] = {}, acBuilt[NUM_HUFF_TBLS] = {};

    // Components in frame order (colour conversion) and in scan order (the blocks of an MCU).
    Component comps[3];
    int order[3] = {};
    int blocksInMcu = 0;
    for (int i = 0; i < n; ++i) {
        const jpeg_component_info *info = cinfo.cur_comp_info[i];
        if (!info || info->component_index < 0 || info->component_index >= n)
            return false;
        const int index = info->component_index;
        for (int j = 0; j < i; ++j)
            if (order[j] == index)
                return false;
        order[i] = index;
        Component &c = comps[index];
        if (n == 1) {
            c.h = c.v = 1; // a single component's scan has one block an MCU
        } else {
            c.h = info->h_samp_factor;
            c.v = info->v_samp_factor;
        }
        if (info->h_samp_factor < 1 || info->v_samp_factor < 1 || hmax % info->h_samp_factor != 0
            || vmax % info->v_samp_factor != 0)
            return false;
        blocksInMcu += c.h * c.v;
        c.dc = info->dc_tbl_no;
        c.ac = info->ac_tbl_no;
        if (c.dc < 0 || c.dc >= NUM_HUFF_TBLS || c.ac < 0 || c.ac >= NUM_HUFF_TBLS)
            return false;
        if (!dcBuilt[c.dc] && !dcTables[c.dc].Build(cinfo.dc_huff_tbl_ptrs[c.dc]))
            return false;
        if (!acBuilt[c.ac] && !acTables[c.ac].Build(cinfo.ac_huff_tbl_ptrs[c.ac]))
            return false;
        dcBuilt[c.dc] = acBuilt[c.ac] = true;
        const int q = info->quant_tbl_no;
        if (q < 0 || q >= NUM_QUANT_TBLS || !cinfo.quant_tbl_ptrs[q])
            return false;
        // Eight-bit quantisers, so no product overflows the integers libjpeg computes in.
        for (int i = 0; i < 64; ++i) {
            c.quant[i] = cinfo.quant_tbl_ptrs[q]->quantval[i];
            if (c.quant[i] > 255)
                return false;
        }
    }
    // Where some components are sampled more thinly, libjpeg decodes those at a larger scale
    // rather than stretch them: by 2 each way while both ratios allow. Beyond 2 is declined.
    for (int i = 0; i < n; ++i) {
        Component &c = comps[i];
        if (n > 1)
            while (c.scale < 8 && hmax % (c.h * c.scale * 2) == 0 && vmax % (c.v * c.scale * 2) == 0)
                c.scale *= 2;
        if (c.scale > 2 || hmax % (c.h * c.scale) != 0 || vmax % (c.v * c.scale) != 0)
            return false;
    }
    if (blocksInMcu > 10)
        return false;

    int mcusAcross, mcusDown;
    if (n == 1) {
        mcusAcross = (width + 7) / 8;
        mcusDown = (height + 7) / 8;
    } else {
        mcusAcross = (width + 8 * hmax - 1) / (8 * hmax);
        mcusDown = (height + 8 * vmax - 1) / (8 * vmax);
    }
    for (int i = 0; i < n; ++i) {
        Component &c = comps[i];
        c.stride = mcusAcross * c.h * c.scale;
        c.rows = mcusDown * c.v * c.scale;
        c.plane.resize(std::size_t(c.stride) * std::size_t(c.rows));
    }

    ScanBits bits;
    bits.Start(scan, end);
    std::int16_t values[64] = {}; // a block's values, for components that need them
    // The raw bytes after the interval must be the marker `second` names.
    const auto markerNext = [&](std::uint8_t second) {
        const std::uint8_t *raw = bits.RawEnd();
        return end - raw >= 2 && raw[0] == 0xFF && raw[1] == second;
    };
    const long interval = long(cinfo.restart_interval);
    const long total = long(mcusAcross) * long(mcusDown);
    long sinceRestart = 0;
    int marker = 0;
    for (long mcu = 0; mcu < total; ++mcu) {
        if (interval > 0 && sinceRestart == interval) {
            if (!bits.EndedCleanly() || !markerNext(std::uint8_t(JPEG_RST0 + marker)))
                return false;
            bits.Start(bits.RawEnd() + 2, end);
            marker = (marker + 1) & 7;
            sinceRestart = 0;
            for (int i = 0; i < n; ++i)
                comps[i].predictor = 0;
        }
        ++sinceRestart;
        const int mx = int(mcu % mcusAcross), my = int(mcu / mcusAcross);
        for (int s = 0; s < n; ++s) {
            Component &c = comps[order[s]];
            const DcTable &dct = dcTables[c.dc];
            const AcTable &act = acTables[c.ac];
            for (int by = 0; by < c.v; ++by) {
                for (int bx = 0; bx < c.h; ++bx) {
                    bits.Top();
                    if (bits.Overran())
                        return false;
                    // The DC difference.
                    BitCursor &at = bits.Cursor();
                    at.Need();
                    int length, size;
                    if (!NextCode(at, dct.look.data(), kDcLook, dct.canonical, length, size) || size > 11)
                        return false;
                    at.Drop(length);
                    std::int32_t diff = 0;
                    if (size) {
                        const std::int32_t raw = std::int32_t(at.word >> (64 - size));
                        at.Drop(size);
                        diff = Extend(raw, size);
                    }
                    c.predictor += diff;
                    if (c.predictor > (1 << 30) || c.predictor < -(1 << 30))
                        return false;
                    const std::size_t row = std::size_t(my * c.v + by) * std::size_t(c.scale);
                    const std::size_t col = std::size_t(mx * c.h + bx) * std::size_t(c.scale);
                    if (c.scale == 1) {
                        c.plane[row * std::size_t(c.stride) + col] = DcSample(int(std::int16_t(c.predictor)) * c.quant[0]);
                        if (!SkipAc(at, act))
                            return false;
                    } else {
                        // Only the values the transform reads are cleared: the others may
                        // hold an earlier block's, unread.
                        for (const int row : {0, 8, 24, 40, 56})
                            for (const int col : {0, 1, 3, 5, 7})
                                values[row + col] = 0;
                        values[0] = std::int16_t(c.predictor);
                        if (!ReadAc(at, act, values))
                            return false;
                        std::uint8_t *top = c.plane.data() + row * std::size_t(c.stride) + col;
                        if (!Idct2x2(values, c.quant, top, top + c.stride))
                            return false;
                    }
                }
            }
        }
    }
    if (!bits.EndedCleanly() || !markerNext(std::uint8_t(JPEG_EOI)))
        return false;

    const int w = (width + 7) / 8, h = (height + 7) / 8;
    QImage image = NewPixelImage(w, h, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (image.isNull())
        return false;
    if (grey) {
        const Component &c = comps[0];
        for (int y = 0; y < h; ++y)
            std::memcpy(image.scanLine(y), c.plane.data() + std::size_t(y) * std::size_t(c.stride), std::size_t(w));
    } else {
        static const YccTables ycc;
        const Component &cy = comps[0], &cb = comps[1], &cr = comps[2];
        const int yh = hmax / (cy.h * cy.scale), yv = vmax / (cy.v * cy.scale);
        const int bh = hmax / (cb.h * cb.scale), bv = vmax / (cb.v * cb.scale);
        const int rh = hmax / (cr.h * cr.scale), rv = vmax / (cr.v * cr.scale);
        for (int y = 0; y < h; ++y) {
            const std::uint8_t *py = cy.plane.data() + std::size_t(y / yv) * std::size_t(cy.stride);
            const std::uint8_t *pb = cb.plane.data() + std::size_t(y / bv) * std::size_t(cb.stride);
            const std::uint8_t *pr = cr.plane.data() + std::size_t(y / rv) * std::size_t(cr.stride);
            std::uint8_t *o = image.scanLine(y);
            for (int x = 0; x < w; ++x, o += 3) {
                const int yy = py[x / yh], b = pb[x / bh], r = pr[x / rh];
                o[0] = Clamp(yy + ycc.crR[r]);
                o[1] = Clamp(yy + int((ycc.cbG[b] + ycc.crG[r]) >> 16));
                o[2] = Clamp(yy + ycc.cbB[b]);
            }
        }
    }
    out = std::move(image);
    return true;
}

} // namespace jvqImage
