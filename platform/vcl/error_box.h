#pragma once

#include <QString>
#include <exception>

namespace vcl {

// A failure's text as the error box shows it: a full stop is added when the text is not empty
// and its last character's code is above that of the full stop.
QString errorBoxText(const QString& failureText);

// The text of any exception: the message of the platform's own, what() of the others.
QString exceptionText(const std::exception& e);

// The standard error box: the failure's text, the program's title as caption, error icon, OK.
void ShowException(const std::exception& e);

// The box for a failure that ends start-up: "Exception <kind> in module <executable> at
// <offset>." and the failure's text on the next line; captioned "Application Error", no owner.
void ShowApplicationError(const std::exception& e);
// The same box's text, for a given executable file name.
QString applicationErrorText(const std::exception& e, const QString& moduleFileName);

} // namespace vcl
