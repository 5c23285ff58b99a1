// The window driven as an operator drives it (clicks on its buttons, typing in its boxes) on the
// virtual board's own control, with the board's clock run by the test. What the log shows is
// checked against what the simulated exchange really placed on the line.

#include "platform/ole/class_registry.h"
#include "platform/vcl/message_box.h"
#include "quirofone/board/caller.h"
#include "quirofone/board/clock.h"
#include "quirofone/board/manual_clock.h"
#include "quirofone/board/simulated_exchange.h"
#include "quirofone/control/quirofone_control.h"
#include "quirofone/control/registration.h"
#include "quirofone/dsp/caller_id_signal.h"
#include "quirofone/dsp/sample_rate.h"
#include "quirofone_ids.h"
#include "telephony/quirofoneLib_TLB.h"
#include "ui/Bina.h"
#include "ui/auto_size_label.h"

#include "fake_modem.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sndfile.h>

#include <memory>
#include <ostream>
#include <set>

// Log lines print as text when an expectation fails.
static void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using quirofone::board::SimulatedExchange;
using quirofone::dsp::MessageFormat;
using quirofone::dsp::Signalling;
using Kind = quirofone::dsp::SignalKind;

// The six ways the exchange sends a caller ID.
const Kind kDtmf{Signalling::Dtmf}, kMf{Signalling::Mf};
const Kind kBell202{Signalling::Bell202, MessageFormat::Mdmf};
const Kind kBell202Sdmf{Signalling::Bell202, MessageFormat::Sdmf};
const Kind kV23{Signalling::V23, MessageFormat::Mdmf};
const Kind kNtt{Signalling::Ntt, MessageFormat::Mdmf};

class BoardDemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Never the user's own configuration: a folder of the test's, empty unless it writes one.
        ASSERT_TRUE(config.isValid());
        setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
        unsetenv("LC_ALL");
        setenv("LC_TIME", "C.UTF-8", 1);
        setenv("LC_CTYPE", "C.UTF-8", 1);
        UltimoNumero.clear();
        TipoDeteccao = 0;
        quirofone::board::setClockForNewBoards(clock);
        quirofone::registerControl();
    }
    void TearDown() override {
        window.reset();
        ole::ClassRegistry::instance().unregisterClass(
            ole::Guid::fromString(quirofone::ids::kClassId));
        quirofone::board::setClockForNewBoards(nullptr);
    }

    void writeConfig(const QByteArray& ini) {
        ASSERT_TRUE(QDir(config.path()).mkpath("quirofone"));
        QFile file(config.filePath("quirofone/quirofone.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ini);
    }

    // As the program opens it: the control's window first, then the form.
    void openWindow() {
        window = std::make_unique<TForm1>();
        window->setTimeSource([] { return QTime(9, 15, 0); });
        window->Qfon->HandleNeeded();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void click(QAbstractButton* button) {
        ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Clicks into the box, selects what is there and types over it.
    void type(QLineEdit* box, const QString& text) {
        QTest::mouseClick(box, Qt::LeftButton);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
        ASSERT_EQ(box->text(), text);
    }

    void runSeconds(double s) { clock->advance(static_cast<std::int64_t>(s * 1000)); }

    // Runs until the port's exchange has ended `calls` calls and is between calls.
    bool runCalls(int port, std::size_t calls, int limitS) {
        for (int elapsed = 0; elapsed < limitS * 10; ++elapsed) {
            const auto& placed = exchange(port).placedCalls();
            if (placed.size() >= calls && !exchange(port).callInProgress())
                return true;
            clock->advance(100);
        }
        return false;
    }

    SimulatedExchange& exchange(int port) {
        auto control = std::dynamic_pointer_cast<quirofone::control::QuirofoneControl>(
            window->Qfon->OleObject());
        EXPECT_NE(control, nullptr);
        auto* p = control->board().port(port);
        EXPECT_NE(p, nullptr) << "port " << port;
        return dynamic_cast<SimulatedExchange&>(p->source());
    }

    // The log's messages for one port, without the time and port.
    QStringList portLog(int port) const {
        const QString prefix = QStringLiteral("<09:15:00>%1 -> ").arg(port);
        QStringList out;
        for (const QString& line : window->memLog->toPlainText().split(u'\n'))
            if (line.startsWith(prefix))
                out << line.mid(prefix.size());
        return out;
    }
    QStringList identifications(int port) const {
        return portLog(port).filter(QRegularExpression("^Número Identificado: "));
    }

    // What the window should log for a call the exchange placed: the number as sent and, where
    // the message has a name field (FSK, multiple data), the name as the line carries it.
    static QString identification(const SimulatedExchange::PlacedCall& call) {
        QString text = QStringLiteral("Número Identificado: ") + call.caller.number;
        const QString name = quirofone::board::lineName(call.caller.name);
        if (quirofone::dsp::carriesName(call.kind) && !name.isEmpty())
            text += QStringLiteral(" - Nome:") + name;
        return text;
    }

    // The whole log as lines.
    QStringList log() const { return window->memLog->toPlainText().split(u'\n'); }

    // What the window logs for a successful start with the defaults it fills in, for `port`.
    static QStringList startLines(int port) {
        const QString p = QStringLiteral("<09:15:00>%1 -> ").arg(port);
        return {p + "Placa inicializada com sucesso", p + "TWIST 1 : 10 TWIST 2 : 0 Limiar: -30",
                p + "Propriedades setadas com sucesso -IdleSettings 0",
                p + "Monitoração iniciada com sucesso"};
    }
    // The two version lines the window logs when it is shown.
    static QStringList versionLines() {
        using quirofone::control::QuirofoneControl;
        return {"<09:15:00>0 -> Versão DLL -> " +
                    QString::fromUtf8(QuirofoneControl::kDriverVersion.data(),
                                      QuirofoneControl::kDriverVersion.size()),
                "<09:15:00>0 -> Versão OCX -> " +
                    QString::fromUtf8(QuirofoneControl::kControlVersion.data(),
                                      QuirofoneControl::kControlVersion.size())};
    }

    QTemporaryDir config;
    std::shared_ptr<quirofone::board::ManualClock> clock =
        std::make_shared<quirofone::board::ManualClock>();
    vcl::ScopedRecordingPresenter boxes;
    std::unique_ptr<TForm1> window;
};

TEST_F(BoardDemoTest, NewcomerSeesRingsAndTheNumberTheExchangePlacedWithinAMinute) {
    openWindow();
    click(window->btnInicia);
    ASSERT_EQ(log(), versionLines() + startLines(1));

    const QRegularExpression identified("^Número Identificado: [0-9]+$");
    int elapsedMs = 0;
    for (; elapsedMs < 60'000 && identifications(1).isEmpty(); elapsedMs += 100)
        clock->advance(100);
    ASSERT_LT(elapsedMs, 60'000) << window->memLog->toPlainText().toStdString();
    // Let that call ring out.
    ASSERT_TRUE(runCalls(1, 1, 60));

    const auto& placed = exchange(1).placedCalls();
    ASSERT_FALSE(placed.empty());
    EXPECT_EQ(placed[0].kind, kDtmf);
    EXPECT_TRUE(placed[0].callerIdComplete);
    EXPECT_EQ(identifications(1), QStringList{identification(placed[0])});
    EXPECT_TRUE(identified.match(identifications(1).value(0)).hasMatch());
    EXPECT_EQ(portLog(1).count("Ring....."), 5) << "the exchange rings five times unanswered";
    // Only the monitored port reports, although every port's exchange calls.
    EXPECT_FALSE(exchange(2).placedCalls().empty());
    EXPECT_TRUE(portLog(2).isEmpty()) << window->memLog->toPlainText().toStdString();
    EXPECT_TRUE(boxes.boxes().empty());
}

// Which calls the window identifies: those in the signalling it listens for.
struct SignallingCase {
    const char* name;
    const char* signalling; // the port's rotation in quirofone.ini; none: the default rotation
    bool mfp;               // "MFP" chosen and applied
    bool fsk;               // "Habilita detecção FSK" ticked after the start
    std::set<Kind> identified;
};

class SignallingChoice : public BoardDemoTest,
                         public ::testing::WithParamInterface<SignallingCase> {};

TEST_P(SignallingChoice, IdentifiesExactlyTheCallsInTheChosenSignalling) {
    const auto& c = GetParam();
    if (c.signalling)
        writeConfig(QByteArray("[port1]\nfirst_call=2\ninterval_min=5\ninterval_max=10\n"
                               "signalling=") +
                    c.signalling + "\n");
    openWindow();
    click(window->btnInicia);
    if (c.fsk)
        click(window->ckHabilitaFSK);
    if (c.mfp) {
        click(window->optMFP);
        click(window->btnAplica);
        ASSERT_EQ(portLog(1).filter("Propriedades setadas com sucesso -IdleSettings 1").size(), 1);
    }
    ASSERT_EQ(window->ckHabilitaFSK->isChecked(), c.fsk);

    // Two turns of the rotation at least.
    ASSERT_TRUE(runCalls(1, 10, 3600));
    QStringList expected;
    std::set<Kind> sent;
    for (const auto& call : exchange(1).placedCalls()) {
        ASSERT_TRUE(call.callerIdComplete);
        sent.insert(call.kind);
        if (c.identified.count(call.kind))
            expected << identification(call);
    }
    for (const Kind k : c.identified)
        ASSERT_TRUE(sent.count(k)) << "the exchange never sent a signalling the case expects";
    EXPECT_EQ(identifications(1), expected) << window->memLog->toPlainText().toStdString();
    EXPECT_EQ(portLog(1).count("Ring....."),
              5 * static_cast<int>(exchange(1).placedCalls().size()));
    EXPECT_TRUE(boxes.boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignallingChoice,
    ::testing::Values(
        SignallingCase{"DefaultRotationDtmfOnly", nullptr, false, false, {kDtmf}},
        SignallingCase{
            "DefaultRotationWithFsk", nullptr, false, true, {kDtmf, kBell202, kV23, kNtt}},
        SignallingCase{
            "DefaultRotationMfpWithFsk", nullptr, true, true, {kMf, kBell202, kV23, kNtt}},
        SignallingCase{"ToneRotationDtmf", "dtmf,mf", false, false, {kDtmf}},
        SignallingCase{"ToneRotationMfp", "dtmf,mf", true, false, {kMf}},
        SignallingCase{"ToneRotationMfpFskOnChangesNothing", "dtmf,mf", true, true, {kMf}},
        SignallingCase{"FskRotationWithoutFsk", "bell202,v23,bell202_sdmf", false, false, {}},
        SignallingCase{"FskRotationWithFskSingleDataHasNoName",
                       "bell202,v23,bell202_sdmf",
                       false,
                       true,
                       {kBell202, kV23, kBell202Sdmf}}),
    [](const auto& info) { return std::string(info.param.name); });

// A caller who withholds the number: the window asks for "@" in its place.
class WithheldNumber : public BoardDemoTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(WithheldNumber, ShowsAsTheTextTheWindowAsksFor) {
    writeConfig(QByteArray("[callers]\n1=- Inês\n[port1]\nfirst_call=2\ninterval_min=5\n"
                           "interval_max=10\nsignalling=") +
                GetParam() + "\n");
    openWindow();
    click(window->btnInicia);
    click(window->ckHabilitaFSK);
    if (QByteArray(GetParam()) == "mf") {
        click(window->optMFP);
        click(window->btnAplica);
    }
    ASSERT_TRUE(runCalls(1, 2, 600));
    const QString name = QByteArray(GetParam()).startsWith("bell") ? " - Nome:Ines" : "";
    EXPECT_EQ(identifications(1), QStringList(2, "Número Identificado: @" + name));
}

INSTANTIATE_TEST_SUITE_P(Signallings, WithheldNumber, ::testing::Values("dtmf", "mf", "bell202"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(BoardDemoTest, FskTickedBeforeTheStartDoesNotReachTheBoard) {
    writeConfig("[port1]\nfirst_call=2\ninterval_min=5\ninterval_max=10\nsignalling=bell202\n");
    openWindow();
    click(window->ckHabilitaFSK);
    click(window->btnInicia);
    ASSERT_TRUE(window->ckHabilitaFSK->isChecked());
    ASSERT_TRUE(runCalls(1, 3, 600));
    EXPECT_TRUE(identifications(1).isEmpty()) << window->memLog->toPlainText().toStdString();

    // Ticking it again (off, then on) on the started board switches it on.
    click(window->ckHabilitaFSK);
    click(window->ckHabilitaFSK);
    const std::size_t before = exchange(1).placedCalls().size();
    ASSERT_TRUE(runCalls(1, before + 2, 600));
    const auto& placed = exchange(1).placedCalls();
    QStringList expected;
    for (std::size_t i = before; i < placed.size(); ++i)
        expected << identification(placed[i]);
    EXPECT_EQ(identifications(1), expected);
    EXPECT_TRUE(expected.front().contains(" - Nome:"));
}

// The box stays ticked through "Finaliza Quirofone" and "Inicia Quirofone", and so does the
// board's FSK detection: an FSK-only line is identified after the restart.
TEST_F(BoardDemoTest, FskTickedAfterTheStartOutlivesARestart) {
    writeConfig("[port1]\nfirst_call=2\ninterval_min=5\ninterval_max=10\nsignalling=bell202\n");
    openWindow();
    click(window->btnInicia);
    click(window->ckHabilitaFSK);
    click(window->btnFinaliza);
    click(window->btnInicia);
    ASSERT_TRUE(window->ckHabilitaFSK->isChecked());

    ASSERT_TRUE(runCalls(1, 2, 600));
    QStringList expected;
    for (const auto& call : exchange(1).placedCalls())
        expected << identification(call);
    EXPECT_EQ(identifications(1), expected) << window->memLog->toPlainText().toStdString();
    EXPECT_TRUE(expected.front().contains(" - Nome:"));
}

// A typo in "Porta:" breaks "Inicia Quirofone" off after the board started; once it is mended
// the next click starts (the board runs on) and monitors as the first would have.
TEST_F(BoardDemoTest, AStartBrokenOffByATypoInPortaRecoversAtTheNextClick) {
    writeConfig("[port1]\nfirst_call=2\ninterval_min=5\ninterval_max=10\nsignalling=dtmf\n");
    openWindow();
    type(window->txtPorta, "1q");
    click(window->btnInicia);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "'1q' is not a valid integer value.");
    EXPECT_TRUE(window->Qfon->DriverEnabled());
    EXPECT_EQ(log(), versionLines());

    type(window->txtPorta, "1");
    click(window->btnInicia);
    EXPECT_EQ(log(), versionLines() + startLines(1));
    EXPECT_FALSE(window->btnInicia->isEnabled());
    EXPECT_TRUE(window->btnFinaliza->isEnabled());
    EXPECT_EQ(window->lblNumPortas->text(), "4");

    ASSERT_TRUE(runCalls(1, 2, 600));
    QStringList expected;
    for (const auto& call : exchange(1).placedCalls())
        expected << identification(call);
    EXPECT_EQ(identifications(1), expected);
    EXPECT_EQ(boxes.boxes().size(), 1u);
}

TEST_F(BoardDemoTest, AnotherPortTypedIntoPortaIsMonitoredToo) {
    writeConfig("[port2]\nfirst_call=2\ninterval_min=5\ninterval_max=10\nsignalling=mf\n");
    openWindow();
    click(window->btnInicia);
    type(window->txtPorta, "2");
    click(window->optMFP);
    click(window->btnAplica);
    EXPECT_EQ(portLog(2), QStringList({"TWIST 1 : 10 TWIST 2 : 0 Limiar: -30",
                                       "Propriedades setadas com sucesso -IdleSettings 1",
                                       "Monitoração iniciada com sucesso"}));

    ASSERT_TRUE(runCalls(2, 3, 600));
    QStringList expected;
    for (const auto& call : exchange(2).placedCalls())
        expected << identification(call);
    EXPECT_EQ(identifications(2), expected);
    EXPECT_EQ(portLog(2).count("Ring....."), 15);
}

TEST_F(BoardDemoTest, AtendeStopsTheRingingAndDesligarEndsTheCall) {
    writeConfig("[port1]\nfirst_call=2\ninterval_min=30\ninterval_max=30\nsignalling=dtmf\n"
                "talk=3600\n");
    openWindow();
    click(window->btnInicia);
    int elapsedMs = 0;
    for (; elapsedMs < 30'000 && !portLog(1).contains("Ring....."); elapsedMs += 100)
        clock->advance(100);
    ASSERT_LT(elapsedMs, 30'000) << window->memLog->toPlainText().toStdString();
    ASSERT_EQ(portLog(1).count("Ring....."), 1);

    click(window->btnAtende);
    EXPECT_EQ(portLog(1).back(), "Atendeu.....");
    runSeconds(60);
    EXPECT_EQ(portLog(1).count("Ring....."), 1) << window->memLog->toPlainText().toStdString();
    ASSERT_EQ(exchange(1).placedCalls().size(), 1u);
    EXPECT_TRUE(exchange(1).placedCalls()[0].answered);
    EXPECT_TRUE(exchange(1).callInProgress()) << "the caller stays on the line";

    click(window->btnDesliga);
    EXPECT_EQ(portLog(1).back(), "Desligou.....");
    runSeconds(1);
    EXPECT_FALSE(exchange(1).callInProgress());
    EXPECT_NE(exchange(1).placedCalls()[0].endSample, 0u);

    // Back on hook, the port takes the next call, which rings out.
    ASSERT_TRUE(runCalls(1, 2, 120));
    EXPECT_EQ(portLog(1).count("Ring....."), 6);
    EXPECT_EQ(identifications(1).size(), 2);
    EXPECT_TRUE(boxes.boxes().empty());
}

// A sound file played into a port, looped, with rings in each pass: the window identifies the
// caller in every pass, as on a live line.
TEST_F(BoardDemoTest, ALoopedRecordingIsIdentifiedInEveryPass) {
    quirofone::dsp::CallerIdSignalOptions options;
    options.leadMs = 500;
    options.tailMs = 500;
    std::vector<std::int16_t> audio =
        quirofone::dsp::CallerIdSignal::render("4133334444", "", kDtmf, options);
    audio.resize(audio.size() + quirofone::dsp::samplesFromMs(8000)); // room for the rings
    ASSERT_TRUE(QDir(config.path()).mkpath("quirofone"));
    SF_INFO info{};
    info.samplerate = quirofone::dsp::kSampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file =
        sf_open(QFile::encodeName(config.filePath("quirofone/chamada.wav")), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_writef_short(file, audio.data(), static_cast<sf_count_t>(audio.size()));
    sf_close(file);
    writeConfig("[port1]\nsource=recording\nfile=chamada.wav\nloop=true\nrings=2\n"
                "ring_start=4\nring_on=1000\nring_off=2000\n");

    openWindow();
    click(window->btnInicia);
    const double passS = static_cast<double>(audio.size()) / quirofone::dsp::kSampleRate;
    runSeconds(3 * passS + 0.2);
    const QString number = "Número Identificado: 4133334444";
    EXPECT_EQ(portLog(1).filter(QRegularExpression("^(Ring|Número)")),
              QStringList({number, "Ring.....", "Ring.....", number, "Ring.....", "Ring.....",
                           number, "Ring.....", "Ring....."}))
        << window->memLog->toPlainText().toStdString();
    EXPECT_TRUE(boxes.boxes().empty());
}

// A caller-ID modem on a port, reached through a pseudo-terminal: the caller it reports, in its
// formatted text and as the whole message in hex, is the window's "Número Identificado".
TEST_F(BoardDemoTest, AModemsCallerShowsWithItsNumberAndName) {
    bina::testing::FakeModem modem(config.path().toStdString());
    writeConfig(QStringLiteral("[board]\nports=1\n[port1]\nsource=modem\ndevice=%1\n")
                    .arg(QString::fromStdString(modem.path()))
                    .toUtf8());
    openWindow();
    click(window->btnInicia);
    ASSERT_EQ(portLog(1).first(), "Placa inicializada com sucesso")
        << window->memLog->toPlainText().toStdString();
    click(window->ckHabilitaFSK);
    modem.send("\r\nRING\r\n\r\nDATE = 0321\r\nTIME = 1405\r\nNMBR = 11987654321\r\n"
               "NAME = JOSE DA SILVA\r\n\r\nRING\r\n");
    runSeconds(0.2);
    // MDMF: number 2125554321, name MARIA, checksum.
    modem.send("RING\r\n8013020A3231323535353433323107054D41524941ED\r\nRING\r\n");
    runSeconds(0.2);
    EXPECT_EQ(portLog(1).filter(QRegularExpression("^(Ring|Número)")),
              QStringList({"Ring.....", "Número Identificado: 11987654321 - Nome:JOSE DA SILVA",
                           "Ring.....", "Ring.....", "Número Identificado: 2125554321 - Nome:MARIA",
                           "Ring....."}))
        << window->memLog->toPlainText().toStdString();
    EXPECT_TRUE(boxes.boxes().empty());
}

// A configuration the board cannot use: the start fails with a line that names the file and
// the line, the board stays stopped, and a corrected file starts it.
struct ConfigErrorCase {
    const char* name;
    const char* ini;
    int code;
    const char* where; // after the file's name (its folder is left out where the text is long)
};

class ConfigErrors : public BoardDemoTest, public ::testing::WithParamInterface<ConfigErrorCase> {};

TEST_P(ConfigErrors, ShowInTheLogAndACorrectedFileStarts) {
    const auto& c = GetParam();
    writeConfig(c.ini);
    openWindow();
    click(window->btnInicia);
    const QString failure = QStringLiteral("Erro na Inicialização. Código : %1 (").arg(c.code);
    const auto failed = portLog(1).filter(failure);
    ASSERT_EQ(failed.size(), 1) << window->memLog->toPlainText().toStdString();
    EXPECT_TRUE(failed[0].contains(QStringLiteral("quirofone.ini") + QString::fromUtf8(c.where)))
        << failed[0].toStdString();
    EXPECT_EQ(window->lblNumPortas->text(), "0");
    EXPECT_TRUE(window->btnInicia->isEnabled());
    EXPECT_FALSE(window->Qfon->DriverEnabled());

    writeConfig("[board]\nports=2\n");
    window->memLog->clear();
    click(window->btnInicia);
    EXPECT_EQ(log(), startLines(1));
    EXPECT_EQ(window->lblNumPortas->text(), "2");
    EXPECT_TRUE(boxes.boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigErrors,
    ::testing::Values(ConfigErrorCase{"UnknownKey", "[board]\nports=2\n\n[port1]\nrigns=3\n", 5,
                                      ", linha 5: chave 'rigns' desconhecida"},
                      ConfigErrorCase{"ValueOutOfRange", "[board]\nports=65\n", 5,
                                      ", linha 2: valor '65' inválido para 'ports'"},
                      ConfigErrorCase{"MissingRecording",
                                      "[port3]\nsource=recording\nfile=nada.wav\n", 6,
                                      ", linha 3: porta 3: não foi possível abrir a gravação '"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardDemoTest, StartReportsTheBoardAndTheLastNumberCanBeShownAgain) {
    openWindow();
    window->btnInicia->click();
    EXPECT_EQ(log(), versionLines() + startLines(1));
    EXPECT_EQ(window->lblNumPortas->text(), "4");

    // Runs the board's time forward until a line matches, at most `limitS` seconds.
    const auto runUntil = [this](const QRegularExpression& pattern, int limitS) {
        for (int elapsed = 0; elapsed < limitS * 1000; elapsed += 100) {
            clock->advance(100);
            if (pattern.match(window->memLog->toPlainText()).hasMatch())
                return true;
        }
        return false;
    };
    EXPECT_TRUE(runUntil(QRegularExpression("<09:15:00>1 -> Ring\\.\\.\\.\\.\\.(\n|$)"), 300))
        << window->memLog->toPlainText().toStdString();
    const QRegularExpression identified(
        "(^|\n)<09:15:00>1 -> Número Identificado: (?<number>[0-9]+)( - Nome:[^\n]*)?(\n|$)");
    EXPECT_TRUE(runUntil(identified, 600)) << window->memLog->toPlainText().toStdString();
    EXPECT_TRUE(boxes.boxes().empty());

    QString last;
    for (auto it = identified.globalMatch(window->memLog->toPlainText()); it.hasNext();)
        last = it.next().captured("number");
    EXPECT_EQ(QString::fromStdString(UltimoNumero), last);
    window->btnExibe->click();
    EXPECT_TRUE(window->memLog->toPlainText().endsWith("\n<09:15:00>1 -> NÚMERO: " + last))
        << window->memLog->toPlainText().toStdString();
}

} // namespace
