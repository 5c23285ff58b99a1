// "Aplicar Conf." and "Habilita detecção FSK".

#include "window_fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Checks what the apply button and the FSK check box do by comparing three records after a click:
// the calls that reached the scripted control in `board`, the log lines, and the message boxes in
// `boxes`. DetectionSettingsTest starts the library first and then follows the path from box text
// to converted number to call to log line, including where that path stops on bad input or a
// failing call. FskTest only shows the window, since the switch has to work without a start.
// Calls, boxes and log pile up within a test, so a loop that compares them whole clears them on
// each pass.
class DetectionSettingsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        startLibrary();
    }
};

// Builds the one IdleSettings call the apply button should send. Only the port and the tone type
// vary; the other eight arguments are fixed here, so a change to any of them in the window has to
// be made here too.
ControlCall idleSettings(std::int16_t port, std::int16_t toneType) {
    return op(dispid::IdleSettings, {i2(port), vbool(true), i2(2), i2(1000), vbool(true),
                                     vbool(true), i2(toneType), i2(1000), i2(20), bstr(u"@")});
}

// Pairs the radio button with the number it stands for in the call, the log and TipoDeteccao: MFP
// is 1, DTMF is 0.
struct ToneCase {
    bool mfp;
    std::int16_t toneType;
};

TEST_F(DetectionSettingsTest, ApplySendsTheSettingsLogsThemAndStartsMonitoring) {
    // MFP goes first so that the 0 expected for DTMF is a change from 1 and not just a starting
    // value.
    for (const auto& c : {ToneCase{true, 1}, ToneCase{false, 0}}) {
        SCOPED_TRACE(c.mfp ? "MFP" : "DTMF");
        // The call list is compared whole further down, so calls left from the start or from the
        // previous tone would break the equality.
        board.clearCalls();
        window->memLog->clear();
        (c.mfp ? window->optMFP : window->optDTMF)->setChecked(true);
        window->txtPorta->setText("2");
        // The leading zero here and the plus sign below make text and number differ: a handler
        // that logged the converted values would write 7 and 3 instead of 07 and +3.
        window->txtTwist1->setText("07");
        window->txtTwist2->setText("+3");
        window->txtLimiarSilencio->setText("-45");

        window->btnAplica->click();

        // The boxes' texts as typed in the log, their values to the control.
        EXPECT_EQ(
            board.operations(),
            (std::vector<ControlCall>{op(dispid::SetSilenceThreshold, {i2(2), i2(-45)}),
                                      op(dispid::SetTwist, {i2(2), i2(7), i2(3)}),
                                      idleSettings(2, c.toneType), op(dispid::IdleStart, {i2(2)})}))
            << describe(board.operations());
        EXPECT_EQ(logLines(),
                  QStringList({line(2, "TWIST 1 : 07 TWIST 2 : +3 Limiar: -45"),
                               line(2, "Propriedades setadas com sucesso -IdleSettings " +
                                           QString::number(c.toneType)),
                               line(2, "Monitoração iniciada com sucesso")}));
        EXPECT_EQ(TipoDeteccao, c.toneType);
        EXPECT_TRUE(boxes.boxes().empty());
    }
}

TEST_F(DetectionSettingsTest, PortIsPassedAsItsLow16BitsAndLoggedAsTyped) {
    // 65537 is 0x10001, so its low 16 bits are 1: the control gets port 1 while the log keeps
    // 65537.
    window->txtPorta->setText("65537");
    window->btnAplica->click();
    const auto calls = board.operations();
    // Without this check an empty call list would let the loop below pass without comparing
    // anything.
    ASSERT_EQ(calls.size(), 4u);
    for (const auto& call : calls)
        EXPECT_EQ(call.args.at(0), i2(1)) << describe(call);
    // The empty message turns the expected line into a prefix, so only the part up to the message
    // is compared.
    EXPECT_TRUE(logLines().first().startsWith(line(65537, "")));
}

