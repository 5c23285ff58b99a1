// The port box is read at every step that uses the port, never once per handler: here the
// control moves the box on by one during each call, so every call and line shows which reading
// of the box it was given.

#include "window_fixture.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

class PortBoxTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        startLibrary();
        // One handler serves every operation the buttons use, also those that take no port, such
        // as StartLibrary. Each call therefore moves the box on by exactly one.
        for (const ole::DispId id :
             {dispid::StartLibrary, dispid::GetErrorDescription, dispid::GetPortsCount,
              dispid::SetSilenceThreshold, dispid::SetTwist, dispid::IdleSettings,
              dispid::IdleStart, dispid::IdleAbort, dispid::ShutdownLibrary, dispid::Pickup,
              dispid::HangUp})
            board.on(id, [this](const ControlCall&, ole::Variant& result, ole::ExcepInfo&) {
                // The arguments of the call were read before the control runs, so a call carries
                // the old value, and whatever reads the box next sees the new one.
                window->txtPorta->setText(QString::number(window->txtPorta->text().toInt() + 1));
                // Zero is the success answer for the steps that check their result, so each
                // handler runs to its end. As a port count it is simply shown.
                result = ole::Variant::i2(0);
                return ole::S_OK;
            });
    }
};

struct PortCase {
    const char* button;
    std::vector<ControlCall> calls;
    // The number in each pair is the port expected at the head of the log line, which is the box's
    // value when the line is written.
    std::vector<std::pair<int, const char*>> lines;
};

ControlCall idleSettings(std::int16_t port) {
    return op(dispid::IdleSettings, {i2(port), vbool(true), i2(2), i2(1000), vbool(true),
                                     vbool(true), i2(0), i2(1000), i2(20), bstr(u"@")});
}

TEST_F(PortBoxTest, EveryUseOfThePortReadsTheBoxAgain) {
    // For "btnInicia" the box starts at 1. StartLibrary and GetErrorDescription move it to 3,
    // where the first line is logged. GetPortsCount makes it 4, the threshold call takes 4 and the
    // twist call 5, so the TWIST line has 6. IdleSettings takes 6 and its line has 7; IdleStart
    // takes 7 and its line has 8.
    const PortCase cases[] = {
        {"btnInicia",
         {op(dispid::StartLibrary), op(dispid::GetErrorDescription, {i2(0)}),
          op(dispid::GetPortsCount), op(dispid::SetSilenceThreshold, {i2(4), i2(-30)}),
          op(dispid::SetTwist, {i2(5), i2(10), i2(0)}), idleSettings(6),
          op(dispid::IdleStart, {i2(7)})},
         {{3, "Placa inicializada com sucesso"},
          {6, "TWIST 1 : 10 TWIST 2 : 0 Limiar: -30"},
          {7, "Propriedades setadas com sucesso -IdleSettings 0"},
          {8, "Monitoração iniciada com sucesso"}}},
        {"btnAplica",
         {op(dispid::SetSilenceThreshold, {i2(1), i2(-30)}),
          op(dispid::SetTwist, {i2(2), i2(10), i2(0)}), idleSettings(3),
          op(dispid::IdleStart, {i2(4)})},
         {{3, "TWIST 1 : 10 TWIST 2 : 0 Limiar: -30"},
          {4, "Propriedades setadas com sucesso -IdleSettings 0"},
          {5, "Monitoração iniciada com sucesso"}}},
        {"btnFinaliza",
         {op(dispid::IdleAbort, {i2(1)}), op(dispid::ShutdownLibrary)},
         {{2, "Finalizou IdleAbort..."}, {3, "Placa finalizada com sucesso"}}},
        {"btnAtende", {op(dispid::Pickup, {i2(1), i4(100)})}, {{2, "Atendeu....."}}},
        {"btnDesliga", {op(dispid::HangUp, {i2(1)})}, {{2, "Desligou....."}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Earlier cases switch some of these off: a start disables "Inicia", and a stop disables
        // "Finaliza". A disabled button would ignore the click and the case would see no calls.
        for (QPushButton* b : {window->btnInicia, window->btnFinaliza, window->btnAplica})
            b->setEnabled(true);
        // Every row of the table counts from 1, so the box must go back to it after the previous
        // case moved it on.
        window->txtPorta->setText("1");
        window->memLog->clear();
        board.clearCalls();

        window->findChild<QPushButton*>(c.button)->click();

        // A copy, so that the token can be cut off it while the failure message below still prints
        // the calls in full. An argument of another type is not cut, and the comparison then
        // fails.
        std::vector<ControlCall> calls = board.operations();
        // The error description's buffer is a token of the moment; its type is what counts here.
        for (auto& call : calls)
            if (call.id == dispid::GetErrorDescription && call.args.size() == 2 &&
                call.args[1].type() == ole::VarType::I4)
                call.args.pop_back();
        EXPECT_EQ(calls, c.calls) << describe(board.operations());
        QStringList expected;
        for (const auto& [port, message] : c.lines)
            expected << line(port, QString::fromUtf8(message));
        EXPECT_EQ(logLines(), expected);
        EXPECT_TRUE(boxes.boxes().empty());
    }
}

} // namespace
