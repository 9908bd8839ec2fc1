/*
 * Translates errno values into the HRESULTs the printing code reports, with the step in progress
 * settling the cases where errno alone is ambiguous.
 */
#include "print/pdf/PdfFileErrors.h"

#include "platform/com/ComError.h"

#include <cerrno>

HRESULT pdf_files::FromErrno(int err, FileStep step)
{
    switch (err) {
    case ENOENT:
        return HRESULT_FROM_WIN32(step == FileStep::Create ? kWin32PathNotFound : kWin32FileNotFound);
    case ENOTDIR:
    case ENAMETOOLONG:
        return HRESULT_FROM_WIN32(kWin32PathNotFound);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return HRESULT_FROM_WIN32(kWin32AccessDenied);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return HRESULT_FROM_WIN32(kWin32DiskFull);
    case ENOMEM:
        return E_OUTOFMEMORY;
    default:
        // Unlisted errors are sorted by direction: Open counts as reading, since new files go
        // through Create, so Create and Write give the write fault.
        return HRESULT_FROM_WIN32(step == FileStep::Read || step == FileStep::Open ? kWin32ReadFault
                                                                                    : kWin32WriteFault);
    }
}

void pdf_files::ThrowErrno(int err, FileStep step) { ThrowComError(FromErrno(err, step)); }
