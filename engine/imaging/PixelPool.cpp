/*
 * Builds QImages whose large pixel buffers are reused rather than freed. NewPixelImage works out
 * the row size, takes a block from one process-wide pool and wraps it in a QImage with GiveBack as
 * the cleanup function, so the block returns to the pool when Qt lets the pixels go. The free list
 * and its byte total are shared between threads under one mutex.
 */
#include "engine/imaging/PixelPool.h"

#include <climits>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace jvqImage {

namespace {

struct Block {
    void *data = nullptr;
    // The real capacity, which may exceed what the current picture asked for; the pool's
    // accounting relies on it.
    qsizetype size = 0;
};

class Pool {
public:
    Block Take(qsizetype size)
    {
        {
            std::lock_guard lock(m_mutex);
            // The smallest kept block that fits without wasting more than a quarter.
            int best = -1;
            for (int i = 0; i < int(m_free.size()); ++i) {
                const Block &b = m_free[size_t(i)];
                // A request for 1,000,000 bytes accepts a kept block of up to 1,250,000; of equal
                // blocks the oldest wins.
                if (b.size >= size && b.size - size <= size / 4 && (best < 0 || b.size < m_free[size_t(best)].size))
                    best = i;
            }
            if (best >= 0) {
                const Block b = m_free[size_t(best)];
                m_free.erase(m_free.begin() + best);
                m_kept -= b.size;
                return b;
            }
        }
        return Block{std::malloc(size_t(size)), size};
    }

    void Give(Block block)
    {
        {
            std::lock_guard lock(m_mutex);
            // Make room by dropping the oldest blocks; a block larger than the whole pool
            // is not kept.
            if (block.size <= PoolCapacityBytes) {
                while (!m_free.empty() && m_kept + block.size > PoolCapacityBytes) {
                    std::free(m_free.front().data);
                    m_kept -= m_free.front().size;
                    m_free.erase(m_free.begin());
                }
                m_free.push_back(block);
                m_kept += block.size;
                return;
            }
        }
        std::free(block.data);
    }

private:
    std::mutex m_mutex;
    std::vector<Block> m_free;
    // Sum of the sizes in m_free; blocks in use are not counted.
    qsizetype m_kept = 0;
};

Pool &ThePool()
{
    // Never destroyed: pictures may outlive static destruction order.
    static Pool *pool = new Pool;
    return *pool;
}

void GiveBack(void *info)
{
    auto *block = static_cast<Block *>(info);
    ThePool().Give(*block);
    delete block;
}

int BytesPerPixel(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Grayscale8:
    case QImage::Format_Indexed8:
        return 1;
    case QImage::Format_RGB888:
        return 3;
    default:
        return 4;
    }
}

} // namespace

QImage NewPixelImage(int width, int height, QImage::Format format)
{
    if (width <= 0 || height <= 0)
        return QImage();
    // Rounded up to 4 bytes: 5 RGB888 pixels need 15 bytes and get 16.
    const qint64 bytesPerLine = (qint64(width) * BytesPerPixel(format) + 3) / 4 * 4;
    const qint64 total = bytesPerLine * height;
    if (total < PooledMinimumBytes || bytesPerLine > INT_MAX)
        return QImage(width, height, format);
    // On the heap because the QImage carries this pointer to GiveBack, which deletes it.
    auto *block = new Block(ThePool().Take(qsizetype(total)));
    if (!block->data) {
        delete block;
        return QImage();
    }
    QImage image(static_cast<uchar *>(block->data), width, height, qsizetype(bytesPerLine), format, GiveBack, block);
    if (image.isNull())
        GiveBack(block);
    return image;
}

} // namespace jvqImage
