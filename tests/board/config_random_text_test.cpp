// Random INI texts, from pieces of real configurations and of broken ones: the board's reader
// reads what it accepts as QSettings reads it, and refuses the rest with a file, a line within
// the text and a reason.

#include "quirofone/board/config_reader.h"
#include "quirofone/board/ini_document.h"
#include "quirofone/board/recording_source.h"
#include "quirofone/board/simulated_exchange.h"

#include "tests/support/qsettings_comparison.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace quirofone::board {
namespace {

// Builds INI texts from a seeded generator, so a failing text comes back when the same build runs
// again. Each pick uses up one draw: a piece or a pick added anywhere changes the texts that
// follow.
class RandomIni {
public:
    explicit RandomIni(std::uint32_t seed)
        : random_(seed) {}

    // A text is optional marks, then one to ten lines that share one line ending. Clean here means
    // built from well-formed lines, not acceptable: a clean text may still repeat a key or give
    // one a value it cannot take.
    QByteArray text() {
        QByteArray out;
        // Now and then two marks, which QSettings takes both of and the document refuses.
        for (int marks = pick(8) == 0 ? 1 + static_cast<int>(pick(2)) : 0; marks > 0; --marks)
            out += "\xef\xbb\xbf";
        const char* end = pick(4) == 0 ? "\r\n" : "\n";
        // Half the texts take only the pieces of well-formed lines.
        const bool clean = pick(2) == 0;
        const int lines = 1 + static_cast<int>(pick(10));
        // A key before any section is refused, so a clean text opens with a header; otherwise many
        // of them would fail for that reason alone.
        if (clean)
            out += "[" + any(kSections, kGoodSections) + "]" + end;
        for (int i = 0; i < lines; ++i)
            out += line(clean) + end;
        return out;
    }

private:
    static constexpr std::array<const char*, 15> kSections{
        "board",  "callers", "port1", "port2",  "port3", "port4", "port0",  "port01",
        "port65", "mesa",    "Port1", "port 1", "",      "port9", "general"};
    // Counts the leading names, board to port4, that clean texts draw from. A name put among them
    // must raise it, and a doubtful one belongs after them.
    static constexpr std::size_t kGoodSections = 6;

    // Gives 0 to n - 1, so n must not be 0. pick(4) == 0 comes true about one time in four.
    std::size_t pick(std::size_t n) { return random_() % n; }
    // One of the first `n` (all when 0).
    template <std::size_t N>
    QByteArray any(const std::array<const char*, N>& from, std::size_t n = 0) {
        return from[pick(n == 0 ? N : n)];
    }

