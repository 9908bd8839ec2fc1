// Loading a graphic by its id or by a picture file's name, and finding picture files.

#include "design/GraphicImages.h"
#include "design/JobGraphics.h"
#include "document/Document.h"
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/VectorPicture.h"
#include "images/ImagePaths.h"
#include "images/JobImages.h"

#include <QFile>

#include <sys/stat.h>

namespace {

// Nanoseconds since the epoch of the file's last write; false when the file cannot be
// opened for reading or its time cannot be read.
bool GraphicFileTime(const QString &path, std::int64_t &time)
{
    // Opening the file proves it is readable; the QFile is gone again before stat runs. Anything
    // but a regular file is refused below.
    if (QFile file(path); !file.open(QIODevice::ReadOnly))
        return false;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // Widened to 64 bits before multiplying, so the product cannot overflow a narrower time type:
    // 5 s and 250 ns give 5000000250.
    time = std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

GRAPHIC_CACHE_ENTRY WithTexts(const GRAPHIC_IMAGES &images, const QString &file, const QString &path)
{
    GRAPHIC_CACHE_ENTRY entry;
    // Assigns only the base part of the entry; the two texts are then filled in separately.
    static_cast<GRAPHIC_IMAGES &>(entry) = images;
    entry.file = file;
    entry.path = path;
    return entry;
}

} // namespace

QString JobGraphics::ResolveGraphicPath(const QString &fileText)
{
    // Without options the search list is empty, and only the job's path and the two folder names
    // guide the lookup.
    const QStringList searchPaths = m_options ? m_options->GraphicsSearchPaths() : QStringList();
    return ResolveJobFilePath(fileText, m_doc.GetPathName(), searchPaths,
                              {QStringLiteral("#graphics"), QStringLiteral("#images")}, true);
}

QString JobGraphics::ResolveGraphicFilePath(const QString &fileText)
{
    const QString path = ResolveGraphicPath(fileText);
    // The job's image lookup is asked only when the graphics lookup finds nothing, so a graphics
    // file wins over an image of the same name.
    return path.isEmpty() ? JobImages::Of(m_doc).ResolveImagePath(fileText) : path;
}

QString JobGraphics::FindGraphicFile(const QString &name)
{
    QString path = ResolveGraphicPath(name);
    if (!path.isEmpty())
        return path;
    // The name is tried as given first, then with each extension in this order: "logo",
    // "logo.JPG", "logo.JPEG" and so on. The first hit wins.
    for (const char *extension : {"JPG", "JPEG", "PNG", "TIF"}) {
        path = ResolveGraphicPath(name + QLatin1Char('.') + QLatin1String(extension));
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

std::shared_ptr<jvqImage::IBitmap> JobGraphics::LoadGraphicBitmapFile(const QString &path)
{
    auto bitmap = jvqImage::CreateBitmap();
    if (!bitmap)
        return nullptr;
    bitmap->Reset(0);
    bitmap->SetStreamOptions(0, 0);
    // CodeOf turns an engine failure into a code, so an unreadable file gives null here instead of
    // an exception, and the caller can try the vector reader next.
    if (jvqImage::CodeOf([&] { return bitmap->LoadFile(path, 0); }) != S_OK)
        return nullptr;
    return bitmap;
}

std::shared_ptr<jvqImage::VectorPicture> JobGraphics::LoadGraphicObjectFile(const QString &path)
{
    auto object = std::make_shared<jvqImage::VectorPicture>();
    if (jvqImage::CodeOf([&] { return object->LoadFile(path); }) != S_OK)
        return nullptr;
    return object;
}

GRAPHIC_CACHE_ENTRY JobGraphics::LoadGraphic(const QString &name, bool forPrint)
{
    // A name in the list is loaded as a graphic id and never falls through to the file search
    // below, even when loading fails: the catch returns an empty entry.
    if (m_list.Contains(name)) {
        try {
            // A hit returns before the file is looked up, so display of a cached id does not
            // notice a referenced file that has moved or changed.
            if (!forPrint && m_displayCache.Contains(name))
                return m_displayCache.Get(name);
            const GRAPHIC graphic = m_list.Get(name);
            const QString path = graphic.file.isEmpty() ? QString() : ResolveGraphicFilePath(graphic.file);
            if (!forPrint) {
                const GRAPHIC_CACHE_ENTRY entry = WithTexts(ReadGraphicStream(name, false), graphic.file, path);
                m_displayCache.Put(name, entry);
                return entry;
            }
            if (m_printCache.Contains(name))
                return m_printCache.Get(name);
            // Kind 2, a vector picture, prints from the job's stream even if a file text is
            // recorded, and its entry carries no path.
            if (ReadGraphicStreamKind(name) == 2) {
                const GRAPHIC_CACHE_ENTRY entry = WithTexts(ReadGraphicStream(name, true), graphic.file, QString());
                m_printCache.Put(name, entry);
                return entry;
            }
            if (graphic.file.isEmpty()) {
                const GRAPHIC_CACHE_ENTRY entry = WithTexts(ReadGraphicStream(name, true), QString(), QString());
                m_printCache.Put(name, entry);
                return entry;
            }
            // A referenced file prints from the file itself, with the transparency chosen
            // for it; when the file is gone nothing prints.
            std::int32_t colour = -1;
            std::shared_ptr<jvqImage::IBitmap> mask;
            ReadGraphicStreamTransparency(name, colour, mask);
            GRAPHIC_IMAGES images;
            if (!path.isEmpty()) {
                if (auto bitmap = LoadGraphicBitmapFile(path)) {
                    // The maker below only records colour and mask, so they must be set in the
                    // bitmap here or the print would come out opaque.
                    ApplyGraphicTransparency(bitmap, colour, mask);
                    images = MakeBitmapGraphicWithTransparency(bitmap, colour, mask);
                } else if (auto object = LoadGraphicObjectFile(path)) {
                    images = MakeObjectGraphic(object);
                }
            }
            // This empty result is not cached, so the next print looks for the file again.
            if (!images.IsLoaded())
                return WithTexts(GRAPHIC_IMAGES(), graphic.file, QString());
            const GRAPHIC_CACHE_ENTRY entry = WithTexts(images, graphic.file, path);
            m_printCache.Put(name, entry);
            return entry;
        } catch (...) {
            return {};
        }
    }

    // From here the name is a picture file's. forPrint plays no part: both uses share the display
    // cache.
    const QString path = FindGraphicFile(name);
    if (path.isEmpty())
        return {};
    std::int64_t fileTime = 0;
    if (!GraphicFileTime(path, fileTime))
        return {};
    // The times must be equal, so a file replaced by an older one is reloaded as well. A file that
    // has vanished or cannot be opened has already returned empty above, cached or not.
    if (m_displayCache.Contains(name) && m_displayCache.GetFileTime(name) == fileTime)
        return m_displayCache.Get(name);

    GRAPHIC_IMAGES images;
    auto bitmap = jvqImage::CreateBitmap();
    if (jvqImage::CodeOf([&] { return bitmap->LoadFile(path, 24); }) == S_OK) {
        images = MakeBitmapGraphic(bitmap);
    } else {
        auto object = std::make_shared<jvqImage::VectorPicture>();
        if (jvqImage::CodeOf([&] { return object->LoadFile(path); }) != S_OK)
            return {};
        images = MakeObjectGraphic(object);
    }
    const GRAPHIC_CACHE_ENTRY entry = WithTexts(images, name, path);
    // Cached under the name as asked for, not the path found: "logo" and "logo.PNG" take two
    // places even when they lead to the same file.
    m_displayCache.Put(name, entry, fileTime);
    return entry;
}
