#pragma once
// What jvq::ThrowArchiveStreamError throws: the std::runtime_error with the text "ArchiveStream
// COM Error 0x…", a line feed and the system's text, that also keeps the stream's code, so
// the error boxes show the system's words for it (a full disk as a full disk).

#include "platform/com/HResult.h"

#include <stdexcept>
#include <string>

namespace jvq {

class TArchiveStreamError : public std::runtime_error {
public:
    TArchiveStreamError(HRESULT hr, const std::string &text) : std::runtime_error(text), m_hr(hr) {}
    HRESULT Error() const noexcept { return m_hr; }

private:
    HRESULT m_hr;
};

} // namespace jvq
