// "Inicia Quirofone", "Finaliza Quirofone" and closing the window.

#include "platform/ole/buffer_token.h"
#include "telephony/quirofoneLib_TLB.h"
#include "ui/auto_size_label.h"
#include "window_fixture.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

struct Buttons {
    bool inicia, finaliza, aplica, exibe;
    // The defaulted comparison covers all four flags, so one EXPECT_EQ checks the whole row of
    // buttons.
    friend bool operator==(const Buttons&, const Buttons&) = default;
};

Buttons buttonsOf(const TForm1& w) {
    return {w.btnInicia->isEnabled(), w.btnFinaliza->isEnabled(), w.btnAplica->isEnabled(),
            w.btnExibe->isEnabled()};
}

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// Buttons. Without it a failed comparison would print raw bytes; with it each flag shows as 1 or
// 0.
void PrintTo(const Buttons& b, std::ostream* os) {
    *os << "inicia " << b.inicia << " finaliza " << b.finaliza << " aplica " << b.aplica
        << " exibe " << b.exibe;
}

// The row after a successful start: only "Inicia" is off.
constexpr Buttons kStarted{false, true, true, true};
// A state no handler sets, for the checks that buttons stay as they are: a handler that set
// them to any of its own outcomes would show.
constexpr Buttons kMixed{true, true, false, true};

void setButtons(TForm1& w, const Buttons& b) {
    w.btnInicia->setEnabled(b.inicia);
    w.btnFinaliza->setEnabled(b.finaliza);
    w.btnAplica->setEnabled(b.aplica);
    w.btnExibe->setEnabled(b.exibe);
}

// The calls of the apply action for port 1 with the defaults a start fills in.
std::vector<ControlCall> defaultApplyCalls() {
    // The vectors are compared whole, so the order here is part of what is checked: threshold,
    // twist, idle settings, and only then the start of monitoring.
    return {
        op(dispid::SetSilenceThreshold, {i2(1), i2(-30)}),
        op(dispid::SetTwist, {i2(1), i2(10), i2(0)}),
        op(dispid::IdleSettings, {i2(1), vbool(true), i2(2), i2(1000), vbool(true), vbool(true),
                                  i2(0), i2(1000), i2(20), bstr(u"@")}),
        op(dispid::IdleStart, {i2(1)}),
    };
}

class LibraryStartTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The description the control gives of a start result, in the caller's buffer.
        board.on(dispid::GetErrorDescription,
                 [](const ControlCall& call, ole::Variant&, ole::ExcepInfo&) {
                     // The second argument is an I4 token, which resolveBuffer turns back into the
                     // caller's memory. The text travels through that buffer; the result variant
                     // is left alone.
                     const auto code = *call.args.at(0).asI2();
                     ole::writeText(ole::resolveBuffer(*call.args.at(1).asI4()),
                                    code == 0 ? "Sucesso" : "Placa não encontrada");
                     return ole::S_OK;
                 });
        board.returns(dispid::GetPortsCount, 4);
        // Some tests below read the first log line or the full list of operations without clearing
        // anything, so what showing the window leaves behind must be gone before they begin.
        showWindowAndForget();
    }
};

struct StartCase {
    std::int16_t code;
    const char* firstLine;
    Buttons buttons; // from kMixed
};

