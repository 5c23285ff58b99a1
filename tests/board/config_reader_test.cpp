/*
 * Checks how a folder becomes a BoardConfig: what stands in when no file is there, what each key
 * turns into, and which file, line and words a refusal carries. The fixture's `read` writes a text
 * as quirofone.ini into a temporary folder, hands that folder to ConfigReader and leaves any fault
 * in the shared `error`, so a test must look at `error` before it reads again. Malformed texts are
 * rows of a table, each run as a test of its own. The choice of the folder is tested apart, with
 * XDG_CONFIG_HOME pointed at a temporary one.
 */
#include "quirofone/board/config_reader.h"

#include "quirofone/board/recording_source.h"
#include "quirofone/board/simulated_exchange.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quirofone::board {
namespace {

class ConfigReaderTest : public ::testing::Test {
protected:
    // Closes the file before the reader opens it, so that the buffered text is on disk. A second
    // call replaces the first text.
    std::optional<BoardConfig> read(const QByteArray& text) {
        QFile f(file());
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        return ConfigReader::read(dir.path(), error);
    }
    // Spells the name out instead of using ConfigReader::kFileName, so a change of that constant
    // shows up as failures here.
    QString file() const { return QDir(dir.path()).filePath("quirofone.ini"); }

    QTemporaryDir dir;
    ConfigError error;
};

TEST_F(ConfigReaderTest, NoFileGivesFourSimulatedExchanges) {
    const auto config = ConfigReader::read(dir.path(), error);
    ASSERT_TRUE(config);
    ASSERT_EQ(config->ports.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const auto* x = config->ports[i].settings<ExchangeSettings>();
        ASSERT_TRUE(x);
        // The seed is the port's number counted from 1, which gives each of the four its own.
        EXPECT_EQ(x->seed, i + 1);
        EXPECT_EQ(x->callers, builtInCallers());
    }
}

TEST_F(ConfigReaderTest, ReadsPortsSourcesAndTheirParameters) {
    // Besides the keys, the text carries a comment line, an empty line, spaces around '=' and a
    // comment after a value, none of which may reach the values.
    const auto config = read("; a board with two lines\n"
                             "[board]\nports = 2\n\n"
                             "[callers]\n1=11912345678 João da Silva\n2=- Anônimo\n3=4133334444\n"
                             "[port1]\nsource=exchange\nsignalling=mf, bell202_sdmf\n"
                             "interval_min=5\ninterval_max=7.5 ; seconds\nfirst_call=1\nseed=99\n"
                             "noise=-70\nlevel=-20\ntwist=-3\nrings=2\nring_on=800\nring_off=3200\n"
                             "talk=9\ntone_cid=after_first_ring\nfsk_cid=before_ring\n"
                             "[port2]\nsource=recording\nfile=sub/call.wav\nloop=true\nrings=3\n"
                             "ring_start=1.5\n");
    ASSERT_TRUE(config) << error.describe().toStdString();
    ASSERT_EQ(config->ports.size(), 2u);
    ASSERT_TRUE(config->ports[0].settings<ExchangeSettings>());
    const auto& x = *config->ports[0].settings<ExchangeSettings>();
    // One name can set two things: bell202_sdmf is Bell 202 together with the SDMF message format.
    EXPECT_EQ(x.signallings,
              (std::vector{dsp::SignalKind{dsp::Signalling::Mf},
                           dsp::SignalKind{dsp::Signalling::Bell202, dsp::MessageFormat::Sdmf}}));
    EXPECT_EQ(x.intervalMinS, 5.0);
    EXPECT_EQ(x.intervalMaxS, 7.5);
    EXPECT_EQ(x.firstCallS, 1.0);
    EXPECT_EQ(x.seed, 99u);
    EXPECT_EQ(x.noiseDbm0, -70.0);
    EXPECT_EQ(x.levelDbm0, -20.0);
    EXPECT_EQ(x.twistDb, -3.0);
    EXPECT_EQ(x.rings, 2);
    EXPECT_EQ(x.ringOnMs, 800);
    EXPECT_EQ(x.ringOffMs, 3200);
    EXPECT_EQ(x.talkS, 9.0);
    EXPECT_EQ(x.toneTiming, CallerIdTiming::AfterFirstRing);
    EXPECT_EQ(x.fskTiming, CallerIdTiming::BeforeFirstRing);
    // A '-' stands for a caller without a number, and a number alone leaves the name empty.
    EXPECT_EQ(x.callers,
              (std::vector<Caller>{
                  {"11912345678", "João da Silva"}, {"", "Anônimo"}, {"4133334444", ""}}));
    const auto* r = config->ports[1].settings<RecordingSettings>();
    ASSERT_TRUE(r);
    // A relative path starts at the configuration's folder. No such recording exists there, so
    // reading the configuration does not depend on it.
    EXPECT_EQ(r->file, QDir(dir.path()).filePath("sub/call.wav"));
    // Counts the comment and the empty line too; a line added above file= in the text moves this
    // number.
    EXPECT_EQ(r->fileLine, 27);
    EXPECT_TRUE(r->loop);
    EXPECT_EQ(r->rings, 3);
    EXPECT_EQ(r->ringStartS, 1.5);
}

TEST_F(ConfigReaderTest, PortsWithoutASectionKeepTheirOwnSeed) {
    const auto config = read("[board]\nports=3\n[port2]\nseed=50\n");
    ASSERT_TRUE(config);
    // The pairs hold an index from 0 and a seed: [port2] is index 1 and takes 50, while its
    // neighbours keep 1 and 3.
    for (const auto& [port, seed] : {std::pair{0, 1u}, {1, 50u}, {2, 3u}}) {
        const auto* x = config->ports[static_cast<std::size_t>(port)].settings<ExchangeSettings>();
        ASSERT_TRUE(x);
        EXPECT_EQ(x->seed, seed);
    }
}

// For a key that is missing, the line is that of the section's header, as there is no line of its
// own to name.
struct MalformedCase {
    const char* text;
    int line;
    const char* what; // a piece of the description
};

class MalformedConfig : public ConfigReaderTest,
                        public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedConfig, NamesTheLineAndTheFault) {
    const auto c = GetParam();
    EXPECT_FALSE(read(c.text));
    EXPECT_EQ(error.file, file());
    EXPECT_EQ(error.line, c.line);
    EXPECT_TRUE(error.what.contains(QString::fromUtf8(c.what))) << error.what.toStdString();
    // Here arg() works on the literal alone, so a % in the folder's path cannot be taken for a
    // place to fill.
    EXPECT_TRUE(error.describe().startsWith(file() + QStringLiteral(", linha %1: ").arg(c.line)));
}

