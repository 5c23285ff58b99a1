// The README's configuration example, after its bina-encode line, taken from the README as
// written: the board starts on it and the recording port identifies the caller the README says.

#include "board_fixture.h"
#include "qstring_printer.h"

#include "tools/encode.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <sstream>

namespace quirofone::board::testing {
namespace {

QString readme() {
    QFile f(QStringLiteral(BINA_README));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << BINA_README;
    return QString::fromUtf8(f.readAll());
}

// The first fenced block of `language` after `from`.
QString block(const QString& text, const QString& from, const QString& language) {
    const qsizetype start = text.indexOf("```" + language + "\n", text.indexOf(from));
    const qsizetype body = start + 4 + language.size();
    const qsizetype end = text.indexOf("\n```", body);
    return start < 0 || end < 0 ? QString() : text.mid(body, end - body + 1);
}

class ReadmeExample : public BoardFixture {};

TEST_F(ReadmeExample, StartsAndItsRecordingPortIdentifiesTheCaller) {
    const QString text = readme();
    const QString commands = block(text, "first with `bina-encode`", "sh");
    const QString ini = block(text, "first with `bina-encode`", "ini");
    ASSERT_FALSE(commands.isEmpty());
    ASSERT_FALSE(ini.isEmpty());

    // The bina-encode line, writing into this test's configuration folder.
    const auto line =
        QRegularExpression("^build/tools/bina-encode (.*)$", QRegularExpression::MultilineOption)
            .match(commands);
    ASSERT_TRUE(line.hasMatch()) << commands.toStdString();
    std::vector<std::string> args;
    for (const QString& word : line.captured(1).split(' ', Qt::SkipEmptyParts))
        args.push_back(word.toStdString());
    // The path, in quotes, ends with the file's name.
    const QString file = QFileInfo(QString::fromStdString(args.back()).remove('"')).fileName();
    args.back() = QDir(folder.path()).filePath(file).toStdString();
    std::ostringstream out, err;
    ASSERT_EQ(bina::tools::runEncode(args, out, err), 0) << err.str();

    writeConfig(ini.toUtf8());
    const ResultCode started = board->start();
    ASSERT_EQ(started, ResultCode::Ok) << board->describe(static_cast<int>(started)).toStdString();
    const int port = ini.indexOf("[port2]\nsource=recording") >= 0 ? 2 : 0;
    ASSERT_EQ(port, 2) << "the example's recording port";
    monitor(port);
    runSeconds(13);

    const auto said =
        QRegularExpression("logs \"Número Identificado: (\\d+)\" and two").match(text);
    ASSERT_TRUE(said.hasMatch());
    const auto ids = eventsOf(BoardEvent::Kind::CallerId, port);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0].text, said.captured(1));
    EXPECT_EQ(eventsOf(BoardEvent::Kind::Ring, port).size(), 2u);
}

} // namespace
} // namespace quirofone::board::testing
