#pragma once
// The image step of the subject details import: which image of the job a line stands for
// (its place in the file, or its image column read as a number, a file name, a sequence code
// or a file to load), the match of that image with the line's folder, subject or text, and
// the image attributes and retouch mark the line carries. UI thread only.

#include "exchange/DetailsImportParse.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>

class CTheDocument;
struct CROPSCALE;
struct COLORCORRECT;
struct CHROMAKEY;

/// What the image step asks of the command around it when it puts a question.
struct DetailsImportPrompts {
    /// Removes (false) and gives back (true) the busy text around a question.
    std::function<void(bool shown)> busyText;
    /// Whether Shift is held as the question is answered; by default the keyboard's state
    /// that the application last saw.
    std::function<bool()> shiftHeld;
};

/// The decimal digits of the path's file title read as one number; 0 when it has none.
std::int32_t NumberFromFileTitle(const QString &path);

/// 1 for "yes" (any case) and "1", 0 for "no" (any case) and "0", -1 for anything else.
int ParseYesNo(const QString &text);

/// The existing file a line's file text names, or empty: an absolute text as written, then
/// the text beside the import file, beside the job file and in the job's "<title>#images"
/// folder, then the job's graphic-file lookup. "\" separates as "/" does; an absolute text
/// that is missing is sought elsewhere by its last component; a name missing exactly is
/// found in another letter case.
QString FindImportImageFile(CTheDocument &doc, const QString &importFile, const QString &fileText);

/// Offsets and scale from three signed integers in hundredths (letters and other
/// characters between them skipped; missing offsets 0, a missing scale 100), the vertical
/// offset turned round; rounded to hundredths and clamped into -1..1 and 0.25..3.
CROPSCALE ImportCropScale(const QString &text);
/// Intensity, contrast, red, green, blue and saturation, in that order in the text, each
/// clamped into its slider range.
COLORCORRECT ImportColorCorrect(const QString &text);

/// Hexadecimal zlib data to the Windows-1252 text it restores. False, leaving text alone,
/// for a non-hex character, an odd length or data that does not inflate whole.
bool DecodeImportHexText(const QString &hex, QString &text);
/// "pmt%<hex>": the key becomes the parameter-text key of that text, enabled when the text
/// is not empty. False for any other text (the key is untouched).
bool ApplyImportChromaKeyText(CHROMAKEY &key, const QString &text);
/// "prt%<hex>[%<hex>]": the key's two area lists. False for any other text.
bool ApplyImportProtectText(CHROMAKEY &key, const QString &text);

/// One import run's image step: the sequence counter, the ignore-all flag, the mask and
/// background caches and the main-image table live as long as it does.
class DetailsImportImages
{
public:
    DetailsImportImages(CTheDocument &doc, const CDetailsFields &fields, QString importFile,
                        DetailsImportPrompts prompts = {});

    /// The step for one applied line. False when the user chose Abort: reading stops.
    bool Apply(const IMPORT_RECORD &record, ImportRowClass rowClass, int lineNumber, const QString &rowFolder,
               const QString &rowItem);

    /// Every subject of the main-image table, in id order: its rows lose the main-image
    /// mark and the row holding its image gets it.
    void ApplyMainImages();

private:
    enum class Lookup { Number, None, Abort };
    Lookup ImageNumber(const IMPORT_RECORD &record, int lineNumber, std::int32_t &number);
    Lookup LoadImageFile(const QString &fileText, std::int32_t &number);
    /// The Abort/Retry/Ignore box; IDABORT, IDRETRY or IDIGNORE.
    int AskAboutFile(const QString &text);
    void ApplyAttributes(const IMPORT_RECORD &record, std::int32_t number, const QString &rowItem);
    QString CachedPicture(std::map<QString, QString> &cache, const QString &fileText, bool mask);

    CTheDocument &m_doc;
    const CDetailsFields &m_fields;
    QString m_importFile;
    DetailsImportPrompts m_prompts;
    std::int32_t m_sequence = 0;
    QString m_previousSequence;
    bool m_ignoreAll = false;
    std::map<QString, QString> m_masks;
    std::map<QString, QString> m_backgrounds;
    std::map<QString, QString> m_mainImages;
};
