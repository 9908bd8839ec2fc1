#pragma once
// Opening the streams of a template file for writing, shared by every part writer.
#include "platform/storage/Storage.h"

#include <QString>

#include <memory>

/// Opens the stream for writing (read-only for a read-only template, so the write then
/// fails) and creates it when it does not exist; a failure is CMyException "hr" with the
/// given source and line.
std::shared_ptr<IStream> OpenDesignStreamForWrite(IStorage &storage, const QString &name, bool readOnly,
                                                  const char *source, int line);
