#pragma once
// CPdf: the program's own PDF object writer. One instance writes one PDF file front to
// back in a single pass: objects are built in memory as small value trees, written at once
// as indirect objects, and the page tree, catalog, cross-reference table and trailer are
// appended by Finish. Every byte is fixed by the writer itself (numbers go through
// std::to_chars), so neither the C nor the C++ locale changes a file.
//
// The file is written to a temporary file beside the output path and renamed over it only
// by a successful Finish: an existing file at the path stays as it was until then, and a
// failed or aborted document leaves nothing behind. The first file error is raised as a
// ComError at once and kept; later writes do nothing and Finish raises it again.
//
// One thread creates, uses and destroys a CPdf; it takes no locks.

#include "platform/com/HResult.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

class CPdf {
public:
    class VALUE;
    class ARRAY;
    class DICTIONARY;
    class SINK;
    class MEMORY_SINK;
    class STREAM_DATA;
    class FILE_DATA;
    class MEMORY_DATA;
    class EMPTY_DATA;
    class IMAGE_FILE;
    class CONTENT;
    class PAGE_CONTENT;
    class FORM_CONTENT;
    class GROUP_FORM_CONTENT;
    class TRANSPARENCY_FORM_CONTENT;

    // A name value (written "/Name"), told apart from a literal string of the same bytes.
    struct NAME {
        std::string name;
    };
    // An indirect reference to an object (generation always 0).
    struct REFERENCE {
        std::uint32_t objectNumber = 0;
    };

    // What writing an image gives: all three 0 when the file could not be used.
    struct IMAGE_INFO {
        std::uint32_t objectNumber = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
    };
    // Optional objects written with an image (0: none).
    struct IMAGE_LINKS {
        std::uint32_t colorSpace = 0;
        std::uint32_t softMask = 0;
    };
    // A grey mask is written with its values inverted for use as a luminosity soft mask;
    // a photograph is written as it is.
    enum class IMAGE_KIND { PHOTO, MASK };

    struct POINT {
        double x = 0;
        double y = 0;
    };

    // The calls through which the writer reaches the file system; tests replace them to
    // make a write, a sync or the final rename fail. Defaults: the POSIX calls.
    struct FILE_CALLS {
        std::function<ssize_t(int fd, const void *data, std::size_t count)> write;
        std::function<int(int fd)> sync;
        std::function<int(const char *from, const char *to)> rename;
    };
    // Fills the 16 bytes of the file identifier; default: the system's random source.
    using RANDOM_SOURCE = std::function<void(std::uint8_t *bytes, std::size_t count)>;

    struct OPTIONS {
        RANDOM_SOURCE random;
        FILE_CALLS calls;
        std::size_t bufferSize = 256 * 1024;
    };

    // Creates the temporary file beside the path and writes the header. Raises ComError
    // when the file cannot be created (path not found, access denied, disk full...).
    CPdf(std::string outputPath, double version);
    CPdf(std::string outputPath, double version, OPTIONS options);
    // Finishes a document that was neither finished nor aborted; its errors are swallowed,
    // so a CPdf that is simply destroyed still leaves a complete file.
    ~CPdf();
    CPdf(const CPdf &) = delete;
    CPdf &operator=(const CPdf &) = delete;

    std::uint32_t NewObjectNumber();
    std::uint32_t WriteObject(const VALUE &value, std::uint32_t objectNumber);
    std::uint32_t WriteNewObject(const VALUE &value);
    std::uint32_t WriteStreamObject(const DICTIONARY &dictionary, STREAM_DATA &payload, std::uint32_t objectNumber);
    std::uint32_t WriteNewStreamObject(const DICTIONARY &dictionary, STREAM_DATA &payload);

    // Writes the page tree, catalog, cross-reference table and trailer, syncs the file and
    // renames it over the output path. Raises the kept error of an earlier failure, or the
    // failure of any of these steps (and then leaves no file behind).
    void Finish();
    // Drops the document: the temporary file is removed, an existing file at the output
    // path is left as it was. Does nothing once the document is finished.
    void Abort();

    bool IsDone() const { return m_done; }
    // S_OK, or the first file error that was raised.
    HRESULT Error() const { return m_error; }
    const std::string &OutputPath() const { return m_path; }

