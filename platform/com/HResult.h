#pragma once
// Status codes shared by every layer: the same 32-bit values the file formats and the
// component interfaces have always used, so a code read from a file or reported by a
// component means what it meant before.

#include <QString>

#include <cstdint>

using HRESULT = std::int32_t;

namespace qv_hresult_detail {
constexpr HRESULT FromBits(std::uint32_t bits) { return static_cast<HRESULT>(bits); }
}

// Standard codes.
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_UNEXPECTED = qv_hresult_detail::FromBits(0x8000FFFFu);
constexpr HRESULT E_NOTIMPL = qv_hresult_detail::FromBits(0x80004001u);
constexpr HRESULT E_NOINTERFACE = qv_hresult_detail::FromBits(0x80004002u);
constexpr HRESULT E_POINTER = qv_hresult_detail::FromBits(0x80004003u);
constexpr HRESULT E_ABORT = qv_hresult_detail::FromBits(0x80004004u);
constexpr HRESULT E_FAIL = qv_hresult_detail::FromBits(0x80004005u);
constexpr HRESULT E_ACCESSDENIED = qv_hresult_detail::FromBits(0x80070005u);
constexpr HRESULT E_HANDLE = qv_hresult_detail::FromBits(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = qv_hresult_detail::FromBits(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = qv_hresult_detail::FromBits(0x80070057u);

// Automation (VARIANT) codes.
constexpr HRESULT DISP_E_TYPEMISMATCH = qv_hresult_detail::FromBits(0x80020005u);
constexpr HRESULT DISP_E_BADVARTYPE = qv_hresult_detail::FromBits(0x80020008u);
constexpr HRESULT DISP_E_OVERFLOW = qv_hresult_detail::FromBits(0x8002000Au);
constexpr HRESULT DISP_E_BADINDEX = qv_hresult_detail::FromBits(0x8002000Bu);

// Storage codes of compound files.
constexpr HRESULT STG_E_INVALIDFUNCTION = qv_hresult_detail::FromBits(0x80030001u);
constexpr HRESULT STG_E_FILENOTFOUND = qv_hresult_detail::FromBits(0x80030002u);
constexpr HRESULT STG_E_PATHNOTFOUND = qv_hresult_detail::FromBits(0x80030003u);
constexpr HRESULT STG_E_ACCESSDENIED = qv_hresult_detail::FromBits(0x80030005u);
constexpr HRESULT STG_E_INVALIDPOINTER = qv_hresult_detail::FromBits(0x80030009u);
constexpr HRESULT STG_E_LOCKVIOLATION = qv_hresult_detail::FromBits(0x80030021u);
constexpr HRESULT STG_E_FILEALREADYEXISTS = qv_hresult_detail::FromBits(0x80030050u);
constexpr HRESULT STG_E_MEDIUMFULL = qv_hresult_detail::FromBits(0x80030070u);
constexpr HRESULT STG_E_INVALIDHEADER = qv_hresult_detail::FromBits(0x800300FBu);
constexpr HRESULT STG_E_INVALIDNAME = qv_hresult_detail::FromBits(0x800300FCu);
constexpr HRESULT STG_E_UNKNOWN = qv_hresult_detail::FromBits(0x800300FDu);
constexpr HRESULT STG_E_REVERTED = qv_hresult_detail::FromBits(0x80030102u);
constexpr HRESULT STG_E_DOCFILECORRUPT = qv_hresult_detail::FromBits(0x80030109u);

// The program's own codes (failure, facility 8, from 0x200). The system has no message
// for them, so reports fall back to the error's name.
constexpr HRESULT E_CANNOT_CREATE_FILE = qv_hresult_detail::FromBits(0x80080200u);
constexpr HRESULT E_CANNOT_OPEN_FILE = qv_hresult_detail::FromBits(0x80080201u);
// 0x80080202 has no name: a failed "save as" is thrown with a ready message text.
constexpr HRESULT E_SAVE_AS_FAILED = qv_hresult_detail::FromBits(0x80080202u);
constexpr HRESULT E_FILE_INVALID = qv_hresult_detail::FromBits(0x80080203u);
constexpr HRESULT E_CANNOT_CREATE_BITMAP = qv_hresult_detail::FromBits(0x80080205u);
constexpr HRESULT E_CANNOT_FIND_IMAGE_FILE = qv_hresult_detail::FromBits(0x80080210u);
constexpr HRESULT E_CANNOT_OPEN_IMAGE_FILE = qv_hresult_detail::FromBits(0x80080211u);

constexpr int FACILITY_NULL = 0;
constexpr int FACILITY_DISPATCH = 2;
constexpr int FACILITY_STORAGE = 3;
constexpr int FACILITY_ITF = 4;
constexpr int FACILITY_WIN32 = 7;

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr int HRESULT_FACILITY(HRESULT hr) { return int((std::uint32_t(hr) >> 16) & 0x1FFFu); }
constexpr int HRESULT_CODE(HRESULT hr) { return int(std::uint32_t(hr) & 0xFFFFu); }
constexpr int HRESULT_SEVERITY(HRESULT hr) { return int((std::uint32_t(hr) >> 31) & 1u); }
constexpr HRESULT MAKE_HRESULT(int severity, int facility, int code)
{
    return qv_hresult_detail::FromBits((std::uint32_t(severity) << 31) | (std::uint32_t(facility) << 16)
                                       | std::uint32_t(code));
}
// A Win32 error number as an HRESULT (0 stays S_OK).
constexpr HRESULT HRESULT_FROM_WIN32(std::uint32_t error)
{
    return error == 0 || (error & 0x80000000u) ? qv_hresult_detail::FromBits(error)
                                                : qv_hresult_detail::FromBits((error & 0xFFFFu) | 0x80070000u);
}

// The message text for a code, worded by us and ending in CR LF like the system's texts;
// empty when there is none (always for the program's own 0x800802xx codes).
QString SystemMessageText(HRESULT hr);

// The code for a failed system call's errno, one table for every file the program reads and
// writes: a job file, a template, a compound file's sectors. 0 is S_OK; a number the table
// does not know is E_FAIL. A read-only file system and a device's input/output error have
// codes of their own (HRESULT_FROM_WIN32 of 19 and 1117), so their messages say so.
HRESULT HResultFromErrno(int err);
// The code of a file opened for writing on a read-only file system: opens that fall back to
// reading on STG_E_ACCESSDENIED fall back on it too.
constexpr HRESULT E_DISK_READ_ONLY = HRESULT_FROM_WIN32(19);

// "0x80004005": the code as eight upper-case hex digits, for messages and logs.
QString HResultHex(HRESULT hr);
