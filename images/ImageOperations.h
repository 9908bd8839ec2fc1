#pragma once
// Helpers of the document's image operations (members of CTheDocument, document/Document.h).

#include <QString>

#include <cstdint>

/// The number after the leading "@" of an image number reference, read as atoi reads it.
std::int32_t ParseImageNumberReference(const QString &reference);
