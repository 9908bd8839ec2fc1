#pragma once
// Helpers of the document's image operations (members of CTheDocument, document/Document.h).

#include <QString>

#include <cstdint>

class CTheDocument;

/// The number after the leading "@" of an image number reference, read as atoi reads it.
std::int32_t ParseImageNumberReference(const QString &reference);

/// The match row that holds the image, found by the image's number; empty when the job has
/// no such image or no row holds it.
QString RowOfImage(CTheDocument &doc, const QString &id);
