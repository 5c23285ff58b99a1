#pragma once

#include "platform/ole/dispatch.h"
#include "platform/ole/hresult.h"

#include <QString>

namespace vcl {

// A text without its trailing blanks, control characters and full stops.
QString trimPunctuation(const QString& text);

// The text for a failing status: the system's, trimmed, or "OLE error XXXXXXXX".
QString oleErrorText(ole::HResult status);

// Throws EOleSysError for a failing status; does nothing for a succeeding one.
void OleCheck(ole::HResult status);

// The failing code a control reports with DISP_E_EXCEPTION: its scode where that is a failure,
// else its wCode as an interface-specific status (0x8004 and the 16-bit code), else `status`.
ole::HResult reportedCode(ole::HResult status, const ole::ExcepInfo& excep);

// Throws the error of a failed dispatch call: EOleException with the control's own description
// for DISP_E_EXCEPTION when it has one, EOleSysError otherwise, both with reportedCode(); the
// text of a report without a description is that code's. Does nothing on success.
void DispatchCheck(ole::HResult status, const ole::ExcepInfo& excep);

} // namespace vcl
