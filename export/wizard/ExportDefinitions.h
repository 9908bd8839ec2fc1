#pragma once
// Export definition files: the XML files of the shared "Exports" folder, each holding the
// definitions of export types for labs ("Export") and yearbook CDs ("Export-PSPA"). A reader
// turns one file into plain definition records; a file that breaks a rule gives none at all.
// UI thread only.

#include "engine/imaging/ImageCodecs.h"
#include "platform/com/HResult.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct XmlParser;
struct XmlList;

/// One definition while it is read, with the values a new one starts with.
struct EXPORT_DEFINITION
{
    QString category;
    std::int32_t kind = 0;    // 0 none, 1 "Export", 2 "Export-PSPA"
    std::int32_t subtype = 0; // 0 none, 1 "simplephoto", 2 "msp"
    QString company;
    QString product;
    QString comment;
    QString folder; // of the whole output, relative to the run's export folder
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t largeWidth = 0;
    std::int32_t largeHeight = 0;
    std::int16_t dpi = 72;
    std::int16_t largeDpi = 0;
    QString imagesFolder; // relative to folder
    std::int32_t format = jvqImage::FormatJpeg;
    bool greyscale = false;
    std::int32_t bits = 24;
    std::int32_t reference = 0; // 0 numbered image files, 1 named by the id field
    QChar delimiter = u',';
    bool quoted = false;
    QString textFileName;
    QString columns; // the column template of the text file
    std::uint16_t extraCount = 0;
    QString extraColumns; // "^" and a code for each extra field
    QString extraNames;   // the extra fields' names with "^" between them
    bool extraIncludesId = false;
    bool usesGroup = false;
};

/// Reads one definition file. ReadFile once, then take the accepted definitions.
class CExportDefinitionReader
{
public:
    CExportDefinitionReader();
    ~CExportDefinitionReader();
    CExportDefinitionReader(const CExportDefinitionReader &) = delete;
    CExportDefinitionReader &operator=(const CExportDefinitionReader &) = delete;

    /// Negative: the file is rejected as a whole (E_FILE_INVALID for a broken rule or bad
    /// XML, E_OUTOFMEMORY, E_FAIL, or the system error of an open or read failure).
    HRESULT ReadFile(const QString &path);
    const std::vector<EXPORT_DEFINITION> &Definitions() const { return m_definitions; }

private:
    struct Parser;
    friend struct Parser;

    int StartElement(const char *namespaceName, const char *qualifiedName, const XmlList *attributes);
    int EndElement();
    int Characters(const char *text, int length);
    int Fail(HRESULT hr);

    HRESULT ReadRoot(const XmlList *attributes);
    HRESULT ReadDefinition(const XmlList *attributes);
    HRESULT ReadImages(const XmlList *attributes);
    HRESULT ReadTextFile(const XmlList *attributes);
    HRESULT ReadAdd(const XmlList *attributes);
    HRESULT ReadExtraAdd(const XmlList *attributes);
    void FinishDefinition();

    EXPORT_DEFINITION m_current;
    std::vector<EXPORT_DEFINITION> m_definitions;
    XmlParser *m_parser = nullptr;
    std::vector<int> m_states;
    HRESULT m_status = 1;
};

/// The display name: product, " (company)" (bare without a product), " - comment".
QString MakeExportTypeName(const EXPORT_DEFINITION &definition);

/// The column template of a PSPA definition: the nine standard columns, then the extra
/// fields' codes, the first in column 10, which README.TXT names "Track" and every reader
/// reads as the track (the shipped definition puts the job's Track field there); without
/// extra fields column 10 is empty.
QString PspaColumnTemplate(const EXPORT_DEFINITION &definition);
/// The names README.TXT gives the extra fields from column 11 on: every extra field's name
/// but the first's (column 10 keeps its standard name "Track"), with "^" between them.
QString PspaReadmeExtraNames(const EXPORT_DEFINITION &definition);
/// The number of README.TXT's field definitions: the ten standard ones and one for each
/// extra field after the first.
int PspaFieldCount(const EXPORT_DEFINITION &definition);