    // Makes one line without its ending. A clean line uses the leading pieces of each list and
    // five of the nine forms; any other line may use every piece and every form.
    QByteArray line(bool clean) {
        static constexpr std::array<const char*, 22> keys{
            "ports",      "source", "signalling", "interval_min", "interval_max", "first_call",
            "seed",       "noise",  "level",      "twist",        "rings",        "ring_on",
            "ring_off",   "talk",   "tone_cid",   "fsk_cid",      "file",         "loop",
            "ring_start", "1",      "Seed",       "a b"};
        // The leading values are well formed but not all right: 65, nan and talvez are among them,
        // so that clean texts also reach the reader's checks of meaning. The literals broken after
        // a hex escape must stay broken: in "\xa0" "4" the 4 would otherwise be taken as a further
        // hex digit.
        static constexpr std::array<const char*, 43> values{"",
                                                            "4",
                                                            "0",
                                                            "65",
                                                            "-1",
                                                            "2.5",
                                                            "1e3",
                                                            "nan",
                                                            "exchange",
                                                            "recording",
                                                            "idle",
                                                            "dtmf",
                                                            "mf, bell202",
                                                            "dtmf,,v23",
                                                            "bell202_sdmf",
                                                            "v23 ,\tdtmf",
                                                            "true",
                                                            "talvez",
                                                            "before_ring",
                                                            "after_first_ring",
                                                            "11987654321 José da Silva",
                                                            "- Ana",
                                                            "12a Zé",
                                                            "@Variant(AAAA)",
                                                            "@@x",
                                                            "\"x\"",
                                                            "a\\b",
                                                            "x;y",
                                                            "a#b",
                                                            "ç",
                                                            "\xc2\xa0"
                                                            "4",
                                                            "4\t",
                                                            "\t4",
                                                            "nada.wav",
                                                            "sub/a.wav",
                                                            "99999999999999999999",
                                                            "%41",
                                                            "a=b",
                                                            "3\x01",
                                                            "5\r6",
                                                            "\xef\xbb\xbf"
                                                            "a.wav",
                                                            "dtmf, @mf",
                                                            "1\xe2\x80\x8b"
                                                            "0"};
        // The good pieces come first in each list.
        const std::size_t goodSections = clean ? kGoodSections : 0;
        // The 20 stops before Seed and "a b", the 23 after "12a Zé" and before @Variant(AAAA).
        // Both must follow any change to the front of their lists; 0 lets any() draw from the
        // whole list.
        const std::size_t goodKeys = clean ? 20 : 0;
        const std::size_t goodValues = clean ? 23 : 0;
        // Leaves out the unclosed header (2), the comment or empty line (7) and the junk (8). Form
        // 5 repeats 3 and 4, so three of the five clean forms are keys and two are headers.
        static constexpr std::array<int, 5> cleanForms{0, 1, 3, 4, 6};
        // The forms 3, 4 and 5 are one and the same, which weights the draw towards keys: with
        // form 6 they make four of the nine.
        switch (clean ? cleanForms[pick(cleanForms.size())] : static_cast<int>(pick(9))) {
        case 0:
            return "[" + any(kSections, goodSections) + "]";
        case 1:
            return "[ " + any(kSections, goodSections) + " ]" + (pick(2) ? " ; fim" : "");
        case 2:
            return "[" + any(kSections);
        case 3:
        case 4:
        case 5:
            return any(keys, goodKeys) + "=" + any(values, goodValues);
        case 6:
            return "  " + any(keys, goodKeys) + " = " + any(values, goodValues) +
                   (pick(2) ? " ; nota" : "\t");
        case 7:
            return pick(2) ? QByteArray("; comentário") : QByteArray();
        default: {
            // The bytes \xff and \xc3 spoil the UTF-8 wherever they land, as no byte here can
            // continue a sequence.
            static constexpr char bytes[] = "ab1=[];, \t\r\x01\xff\xc3\"@#";
            QByteArray junk;
            // The length, 0 to 9, is drawn once when the loop starts.
            for (std::size_t n = pick(10); n > 0; --n)
                junk += bytes[pick(sizeof bytes - 1)];
            return junk;
        }
        }
    }

    std::mt19937 random_;
};

constexpr int kTexts = 3000;

// Parses each text from memory first. A refused one must carry a usable error; an accepted one
// goes to a file, and QSettings must read the same from it as the document did.
TEST(ConfigRandomText, WhatTheDocumentAcceptsQSettingsReadsTheSame) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RandomIni random(20240611);
    int accepted = 0;
    for (int i = 0; i < kTexts; ++i) {
        const QByteArray text = random.text();
        // The characters that shape an INI line stay legible in the trace, while control bytes and
        // marks show as percent codes.
        SCOPED_TRACE(text.toPercentEncoding(" []=;,").toStdString());
        IniDocument::Error error;
        const auto doc = IniDocument::parse(text, error);
        if (!doc) {
            EXPECT_GE(error.line, 1);
            // The + 1 allows for the empty line after the last newline: "[board]\nports\n" has two
            // newlines, so 3 is the highest line an error may name.
            EXPECT_LE(error.line, text.count('\n') + 1);
            EXPECT_FALSE(error.what.isEmpty());
            continue;
        }
        ++accepted;
        // A file of its own each time: QSettings keeps what it read of a name before.
        const QString path = QDir(dir.path()).filePath(QStringLiteral("t%1.ini").arg(i));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        // QFile buffers what it writes, so the file must be closed before QSettings opens it by
        // its path.
        f.close();
        if (const auto disagreement = bina::qsettingsDisagreement(*doc, path))
            ADD_FAILURE() << disagreement->toStdString();
    }
    // The pieces make both outcomes common.
    EXPECT_GT(accepted, kTexts / 5);
    // With 3000 texts, between 601 and 2399 must be accepted. A change to the pieces that starves
    // either branch fails here instead of quietly testing less.
    EXPECT_LT(accepted, kTexts - kTexts / 5);
}

