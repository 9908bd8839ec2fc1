#pragma once
// File errors of the PDF writer as the codes the printing code reports: the Win32 error
// numbers the rest of the program knows, wrapped as HRESULTs.

#include "platform/com/HResult.h"

namespace pdf_files {

constexpr std::uint32_t kWin32FileNotFound = 2;
constexpr std::uint32_t kWin32PathNotFound = 3;
constexpr std::uint32_t kWin32AccessDenied = 5;
constexpr std::uint32_t kWin32WriteFault = 29;
constexpr std::uint32_t kWin32ReadFault = 30;
constexpr std::uint32_t kWin32DiskFull = 112;

// What was being done when errno was set: a missing entry is "path not found" when a new
// file's folder is missing, "file not found" when a file to read is.
enum class FileStep { Create, Open, Read, Write };

HRESULT FromErrno(int err, FileStep step);

// Raises FromErrno(err, step) as a ComError.
[[noreturn]] void ThrowErrno(int err, FileStep step);

} // namespace pdf_files
