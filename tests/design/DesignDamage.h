#pragma once
// Damaging one field of a template file that the program wrote: the fields are found by the
// bytes the program stored for them (a text's characters, a frame's centre), so the damage
// lands where a broken disk or copy would put it.
#include "engine/imaging/Container.h"
#include "engine/imaging/TextObject.h"
#include "platform/storage/Storage.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace design_damage {

/// A text object with these characters placed on the page at a frame (inches) whose centre
/// is (cx, cy), as the designer's text tool leaves one.
inline std::shared_ptr<jvqImage::TextObject> AddText(const std::shared_ptr<jvqImage::IImage> &page, const QString &text,
                                                     double cx, double cy)
{
    auto object = jvqImage::CreateTextObject();
    object->SetText(text);
    const jvqImage::Frame frame(jvqImage::UNITS_INCH, cx, cy, 2, 0.5, 0);
    page->Add(object, QString(), frame, jvqImage::Placement{1, frame});
    return object;
}

/// The characters of a text as the image stream stores them (UTF-16, little-endian).
inline QByteArray Utf16Bytes(const QString &text)
{
    QByteArray out;
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

inline QByteArray DoubleBytes(double value)
{
    QByteArray out(sizeof value, '\0');
    std::memcpy(out.data(), &value, sizeof value);
    return out;
}

/// Rewrites the first stream of "@Images" holding `find`: patch gets the stream's bytes and
/// the offset of the match. True when a stream held it.
inline bool PatchImageStreams(const QString &path, const QByteArray &find,
                              const std::function<void(QByteArray &, qsizetype)> &patch)
{
    std::shared_ptr<IStorage> root, images;
    if (FAILED(StgOpenStorage(path, STGM_SHARE_EXCLUSIVE | STGM_READWRITE, root)) ||
        FAILED(root->OpenStorage(QStringLiteral("@Images"), STGM_SHARE_EXCLUSIVE | STGM_READWRITE, images)))
        return false;
    std::vector<STATSTG> elements;
    if (FAILED(images->EnumElements(elements)))
        return false;
    for (const STATSTG &element : elements) {
        std::shared_ptr<IStream> stream;
        if (FAILED(images->OpenStream(element.name, STGM_SHARE_EXCLUSIVE | STGM_READWRITE, stream)))
            continue;
        QByteArray bytes;
        char buffer[4096];
        std::uint32_t read = 0;
        while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0)
            bytes.append(buffer, qsizetype(read));
        const qsizetype at = bytes.indexOf(find);
        if (at < 0)
            continue;
        patch(bytes, at);
        std::uint64_t position = 0;
        std::uint32_t written = 0;
        if (FAILED(stream->Seek(0, STREAM_SEEK_SET, &position)) || FAILED(stream->SetSize(std::uint64_t(bytes.size()))) ||
            FAILED(stream->Write(bytes.constData(), std::uint32_t(bytes.size()), &written)))
            return false;
        return true;
    }
    return false;
}

/// Sets the character count stored before the text's characters to 0x7fffffff.
/// Rewrites a stream at the file's root with patch.
inline void RewriteStream(const QString &path, const QString &name, const std::function<void(QByteArray &)> &patch)
{
    std::shared_ptr<IStorage> root;
    ASSERT_TRUE(SUCCEEDED(StgOpenStorage(path, STGM_SHARE_EXCLUSIVE | STGM_READWRITE, root)));
    std::shared_ptr<IStream> stream;
    ASSERT_TRUE(SUCCEEDED(root->OpenStream(name, STGM_SHARE_EXCLUSIVE | STGM_READWRITE, stream)));
    QByteArray bytes;
    char buffer[4096];
    std::uint32_t read = 0;
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0)
        bytes.append(buffer, qsizetype(read));
    patch(bytes);
    std::uint64_t position = 0;
    std::uint32_t written = 0;
    ASSERT_TRUE(SUCCEEDED(stream->Seek(0, STREAM_SEEK_SET, &position)));
    ASSERT_TRUE(SUCCEEDED(stream->SetSize(std::uint64_t(bytes.size()))));
    ASSERT_TRUE(SUCCEEDED(stream->Write(bytes.constData(), std::uint32_t(bytes.size()), &written)));
}

inline bool DamageCharacterCount(const QString &path, const QString &text)
{
    return PatchImageStreams(path, Utf16Bytes(text), [](QByteArray &bytes, qsizetype at) {
        const char huge[4] = {'\xFF', '\xFF', '\xFF', '\x7F'};
        bytes.replace(at - 4, 4, QByteArray(huge, 4));
    });
}

/// Replaces every stored copy of the value (a frame's centre, say) by `by`.
inline bool ReplaceDouble(const QString &path, double value, double by)
{
    const QByteArray find = DoubleBytes(value);
    return PatchImageStreams(path, find, [&](QByteArray &bytes, qsizetype) { bytes.replace(find, DoubleBytes(by)); });
}

} // namespace design_damage
