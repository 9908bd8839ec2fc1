#pragma once
// One input through every picture loader of the imaging engine: the file decoders (by
// content and as a TGA by name), the reduced-scale JPEG decode, the packed-DIB reader,
// the bitmap stream form and the EXIF reader. Shared by the libFuzzer target and the test
// that replays its seed corpus, so both exercise exactly the same calls.

#include "engine/components/ImageCollection.h"
#include "engine/imaging/CurvedText.h"
#include "engine/imaging/Dib.h"
#include "engine/imaging/ImageCodecs.h"
#include "engine/imaging/ImageFile.h"
#include "engine/imaging/MetafilePlayer.h"
#include "engine/imaging/StreamForm.h"
#include "engine/imaging/TextObject.h"
#include "engine/imaging/VectorPicture.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cstddef>
#include <cstdint>

inline void FuzzImagingLoadOne(const std::uint8_t *data, std::size_t size)
{
    // Small enough that no input can make a loader allocate much, large enough for seeds.
    jvqImage::SetMaxPixels(4 * 1000 * 1000);
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    jvqImage::DecodedPicture picture;
    jvqImage::DecodePicture(bytes, QStringLiteral("input.jpg"), -1, 1, picture);
    jvqImage::DecodePicture(bytes, QStringLiteral("input.jpg"), -1, 8, picture);
    jvqImage::DecodePicture(bytes, QStringLiteral("input.tga"), 1, 1, picture);
    jvqImage::PictureSizes(bytes, QStringLiteral("input.tga"));
    jvqImage::ParseDib(data, size, -1, jvqImage::MaxPixels());
    jvqImage::StreamPicture stream;
    jvqImage::ParseStreamPicture(bytes, stream);
    jvqImage::ReadExifTag(bytes, 0x9286);
    // Page collection entries and their index: each reader refuses other bytes at its magic.
    if (bytes.startsWith("QVPE")) {
        try {
            components::LoadPageEntry(bytes);
        } catch (const ComError &) {
        }
    } else if (bytes.startsWith("QVPI")) {
        try {
            components::ParseCollectionIndex(bytes);
        } catch (const ComError &) {
        }
    }
    // Text objects, curved texts, vector items and metafiles, each behind its own magic.
    const QByteArray body = bytes.mid(4);
    try {
        if (bytes.startsWith("QVTX"))
            jvqImage::CreateTextObject()->LoadFromBytes(body);
        else if (bytes.startsWith("QVCT"))
            jvqImage::CreateCurvedText()->LoadFromBytes(body);
        else if (bytes.startsWith("QVVI") && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            jvqImage::CreateVectorItem()->LoadFromBytes(body); // SVG parsing needs the GUI's fonts
    } catch (const ComError &) {
    }
    if (bytes.startsWith("QVMF")) {
        jvqImage::MetafileInfo info;
        if (jvqImage::ReadMetafile(body, &info, nullptr)) {
            QImage target(64, 64, QImage::Format_ARGB32);
            QPainter painter(&target);
            jvqImage::PlayMetafile(body, painter, QRectF(0, 0, 64, 64));
        }
    }
}