// A start that returns an error code does not end the handler. The ports, the defaults and the
// apply step follow for 3 and -7 just as for 0, and only the first line and the buttons differ.
TEST_F(LibraryStartTest, StartReportsTheOutcomeThenShowsPortsFillsDefaultsAndApplies) {
    const StartCase cases[] = {
        {0, "Placa inicializada com sucesso", kStarted},
        // Code, description and a closing space.
        {3, "Erro na Inicialização. Código : 3 (Placa não encontrada) ", kMixed},
        {-7, "Erro na Inicialização. Código : -7 (Placa não encontrada) ", kMixed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        window->memLog->clear();
        board.clearCalls();
        // Set again for each case because a successful start changes the row. It also keeps
        // "Inicia" enabled, without which the click would do nothing.
        setButtons(*window, kMixed);
        // Values a start has to overwrite. The apply calls can carry 10 and -30 only if the
        // defaults are put in the boxes before the boxes are read.
        window->txtTwist1->setText("99");
        window->txtLimiarSilencio->setText("abc");
        board.returns(dispid::StartLibrary, c.code);

        window->btnInicia->click();

        EXPECT_EQ(logLines(),
                  QStringList({line(1, QString::fromUtf8(c.firstLine)),
                               line(1, "TWIST 1 : 10 TWIST 2 : 0 Limiar: -30"),
                               line(1, "Propriedades setadas com sucesso -IdleSettings 0"),
                               line(1, "Monitoração iniciada com sucesso")}));
        const auto calls = board.operations();
        // Fatal on purpose: the lines below index the first three calls and step three past the
        // beginning, which needs the full list. The seven are three calls of the start itself and
        // four of the apply action.
        ASSERT_EQ(calls.size(), 7u) << describe(calls);
        EXPECT_EQ(calls[0], op(dispid::StartLibrary));
        EXPECT_EQ(calls[1].id, dispid::GetErrorDescription);
        EXPECT_EQ(calls[1].args.at(0), i2(c.code));
        // The token's value can't be known beforehand, so only its type is compared, and this call
        // is checked piece by piece instead of with op().
        EXPECT_EQ(calls[1].args.at(1).type(), ole::VarType::I4);
        EXPECT_EQ(calls[2], op(dispid::GetPortsCount));
        EXPECT_EQ(std::vector<ControlCall>(calls.begin() + 3, calls.end()), defaultApplyCalls());
        EXPECT_EQ(buttonsOf(*window), c.buttons);
        EXPECT_EQ(window->lblNumPortas->text(), "4");
        EXPECT_EQ(window->txtTwist1->text(), "10");
        EXPECT_EQ(window->txtTwist2->text(), "0");
        EXPECT_EQ(window->txtLimiarSilencio->text(), "-30");
        EXPECT_TRUE(boxes.boxes().empty());
    }
}

TEST_F(LibraryStartTest, DescriptionFillingTheBufferIsReadUpTo256Characters) {
    board.returns(dispid::StartLibrary, 9);
    board.on(dispid::GetErrorDescription,
             [](const ControlCall& call, ole::Variant&, ole::ExcepInfo&) {
                 const auto buffer = ole::resolveBuffer(*call.args.at(1).asI4());
                 // Every byte is overwritten, so no terminating zero is left in the buffer. The
                 // reader has to stop by length, and the log line must hold exactly 256 letters.
                 std::fill(buffer.begin(), buffer.end(), 'e');
                 return ole::S_OK;
             });
    window->btnInicia->click();
    EXPECT_EQ(logLines().first(),
              line(1, "Erro na Inicialização. Código : 9 (" + QString(256, u'e') + ") "));
}

struct DescriptionCase {
    std::int16_t code;
    // Null and an empty string are different here: null leaves the buffer untouched, so the text
    // of an earlier case shows again.
    const char* written; // null: the control writes nothing
    const char* shown;
};

// The module's buffer starts empty and keeps the last description the control wrote.
TEST_F(LibraryStartTest, DescriptionBufferKeepsItsLastTextBetweenStarts) {
    // The order of the cases matters. Code 5 finds the buffer empty, code 3 fills it, code 6
    // writes nothing and so shows the text of code 3, and code 7 replaces that text with a shorter
    // one, of which no tail may remain.
    const DescriptionCase cases[] = {
        {5, nullptr, "Erro na Inicialização. Código : 5 () "},
        {3, "Placa não encontrada", "Erro na Inicialização. Código : 3 (Placa não encontrada) "},
        {6, nullptr, "Erro na Inicialização. Código : 6 (Placa não encontrada) "},
        {7, "IRQ", "Erro na Inicialização. Código : 7 (IRQ) "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        window->memLog->clear();
        board.returns(dispid::StartLibrary, c.code);
        // The handler is replaced on each pass and refers to an element of the local array, so it
        // is usable only while this test runs.
        board.on(dispid::GetErrorDescription,
                 [&c](const ControlCall& call, ole::Variant&, ole::ExcepInfo&) {
                     if (c.written)
                         ole::writeText(ole::resolveBuffer(*call.args.at(1).asI4()), c.written);
                     return ole::S_OK;
                 });
        window->btnInicia->click();
        ASSERT_FALSE(logLines().isEmpty());
        EXPECT_EQ(logLines().first(), line(1, QString::fromUtf8(c.shown)));
    }
    // The text outlasts the handler that asked for it: the module's buffer still holds what the
    // last case wrote.
    EXPECT_EQ(ole::readText(BufErro), "IRQ");
}

TEST_F(LibraryStartTest, PortCountIsShownAsTheControlReturnsIt) {
    // Zero and a negative count reach the label as they are, with no lower limit and no error
    // text.
    for (const std::int16_t count : {std::int16_t(0), std::int16_t(-2), std::int16_t(32)}) {
        board.returns(dispid::GetPortsCount, count);
        // A successful start disables this button, and a disabled button ignores click(), so
        // without this line the second and third counts would not be tested.
        window->btnInicia->setEnabled(true);
        window->btnInicia->click();
        EXPECT_EQ(window->lblNumPortas->text(), QString::number(count));
    }
}

TEST_F(LibraryStartTest, PortThatIsNotANumberAbortsAtTheFirstLine) {
    // Both outcomes are tried because each has its own first line, and either line needs the port
    // number in front of it.
    for (const std::int16_t code : {std::int16_t(0), std::int16_t(3)}) {
        SCOPED_TRACE(code);
        board.clearCalls();
        boxes.clear();
        board.returns(dispid::StartLibrary, code);
        // The port is first read for the log line, after StartLibrary and GetErrorDescription have
        // been called. The conversion error therefore leaves two calls made and no line written.
        window->txtPorta->setText("um");
        setButtons(*window, kMixed);

        window->btnInicia->click();

        EXPECT_EQ(boxes.boxes(), std::vector<vcl::MessageBoxRequest>{
                                     errorBox("'um' is not a valid integer value.")});
        // The start was made; nothing after the line.
        const auto calls = board.operations();
        ASSERT_EQ(calls.size(), 2u) << describe(calls);
        EXPECT_EQ(calls[0], op(dispid::StartLibrary));
        EXPECT_EQ(calls[1].id, dispid::GetErrorDescription);
        EXPECT_TRUE(logLines().isEmpty());
        EXPECT_EQ(buttonsOf(*window), kMixed);
        // The label and the boxes are still as empty as in a fresh window, also on the second
        // pass, because the first one stopped before filling them.
        EXPECT_EQ(window->lblNumPortas->text(), "");
        EXPECT_EQ(window->txtTwist1->text(), "");
    }
}

TEST_F(LibraryStartTest, FailingStartCallShowsTheErrorBoxAndStops) {
    // The call itself fails here, unlike a call that succeeds and returns an error code. The
    // handler is left at once, so not even the description is asked for.
    board.fails(dispid::StartLibrary, ole::E_FAIL);
    window->btnInicia->click();
    EXPECT_EQ(boxes.boxes(), std::vector<vcl::MessageBoxRequest>{errorBox("Unspecified error.")});
    EXPECT_EQ(board.operations(), std::vector<ControlCall>{op(dispid::StartLibrary)});
    EXPECT_TRUE(logLines().isEmpty());
}

// ---------------------------------------------------------------------------------------------

class LibraryStopTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The window is brought to the started state before each test, and the expected lists
        // below hold only the calls and lines of the stop.
        startLibrary();
    }
};

