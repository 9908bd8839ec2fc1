#pragma once
// Words for the program's own status codes (failure, facility 8, from 0x200). The system has
// no message for them, so CMyException keeps their name in its text; an error box that has
// nothing but such a code (a COM error without a description) shows these words instead of
// a bare number.

#include "platform/com/HResult.h"

#include <QString>

// The words for one of the program's own 0x800802xx codes (no CR LF); empty for any other.
QString ProgramErrorText(HRESULT hr);