    // The objects of a page. Once the document is done or has failed they write nothing
    // and return 0.
    //
    // The colour space of a profile: returns the [ /ICCBased S 0 R ] array object; the
    // profile stream S follows it.
    std::uint32_t WriteIccColorSpace(STREAM_DATA &profile);
    std::uint32_t AddIccColorSpace(const void *profile, std::size_t count);
    // A JPEG file as an image XObject, its bytes embedded unchanged or named by reference.
    // A file the image reader refuses gives the zero IMAGE_INFO and writes nothing. A
    // linked colour space is used for three-component images only.
    IMAGE_INFO WriteImageXObject(const std::string &jpegPath, bool byReference, const IMAGE_LINKS &links,
                                 IMAGE_KIND kind = IMAGE_KIND::PHOTO);
    IMAGE_INFO AddImage(const std::string &jpegPath, bool byReference);
    std::uint32_t WriteFormXObject(FORM_CONTENT &content);
    // The ExtGState applying the luminosity of an image as a soft mask; written once per
    // mask and document.
    std::uint32_t WriteSoftMask(std::uint32_t maskObjectNumber);
    DICTIONARY WriteResources(const CONTENT &content);
    void WritePage(PAGE_CONTENT &content);

    static DICTIONARY MakeTransparencyGroup();
    // A path as a PDF reader expects it in a file reference: double and then single backslashes become "/".
    static std::string ToPdfFilePath(std::string path);

private:
    class FILE_SINK;

    template <typename Body>
    auto Guarded(Body &&body) -> decltype(body());
    bool Writable() const { return !m_done && m_error == S_OK; }
    [[noreturn]] void Fail(HRESULT hr);
    void RemoveTemporaryFile();
    void WriteHeader();
    void WritePagesTree();
    void WriteCatalog();
    void WriteXrefAndTrailer();

    std::string m_path;
    std::string m_tempPath;
    double m_version;
    OPTIONS m_options;
    std::unique_ptr<FILE_SINK> m_sink;
    std::vector<std::uint64_t> m_offsets;
    std::uint32_t m_pageTree = 0;
    std::uint32_t m_catalog = 0;
    std::vector<std::uint32_t> m_pages;
    std::map<std::uint32_t, std::uint32_t> m_softMasks;
    bool m_done = false;
    HRESULT m_error = S_OK;
};

// ---------------------------------------------------------------------------------------
// Output: a buffered byte sink that knows its position.

class CPdf::SINK {
public:
    virtual ~SINK();
    SINK(const SINK &) = delete;
    SINK &operator=(const SINK &) = delete;

    void Put(const void *data, std::size_t count);
    void Put(std::string_view text) { Put(text.data(), text.size()); }
    // Bytes handed to the sink so far, written out or still buffered.
    std::uint64_t Position() const { return m_emitted + m_used; }
    // Hands the buffered bytes on. Once an emit has failed the sink is inert: it takes
    // nothing more and its position stays where the failure left it.
    void Flush();
    bool Failed() const { return m_failed; }

protected:
    explicit SINK(std::size_t bufferSize);
    // Takes bytes for good; raises ComError on failure.
    virtual void Emit(const char *data, std::size_t count) = 0;

private:
    void EmitChecked(const char *data, std::size_t count);

    std::vector<char> m_buffer;
    std::size_t m_used = 0;
    std::uint64_t m_emitted = 0;
    bool m_failed = false;
};

// Collects the bytes in memory: values and payloads written outside a file.
class CPdf::MEMORY_SINK : public CPdf::SINK {
public:
    MEMORY_SINK() : SINK(0) {}
    const std::string &Bytes() const { return m_bytes; }

protected:
    void Emit(const char *data, std::size_t count) override { m_bytes.append(data, count); }

private:
    std::string m_bytes;
};

// ---------------------------------------------------------------------------------------
// Values.

class CPdf::VALUE {
public:
    enum TYPE : std::int32_t {
        EMPTY = 0,
        BOOLEAN = 1,
        INTEGER = 2,
        REAL = 3,
        LITERAL_STRING = 4,
        HEX_STRING = 5,
        ARRAY_VALUE = 6,
        DICTIONARY_VALUE = 7,
        NAME_VALUE = 8,
        INDIRECT_REFERENCE = 9,
    };

    VALUE() = default;
    VALUE(bool b) : m_type(BOOLEAN), m_boolean(b) {}
    VALUE(int i) : m_type(INTEGER), m_integer(i) {}
    VALUE(double d) : m_type(REAL), m_real(d) {}
    VALUE(std::string text) : m_type(LITERAL_STRING), m_text(std::move(text)) {}
    VALUE(const char *text) : m_type(LITERAL_STRING), m_text(text) {}
    VALUE(std::vector<std::uint8_t> bytes) : m_type(HEX_STRING), m_bytes(std::move(bytes)) {}
    VALUE(const ARRAY &array);
    VALUE(const DICTIONARY &dictionary);
    VALUE(NAME name) : m_type(NAME_VALUE), m_name(std::move(name.name)) {}
    VALUE(REFERENCE reference) : m_type(INDIRECT_REFERENCE), m_objectNumber(reference.objectNumber) {}
    // No silent conversions of other number types (an unsigned is not an object number).
    VALUE(unsigned) = delete;
    VALUE(long) = delete;
    VALUE(unsigned long) = delete;
    VALUE(float) = delete;