TEST_F(LibraryStopTest, FinaliseStopsMonitoringThenShutsDown) {
    // "Aplicar Conf." and "Exibe Bina no Log" are left as they are, whatever they are.
    setButtons(*window, {false, true, false, true});
    window->btnFinaliza->click();
    EXPECT_EQ(board.operations(), (std::vector<ControlCall>{op(dispid::IdleAbort, {i2(1)}),
                                                            op(dispid::ShutdownLibrary)}));
    EXPECT_EQ(logLines(), QStringList({line(1, "Finalizou IdleAbort..."),
                                       line(1, "Placa finalizada com sucesso")}));
    // Only the first two flags change places. "Aplica" goes in as false and "Exibe" as true, and
    // both come out the same, which shows that the handler does not touch them.
    EXPECT_EQ(buttonsOf(*window), (Buttons{true, false, false, true}));
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(LibraryStopTest, FailedFinaliseShowsItsOwnBoxAndChangesNothing) {
    // Any later step depends on this result. With 1 the line about IdleAbort is already in the
    // log, but the success line is missing and the buttons do not change.
    board.returns(dispid::ShutdownLibrary, 1);
    setButtons(*window, kMixed);
    window->btnFinaliza->click();
    EXPECT_EQ(logLines(), QStringList({line(1, "Finalizou IdleAbort...")}));
    // This box is written out in full because it has its own title and no icon, where errorBox()
    // stands for the box of a failed call or conversion.
    EXPECT_EQ(boxes.boxes(), (std::vector<vcl::MessageBoxRequest>{
                                 {"Erro na finalização. Recomenda-se reiniciar o micro.",
                                  "Exemplo de Bina - Erro", vcl::MessageIcon::None, true}}));
    EXPECT_EQ(buttonsOf(*window), kMixed);
}

TEST_F(LibraryStopTest, FinaliseWithAPortThatIsNotANumberCallsNothing) {
    // Blanks around the digit are enough to make the conversion fail, and the message quotes the
    // text with them. IdleAbort needs the port as its argument, so the error comes before any
    // call.
    window->txtPorta->setText(" 1 ");
    setButtons(*window, kMixed);
    window->btnFinaliza->click();
    EXPECT_EQ(boxes.boxes(),
              std::vector<vcl::MessageBoxRequest>{errorBox("' 1 ' is not a valid integer value.")});
    EXPECT_TRUE(board.operations().empty());
    EXPECT_TRUE(logLines().isEmpty());
    EXPECT_EQ(buttonsOf(*window), kMixed);
}

// ---------------------------------------------------------------------------------------------

class CloseTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        showWindowAndForget();
    }
};

