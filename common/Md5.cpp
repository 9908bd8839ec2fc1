/*
 * Hashes a memory buffer with Qt's MD5 and turns a digest into hex text.
 */
#include "common/Md5.h"

#include <QByteArrayView>
#include <QCryptographicHash>

#include <algorithm>

MD5_DIGEST ComputeMd5(const void *data, std::size_t length)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    const auto *p = static_cast<const char *>(data);
    // addData takes a qsizetype; feed large buffers in pieces.
    while (length > 0) {
        // A length of 0 skips the loop, so data is not touched and the digest is that of empty
        // input. 2.5 GiB goes in as 1, 1 and 0.5 GiB.
        const std::size_t piece = std::min<std::size_t>(length, std::size_t(1) << 30);
        hash.addData(QByteArrayView(p, qsizetype(piece)));
        p += piece;
        length -= piece;
    }
    const QByteArray result = hash.result();
    MD5_DIGEST digest{};
    std::copy(result.begin(), result.end(), digest.begin());
    return digest;
}

QString Md5Hex(const MD5_DIGEST &digest)
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(digest.data()), qsizetype(digest.size())).toHex());
}
