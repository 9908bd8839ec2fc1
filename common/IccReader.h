#pragma once
// A small reader of ICC profiles: walks the 128-byte header and the tag table over any byte
// source and hands the tags to a handler. It validates profiles and reads their descriptive
// texts; it never builds colour transforms (platform/icm does that from the profile bytes).

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace jvq {

// A source of profile bytes.
class iccReader
{
public:
    enum Result {
        Ok = 0,
        NoBuffer = 3,    // the caller passed no buffer and the source cannot lend its own memory
        Failed = -1,
        Incomplete = -2  // the bytes are not all there
    };
    virtual ~iccReader() = default;
    // Reads size bytes at offset into buffer. With buffer null, a source that holds the bytes
    // in memory points buffer into them; another source answers NoBuffer.
    virtual int Read(std::uint32_t offset, const std::uint8_t *&buffer, std::uint32_t size) = 0;
};

} // namespace jvq

// A 4-character code as it lies in the file (the reader passes signatures in file byte order).
using IccSignature = std::array<char, 4>;
constexpr IccSignature MakeIccSignature(const char (&code)[5])
{
    return {code[0], code[1], code[2], code[3]};
}

// Receives the header and the tags of one profile.
class IccHandler
{
public:
    virtual ~IccHandler() = default;
    // The 128 header bytes; 0 to go on, anything else ends the walk and is its result.
    virtual int Header(const std::uint8_t *header) = 0;
    // Called first with data null to ask whether the tag is wanted (0 wanted, 2 skip), then
    // with the tag's bytes (0 or 2 go on). Any other value ends the walk and is its result.
    virtual int Tag(IccSignature signature, const std::uint8_t *data, std::uint32_t size) = 0;
};

// Profile bytes from a file, read on demand.
class IccFileReader : public jvq::iccReader
{
public:
    IccFileReader() = default;
    ~IccFileReader() override;
    IccFileReader(const IccFileReader &) = delete;
    IccFileReader &operator=(const IccFileReader &) = delete;

    bool Open(const QString &path);
    void Close();
    int Read(std::uint32_t offset, const std::uint8_t *&buffer, std::uint32_t size) override;
    // The Win32-style code of the last failure (38 end of file, 2 not found, 5 access denied).
    std::uint32_t LastError() const { return m_lastError; }

private:
    int m_handle = -1;
    std::uint32_t m_lastError = 0;
};

// Profile bytes already in memory; lends them without copying.
class IccMemoryReader : public jvq::iccReader
{
public:
    explicit IccMemoryReader(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    int Read(std::uint32_t offset, const std::uint8_t *&buffer, std::uint32_t size) override;
    const QByteArray &Bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Result codes of ReadIccProfile besides the source's own.
enum IccReadResult {
    IccAllTagsWalked = 0,
    IccHandlerFinished = 1,
    IccNotAProfile = -3,
    IccMalformed = -4,
    IccTypeNotRead = -5
};

// Walks the profile: 0 all tags walked; 1 from the handler; -3 not an ICC profile; -4
// malformed; other negative values from the source; or the handler's own result.
int ReadIccProfile(jvq::iccReader &source, IccHandler &handler);

// Reads through the source, letting it lend memory; when it cannot, the bytes go into owned
// (std::bad_alloc when that memory cannot be had). data points at the bytes on success.
int ReadIccAt(jvq::iccReader &source, std::uint32_t offset, std::uint32_t size,
              std::vector<std::uint8_t> &owned, const std::uint8_t *&data);

// Parses a 'text' or 'desc' tag's data into its text: 0 success, -4 malformed, -5 a type
// this reader does not read ('mluc' among them).
int ParseIccTextTag(const std::uint8_t *data, std::uint32_t size, QString &text);

// Collects the profile description, the device manufacturer and model descriptions and the
// copyright, optionally only from profiles of some device classes and data colour spaces.
class IccDescriptionReader : public IccHandler
{
public:
    QString description;
    QString manufacturer;
    QString model;
    QString copyright;
    bool descriptionSeen = false;
    bool manufacturerSeen = false;
    bool modelSeen = false;
    bool copyrightSeen = false;

    // Empty filters accept every profile.
    std::vector<IccSignature> classFilter;
    std::vector<IccSignature> colorSpaceFilter;

    int Header(const std::uint8_t *header) override;
    int Tag(IccSignature signature, const std::uint8_t *data, std::uint32_t size) override;

private:
    bool AllSeen() const { return descriptionSeen && manufacturerSeen && modelSeen && copyrightSeen; }
};