TEST_F(CloseTest, DriverDisabledClosesWithNoCallButThePropertyRead) {
    board.returnsBool(dispid::DriverEnabled, 0);
    EXPECT_TRUE(window->close());
    // calls() is used here because operations() leaves property reads out, and with it the one
    // access expected could not be seen.
    EXPECT_EQ(board.calls(), (std::vector<ControlCall>{
                                 {dispid::DriverEnabled, ole::InvokeKind::PropertyGet, {}}}));
    EXPECT_FALSE(window->isVisible());
}

struct CloseCase {
    // Both -1, the usual automation value for true, and 1 count as enabled, so the window has to
    // test for nonzero and not for one particular value.
    std::int16_t enabled; // as the control answers it
    std::int16_t ports;
    std::vector<ControlCall> calls;
};

// Ports are numbered from 1 up to and including the count: 3 gives HangUp for 1, 2 and 3. With 0
// or -4 the loop has no turn, and the shutdown still follows.
TEST_F(CloseTest, DriverEnabledHangsUpEveryPortThenShutsDown) {
    const CloseCase cases[] = {
        {-1,
         3,
         {op(dispid::GetPortsCount), op(dispid::HangUp, {i2(1)}), op(dispid::HangUp, {i2(2)}),
          op(dispid::HangUp, {i2(3)}), op(dispid::ShutdownLibrary)}},
        {1,
         1,
         {op(dispid::GetPortsCount), op(dispid::HangUp, {i2(1)}), op(dispid::ShutdownLibrary)}},
        {-1, 0, {op(dispid::GetPortsCount), op(dispid::ShutdownLibrary)}},
        {-1, -4, {op(dispid::GetPortsCount), op(dispid::ShutdownLibrary)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enabled << " " << c.ports);
        // The pass before closed the window, so it has to be visible again for the check after
        // close() to mean something.
        window->show();
        board.clearCalls();
        window->memLog->clear();
        board.returnsBool(dispid::DriverEnabled, c.enabled);
        board.returns(dispid::GetPortsCount, c.ports);
        // Results of the calls are not looked at.
        board.returns(dispid::HangUp, 5);
        board.returns(dispid::ShutdownLibrary, 5);

        EXPECT_TRUE(window->close());
        EXPECT_EQ(board.operations(), c.calls) << describe(board.operations());
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(logLines().isEmpty());
        EXPECT_TRUE(boxes.boxes().empty());
    }
}

TEST_F(CloseTest, FailingCallKeepsTheWindowOpenAndTheNextCloseRunsAgain) {
    board.returnsBool(dispid::DriverEnabled, -1);
    board.returns(dispid::GetPortsCount, 2);
    // The failure hits port 1 of 2. Port 2 is not hung up, the library is not shut down and the
    // close is refused, so the user still has a window to try again from.
    board.fails(dispid::HangUp, ole::E_FAIL);

    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(boxes.boxes(), std::vector<vcl::MessageBoxRequest>{errorBox("Unspecified error.")});
    const std::vector<ControlCall> firstAttempt{
        {dispid::DriverEnabled, ole::InvokeKind::PropertyGet, {}},
        op(dispid::GetPortsCount),
        op(dispid::HangUp, {i2(1)}),
    };
    EXPECT_EQ(board.calls(), firstAttempt) << describe(board.calls());

    // The second attempt keeps no memory of the first: it reads the property and the port count
    // again and starts over at port 1.
    board.clearCalls();
    board.returns(dispid::HangUp, 0);
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(board.calls(), (std::vector<ControlCall>{
                                 {dispid::DriverEnabled, ole::InvokeKind::PropertyGet, {}},
                                 op(dispid::GetPortsCount),
                                 op(dispid::HangUp, {i2(1)}),
                                 op(dispid::HangUp, {i2(2)}),
                                 op(dispid::ShutdownLibrary),
                             }));
}

} // namespace
