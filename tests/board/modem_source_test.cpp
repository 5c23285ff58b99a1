// A caller-ID modem port against a fake modem on a pseudo-terminal: the start sends the init
// and falls back on the other caller-ID commands, the modem's formatted and unformatted reports
// become the port's events, garbage and partial lines invent nothing, and a modem unplugged and
// plugged in again is set up again and heard again.

#include "board_fixture.h"
#include "captured_warnings.h"
#include "fake_modem.h"

#include "quirofone/board/modem_protocol.h"
#include "quirofone/board/modem_source.h"

#include "quirofone/dsp/caller_id_message.h"

#include <array>

namespace quirofone::board::testing {
namespace {

using bina::testing::FakeModem;

class ModemPort : public BoardFixture {
protected:
    // Starts a board whose port 1 is `modem`, monitoring with FSK on.
    void start(FakeModem& modem, const QString& extra = {}) {
        writeConfig(QStringLiteral("[board]\nports=1\n[port1]\nsource=modem\ndevice=%1\n%2")
                        .arg(QString::fromStdString(modem.path()), extra)
                        .toUtf8());
        const ResultCode code = board->start();
        ASSERT_EQ(code, ResultCode::Ok) << board->describe(toInt(code)).toStdString();
        monitor(1, dsp::Signalling::Dtmf, true);
    }
    // What the window would log of the events: rings and callers, lost and back.
    std::vector<std::string> heard() const {
        std::vector<std::string> out;
        for (const auto& e : events) {
            switch (e.kind) {
            case BoardEvent::Kind::Ring:
                out.push_back("ring");
                break;
            case BoardEvent::Kind::CallerId:
                out.push_back((e.text + " / " + e.name).toStdString());
                break;
            case BoardEvent::Kind::LineOff:
                out.push_back("lost");
                break;
            case BoardEvent::Kind::LineReady:
                out.push_back("back");
                break;
            default:
                break;
            }
        }
        return out;
    }
    using Heard = std::vector<std::string>;