// `settings` and `start` are what the control returns from IdleSettings and IdleStart; the two
// texts are the log lines those results should give.
struct ResultCase {
    std::int16_t settings, start;
    const char* settingsLine;
    const char* startLine;
};

TEST_F(DetectionSettingsTest, EachResultIsLoggedAndAFailedSettingStillStartsMonitoring) {
    // Zero alone counts as success: 4, 3, -1 and -9 all log an error. The IdleStart line carries
    // the code, as in ret=3, while the IdleSettings error line leaves it out.
    const ResultCase cases[] = {
        {4, 0, "Erro ao setar propriedades -IdleSettings", "Monitoração iniciada com sucesso"},
        {0, 3, "Propriedades setadas com sucesso -IdleSettings 0",
         "Erro ao iniciar a monitoração - ret=3"},
        {-1, -9, "Erro ao setar propriedades -IdleSettings",
         "Erro ao iniciar a monitoração - ret=-9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settingsLine);
        window->memLog->clear();
        board.clearCalls();
        // Both results are scripted on every pass, so no case depends on what the one before it
        // set.
        board.returns(dispid::IdleSettings, c.settings);
        board.returns(dispid::IdleStart, c.start);
        window->btnAplica->click();
        // Nothing is typed in this test, so these are the values the boxes hold after SetUp: port
        // 1, twists 10 and 0, threshold -30.
        EXPECT_EQ(logLines(), QStringList({line(1, "TWIST 1 : 10 TWIST 2 : 0 Limiar: -30"),
                                           line(1, c.settingsLine), line(1, c.startLine)}));
        EXPECT_EQ(board.operations().back(), op(dispid::IdleStart, {i2(1)}));
    }
}

// `box` is an object name, looked up with findChild, so it must match the name set on the line
// edit.
struct BadBoxCase {
    const char* box;
    std::vector<ControlCall> callsBefore;
};

TEST_F(DetectionSettingsTest, BoxThatIsNotANumberAbortsAtItsStep) {
    // Threshold and port are both converted before the first call, so a bad one sends nothing. The
    // twist boxes are converted after SetSilenceThreshold has gone out, so a bad twist leaves the
    // new threshold already sent.
    const BadBoxCase cases[] = {
        {"txtLimiarSilencio", {}},
        {"txtPorta", {}},
        {"txtTwist2", {op(dispid::SetSilenceThreshold, {i2(1), i2(-30)})}},
        {"txtTwist1", {op(dispid::SetSilenceThreshold, {i2(1), i2(-30)})}},
    };
    for (const auto& c : cases) {
        for (const char* text : {"", "1,5"}) {
            SCOPED_TRACE(std::string(c.box) + " '" + text + "'");
            board.clearCalls();
            boxes.clear();
            window->memLog->clear();
            // All four boxes go back to good values first, because the previous pass left bad text
            // in one of them and that would be reported instead.
            window->txtPorta->setText("1");
            window->txtTwist1->setText("10");
            window->txtTwist2->setText("0");
            window->txtLimiarSilencio->setText("-30");
            window->findChild<QLineEdit*>(c.box)->setText(text);

            window->btnAplica->click();

            EXPECT_EQ(board.operations(), c.callsBefore) << describe(board.operations());
            EXPECT_EQ(boxes.boxes(),
                      std::vector<vcl::MessageBoxRequest>{errorBox(
                          QStringLiteral("'%1' is not a valid integer value.").arg(text))});
            // Even the TWIST line is missing, because it is written only once every box has been
            // converted.
            EXPECT_TRUE(logLines().isEmpty());
        }
    }
}

struct OrderCase {
    const char *threshold, *port, *twist2, *twist1;
    const char* reported;
    std::vector<ControlCall> callsBefore;
};

// With several bad boxes, the one the error names is the first converted.
TEST_F(DetectionSettingsTest, BoxesAreConvertedThresholdPortTwist2Twist1) {
    const ControlCall threshold = op(dispid::SetSilenceThreshold, {i2(1), i2(-30)});
    // Each row repairs the box that the row above reported, and each bad box holds its own letter,
    // so the quoted text tells which one was reached. In the third row threshold and port are
    // good, both twists are bad, and the error names "b": the second twist is converted before the
    // first.
    const OrderCase cases[] = {
        {"s", "p", "b", "a", "s", {}},
        {"-30", "p", "b", "a", "p", {}},
        {"-30", "1", "b", "a", "b", {threshold}},
        {"-30", "1", "0", "a", "a", {threshold}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reported);
        board.clearCalls();
        boxes.clear();
        window->memLog->clear();
        window->txtLimiarSilencio->setText(c.threshold);
        window->txtPorta->setText(c.port);
        window->txtTwist2->setText(c.twist2);
        window->txtTwist1->setText(c.twist1);

        window->btnAplica->click();

        EXPECT_EQ(boxes.boxes(),
                  std::vector<vcl::MessageBoxRequest>{errorBox(
                      QStringLiteral("'%1' is not a valid integer value.").arg(c.reported))});
        EXPECT_EQ(board.operations(), c.callsBefore) << describe(board.operations());
        EXPECT_TRUE(logLines().isEmpty());
    }
}

TEST_F(DetectionSettingsTest, FailingCallAbortsTheApplyAtThatCall) {
    // A failing call is not the same as a non-zero result: it raises an error box, no settings
    // line is logged, and IdleStart is not sent.
    board.fails(dispid::IdleSettings, ole::E_FAIL);
    window->btnAplica->click();
    EXPECT_EQ(logLines(), QStringList({line(1, "TWIST 1 : 10 TWIST 2 : 0 Limiar: -30")}));
    EXPECT_EQ(board.operations().back().id, dispid::IdleSettings);
    EXPECT_EQ(boxes.boxes(), std::vector<vcl::MessageBoxRequest>{errorBox("Unspecified error.")});
}

// ---------------------------------------------------------------------------------------------

class FskTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        showWindowAndForget();
    }
};

