/*
 * Opens a named stream and creates it only when the open reports that it does not exist, so any
 * other failure, such as denied access, is thrown instead of triggering a creation.
 */
#include "design/DesignStreams.h"

#include "common/MyException.h"

std::shared_ptr<IStream> OpenDesignStreamForWrite(IStorage &storage, const QString &name, bool readOnly,
                                                  const char *source, int line)
{
    std::shared_ptr<IStream> stream;
    HRESULT hr = storage.OpenStream(name, readOnly ? STGM_SHARE_EXCLUSIVE : (STGM_SHARE_EXCLUSIVE | STGM_READWRITE), stream);
    if (hr == STG_E_FILENOTFOUND)
        hr = storage.CreateStream(name, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, stream);
    if (FAILED(hr))
        throw CMyException(hr, "hr", source, line);
    return stream;
}
