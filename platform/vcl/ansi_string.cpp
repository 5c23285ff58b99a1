#include "platform/vcl/ansi_string.h"

namespace vcl {

AnsiString toAnsi(const QString& text) {
    return text.toUtf8().toStdString();
}

QString fromAnsi(const AnsiString& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace vcl
