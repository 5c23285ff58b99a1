// The dispatch interface as the window calls it: by id, with the argument types it sends.

#include "compiled_locales.h"
#include "control_fixture.h"

#include "quirofone/board/result_code.h"

#include <QStringDecoder>

#include <climits>
#include <set>

namespace quirofone::control::testing {
namespace {

using ole::Variant;
using ole::VarType;

// Gives a value of the right type for a place in a signature. The signature test passes these in
// calls that are refused, so their type matters there and not their meaning.
Variant sample(VarType t) {
    switch (t) {
    case VarType::I2:
        return Variant::i2(1);
    case VarType::I4:
        return Variant::i4(100);
    case VarType::Bool:
        return Variant::boolean(true);
    case VarType::Bstr:
        return Variant::bstr(u"@");
    case VarType::Empty:
        break;
    }
    return Variant();
}

// A type the member does not take in that place.
Variant wrong(VarType t) {
    // An I2 place gets an I4 and all others an I2, so the two integer widths must not be taken for
    // one another either.
    return t == VarType::I2 ? Variant::i4(1) : Variant::i2(1);
}

// The parameter is an entry of the type library's table of operations; its id and argument types
// drive the checks.
class ControlSignature : public ControlFixture,
                         public ::testing::WithParamInterface<typelib::Operation> {
protected:
    ole::HResult invoke(const std::vector<Variant>& inOrder, ole::InvokeKind kind) {
        // IDispatch takes its arguments last first. Turning them round here lets the tests list
        // them in the order of the signature.
        const std::vector<Variant> lastFirst(inOrder.rbegin(), inOrder.rend());
        Variant result;
        ole::ExcepInfo excep;
        return dispatch->invoke(GetParam().id, 0, kind, lastFirst, &result, &excep);
    }
};

TEST_P(ControlSignature, ChecksTheCountAndTypeOfEveryArgument) {
    const auto& sig = GetParam();
    std::vector<Variant> good;
    for (const auto t : sig.arguments)
        good.push_back(sample(t));

    // The extra argument is added to a list that is otherwise right, so the count is all there is
    // to refuse.
    auto more = good;
    more.push_back(Variant::i2(0));
    EXPECT_EQ(invoke(more, ole::InvokeKind::Method), ole::DISP_E_BADPARAMCOUNT);
    if (!good.empty()) {
        auto fewer = good;
        fewer.pop_back();
        EXPECT_EQ(invoke(fewer, ole::InvokeKind::Method), ole::DISP_E_BADPARAMCOUNT);
    }
    // One place at a time is mistyped while the others stay right, so a place whose type goes
    // unchecked shows up by its number.
    for (std::size_t i = 0; i < good.size(); ++i) {
        auto mistyped = good;
        mistyped[i] = wrong(sig.arguments[i]);
        EXPECT_EQ(invoke(mistyped, ole::InvokeKind::Method), ole::DISP_E_TYPEMISMATCH)
            << "argument " << i + 1;
    }
    // Operations are methods, not properties.
    EXPECT_EQ(invoke(good, ole::InvokeKind::PropertyGet), ole::DISP_E_MEMBERNOTFOUND);
}

// Runs once for each entry of kOperations, so an operation added to that table is checked without
// a change here. The entry's name becomes the test's name, which GoogleTest requires to be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Operations, ControlSignature, ::testing::ValuesIn(typelib::kOperations),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlFixture, UnknownMembersAreNotFound) {
    // An event's id is in the list because events are what the control calls on its listeners, not
    // members that can be called on it.
    for (const ole::DispId id : {0, 5, 9, 154, eventid::OnRingDetected, 9999, -600})
        EXPECT_EQ(call(id).hr, ole::DISP_E_MEMBERNOTFOUND) << id;
    EXPECT_EQ(call(dispid::DriverEnabled).hr, ole::DISP_E_MEMBERNOTFOUND); // a property
    // DriverEnabled can be read but not put, which is answered like a member that does not exist.
    // ConfigPath can be put, so there the wrong type is what gets reported.
    EXPECT_EQ(put(dispid::DriverEnabled, Variant::boolean(true)).hr, ole::DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(put(dispid::ConfigPath, Variant::i2(1)).hr, ole::DISP_E_TYPEMISMATCH);
}

TEST_F(ControlFixture, StartsAndStopsTheBoardWithDriverEnabledFollowing) {
    EXPECT_EQ(get(dispid::DriverEnabled).value, Variant::boolean(false));
    // Asking for the port count is no error before the start: it answers 0 rather than NotStarted.
    EXPECT_EQ(code(dispid::GetPortsCount), 0);
    EXPECT_EQ(code(dispid::StartLibrary), 0);
    EXPECT_EQ(get(dispid::DriverEnabled).value, Variant::boolean(true));
    EXPECT_EQ(code(dispid::GetPortsCount), 4);
    apply(4, 1);
    EXPECT_EQ(code(dispid::IdleAbort, {Variant::i2(4)}), 0);
    EXPECT_EQ(code(dispid::SetFSKDetection, {Variant::i2(1), Variant::i2(1), Variant::i2(0)}), 0);
    EXPECT_EQ(code(dispid::ShutdownLibrary), 0);
    EXPECT_EQ(get(dispid::DriverEnabled).value, Variant::boolean(false));
    // A second shutdown finds nothing running and says so with a code.
    EXPECT_EQ(code(dispid::ShutdownLibrary), board::toInt(board::ResultCode::NotStarted));
}

// One operation that takes a port: the call fills in its other arguments and leaves the port to
// the test.
struct PortCase {
    const char* name;
    std::function<CallResult(ControlFixture&, std::int16_t)> call;
};

class ControlPorts : public ControlFixture, public ::testing::WithParamInterface<PortCase> {};

TEST_P(ControlPorts, APortOutsideTheBoardGetsACodeAndTheBoardCarriesOn) {
    ASSERT_EQ(code(dispid::StartLibrary), 0);
    // Ports count from 1 to 4, so 0 and 5 lie just outside; the last two are the ends of the
    // 16-bit range.
    for (const std::int16_t port : {0, 5, -1, 32767, -32768}) {
        const auto r = GetParam().call(*this, port);
        // The dispatch call itself succeeds. A bad port is told by the code in the return value,
        // not by a failed HRESULT.
        EXPECT_EQ(r.hr, ole::S_OK);
        EXPECT_EQ(r.value, Variant::i2(board::toInt(board::ResultCode::InvalidPort))) << port;
    }
    // The same arguments with a port on the board give 0, which shows that the port alone was
    // refused above.
    EXPECT_EQ(GetParam().call(*this, 2).value, Variant::i2(0));
    EXPECT_EQ(code(dispid::GetPortsCount), 4);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, ControlPorts,
    ::testing::Values(
        PortCase{"Pickup",
                 [](ControlFixture& f, std::int16_t p) {
                     return f.call(dispid::Pickup, {Variant::i2(p), Variant::i4(100)});
                 }},
        PortCase{"HangUp",
                 [](ControlFixture& f, std::int16_t p) {
                     return f.call(dispid::HangUp, {Variant::i2(p)});
                 }},
        PortCase{"SetSilenceThreshold",
                 [](ControlFixture& f, std::int16_t p) {
                     return f.call(dispid::SetSilenceThreshold, {Variant::i2(p), Variant::i2(-30)});
                 }},
        PortCase{
            "SetTwist",
            [](ControlFixture& f, std::int16_t p) {
                return f.call(dispid::SetTwist, {Variant::i2(p), Variant::i2(10), Variant::i2(0)});
            }},
        PortCase{"SetFSKDetection",
                 [](ControlFixture& f, std::int16_t p) {
                     return f.call(dispid::SetFSKDetection,
                                   {Variant::i2(p), Variant::i2(1), Variant::i2(0)});
                 }},
        PortCase{"IdleSettings",
                 [](ControlFixture& f, std::int16_t p) {
                     // The seventh argument is the tone type; 0 is accepted here, and the tone
                     // type test below varies that place.
                     return f.call(dispid::IdleSettings,
                                   {Variant::i2(p), Variant::boolean(true), Variant::i2(2),
                                    Variant::i2(1000), Variant::boolean(true),
                                    Variant::boolean(true), Variant::i2(0), Variant::i2(1000),
                                    Variant::i2(20), Variant::bstr(u"@")});
                 }},
        PortCase{"IdleStart",
                 [](ControlFixture& f, std::int16_t p) {
                     return f.call(dispid::IdleStart, {Variant::i2(p)});
                 }},
        PortCase{"IdleAbort",
                 [](ControlFixture& f, std::int16_t p) {
                     return f.call(dispid::IdleAbort, {Variant::i2(p)});
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlFixture, GetCallerNameIsABlankWithoutAnIdentification) {
    // The answer is a text of one blank, not an empty one. As this operation returns text, a port
    // outside the board gets the blank too instead of a code.
    EXPECT_EQ(call(dispid::GetCallerName, {Variant::i2(1)}).value, Variant::bstr(u" "));
    ASSERT_EQ(code(dispid::StartLibrary), 0);
    for (const std::int16_t port : {1, 4, 0, 99})
        EXPECT_EQ(call(dispid::GetCallerName, {Variant::i2(port)}).value, Variant::bstr(u" "));
}

TEST_F(ControlFixture, OperationsBeforeTheStartAnswerNotStarted) {
    const auto notStarted = board::toInt(board::ResultCode::NotStarted);
    // Port 1 is on the board once it is started, so these answers come from the missing start and
    // not from the port.
    EXPECT_EQ(code(dispid::IdleStart, {Variant::i2(1)}), notStarted);
    EXPECT_EQ(code(dispid::Pickup, {Variant::i2(1), Variant::i4(100)}), notStarted);
    EXPECT_EQ(code(dispid::HangUp, {Variant::i2(1)}), notStarted);
}

TEST_F(ControlFixture, IdleSettingsRefusesAToneTypeOtherThanDtmfOrMfp) {
    ASSERT_EQ(code(dispid::StartLibrary), 0);
    // The board is started and port 1 exists, so neither of them can be the reason for the
    // refusal; the tone type is.
    for (const std::int16_t tone : {2, -1, 100}) {
        const auto r =
            call(dispid::IdleSettings,
                 {Variant::i2(1), Variant::boolean(true), Variant::i2(2), Variant::i2(1000),
                  Variant::boolean(true), Variant::boolean(true), Variant::i2(tone),
                  Variant::i2(1000), Variant::i2(20), Variant::bstr(u"@")});
        EXPECT_EQ(r.value, Variant::i2(board::toInt(board::ResultCode::InvalidArgument))) << tone;
    }
}

TEST_F(ControlFixture, GetVersionWritesBothVersionsIntoTheLentBuffer) {
    LentBuffer buffer;
    // The buffer goes over as a number, its token, and the control writes the text into the memory
    // the token stands for. The second argument picks the version: 0 for the driver, 1 for the
    // control.
    EXPECT_EQ(code(dispid::GetVersion, {Variant::i4(buffer.token.value()), Variant::i2(0)}), 0);
    EXPECT_EQ(buffer.text(), "Driver Quirofone 4.0.0 - placa virtual");
    // This text is shorter than the one already in the buffer, so it has to bring its own end or
    // the tail of the old one would remain readable.
    EXPECT_EQ(code(dispid::GetVersion, {Variant::i4(buffer.token.value()), Variant::i2(1)}), 0);
    EXPECT_EQ(buffer.text(), "Controle Quirofone 4.0.0");
    // The lent memory is longer than the 256 bytes the control may use and is filled with '#'. The
    // first byte past them must still hold that filler.
    EXPECT_EQ(buffer.bytes[256], '#');
}

TEST_F(ControlFixture, GetVersionAnswersAVersionThatDoesNotExistWithCode4) {
    LentBuffer buffer;
    const std::vector<char> before = buffer.bytes;
    // The numbers on either side of the two known versions. The code comes back as the value, and
    // the whole buffer is compared to show that no text was written.
    for (const std::int16_t which : {std::int16_t(2), std::int16_t(-1)})
        EXPECT_EQ(code(dispid::GetVersion, {Variant::i4(buffer.token.value()), Variant::i2(which)}),
                  board::toInt(board::ResultCode::InvalidArgument));
    EXPECT_EQ(buffer.bytes, before);
}

// Both buffer operations fail the call alike for a token that lends no buffer, and write
// nothing anywhere.
TEST_F(ControlFixture, AnUnknownBufferTokenFailsEitherBufferOperation) {
    LentBuffer buffer;
    std::int32_t former = 0;
    {
        // The inner block ends the lending: the number survives in former while its buffer is
        // gone, so using it must fail like a number that was never given out.
        LentBuffer gone;
        former = gone.token.value();
    }
    const std::vector<char> before = buffer.bytes;
    const std::int32_t lent = buffer.token.value();
    // Besides the ended token, the list has the number just below a live one, which must not pass
    // for it, and values at and around the ends of the range.
    for (const std::int32_t token : {lent - 1, former, 0, 1, -1, INT32_MAX}) {
        for (const bool version : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << token << (version ? " GetVersion" : " Description"));
            const auto r =
                version ? call(dispid::GetVersion, {Variant::i4(token), Variant::i2(0)})
                        : call(dispid::GetErrorDescription, {Variant::i2(0), Variant::i4(token)});
            // Unlike a bad port, this fails the dispatch call: there is no result value, and the
            // reason travels in the exception record, with a failing scode and the description of
            // InvalidBuffer.
            EXPECT_EQ(r.hr, ole::DISP_E_EXCEPTION);
            EXPECT_TRUE(ole::failed(r.excep.scode));
            EXPECT_EQ(QString::fromStdU16String(r.excep.description),
                      board::describe(board::ResultCode::InvalidBuffer));
            EXPECT_TRUE(r.value.isEmpty());
            EXPECT_EQ(buffer.bytes, before);
        }
    }
}

TEST_F(ControlFixture, EveryCodeTheControlAnswersHasItsOwnDescription) {
    LentBuffer buffer;
    std::set<std::string> texts;
    // Code 2 is left out because it has no description of its own; it is among the unknown codes
    // below.
    const std::int16_t answered[] = {0, 1, 3, 4, 5, 6, 7, 8, 9};
    for (const std::int16_t c : answered) {
        EXPECT_EQ(
            call(dispid::GetErrorDescription, {Variant::i2(c), Variant::i4(buffer.token.value())})
                .hr,
            ole::S_OK);
        EXPECT_FALSE(buffer.text().empty()) << c;
        EXPECT_EQ(buffer.text(), board::describe(static_cast<board::ResultCode>(c)).toStdString());
        texts.insert(buffer.text());
    }
    // A set drops repeats, so it holds nine texts only if no two codes share one.
    EXPECT_EQ(texts.size(), std::size(answered));
    // A negative number, the gap in the list and the first number past its end. The buffer is
    // still written for them, with a text that names the number.
    for (const std::int16_t c : {std::int16_t(-7), std::int16_t(2), std::int16_t(10)}) {
        call(dispid::GetErrorDescription, {Variant::i2(c), Variant::i4(buffer.token.value())});
        EXPECT_EQ(buffer.text(), "Código de erro desconhecido: " + std::to_string(c));
    }
}

TEST_F(ControlFixture, AStartErrorIsDescribedWithFileLineAndFault) {
    writeConfig("[board]\n\nports=quatro\n");
    const auto startCode = code(dispid::StartLibrary);
    EXPECT_EQ(startCode, board::toInt(board::ResultCode::ConfigError));
    EXPECT_EQ(get(dispid::DriverEnabled).value, Variant::boolean(false));
    EXPECT_EQ(code(dispid::GetPortsCount), 0);
    LentBuffer buffer;
    // StartLibrary answers a bare code. File, line and fault come from this later question about
    // the same code, so the control has to keep them from the failed start.
    call(dispid::GetErrorDescription, {Variant::i2(startCode), Variant::i4(buffer.token.value())});
    const QString text = QString::fromUtf8(buffer.text());
    EXPECT_TRUE(text.contains(QDir(folder.path()).filePath("quirofone.ini") + ", linha 3: "))
        << text.toStdString();
    EXPECT_TRUE(text.contains("'quatro'"));
}

TEST_F(ControlFixture, ADescriptionLongerThanTheBufferIsCutAtACharacter) {
    // The fault quotes the value: 300 two-byte characters.
    writeConfig("[board]\nports=" + QString(300, u'ç').toUtf8() + "\n");
    const auto startCode = code(dispid::StartLibrary);
    ASSERT_NE(startCode, 0);
    LentBuffer buffer;
    call(dispid::GetErrorDescription, {Variant::i2(startCode), Variant::i4(buffer.token.value())});
    const std::string text = buffer.text();
    // What stands before the value decides where the cut falls. If byte 255 would be the first
    // half of a 'ç', that half is dropped and 254 bytes remain.
    EXPECT_GE(text.size(), 254u);
    EXPECT_LE(text.size(), 255u);
    EXPECT_EQ(buffer.bytes[text.size()], '\0');
    // The lent memory is 300 bytes long: 256 for the text and its zero, then 44 of filler that
    // must be untouched.
    EXPECT_EQ(std::string(buffer.bytes.begin() + 256, buffer.bytes.end()), std::string(44, '#'));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8(QByteArray::fromStdString(text));
    EXPECT_FALSE(utf8.hasError());
    EXPECT_TRUE(decoded.contains("quirofone.ini, linha 2: "));
    EXPECT_TRUE(decoded.endsWith(u'ç'));
}

// What the control writes into a lent buffer is in the locale's code page, as its caller reads
// it, cut to the buffer in that code page's bytes.
TEST_F(ControlFixture, BufferTextsAreInTheLocalesCodePage) {
    // The locale has to exist before LC_CTYPE names it, hence this order and the check for an
    // error in between.
    const CompiledLocales locales({characterSetLocale("latin1", "ISO-8859-1")});
    ASSERT_EQ(locales.error(), "");
    setenv("LC_CTYPE", "latin1", 1);
    LentBuffer buffer;
    call(dispid::GetErrorDescription, {Variant::i2(1), Variant::i4(buffer.token.value())});
    // In Latin-1 'ã' is the single byte E3, where UTF-8 would take two. The escape ends before the
    // 'o', which is no hexadecimal digit.
    EXPECT_EQ(buffer.text(), "A placa n\xe3o foi inicializada");

    // The file itself is still written as UTF-8. In Latin-1 the value comes to 300 bytes, which is
    // still too long for the buffer.
    writeConfig("[board]\nports=" + QString(300, u'ç').toUtf8() + "\n");
    const auto startCode = code(dispid::StartLibrary);
    ASSERT_NE(startCode, 0);
    call(dispid::GetErrorDescription, {Variant::i2(startCode), Variant::i4(buffer.token.value())});
    const std::string text = buffer.text();
    // With one byte a character no cut can split one, so the text fills the 255 bytes exactly.
    EXPECT_EQ(text.size(), 255u);
    EXPECT_EQ(text.find(QDir(folder.path()).path().toStdString()), std::string::npos)
        << "the file is named without its folder where the whole text does not fit";
    EXPECT_NE(text.find("quirofone.ini, linha 2: "), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\xe7');
}

} // namespace
} // namespace quirofone::control::testing
