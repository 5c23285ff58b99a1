// Rings and caller identifications from the control; "Exibe Bina no Log", "Atende", "Desligar".

#include "telephony/quirofoneLib_TLB.h"
#include "window_fixture.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

class LineEventsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        startLibrary();
    }
    // These two helpers raise the events as the control would, with a port that need not match the
    // port box.
    void ring(std::int16_t port) { board.control().fire(dispid::OnRingDetected, {i2(port)}); }
    void callerId(std::int16_t port, const char16_t* number) {
        board.control().fire(dispid::OnCallerID, {i2(port), bstr(number)});
    }
};

TEST_F(LineEventsTest, RingIsLoggedForThePortOfTheEvent) {
    // The box says 1 while the events carry 3 and -2, so a line that took its port from the box
    // would show. A negative port is logged without a check.
    window->txtPorta->setText("1");
    ring(3);
    ring(-2);
    EXPECT_EQ(logLines(), QStringList({line(3, "Ring....."), line(-2, "Ring.....")}));
    EXPECT_TRUE(board.operations().empty());
}

struct NameCase {
    QString name;
    const char* expected;
};

// Only a name of exactly one blank drops the "Nome" part. An empty name and one of two blanks both
// keep the label, so the comparison is with " " and does not trim.
TEST_F(LineEventsTest, CallerIsLoggedWithTheNameUnlessItIsOneBlank) {
    const NameCase cases[] = {
        {"Maria José", "Número Identificado: 1133224455 - Nome:Maria José"},
        {" ", "Número Identificado: 1133224455"},
        {"", "Número Identificado: 1133224455 - Nome:"},
        {"  ", "Número Identificado: 1133224455 - Nome:  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        window->memLog->clear();
        board.clearCalls();
        board.returnsText(dispid::GetCallerName, c.name);
        callerId(2, u"1133224455");
        EXPECT_EQ(logLines(), QStringList({line(2, QString::fromUtf8(c.expected))}));
        // The name is asked for with the port of the event, 2, and exactly once per
        // identification.
        EXPECT_EQ(board.operations(), std::vector<ControlCall>{op(dispid::GetCallerName, {i2(2)})});
        EXPECT_EQ(UltimoNumero, "1133224455");
    }
}

TEST_F(LineEventsTest, ShowNumberRepeatsTheLatestUnderThePortBox) {
    board.returnsText(dispid::GetCallerName, " ");
    callerId(2, u"1111");
    // One number is kept for the whole program, not one per port: the call on port 4 replaces that
    // of port 2, and the button shows 2222 under port 1, the value of the box.
    callerId(4, u"2222");
    window->txtPorta->setText("1");
    window->memLog->clear();
    window->btnExibe->click();
    EXPECT_EQ(logLines(), QStringList({line(1, "NÚMERO: 2222")}));
}

TEST_F(LineEventsTest, ShowNumberBeforeAnyIdentificationShowsNothingAfterTheLabel) {
    window->btnExibe->click();
    EXPECT_EQ(logLines(), QStringList({line(1, "NÚMERO: ")}));
    EXPECT_TRUE(board.operations().empty());
}

TEST_F(LineEventsTest, EventRaisedInsideTheNameQueryIsHandledAtOnce) {
    board.on(dispid::GetCallerName,
             [this](const ControlCall&, ole::Variant& result, ole::ExcepInfo&) {
                 // The ring is raised while the identification is still waiting for the name. Its
                 // line comes first because the identification writes its own line only after the
                 // query returns.
                 ring(5);
                 result = ole::Variant::bstr(u"Ana");
                 return ole::S_OK;
             });
    callerId(5, u"99");
    EXPECT_EQ(logLines(),
              QStringList({line(5, "Ring....."), line(5, "Número Identificado: 99 - Nome:Ana")}));
}

TEST_F(LineEventsTest, FailingNameQueryShowsTheErrorBoxAndLaterEventsStillArrive) {
    board.fails(dispid::GetCallerName, ole::E_FAIL);
    callerId(1, u"123");
    EXPECT_EQ(boxes.boxes(), std::vector<vcl::MessageBoxRequest>{errorBox("Unspecified error.")});
    EXPECT_TRUE(logLines().isEmpty());
    // The number is stored after the name query, so a failing query leaves the earlier value, here
    // still empty.
    EXPECT_EQ(UltimoNumero, "") << "the number is remembered only after the name";
    // The failure must not leave the window deaf to events: the ring after it is handled as usual.
    ring(1);
    EXPECT_EQ(logLines(), QStringList({line(1, "Ring.....")}));
}

struct CallButtonCase {
    const char* button;
    ControlCall call;
    const char* message;
};

TEST_F(LineEventsTest, AnswerAndHangUpCallTheControlAndLogWhateverItAnswers) {
    const CallButtonCase cases[] = {
        {"btnAtende", op(dispid::Pickup, {i2(2), i4(100)}), "Atendeu....."},
        {"btnDesliga", op(dispid::HangUp, {i2(2)}), "Desligou....."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // An answer of -1 is set to show that the result is ignored: the line is logged all the
        // same.
        board.returns(c.call.id, -1);
        window->memLog->clear();
        board.clearCalls();
        window->txtPorta->setText("2");
        // The button is looked up by its object name, so renaming it in the form breaks this table
        // at run time, not when compiling.
        window->findChild<QPushButton*>(c.button)->click();
        EXPECT_EQ(board.operations(), std::vector<ControlCall>{c.call});
        EXPECT_EQ(logLines(), QStringList({line(2, c.message)}));

        // A port that is not a number: no call at all.
        board.clearCalls();
        window->memLog->clear();
        // Digits followed by a letter are refused as a whole; the 2 in front is not used as the
        // port.
        window->txtPorta->setText("2x");
        window->findChild<QPushButton*>(c.button)->click();
        EXPECT_TRUE(board.operations().empty());
        EXPECT_TRUE(logLines().isEmpty());
        // The boxes are not cleared between cases, so only the latest one is compared.
        EXPECT_EQ(boxes.boxes().back(), errorBox("'2x' is not a valid integer value."));
    }
}

TEST_F(LineEventsTest, AnswerAndHangUpWorkBeforeTheLibraryStarts) {
    // The fixture has already started the library in its window. A new window is needed to see the
    // buttons as they are before any start.
    window.reset();
    showWindow();
    EXPECT_TRUE(window->btnAtende->isEnabled());
    EXPECT_TRUE(window->btnDesliga->isEnabled());
    window->memLog->clear();
    board.clearCalls();
    window->btnAtende->click();
    window->btnDesliga->click();
    // Nothing has been typed in the new window, so the 1 in both calls is the port box's initial
    // value.
    EXPECT_EQ(board.operations(), (std::vector<ControlCall>{op(dispid::Pickup, {i2(1), i4(100)}),
                                                            op(dispid::HangUp, {i2(1)})}));
    EXPECT_EQ(logLines(), QStringList({line(1, "Atendeu....."), line(1, "Desligou.....")}));
    EXPECT_TRUE(boxes.boxes().empty());
}

} // namespace
