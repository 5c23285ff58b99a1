// Where the configuration should be there is something that cannot be read as one: the start
// fails with code 5 naming the file, without waiting and without falling back on the built-in
// configuration, which an operator who wrote a file would take for his.

#include "board_fixture.h"

#include "quirofone/board/config_reader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

namespace quirofone::board {
namespace {

struct FileFaultCase {
    const char* what;
    // Lays the fault out in `folder`; answers the folder the board is to read from.
    std::function<QString(const QString& folder)> layOut;
    const char* reason; // a piece of the description
};

// The POSIX calls want the path in the file system's own bytes. The array is a temporary, so its
// constData() is good just until the end of the statement that calls this.
QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

QString file(const QString& folder) {
    return QDir(folder).filePath(QString::fromLatin1(ConfigReader::kFileName));
}

// Returns nothing because ASSERT_EQ needs a void function. On failure it leaves this helper alone
// and the caller goes on.
void link(const QString& target, const QString& at) {
    ASSERT_EQ(::symlink(encoded(target).constData(), encoded(at).constData()), 0);
}

// The lambdas return a path, so they check with EXPECT; an ASSERT would not compile in them.
const FileFaultCase kCases[] = {
    {"a FIFO",
     [](const QString& folder) {
         // Opening a FIFO for reading waits for a writer, and none comes here, so the reader must
         // look at the file's type before it opens it or this row hangs.
         EXPECT_EQ(::mkfifo(encoded(file(folder)).constData(), 0600), 0);
         return folder;
     },
     "não é um arquivo comum"},
    {"a link to /dev/zero",
     [](const QString& folder) {
         // Reading to the end of /dev/zero does not finish, and its reported size is 0, so a check
         // of the size would let it through.
         link("/dev/zero", file(folder));
         return folder;
     },
     "não é um arquivo comum"},
    {"a folder",
     [](const QString& folder) {
         EXPECT_TRUE(QDir(folder).mkdir(ConfigReader::kFileName));
         return folder;
     },
     "é uma pasta"},
    {"a dangling link",
     [](const QString& folder) {
         // The target is not created, and the expected reason holds its name: the description must
         // say where the link leads, not just that nothing is there.
         link(QDir(folder).filePath("apagado.ini"), file(folder));
         return folder;
     },
     "apagado.ini', que não existe"},
    {"a loop of links",
     [](const QString& folder) {
         // A link may be made before its target exists, so the first points at b.ini and the
         // second closes the circle.
         link(QDir(folder).filePath("b.ini"), file(folder));
         link(file(folder), QDir(folder).filePath("b.ini"));
         return folder;
     },
     "laço de links"},
    {"a folder that is a dangling link",
     [](const QString& folder) {
         const QString at = QDir(folder).filePath("quirofone");
         // The path handed back is the link itself, so the test checks the reader and returns
         // before it starts the board.
         link(QDir(folder).filePath("sumiu"), at);
         return at;
     },
     "a pasta é um link simbólico para"},
    {"a folder that is a file",
     [](const QString& folder) {
         const QString at = QDir(folder).filePath("quirofone");
         QFile f(at);
         EXPECT_TRUE(f.open(QIODevice::WriteOnly));
         return at;
     },
     "não é uma pasta"},
    {"a file over the limit",
     [](const QString& folder) {
         QFile f(file(folder));
         EXPECT_TRUE(f.open(QIODevice::WriteOnly));
         // The text begins as a valid configuration and ends one byte past the limit, so its
         // beginning alone gives no ground for refusing it.
         f.write("[board]\nports=4\n");
         EXPECT_TRUE(f.resize(ConfigReader::kMaxFileBytes + 1));
         return folder;
     },
     "passa de 4 MiB"},
};

class ConfigFileFault : public testing::BoardFixture,
                        public ::testing::WithParamInterface<FileFaultCase> {};

TEST_P(ConfigFileFault, StopsTheStartWithCode5NamingTheFile) {
    const auto& c = GetParam();
    const QString at = c.layOut(folder.path());
    ConfigError error;
    EXPECT_FALSE(ConfigReader::read(at, error));
    EXPECT_EQ(error.file, file(at));
    EXPECT_EQ(error.line, 0);
    EXPECT_TRUE(error.what.contains(QString::fromUtf8(c.reason))) << error.what.toStdString();

    // The board's stored path names an existing folder; a broken one is the reader's alone.
    if (at != folder.path())
        return;
    ASSERT_EQ(board->start(), ResultCode::ConfigError);
    // The literal 5 pins the number of the code as well as its text.
    const QString text = board->describe(5);
    EXPECT_TRUE(text.contains(file(at))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.reason))) << text.toStdString();
    EXPECT_FALSE(board->running());
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigFileFault, ::testing::ValuesIn(kCases), [](const auto& info) {
    QString name = QString::fromLatin1(info.param.what);
    // Test names take letters, digits and underscores: "a link to /dev/zero" becomes
    // a_link_to_devzero. Two rows must not end up with the same name.
    name.replace(u' ', u'_').remove(u'/');
    return name.toStdString();
});

// As root every folder can be entered, so the reading is done as nobody.
TEST(ConfigFolderFault, AFolderThatCannotBeEnteredIsAnError) {
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    const QString folder = QDir(top.path()).filePath("quirofone");
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile f(file(folder));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[board]\nports=2\n");
    }
    // QTemporaryDir makes its folder for the owner alone. Opened to others, it leaves the inner
    // folder as the one obstacle.
    ASSERT_EQ(::chmod(encoded(top.path()).constData(), 0755), 0);
    // Without the execute bit even the owner cannot reach a file inside.
    ASSERT_EQ(::chmod(encoded(folder).constData(), 0600), 0);
    // One bool carries the verdict, because a child process can hand back no more than its exit
    // status and an EXPECT failing there would be lost.
    auto readIt = [&folder] {
        ConfigError error;
        const bool refused = !ConfigReader::read(folder, error) && error.file == file(folder) &&
                             error.what.contains(QStringLiteral("sem permissão"));
        return refused;
    };
    if (::geteuid() != 0) {
        EXPECT_TRUE(readIt());
    } else {
        // Giving up root cannot be undone, so a child does it and the test process keeps its
        // rights.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first: after setuid the process may no longer change it.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
            ::_exit(readIt() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not become nobody";
    }
    ::chmod(encoded(folder).constData(), 0700);
}

} // namespace
} // namespace quirofone::board
