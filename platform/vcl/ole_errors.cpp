/*
 * Turns failed OLE statuses into readable text and exceptions. OleCheck raises the bare status,
 * while DispatchCheck also uses the control's own report, with its code from reportedCode and its
 * description cut by trimPunctuation.
 */
#include "platform/vcl/ole_errors.h"

#include "platform/vcl/exceptions.h"

namespace vcl {

QString trimPunctuation(const QString& text) {
    qsizetype end = text.size();
    while (end > 0) {
        // Only the end is cut: "Disk full.\r\n" becomes "Disk full", and a text of nothing but
        // such characters becomes empty, which callers treat as no description.
        const QChar c = text[end - 1];
        // Blanks, and every control character: C0, DEL and C1 (a next-line U+0085 included).
        if (c.unicode() > u' ' && c != u'.' && c.category() != QChar::Other_Control)
            break;
        --end;
    }
    return text.left(end);
}

QString oleErrorText(ole::HResult status) {
    if (const auto system = ole::systemMessage(status)) {
        const QString trimmed = trimPunctuation(QString::fromUtf8(*system));
        if (!trimmed.isEmpty())
            return trimmed;
    }
    // Eight digits, zero-filled, with only the number put in capitals: "OLE error 8002000E".
    return QStringLiteral("OLE error ") +
           QStringLiteral("%1")
               .arg(static_cast<std::uint32_t>(status), 8, 16, QLatin1Char('0'))
               .toUpper();
}

void OleCheck(ole::HResult status) {
    if (ole::failed(status))
        throw EOleSysError(QString(), status);
}

// The report's scode wins if it is a failure. Otherwise a wCode of 1002 (0x3EA) gives 0x800403EA,
// and with neither the call's status stands.
ole::HResult reportedCode(ole::HResult status, const ole::ExcepInfo& excep) {
    if (ole::failed(excep.scode))
        return excep.scode;
    // A report fills in either scode or wCode; wCode is the control's own, interface-specific.
    if (excep.code != 0)
        return ole::hresult(0x80040000u | excep.code);
    return status;
}

void DispatchCheck(ole::HResult status, const ole::ExcepInfo& excep) {
    if (ole::succeeded(status))
        return;
    if (status == ole::DISP_E_EXCEPTION) {
        const QString description = trimPunctuation(QString::fromStdU16String(excep.description));
        const ole::HResult code = reportedCode(status, excep);
        if (!description.isEmpty())
            throw EOleException(description, code, QString::fromStdU16String(excep.source));
        throw EOleSysError(QString(), code);
    }
    throw EOleSysError(QString(), status);
}

} // namespace vcl