// The only differences from QSettings that are meant: texts QSettings reads with a meaning of
// its own, which the document refuses. Each row shows what QSettings makes of it.
TEST(ConfigRandomText, WhereQSettingsGivesAMeaningOfItsOwnTheDocumentRefuses) {
    // The fields key and qsettings say what QSettings finds and where, and line is the one the
    // document must name in its refusal.
    struct Case {
        const char* what;
        QByteArray text;
        const char* key; // as QSettings names it
        const char* qsettings;
        int line;
    };
    const Case cases[] = {
        {"[general] is QSettings's root", "[general]\nx=1\n", "x", "1", 1},
        {"a mark opening a value is dropped",
         "[port1]\nfile=\xef\xbb\xbf"
         "a.wav\n",
         "port1/file", "a.wav", 2},
        {"two marks swallow the first section", "\xef\xbb\xbf\xef\xbb\xbf[board]\nports=2\n",
         "ports", "2", 1},
        {"a list item opening with @ empties the list", "[port1]\nsignalling=dtmf, @mf\n",
         "port1/signalling", "", 2},
        {"@@ is an escaped @", "[port1]\nsignalling=dtmf, @@mf\n", "port1/signalling", "dtmf,@mf",
         2},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = QDir(dir.path()).filePath(QStringLiteral("d%1.ini").arg(i++));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.text);
        f.close();
        const QSettings settings(path, QSettings::IniFormat);
        // Shows that QSettings took the text without complaint, so the value below is its reading
        // and not the result of a failed one.
        ASSERT_EQ(settings.status(), QSettings::NoError);
        const QVariant v = settings.value(QString::fromLatin1(c.key));
        // QSettings answers a value with commas as a list and any other as a string. Joining the
        // list lets one column serve both: "dtmf, @@mf" becomes the items dtmf and @mf, compared
        // as "dtmf,@mf". An emptied list compares as "".
        EXPECT_EQ(v.metaType().id() == QMetaType::QStringList ? v.toStringList().join(u',')
                                                              : v.toString(),
                  QString::fromUtf8(c.qsettings));
        IniDocument::Error error;
        EXPECT_FALSE(IniDocument::parse(c.text, error));
        EXPECT_EQ(error.line, c.line);
    }
}

// Goes through the reader, which also judges names, ranges and keys that depend on each other. A
// refusal must point into the text, and an accepted configuration must keep the rules checked port
// by port below.
TEST(ConfigRandomText, TheReaderAcceptsOnlyWhatItCanRunAndNamesTheLineOfEveryFault) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // One path serves every text, unlike the QSettings comparison above, so the reader must take
    // the file afresh each time.
    const QString file = QDir(dir.path()).filePath("quirofone.ini");
    RandomIni random(7);
    int accepted = 0;
    for (int i = 0; i < kTexts; ++i) {
        const QByteArray text = random.text();
        SCOPED_TRACE(text.toPercentEncoding(" []=;,").toStdString());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        const int lines = static_cast<int>(text.count('\n')) + 1;
        ConfigError error;
        const auto config = ConfigReader::read(dir.path(), error);
        if (!config) {
            EXPECT_EQ(error.file, file);
            EXPECT_GE(error.line, 1);
            EXPECT_LE(error.line, lines);
            EXPECT_FALSE(error.what.isEmpty());
            continue;
        }
        ++accepted;
        EXPECT_EQ(config->file, file);
        // A text without [board] still has to give ports, so the lower bound holds for every
        // accepted text.
        ASSERT_GE(config->ports.size(), 1u);
        ASSERT_LE(config->ports.size(), static_cast<std::size_t>(ConfigReader::kMaxPorts));
        for (const auto& port : config->ports) {
            ASSERT_TRUE(port.source);
            // settings() gives null when the port's source is of another kind. A port that is
            // neither an exchange nor a recording, such as an idle one, is checked for having a
            // source and no more.
            if (const auto* x = port.settings<ExchangeSettings>()) {
                EXPECT_FALSE(x->signallings.empty());
                EXPECT_FALSE(x->callers.empty());
                EXPECT_LE(x->intervalMinS, x->intervalMaxS);
            } else if (const auto* r = port.settings<RecordingSettings>()) {
                EXPECT_FALSE(r->file.isEmpty());
                // Accepted recordings keep the line that named their file, which must lie within
                // the text just as an error's line does.
                EXPECT_GE(r->fileLine, 1);
                EXPECT_LE(r->fileLine, lines);
            }
        }
    }
    // At least 61 of the 3000 must pass. The bar is far below the document's, because random keys
    // and values seldom suit each other.
    EXPECT_GT(accepted, kTexts / 50);
}

} // namespace
} // namespace quirofone::board