TEST_F(FskTest, ToggleSwitchesEveryPortTheControlReportsEvenBeforeStart) {
    // The count is asked again on each toggle. With 3, ports 1 to 3 are switched on; with 2 on the
    // next click, only ports 1 and 2 are switched off.
    board.returns(dispid::GetPortsCount, 3);
    window->ckHabilitaFSK->click();
    EXPECT_EQ(board.operations(),
              (std::vector<ControlCall>{op(dispid::GetPortsCount),
                                        op(dispid::SetFSKDetection, {i2(1), i2(1), i2(0)}),
                                        op(dispid::SetFSKDetection, {i2(2), i2(1), i2(0)}),
                                        op(dispid::SetFSKDetection, {i2(3), i2(1), i2(0)})}));
    board.clearCalls();
    board.returns(dispid::GetPortsCount, 2);
    board.returns(dispid::SetFSKDetection, -1); // not looked at
    window->ckHabilitaFSK->click();
    EXPECT_EQ(board.operations(),
              (std::vector<ControlCall>{op(dispid::GetPortsCount),
                                        op(dispid::SetFSKDetection, {i2(1), i2(0), i2(0)}),
                                        op(dispid::SetFSKDetection, {i2(2), i2(0), i2(0)})}));
    EXPECT_TRUE(logLines().isEmpty());
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(FskTest, NoPortsMeansNoSwitching) {
    // Ports are numbered from 1, so a count of 0 or -1 leaves none to switch, and the count query
    // is the only call.
    for (const std::int16_t count : {std::int16_t(0), std::int16_t(-1)}) {
        board.clearCalls();
        board.returns(dispid::GetPortsCount, count);
        // Inverting the current state makes sure each pass is a real change, since setChecked with
        // the same value emits no signal. It also shows that the handler reacts to a change made
        // in code, not just to a click.
        window->ckHabilitaFSK->setChecked(!window->ckHabilitaFSK->isChecked());
        EXPECT_EQ(board.operations(), std::vector<ControlCall>{op(dispid::GetPortsCount)});
    }
}

} // namespace