// The rows also settle which line is named when two are involved: a repeated key or section is
// blamed on its second appearance, and an interval_max below interval_min on the line of
// interval_max. [port01] counts as unknown, not as a second [port1].
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedConfig,
    ::testing::Values(
        MalformedCase{"[board]\nports=4\n[port1\n", 3, "']'"},
        MalformedCase{"ports=4\n", 1, "antes de qualquer seção"},
        MalformedCase{"[board]\nports\n", 2, "sem '='"},
        MalformedCase{"[board]\nports=0\n", 2, "inteiro de 1 a 64"},
        MalformedCase{"[board]\nports=abc\n", 2, "'abc'"},
        MalformedCase{"[board]\nports=4\nports=5\n", 3, "repetida"},
        MalformedCase{"[board]\n[board]\n", 2, "repetida"},
        MalformedCase{"[board]\nspeed=4\n", 2, "desconhecida"},
        MalformedCase{"[mesa]\n", 1, "desconhecida"},
        MalformedCase{"[board]\nports=2\n[port3]\n", 3, "além das 2 portas"},
        MalformedCase{"[board]\nports=2\n[port1]\nrings=3\n[port01]\nseed=7\n", 5,
                      "seção [port01] desconhecida"},
        MalformedCase{"[port1]\nsource=fax\n", 2,
                      "fonte 'fax' desconhecida (esperado exchange, "
                      "recording, audio, modem ou idle)"},
        MalformedCase{"[port1]\nsignalling=dtmf,fax\n", 2, "sinalização desconhecida 'fax'"},
        MalformedCase{"[port1]\nsource=modem\n", 1, "a fonte 'modem' precisa da chave 'device'"},
        MalformedCase{"[port1]\nsource=modem\ndevice=/dev/ttyACM0\nspeed=9600,8\n", 4, "vírgula"},
        MalformedCase{"[port1]\n\ninterval_min=30\ninterval_max=10\n", 4, "menor"},
        MalformedCase{"[port1]\nfile=a.wav\n", 2, "'file' desconhecida"},
        MalformedCase{"[port1]\nsource=recording\n", 1, "precisa da chave 'file'"},
        MalformedCase{"[port1]\nsource=recording\nfile=a.wav\nloop=talvez\n", 4, "true ou false"},
        MalformedCase{"[port1]\nrings=2,3\n", 2, "vírgula"},
        MalformedCase{"[port1]\nnoise=\"-50\"\n", 2, "aspas"},
        MalformedCase{"[port1]\nnoise=@Variant(AAAA)\n", 2, "ambígua"},
        MalformedCase{"[board]\nports=4\rports=5\n", 2, "caractere de controle"},
        MalformedCase{"[callers]\n1=11a2 Zé\n", 2, "além de dígitos"},
        MalformedCase{"[callers]\n1=119 Zé 日本\n", 2, "não transmite"},
        MalformedCase{"[callers]\n", 1, "nenhum chamador"},
        MalformedCase{"[board]\nports=\xff\n", 2, "UTF-8"},
        MalformedCase{"[port1]\nsource=recording\nfile=\xef\xbb\xbf"
                      "a.wav\n",
                      3, "invisível U+FEFF"},
        MalformedCase{"[port1]\nsource=recording\nfile=a\xe2\x80\x8b.wav\n", 3, "invisível U+200B"},
        MalformedCase{"\xef\xbb\xbf\xef\xbb\xbf[board]\nports=2\n", 1, "invisível U+FEFF"},
        MalformedCase{"[general]\nports=2\n", 1, "[general]"},
        MalformedCase{"[port1]\nsignalling=dtmf, @mf\n", 2, "ambígua"}));