    TYPE Type() const { return m_type; }
    bool Boolean() const { return m_boolean; }
    std::int32_t Integer() const { return m_integer; }
    double Real() const { return m_real; }
    const std::string &Text() const { return m_text; }
    const std::vector<std::uint8_t> &Bytes() const { return m_bytes; }
    const std::vector<VALUE> &Elements() const { return m_elements; }
    const std::vector<std::pair<std::string, VALUE>> &Entries() const { return m_entries; }
    const std::string &Name() const { return m_name; }
    std::uint32_t ObjectNumber() const { return m_objectNumber; }

    // Indent 0 writes a dictionary on one line, 1 or more one entry per line.
    void Write(SINK &out, int indent) const;

private:
    TYPE m_type = EMPTY;
    bool m_boolean = false;
    std::int32_t m_integer = 0;
    double m_real = 0;
    std::string m_text;
    std::vector<std::uint8_t> m_bytes;
    std::vector<VALUE> m_elements;
    std::vector<std::pair<std::string, VALUE>> m_entries;
    std::string m_name;
    std::uint32_t m_objectNumber = 0;
};

class CPdf::ARRAY : public std::vector<CPdf::VALUE> {
public:
    using std::vector<CPdf::VALUE>::vector;
    void Write(SINK &out) const;
};

class CPdf::DICTIONARY {
public:
    using ENTRY = std::pair<std::string, VALUE>;

    // A non-empty type name becomes the first entry, /Type /<name>.
    explicit DICTIONARY(const std::string &typeName = std::string());

    // The value under the key; a new key gets an empty value appended at the end.
    VALUE &operator[](const std::string &key);
    // Stores a copy under the key (a new key at the end, an existing one in its place).
    DICTIONARY &Set(const std::string &key, const VALUE &value);
    const VALUE *Find(const std::string &key) const;
    std::size_t size() const { return m_entries.size(); }
    const std::vector<ENTRY> &Entries() const { return m_entries; }
    void Write(SINK &out, int indent) const;

private:
    std::vector<ENTRY> m_entries;
    std::map<std::string, std::size_t> m_index;
};

// The byte forms of numbers and strings, shared by the values and the contents.
namespace pdf_format {
// One digit after the point, never an exponent: 612 -> "612.0", 1/3 -> "0.3".
void AppendReal(std::string &out, double value);
void AppendInteger(std::string &out, std::int64_t value);
// Six significant digits in positional form, without trailing zeros or point:
// 0.5 -> "0.5", 1/14400 -> "0.0000694444", -0.0 -> "-0".
void AppendContentNumber(std::string &out, double value);
// "(...)" with \ ( ) escaped, control bytes as \r \n \t \b \f or three octal digits.
void AppendLiteralString(std::string &out, std::string_view text);
} // namespace pdf_format

// ---------------------------------------------------------------------------------------
// Stream payloads.

class CPdf::STREAM_DATA {
public:
    virtual bool IsFlateEncoded() const { return false; }
    // Writes the payload bytes. A payload that cannot read its source raises ComError
    // after writing what it could; the writer then still closes the stream properly.
    virtual void Write(SINK &out) = 0;
    // The byte count Write will produce, or -1 when it cannot be told in advance.
    virtual std::int64_t GetLength() { return -1; }
    virtual ~STREAM_DATA() = default;
};

// The bytes of a file, copied unchanged. Made from a path (opened when written) or from
// the open file of an IMAGE_FILE, so what is copied is the file that was examined even
// when the path has changed since.
class CPdf::FILE_DATA : public CPdf::STREAM_DATA {
public:
    explicit FILE_DATA(std::string path);
    explicit FILE_DATA(const IMAGE_FILE &file);
    void Write(SINK &out) override;

private:
    std::string m_path;
    int m_fd = -1; // not owned; the IMAGE_FILE keeps it open
};

// Bytes held by the caller, who keeps them alive while the stream is written.
class CPdf::MEMORY_DATA : public CPdf::STREAM_DATA {
public:
    MEMORY_DATA(const void *data, std::size_t count) : m_data(data), m_count(count) {}
    void Write(SINK &out) override;
    std::int64_t GetLength() override { return std::int64_t(m_count); }

private:
    const void *m_data;
    std::size_t m_count;
};