    FakeModem modem{folder.path().toStdString()};
};

std::string hexMessage(const dsp::CallerId& id, dsp::MessageFormat format, bool spoilChecksum) {
    std::array<std::uint8_t, dsp::kMaxMessageBytes> bytes{};
    const std::size_t n = dsp::encodeCallerIdMessage(id, format, bytes);
    if (spoilChecksum)
        bytes[n - 1] ^= 0x01;
    QByteArray raw(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(n));
    return raw.toHex().toUpper().toStdString();
}

TEST_F(ModemPort, TheStartSendsTheInitAndAFormattedCallIsIdentifiedWithItsName) {
    start(modem);
    EXPECT_EQ(modem.commands(), (std::vector<std::string>{"ATZ", "AT+VCID=1"}));
    // On a modem the tone settings are taken and change nothing.
    ASSERT_EQ(board->setTwist(1, 40, 40), ResultCode::Ok);
    ASSERT_EQ(board->setSilenceThreshold(1, 3), ResultCode::Ok);
    modem.send("\r\nRING\r\n\r\nDATE = 0321\r\nTIME = 1405\r\nNMBR = 11987654321\r\n"
               "NAME = JOSE DA SILVA\r\n\r\n");
    runSeconds(0.1);
    modem.send("RING\r\n");
    runSeconds(0.1);
    EXPECT_EQ(heard(), (Heard{"ring", "11987654321 / JOSE DA SILVA", "ring"}));
    EXPECT_EQ(board->callerName(1), "JOSE DA SILVA");
}

TEST_F(ModemPort, AReportWithoutARingAfterItEndsAfterAQuietSecond) {
    start(modem);
    modem.send("RING\r\nNMBR = 4133334444\r\n");
    runSeconds(0.5);
    EXPECT_EQ(heard(), (Heard{"ring"}));
    runSeconds(0.6);
    EXPECT_EQ(heard(), (Heard{"ring", "4133334444 /  "}));
}

// Two calls' reports read late, the second in one read after the first had been quiet for
// longer than a report lasts (a board that fell behind): the second's lines were taken into the
// first, which ended with the second's number and time and the first call lost.
TEST(ModemReportParser, AReadAfterAQuietSecondBeginsANewReportEvenWhenItComesLate) {
    ModemReportParser parser;
    parser.feed("DATE = 0611\r\nTIME = 1430\r\nNMBR = 11987654321\r\n", 0);
    parser.feed("DATE = 0612\r\nTIME = 0915\r\nNMBR = 2125554321\r\n", 2500);
    parser.advance(4000);
    std::vector<std::pair<std::string, std::string>> reports;
    for (LineReport r; parser.poll(r);) {
        ASSERT_EQ(r.kind, LineReport::Kind::CallerId);
        reports.emplace_back(r.callerId.number, r.callerId.dateTime);
    }
    const std::vector<std::pair<std::string, std::string>> expected{{"11987654321", "06111430"},
                                                                    {"2125554321", "06120915"}};
    EXPECT_EQ(reports, expected);
}

// A caller report names the number or why it is absent, however the modem gives it: lines
// with a name and no number, or a whole message with only a date and a name, report nothing.
TEST(ModemReportParser, NeitherANumberNorAReasonForItsAbsenceIsNoCaller) {
    dsp::CallerId nameOnly;
    nameOnly.dateTime = "06111430";
    nameOnly.name = "ANA";
    for (const std::string& text :
         {std::string("DATE = 0611\r\nTIME = 1430\r\nNAME = ANA\r\n"),
          hexMessage(nameOnly, dsp::MessageFormat::Mdmf, false) + "\r\n"}) {
        ModemReportParser parser;
        parser.feed(QByteArray::fromStdString(text), 0);
        parser.advance(2000);
        LineReport r;
        EXPECT_FALSE(parser.poll(r)) << text;
    }
}

TEST_F(ModemPort, AWithheldCallerAndANumberWithLettersAreReportedAsTheModemGivesThem) {
    start(modem);
    modem.send("RING\r\nDATE=0101\r\nTIME=0000\r\nNMBR=P\r\nNAME=P\r\nRING\r\n"
               "NMBR = 0800AJUDA\r\nNAME = O\r\nRING\r\n");
    runSeconds(0.1);
    // The window's idle settings report a withheld number as "@".
    EXPECT_EQ(heard(), (Heard{"ring", "@ /  ", "ring", "0800AJUDA /  ", "ring"}));
}

TEST_F(ModemPort, AnUnformattedCallIsReadThroughTheMessageLayerAndABadChecksumReportsNothing) {
    start(modem, "init=ATZ AT+VCID=2\n");
    EXPECT_EQ(modem.commands(), (std::vector<std::string>{"ATZ", "AT+VCID=2"}));
    dsp::CallerId id;
    id.number = "2125554321";
    id.name = "MARIA";
    id.dateTime = "03211405";
    modem.send("RING\r\n" + hexMessage(id, dsp::MessageFormat::Mdmf, true) + "\r\nRING\r\n");
    runSeconds(1.5);
    modem.send(hexMessage(id, dsp::MessageFormat::Mdmf, false) + "\r\nRING\r\n");
    id.number = "1133334444";
    modem.send(hexMessage(id, dsp::MessageFormat::Sdmf, false) + "\r\n");
    runSeconds(1.5);
    EXPECT_EQ(heard(), (Heard{"ring", "ring", "2125554321 / MARIA", "ring", "1133334444 /  "}));
}

TEST_F(ModemPort, ACallerIdCommandRefusedIsReplacedByTheNextCommonOne) {
    FakeModem refusing(folder.path().toStdString(), {"AT+VCID=1"});
    start(refusing);
    EXPECT_EQ(refusing.commands(), (std::vector<std::string>{"ATZ", "AT+VCID=1", "AT#CID=1"}));
    refusing.send("RING\r\nNMBR = 4133334444\r\nRING\r\n");
    runSeconds(0.1);
    EXPECT_EQ(heard(), (Heard{"ring", "4133334444 /  ", "ring"}));
}

TEST_F(ModemPort, AModemThatRefusesEveryCallerIdCommandFailsTheStartWithItsOwnCode) {
    FakeModem refusing(folder.path().toStdString(),
                       {"AT+VCID=1", "AT#CID=1", "AT%CCID=1", "AT+CID=1"});
    writeConfig(QStringLiteral("[port1]\nsource=modem\n\ndevice=%1\n")
                    .arg(QString::fromStdString(refusing.path()))
                    .toUtf8());
    EXPECT_EQ(board->start(), ResultCode::ModemWithoutCallerId);
    EXPECT_FALSE(board->running());
    const QString text = board->describe(toInt(ResultCode::ModemWithoutCallerId));
    EXPECT_TRUE(text.startsWith("O modem não aceitou nenhum comando de identificação de chamadas"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(", linha 4: porta 1: o modem em '" +
                              QString::fromStdString(refusing.path()) +
                              "' recusou AT+VCID=1, AT#CID=1, AT%CCID=1 e AT+CID=1"))
        << text.toStdString();
}

TEST_F(ModemPort, ADeviceThatDoesNotOpenFailsTheStartNamingIt) {
    const QString missing = QDir(folder.path()).filePath("ttyACM9");
    writeConfig(QStringLiteral("[port1]\nsource=modem\ndevice=%1\n").arg(missing).toUtf8());
    EXPECT_EQ(board->start(), ResultCode::SourceError);
    const QString text = board->describe(toInt(ResultCode::SourceError));
    EXPECT_TRUE(text.contains(", linha 3: porta 1: não foi possível abrir o modem '" + missing))
        << text.toStdString();
}

TEST_F(ModemPort, GarbagePartialLinesAndAReportWithoutANumberInventNothing) {
    start(modem);
    modem.send(std::string("\x01\x02\xff\xfe garbage\r\n") + std::string(5000, 'N') + "\r\n" +
               "NMBR 123\r\nNMBR = 55512\x07" + "34\r\n" + "RING\r\nNAME = ANA\r\nRING\r\n" +
               "NMBR = 4133");
    runSeconds(3);
    EXPECT_EQ(heard(), (Heard{"ring", "ring"}));
    // The partial line was not ended, and is no number; what follows is heard.
    modem.send("\r\nNMBR = 2125554321\r\nRING\r\n");
    runSeconds(0.1);
    EXPECT_EQ(heard(), (Heard{"ring", "ring", "2125554321 /  ", "ring"}));
}

TEST_F(ModemPort, PickupAndHangUpTakeTheModemOffHookAndBack) {
    start(modem);
    ASSERT_EQ(board->pickup(1, 0), ResultCode::Ok);
    ASSERT_TRUE(modem.waitForCommands(3));
    ASSERT_EQ(board->hangUp(1), ResultCode::Ok);
    ASSERT_TRUE(modem.waitForCommands(4));
    EXPECT_EQ(modem.commands(), (std::vector<std::string>{"ATZ", "AT+VCID=1", "ATH1", "ATH0"}));
}

TEST_F(ModemPort, AnUnpluggedModemIsReportedLostAndWhenItIsBackItIsSetUpAndHeardAgain) {
    bina::testing::CapturedWarnings warnings;
    start(modem);
    modem.send("RING\r\nNMBR = 1133");
    runSeconds(0.1);
    modem.unplug();
    runSeconds(3); // tried again every second while it is away
    EXPECT_EQ(heard(), (Heard{"ring", "lost"}));

    modem.plug();
    runSeconds(1);
    ASSERT_TRUE(modem.waitForCommands(1));
    runSeconds(0.02);
    ASSERT_TRUE(modem.waitForCommands(2));
    runSeconds(0.02);
    EXPECT_EQ(modem.commands(), (std::vector<std::string>{"ATZ", "AT+VCID=1"}));
    EXPECT_EQ(heard(), (Heard{"ring", "lost", "back"}));
    modem.send("RING\r\nNMBR = 4133334444\r\nNAME = ANA\r\nRING\r\n");
    runSeconds(0.1);
    EXPECT_EQ(heard(), (Heard{"ring", "lost", "back", "ring", "4133334444 / ANA", "ring"}));
    // Told once each on standard error, however often it was tried.
    const QString device = QString::fromStdString(modem.path());
    EXPECT_EQ(
        warnings.lines(),
        QStringList({QStringLiteral("porta 1: modem '%1' perdido; nova tentativa a cada "
                                    "segundo")
                         .arg(device),
                     QStringLiteral("porta 1: modem '%1' de volta e configurado").arg(device)}));
}

} // namespace
} // namespace quirofone::board::testing