// Both texts are 16 bytes long and the time is put back, so the content alone tells them apart. A
// reader that trusted size and time would still answer two ports.
TEST_F(ConfigReaderTest, AFileRewrittenWithTheSameSizeAndTimeIsReadAfresh) {
    ASSERT_TRUE(read("[board]\nports=2\n"));
    const QDateTime stamp = QFileInfo(file()).lastModified();
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[board]\nports=3\n");
    // The text must be written out before the time is set, or the write at closing would stamp the
    // file anew.
    ASSERT_TRUE(f.flush());
    ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    f.close();
    const auto config = ConfigReader::read(dir.path(), error);
    ASSERT_TRUE(config) << error.describe().toStdString();
    EXPECT_EQ(config->ports.size(), 3u);
}

// The key loop is known, but to recordings. The description has to name both the key and the
// source it does not belong to.
TEST_F(ConfigReaderTest, AKeyOfAnotherSourceIsRefused) {
    EXPECT_FALSE(read("[port1]\nsource=exchange\nloop=true\n"));
    EXPECT_EQ(error.line, 3);
    EXPECT_TRUE(error.what.contains("'loop'"));
    EXPECT_TRUE(error.what.contains("'exchange'"));
}

TEST(ConfigFolder, StoredPathWhenItIsAFolderElseTheUserConfiguration) {
    QTemporaryDir stored, xdg;
    // qgetenv answers an empty array both for an unset variable and for an empty one, so whether
    // it was set is kept apart for putting it back.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(xdg.path()));
    EXPECT_EQ(ConfigReader::configFolder(stored.path()), stored.path());
    // A stored Windows path is not a folder here, so the user's configuration folder takes its
    // place.
    EXPECT_EQ(ConfigReader::configFolder(R"(C:\Arquivos de programas\Quirofone4)"),
              xdg.path() + "/quirofone");
    // QDir takes an empty path for the current folder; the reader must not.
    EXPECT_EQ(ConfigReader::configFolder(QString()), xdg.path() + "/quirofone");
    // This path exists but is a plain file, which shows that existing is not enough.
    QFile plain(QDir(stored.path()).filePath("not-a-folder"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    EXPECT_EQ(ConfigReader::configFolder(plain.fileName()), xdg.path() + "/quirofone");
    // The variable belongs to the whole process, and tests that run later would otherwise look
    // into a deleted folder.
    if (wasSet)
        qputenv("XDG_CONFIG_HOME", before);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace quirofone::board
