/*
 * Translates status codes into message texts and hex, and errno values into status codes. Two
 * separate tables hold the texts: one for standard codes, whose entries end in CR LF, and one for
 * the program's own codes, whose entries do not. Each has its own lookup, and neither lookup falls
 * through to the other, so a caller wanting both must ask twice. Each code that HResultFromErrno
 * can return has an entry in the first table, so a failed system call can be reported in words.
 */
#include "platform/com/HResult.h"
#include "platform/com/ProgramErrors.h"

#include <array>
#include <cerrno>
#include <utility>

namespace {

// One row of a message table. The text points at a string literal, so nothing is owned or freed.
struct MessageEntry {
    HRESULT hr;
    const char *text;
};

// Our own wording; the CR LF ending matches what callers of system texts expect to strip.
constexpr MessageEntry kMessages[] = {
    {S_OK, "The operation completed successfully.\r\n"},
    {E_UNEXPECTED, "Unexpected failure.\r\n"},
    {E_NOTIMPL, "The object does not support this operation.\r\n"},
    {E_NOINTERFACE, "No such interface supported.\r\n"},
    {E_POINTER, "Invalid pointer.\r\n"},
    {E_ABORT, "Operation aborted.\r\n"},
    {E_FAIL, "Unspecified error.\r\n"},
    {E_ACCESSDENIED, "Access is denied.\r\n"},
    {E_HANDLE, "The handle is invalid.\r\n"},
    {E_OUTOFMEMORY, "Not enough memory is available to complete this operation.\r\n"},
    {E_INVALIDARG, "One or more arguments are not valid.\r\n"},
    {HRESULT_FROM_WIN32(2), "The file could not be found.\r\n"},
    {HRESULT_FROM_WIN32(3), "The path could not be found.\r\n"},
    {HRESULT_FROM_WIN32(5), "Access is denied.\r\n"},
    {HRESULT_FROM_WIN32(13), "The data is not valid.\r\n"},
    {HRESULT_FROM_WIN32(14), "Not enough memory is available to complete this operation.\r\n"},
    {HRESULT_FROM_WIN32(29), "The system cannot write to the specified device.\r\n"},
    {HRESULT_FROM_WIN32(30), "The system cannot read from the specified device.\r\n"},
    {HRESULT_FROM_WIN32(32), "The file is in use by another program.\r\n"},
    {HRESULT_FROM_WIN32(38), "Reached the end of the file.\r\n"},
    {HRESULT_FROM_WIN32(80), "The file already exists.\r\n"},
    {HRESULT_FROM_WIN32(19), "The disk is read-only: nothing can be written to it.\r\n"},
    {HRESULT_FROM_WIN32(112), "There is not enough space on the disk.\r\n"},
    {HRESULT_FROM_WIN32(123), "The file name, folder name or volume label is not valid.\r\n"},
    {HRESULT_FROM_WIN32(183), "The file already exists.\r\n"},
    {HRESULT_FROM_WIN32(1117), "The device reported an error: the data could not be read or written.\r\n"},
    {HRESULT_FROM_WIN32(2011), "The specified color profile is invalid.\r\n"},
    {HRESULT_FROM_WIN32(2301), "There is no color profile for the printer.\r\n"},
    {HRESULT_FROM_WIN32(2307), "The specified color profile was not found.\r\n"},
    {qv_hresult_detail::FromBits(0x80040154u), "Class not registered.\r\n"}, // REGDB_E_CLASSNOTREG
    {DISP_E_TYPEMISMATCH, "Type mismatch.\r\n"},
    {DISP_E_BADVARTYPE, "Bad variable type.\r\n"},
    {DISP_E_OVERFLOW, "The value is out of range.\r\n"},
    {DISP_E_BADINDEX, "Invalid index.\r\n"},
    {STG_E_INVALIDFUNCTION, "The storage operation is not valid.\r\n"},
    {STG_E_FILENOTFOUND, "The file could not be found.\r\n"},
    {STG_E_PATHNOTFOUND, "The path could not be found.\r\n"},
    {STG_E_ACCESSDENIED, "Access to the file was denied.\r\n"},
    {STG_E_INVALIDPOINTER, "The position or pointer is not valid.\r\n"},
    {STG_E_LOCKVIOLATION, "The file is locked by another user or program.\r\n"},
    {STG_E_FILEALREADYEXISTS, "The file already exists.\r\n"},
    {STG_E_MEDIUMFULL, "There is not enough space on the disk to complete the operation.\r\n"},
    {STG_E_INVALIDHEADER, "The file is not a valid compound file.\r\n"},
    {STG_E_INVALIDNAME, "The name is not valid.\r\n"},
    {STG_E_UNKNOWN, "An unexpected error occurred.\r\n"},
    {STG_E_REVERTED, "The storage element has been reverted or destroyed.\r\n"},
    {STG_E_DOCFILECORRUPT, "The compound file is damaged.\r\n"},
};

// The program's own codes. The system has no text for them, so CMyException keeps their
// name; a COM error carrying one without a description shows these words instead of a bare
// number.
constexpr MessageEntry kProgramMessages[] = {
    {E_CANNOT_CREATE_FILE, "The file cannot be created."},
    {E_CANNOT_OPEN_FILE, "The file cannot be opened."},
    {E_SAVE_AS_FAILED, "The file cannot be saved."},
    {E_FILE_INVALID, "The file is damaged or is not a file of this kind."},
    {E_CANNOT_CREATE_BITMAP, "The bitmap cannot be created."},
    {E_CANNOT_FIND_IMAGE_FILE, "The image file cannot be found."},
    {E_CANNOT_OPEN_IMAGE_FILE, "The image file cannot be opened."},
};

} // namespace

