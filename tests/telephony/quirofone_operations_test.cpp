/*
 * Tests the calls Tquirofone makes into its control: the id and arguments it sends, how it reads
 * the result, and which exception a failure becomes. The parameterised suite compares single
 * operations with the fake's record of the call, while other tests script the fake through
 * answer() and look at the value or the exception's text. The buffer tests at the end lend memory
 * to the control through a token and check how much of it is written and read.
 */
#include "platform/ole/buffer_token.h"
#include "platform/vcl/exceptions.h"
#include "platform/vcl/guard.h"
#include "platform/vcl/message_box.h"
#include "quirofone_fixture.h"

#include <array>
#include <functional>

namespace {

namespace dispid = quirofone::typelib::dispid;
using ole::Variant;
using quirofone_testing::QuirofoneTest;

// A row of the table below: `call` runs one operation, and the other fields say what the control
// should then have received. The arguments are listed in the order of the declaration, and the
// test reverses them before comparing.
struct OperationCase {
    const char* name;
    std::function<void(Tquirofone&)> call;
    ole::DispId id;
    std::vector<Variant> argsInOrder;
};

class QuirofoneOperations : public QuirofoneTest,
                            public ::testing::WithParamInterface<OperationCase> {};

TEST_P(QuirofoneOperations, InvokeTheirIdAsAMethodWithTypedArgumentsLastFirst) {
    const auto& c = GetParam();
    c.call(*qfon);
    ASSERT_EQ(fake.calls().size(), 1u) << c.name;
    const auto& call = lastCall();
    // Operations go through the separate interface the control is queried for, not through its own
    // IDispatch, which the properties use.
    EXPECT_EQ(call.via, "interface") << c.name;
    EXPECT_EQ(call.id, c.id) << c.name;
    EXPECT_EQ(call.kind, ole::InvokeKind::Method) << c.name;
    EXPECT_EQ(call.locale, 0u) << c.name;
    EXPECT_TRUE(call.askedResult) << c.name;
    // A place for the exception data goes along with the call; without it the control's own
    // description of a failure could not come back.
    EXPECT_TRUE(call.askedExcep) << c.name;
    const std::vector<Variant> lastFirst(c.argsInOrder.rbegin(), c.argsInOrder.rend());
    EXPECT_EQ(call.args, lastFirst) << c.name;
}

// In OLE a true Boolean travels as -1, all bits set, and not as 1.
const Variant kTrue = Variant::rawBool(-1);
const Variant kFalse = Variant::rawBool(0);

// Pickup shows both integer widths: the port 65537 arrives as 1 (65537 - 65536), while the 32-bit
// 100 is passed whole. The lambda at the end names each test after its row, so row names have to
// be unique and made of characters GoogleTest accepts in a test name.
INSTANTIATE_TEST_SUITE_P(
    Table, QuirofoneOperations,
    ::testing::Values(
        OperationCase{
            "StartLibrary", [](Tquirofone& q) { q.StartLibrary(); }, dispid::StartLibrary, {}},
        OperationCase{"ShutdownLibrary",
                      [](Tquirofone& q) { q.ShutdownLibrary(); },
                      dispid::ShutdownLibrary,
                      {}},
        OperationCase{"Pickup",
                      [](Tquirofone& q) { q.Pickup(65537, 100); },
                      dispid::Pickup,
                      {Variant::i2(1), Variant::i4(100)}},
        OperationCase{
            "HangUp", [](Tquirofone& q) { q.HangUp(-1); }, dispid::HangUp, {Variant::i2(-1)}},
        OperationCase{"SetSilenceThreshold",
                      [](Tquirofone& q) { q.SetSilenceThreshold(2, -30); },
                      dispid::SetSilenceThreshold,
                      {Variant::i2(2), Variant::i2(-30)}},
        OperationCase{
            "GetPortsCount", [](Tquirofone& q) { q.GetPortsCount(); }, dispid::GetPortsCount, {}},
        OperationCase{"IdleStart",
                      [](Tquirofone& q) { q.IdleStart(65537); },
                      dispid::IdleStart,
                      {Variant::i2(1)}},
        OperationCase{"IdleAbort",
                      [](Tquirofone& q) { q.IdleAbort(3); },
                      dispid::IdleAbort,
                      {Variant::i2(3)}},
        OperationCase{"IdleSettings",
                      [](Tquirofone& q) {
                          // 70000 does not fit in 16 bits and arrives as 70000 - 65536 = 4464, the
                          // fourth value expected below.
                          q.IdleSettings(1, true, 2, 70000, false, true, 1, 8, 9,
                                         QStringLiteral("Número"));
                      },
                      dispid::IdleSettings,
                      {Variant::i2(1), kTrue, Variant::i2(2), Variant::i2(4464), kFalse, kTrue,
                       Variant::i2(1), Variant::i2(8), Variant::i2(9), Variant::bstr(u"Número")}},
        OperationCase{"SetTwist",
                      [](Tquirofone& q) { q.SetTwist(1, 10, 0); },
                      dispid::SetTwist,
                      {Variant::i2(1), Variant::i2(10), Variant::i2(0)}},
        OperationCase{"GetErrorDescription",
                      [](Tquirofone& q) { q.GetErrorDescription(0, Variant::i4(77)); },
                      dispid::GetErrorDescription,
                      {Variant::i2(0), Variant::i4(77)}},
        OperationCase{"SetFSKDetection",
                      [](Tquirofone& q) { q.SetFSKDetection(4, 1, 0); },
                      dispid::SetFSKDetection,
                      {Variant::i2(4), Variant::i2(1), Variant::i2(0)}},
        OperationCase{"GetCallerName",
                      [](Tquirofone& q) { q.GetCallerName(2); },
                      dispid::GetCallerName,
                      {Variant::i2(2)}},
        OperationCase{"GetVersion",
                      [](Tquirofone& q) { q.GetVersion(55, 1); },
                      dispid::GetVersion,
                      {Variant::i4(55), Variant::i2(1)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QuirofoneTest, A16BitArgumentCarriesTheLow16BitsWithoutARangeCheck) {
    // Each pair is the number given and its low 16 bits read as signed. 65535 is 0xFFFF, so -1;
    // 32768 is 0x8000, so -32768; -32769 is 0xFFFF7FFF, which leaves 0x7FFF, so 32767. The low
    // half of INT32_MIN is all zeros and that of INT32_MAX all ones.
    const std::vector<std::pair<int, std::int16_t>> cases{
        {65537, 1},  {65535, -1}, {32767, 32767}, {32768, -32768}, {-65536, 0},
        {131074, 2}, {-1, -1},    {INT32_MIN, 0}, {INT32_MAX, -1}, {-32769, 32767},
    };
    for (const auto& [given, passed] : cases) {
        qfon->HangUp(given);
        EXPECT_EQ(lastCall().args, std::vector<Variant>{Variant::i2(passed)}) << given;
    }
}

TEST_F(QuirofoneTest, ResultsAreTheControlsValuesAndNothingReadsAsZeroOrEmpty) {
    Variant next;
    // The answer holds `next` by reference, so it is set once and each assignment below changes
    // what the following calls return.
    answer([&](const testing_support::InvokeRecord&, Variant& result, ole::ExcepInfo&) {
        result = next;
        return ole::S_OK;
    });
    next = Variant::i2(-7);
    EXPECT_EQ(qfon->StartLibrary(), -7);
    next = Variant::i2(4);
    EXPECT_EQ(qfon->GetPortsCount(), 4);
    next = Variant::bstr(u"João da Silva");
    EXPECT_EQ(qfon->GetCallerName(1), QStringLiteral("João da Silva"));
    // A lone space must come back as it is, neither trimmed nor taken for an empty text.
    next = Variant::bstr(u" ");
    EXPECT_EQ(qfon->GetCallerName(1), QStringLiteral(" "));

    // A result left empty is accepted, unlike one of the wrong type: numbers read as 0 and texts
    // as an empty string.
    next = Variant();
    EXPECT_EQ(qfon->StartLibrary(), 0);
    EXPECT_EQ(qfon->GetVersion(1, 0), 0);
    EXPECT_EQ(qfon->GetCallerName(1), QString());
    EXPECT_NO_THROW(qfon->GetErrorDescription(0, Variant::i4(1)));

    // Whatever GetErrorDescription gets back is discarded.
    next = Variant::bstr(u"unexpected");
    EXPECT_NO_THROW(qfon->GetErrorDescription(0, Variant::i4(1)));
}

// The type of a result has to match exactly. Even a 32-bit 3, which would fit the 16-bit result,
// ends in an exception, so a caller never gets a converted value in place of the error.
TEST_F(QuirofoneTest, AResultOfAnotherTypeIsRefusedNotReinterpreted) {
    struct Case {
        const char* what;
        Variant result;
        std::function<void(Tquirofone&)> call;
    };
    const std::vector<Case> cases{
        {"number as 32 bits", Variant::i4(3),
         [](Tquirofone& q) {
             q.GetPortsCount();
         }},
        {"number as text", Variant::bstr(u"0"),
         [](Tquirofone& q) {
             q.StartLibrary();
         }},
        {"text as number", Variant::i2(65),
         [](Tquirofone& q) {
             q.GetCallerName(1);
         }},
        {"text as Boolean", Variant::boolean(true),
         [](Tquirofone& q) {
             q.GetCallerName(1);
         }},
    };
    for (const auto& c : cases) {
        // The lambda refers to the `c` of this pass. The next pass replaces the answer before it
        // makes a call, so the reference is not used after its turn.
        answer([&](const testing_support::InvokeRecord&, Variant& result, ole::ExcepInfo&) {
            result = c.result;
            return ole::S_OK;
        });
        try {
            c.call(*qfon);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const vcl::EOleSysError& e) {
            EXPECT_EQ(e.errorCode(), ole::DISP_E_TYPEMISMATCH) << c.what;
            EXPECT_EQ(e.message(), QStringLiteral("Type mismatch")) << c.what;
        }
    }
}

TEST_F(QuirofoneTest, FailedCallsRaiseTheTextOfTheirPath) {
    struct Case {
        const char* what;
        ole::HResult status;
        std::u16string description;
        ole::HResult scode;
        QString text;
    };
    // With DISP_E_EXCEPTION the text comes from the exception data: the description, less its
    // closing full stop, space and line break, or the system's text for the scode when the
    // description is empty. With another status the text is that of the status itself, and a code
    // without a text is shown as eight hexadecimal digits.
    const std::vector<Case> cases{
        {"the control's own description", ole::DISP_E_EXCEPTION, u"Placa não encontrada. \r\n",
         ole::E_FAIL, QStringLiteral("Placa não encontrada")},
        {"no description: the code's text", ole::DISP_E_EXCEPTION, u"", ole::E_OUTOFMEMORY,
         QStringLiteral("Not enough memory resources are available to complete this operation")},
        {"another status", ole::DISP_E_BADPARAMCOUNT, u"", 0,
         QStringLiteral("Invalid number of parameters")},
        {"a status the system has no text for", ole::hresult(0x80041234), u"", 0,
         QStringLiteral("OLE error 80041234")},
    };
    for (const auto& c : cases) {
        answer([&](const testing_support::InvokeRecord&, Variant&, ole::ExcepInfo& excep) {
            excep.description = c.description;
            excep.scode = c.scode;
            return c.status;
        });
        try {
            qfon->IdleStart(1);
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const vcl::EOleError& e) {
            EXPECT_EQ(e.message(), c.text) << c.what;
        }
    }
}

TEST_F(QuirofoneTest, AFailedCallInAHandlerEndsInTheStandardErrorBox) {
    answer([](const testing_support::InvokeRecord&, Variant&, ole::ExcepInfo& excep) {
        excep.description = u"Biblioteca não iniciada";
        return ole::DISP_E_EXCEPTION;
    });
    vcl::ScopedRecordingPresenter boxes;
    bool reachedAfter = false;
    // The exception ends inside guarded(), which returns normally: the rest of the lambda is
    // skipped and the test goes on to its checks.
    vcl::guarded([&] {
        qfon->IdleStart(1);
        reachedAfter = true;
    });
    EXPECT_FALSE(reachedAfter);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    // The exception's text has no full stop at the end; the box adds it.
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("Biblioteca não iniciada."));
    EXPECT_EQ(boxes.boxes()[0].icon, vcl::MessageIcon::Error);
}

class QuirofoneWithoutDispatchInterface : public QuirofoneTest {
protected:
    QuirofoneWithoutDispatchInterface()
        : QuirofoneTest([] {
            // Built by a lambda called on the spot, because the base class registers the fake with
            // this configuration before the body of this constructor runs.
            auto c = quirofone_testing::quirofoneConfig();
            c.answersDispatchInterface = false;
            return c;
        }()) {}
};

TEST_F(QuirofoneWithoutDispatchInterface, EveryCallFailsAndAsksAgain) {
    for (int i = 1; i <= 3; ++i) {
        try {
            qfon->GetPortsCount();
            ADD_FAILURE() << "call " << i << " went through";
        } catch (const vcl::EOleError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Interface not supported"));
        }
        // A failed query is not remembered. The count rises with every call, from 1 to 3, so an
        // interface that became available later would be found.
        EXPECT_EQ(fake.shared().dispatchInterfaceQueries, i);
    }
    // Without the interface there is nothing to invoke, so the control has recorded no call at
    // all.
    EXPECT_TRUE(fake.calls().empty());
    // Properties do not need it: they use the control's own IDispatch.
    EXPECT_NO_THROW(qfon->DriverEnabled());
}

TEST_F(QuirofoneTest, TheDispatchInterfaceIsAskedOnceAndKept) {
    // Still zero after construction: the interface is fetched by the first operation, and the
    // three calls below share that single query.
    EXPECT_EQ(fake.shared().dispatchInterfaceQueries, 0);
    qfon->StartLibrary();
    qfon->GetPortsCount();
    qfon->IdleStart(1);
    EXPECT_EQ(fake.shared().dispatchInterfaceQueries, 1);
    EXPECT_EQ(fake.calls().size(), 3u);
}

// Answers GetVersion and GetErrorDescription by writing into the lent buffer.
testing_support::InvokeAnswer writeIntoBuffer(std::function<void(std::span<char>)> write) {
    return [write](const testing_support::InvokeRecord& call, Variant& result, ole::ExcepInfo&) {
        // GetVersion(address, which) and GetErrorDescription(code, buffer), last first.
        const std::size_t at = call.id == dispid::GetVersion ? 1 : 0;
        // The buffer travels as a 32-bit token. GetVersion has it as the first of two parameters,
        // so at index 1 when they come last first; GetErrorDescription has it second, so at index
        // 0. An argument that is not 32 bits wide yields no token, and the call fails with a type
        // mismatch.
        const auto token = call.args.at(at).asI4();
        if (!token)
            return ole::DISP_E_TYPEMISMATCH;
        write(ole::resolveBuffer(*token));
        result = Variant::i2(0);
        return ole::S_OK;
    };
}

TEST_F(QuirofoneTest, AControlWriting300BytesWrites256) {
    answer(writeIntoBuffer(
        [](std::span<char> buffer) { ole::writeText(buffer, std::string(300, 'v')); }));
    std::array<char, 300> buf;
    // Marks every byte, so that a write beyond the 256th would show as a missing 'G'.
    buf.fill('G');
    {
        // The token is needed only during the call. The text lands in buf itself, which the test
        // still owns and reads after the block.
        ole::BufferToken token{std::span<char>(buf)};
        EXPECT_EQ(qfon->GetVersion(token.value(), 0), 0);
    }
    // Of the 300 letters 255 are kept and a NUL takes byte 255, which makes 256; the remaining 300
    // - 256 = 44 bytes keep their mark.
    EXPECT_EQ(std::string(buf.data(), 255), std::string(255, 'v'));
    EXPECT_EQ(buf[255], '\0');
    EXPECT_EQ(std::string(buf.data() + 256, 44), std::string(44, 'G'));
    EXPECT_EQ(ole::readText(std::span<const char>(buf.data(), 256)), std::string(255, 'v'));
}

TEST_F(QuirofoneTest, AFullBufferWithoutNulReadsAs256Characters) {
    answer(writeIntoBuffer(
        [](std::span<char> buffer) { std::fill(buffer.begin(), buffer.end(), 'e'); }));
    std::array<char, 256> buf{};
    {
        ole::BufferToken token{std::span<char>(buf)};
        qfon->GetErrorDescription(0, Variant::i4(token.value()));
    }
    // The fake filled the buffer directly, not through writeText(), so no byte of it is NUL.
    // readText() then has to stop at the end of the span, after 256 characters.
    EXPECT_EQ(ole::readText(std::span<const char>(buf)), std::string(256, 'e'));
}

} // namespace
