/*
 * Checks how OLE failures become exceptions with readable messages. trimPunctuation cleans the end
 * of a text, oleErrorText turns a bare code into words or hex, and DispatchCheck combines both: it
 * takes a call's status and the exception record the control filled in, and picks the message, the
 * code and the exception class from them. The table of DispatchFailure rows walks through that
 * choice one path at a time, and a last test covers statuses that must pass silently.
 */
#include "platform/vcl/exceptions.h"
#include "platform/vcl/ole_errors.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

namespace {

TEST(TrimPunctuation, DropsTrailingBlanksControlsAndFullStops) {
    // Only the tail is cut, whatever the mix of characters: "v1.2 ..\t. " loses its last six
    // characters but keeps the stop inside "v1.2". Delete and the controls from U+0080 to U+009F
    // count as well, and a closing bracket ends the cut. A text of nothing else comes out empty.
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("Board not started."), QStringLiteral("Board not started")},
        {QStringLiteral("Board not started. \r\n"), QStringLiteral("Board not started")},
        {QStringLiteral("v1.2 ..\t. "), QStringLiteral("v1.2")},
        {QStringLiteral("(ok)"), QStringLiteral("(ok)")},
        {QString::fromUtf16(u"Porta ocupada.\u0085"), QStringLiteral("Porta ocupada")},
        {QString::fromUtf16(u"Sem placa\u009F\u007F \u0080."), QStringLiteral("Sem placa")},
        {QStringLiteral(" ..."), QString()},
        {QString(), QString()},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(vcl::trimPunctuation(in), out) << in.toStdString();
}

TEST(OleErrorText, SystemTextTrimmedElseTheCodeInHex) {
    // The last two codes have no system text, so the message falls back to the code as eight
    // upper-case hex digits; 8004ABCD pins the letter case.
    const std::vector<std::pair<ole::HResult, QString>> cases{
        {ole::E_FAIL, QStringLiteral("Unspecified error")},
        {ole::DISP_E_TYPEMISMATCH, QStringLiteral("Type mismatch")},
        {ole::REGDB_E_CLASSNOTREG, QStringLiteral("Class not registered")},
        {ole::hresult(0x80041234), QStringLiteral("OLE error 80041234")},
        {ole::hresult(0x8004ABCD), QStringLiteral("OLE error 8004ABCD")},
    };
    for (const auto& [hr, text] : cases)
        EXPECT_EQ(vcl::oleErrorText(hr), text);
}

// One row: what the call reported in status and excep, then what the raised exception must carry.
struct DispatchFailure {
    const char* what;
    ole::HResult status;
    ole::ExcepInfo excep;
    QString text;
    // Differs from status when the control names a code of its own: DISP_E_EXCEPTION with scode
    // E_FAIL must be reported as E_FAIL.
    ole::HResult errorCode;
    bool controlsOwn; // raised as EOleException
};

class DispatchCheck : public ::testing::TestWithParam<DispatchFailure> {};

TEST_P(DispatchCheck, RaisesWithTheTextOfItsPath) {
    const auto& c = GetParam();
    try {
        // The qualifier is needed, since plain DispatchCheck means the fixture class in here.
        vcl::DispatchCheck(c.status, c.excep);
        // Without this a call that returns normally would pass, as the expectations sit in the
        // handler.
        ADD_FAILURE() << c.what << ": nothing raised";
    } catch (const vcl::EOleSysError& e) {
        EXPECT_EQ(e.message(), c.text) << c.what;
        EXPECT_EQ(e.errorCode(), c.errorCode) << c.what;
        // Catching by reference keeps the dynamic type, so the cast can tell the derived class
        // from a plain EOleSysError.
        EXPECT_EQ(dynamic_cast<const vcl::EOleException*>(&e) != nullptr, c.controlsOwn) << c.what;
    }
}

// A zero scode or wCode means the control gave none.
ole::ExcepInfo excep(const char16_t* description, ole::HResult scode, std::uint16_t wCode = 0) {
    ole::ExcepInfo e;
    e.description = description;
    e.scode = scode;
    e.code = wCode;
    e.source = u"fake";
    return e;
}

// The code is scode if set, else 0x80040000 plus wCode, else the status itself: wCode 1001 is
// 0x3E9 and gives 0x800403E9. The text is the trimmed description, or the text for that code if
// trimming leaves nothing. Only a surviving description makes it an EOleException. With any status
// other than DISP_E_EXCEPTION the record is ignored.
INSTANTIATE_TEST_SUITE_P(
    Paths, DispatchCheck,
    ::testing::Values(
        DispatchFailure{"own description", ole::DISP_E_EXCEPTION,
                        excep(u"Library not started. \r\n", ole::E_FAIL),
                        QStringLiteral("Library not started"), ole::E_FAIL, true},
        DispatchFailure{"description of only punctuation: the code's system text",
                        ole::DISP_E_EXCEPTION, excep(u" ..\n", ole::E_INVALIDARG),
                        QStringLiteral("The parameter is incorrect"), ole::E_INVALIDARG, false},
        DispatchFailure{"no description, code without system text", ole::DISP_E_EXCEPTION,
                        excep(u"", ole::hresult(0x80040A01)), QStringLiteral("OLE error 80040A01"),
                        ole::hresult(0x80040A01), false},
        DispatchFailure{"no description, no code", ole::DISP_E_EXCEPTION, excep(u"", 0),
                        QStringLiteral("Exception occurred"), ole::DISP_E_EXCEPTION, false},
        // wCode is the control's code where scode names none.
        DispatchFailure{"no description, wCode", ole::DISP_E_EXCEPTION, excep(u"", 0, 1001),
                        QStringLiteral("OLE error 800403E9"), ole::hresult(0x800403E9), false},
        DispatchFailure{"no description, wCode with a system text", ole::DISP_E_EXCEPTION,
                        excep(u" .", 0, 0x0154), QStringLiteral("Class not registered"),
                        ole::REGDB_E_CLASSNOTREG, false},
        DispatchFailure{"description, wCode", ole::DISP_E_EXCEPTION,
                        excep(u"Placa ausente.", 0, 2001), QStringLiteral("Placa ausente"),
                        ole::hresult(0x800407D1), true},
        DispatchFailure{"scode before wCode", ole::DISP_E_EXCEPTION,
                        excep(u"", ole::E_INVALIDARG, 1001),
                        QStringLiteral("The parameter is incorrect"), ole::E_INVALIDARG, false},
        DispatchFailure{"other status", ole::DISP_E_MEMBERNOTFOUND, excep(u"ignored", 0),
                        QStringLiteral("Member not found"), ole::DISP_E_MEMBERNOTFOUND, false},
        DispatchFailure{"other status without system text", ole::hresult(0x8004FFFF),
                        ole::ExcepInfo{}, QStringLiteral("OLE error 8004FFFF"),
                        ole::hresult(0x8004FFFF), false}));

TEST(DispatchCheck, SuccessRaisesNothing) {
    EXPECT_NO_THROW(vcl::DispatchCheck(ole::S_OK, ole::ExcepInfo{}));
    // S_FALSE is a success code too, so even a filled record must not raise.
    EXPECT_NO_THROW(vcl::DispatchCheck(ole::S_FALSE, excep(u"x", ole::E_FAIL)));
    EXPECT_NO_THROW(vcl::OleCheck(ole::S_OK));
    EXPECT_THROW(vcl::OleCheck(ole::E_NOINTERFACE), vcl::EOleSysError);
}

} // namespace