// Searches only the program's own codes. The result has no line ending to strip, and it is empty
// for standard codes.
QString ProgramErrorText(HRESULT hr)
{
    for (const MessageEntry &e : kProgramMessages)
        if (e.hr == hr)
            return QString::fromLatin1(e.text);
    return QString();
}

QString SystemMessageText(HRESULT hr)
{
    // The first match wins. HRESULT_FROM_WIN32(5) is the same number as E_ACCESSDENIED, and 14 the
    // same as E_OUTOFMEMORY, so for these two the earlier row supplies the text; a new wording has
    // to go there.
    for (const MessageEntry &e : kMessages)
        if (e.hr == hr)
            return QString::fromLatin1(e.text);
    // Empty is the signal for "no text" on which ComError::ErrorMessage() builds its "Unknown
    // error" wording. S_FALSE, for one, has no row and ends here.
    return QString();
}

// Takes the errno value as an argument, so it must be saved before another library call can
// overwrite it.
HRESULT HResultFromErrno(int err)
{
    switch (err) {
    case 0: return S_OK;
    // ENOENT is also what the system reports when a folder along the path is missing, so that case
    // comes out as file not found. ENOTDIR means that a component used as a folder is something
    // else.
    case ENOENT: return STG_E_FILENOTFOUND;
    case ENOTDIR: return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EISDIR: // a folder where the file should be
        return STG_E_ACCESSDENIED;
    // Kept apart from the access-denied group so that the message names the read-only disk. The
    // value is 0x80070013, the same as E_DISK_READ_ONLY, which callers can compare against.
    case EROFS: return HRESULT_FROM_WIN32(19); // ERROR_WRITE_PROTECT: a read-only file system
    case ENOSPC:
    case EDQUOT:
    case EFBIG: // the file would grow past what the file system holds
        return STG_E_MEDIUMFULL;
    case EEXIST: return STG_E_FILEALREADYEXISTS;
    // On Linux EWOULDBLOCK is the same number, so giving it a case of its own would not compile
    // there.
    case EAGAIN: // a lock held by another open of the file
        return STG_E_LOCKVIOLATION;
    case ENOMEM: return E_OUTOFMEMORY;
    // EINVAL has many causes in general; here it is reported as a bad name, together with a name
    // that is too long.
    case EINVAL:
    case ENAMETOOLONG: return STG_E_INVALIDNAME;
    case EIO: return HRESULT_FROM_WIN32(1117); // ERROR_IO_DEVICE: the device failed the read or write
    // Any number not listed still becomes a failure, so an unfamiliar errno cannot pass a FAILED()
    // test as success.
    default: return E_FAIL;
    }
}

QString HResultHex(HRESULT hr)
{
    // The prefix is added after toUpper() so that its x stays lower-case. Padding to eight digits
    // makes S_OK read 0x00000000.
    return QStringLiteral("0x") + QStringLiteral("%1").arg(std::uint32_t(hr), 8, 16, QLatin1Char('0')).toUpper();
}