class CPdf::EMPTY_DATA : public CPdf::STREAM_DATA {
public:
    void Write(SINK &) override {}
    std::int64_t GetLength() override { return 0; }
};

// ---------------------------------------------------------------------------------------
// The image file: a bounded reader of a JPEG file's header. It opens baseline, extended
// and progressive Huffman-coded JPEG files with 8-bit samples and 1 or 3 components and a
// non-zero size, and keeps the file open for copying; anything else is refused.

class CPdf::IMAGE_FILE {
public:
    IMAGE_FILE() = default;
    ~IMAGE_FILE();
    IMAGE_FILE(const IMAGE_FILE &) = delete;
    IMAGE_FILE &operator=(const IMAGE_FILE &) = delete;

    bool Open(const std::string &path);
    bool IsOpen() const { return m_fd >= 0; }
    int Components() const { return m_components; }
    int BitsPerPixel() const { return m_components * 8; }
    std::int32_t Width() const { return m_width; }
    std::int32_t Height() const { return m_height; }
    int Handle() const { return m_fd; }

private:
    void Close();

    int m_fd = -1;
    int m_components = 0;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
};

// ---------------------------------------------------------------------------------------
// Contents: page and form content streams under construction.

class CPdf::CONTENT : public CPdf::STREAM_DATA {
public:
    CONTENT(double width, double height);

    bool IsFlateEncoded() const override { return m_encode; }
    void Write(SINK &out) override;
    std::int64_t GetLength() override;
    // The zlib form of the text, made again only when the text has grown since.
    const std::vector<std::uint8_t> &GetCompressed();

    void SaveState();
    void RestoreState();
    void Transform(double a, double b, double c, double d, double turn);
    void ClipPolygon(std::span<const POINT> points, bool nonZeroWinding);
    /// Paints the image over the unit square moved to a, b, scaled by c, d and turned by
    /// turn; mirrored swaps the image's left and right before the turn (a picture that a
    /// camera stored mirrored).
    void DrawImage(const IMAGE_INFO &image, double a, double b, double c, double d, double turn,
                   bool mirrored = false);
    void SetSoftMask(const IMAGE_INFO &maskImage, double a, double b, double c, double d, double turn);
    void WriteRaw(const void *bytes, std::size_t count);

    std::string GetImageName(const IMAGE_INFO &image);
    std::string GetGraphicsStateName(const IMAGE_INFO &maskImage);

    double Width() const { return m_width; }
    double Height() const { return m_height; }
    const std::string &Text() const { return m_text; }
    const std::map<std::uint32_t, std::string> &ImageNames() const { return m_imageNames; }
    const std::map<std::uint32_t, std::string> &FontNames() const { return m_fontNames; }
    const std::map<std::uint32_t, std::string> &GraphicsStateNames() const { return m_graphicsStateNames; }

    static double TurnSine(double turn);
    static double TurnCosine(double turn);

protected:
    bool m_encode = true;
    std::string m_text;
    std::vector<std::uint8_t> m_compressed;
    std::size_t m_compressedFrom = 0;
    double m_width;
    double m_height;
    std::map<std::uint32_t, std::string> m_imageNames;
    std::map<std::uint32_t, std::string> m_fontNames;
    std::map<std::uint32_t, std::string> m_graphicsStateNames;
};

class CPdf::PAGE_CONTENT : public CPdf::CONTENT {
public:
    using CONTENT::CONTENT;
};

class CPdf::FORM_CONTENT : public CPdf::CONTENT {
public:
    // The bounding box in the order left, right, bottom, top; the matrix starts as identity.
    FORM_CONTENT(double width, double height, double left, double right, double bottom, double top);

    virtual bool HasGroup() const { return false; }
    virtual DICTIONARY GetGroup() const;

    double boundingBox[4]; // left, right, bottom, top
    double matrix[6] = {1, 0, 0, 1, 0, 0};
};

class CPdf::GROUP_FORM_CONTENT : public CPdf::FORM_CONTENT {
public:
    using FORM_CONTENT::FORM_CONTENT;
    bool HasGroup() const override { return true; }
    DICTIONARY GetGroup() const override = 0;
};

class CPdf::TRANSPARENCY_FORM_CONTENT : public CPdf::GROUP_FORM_CONTENT {
public:
    using GROUP_FORM_CONTENT::GROUP_FORM_CONTENT;
    DICTIONARY GetGroup() const override;
};
