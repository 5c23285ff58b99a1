// "Leia Me" hands the read-me beside the executable to the desktop's opener, whether or not it
// is there. The opener is a stand-in xdg-open on PATH that records what it was given.

#include "platform/vcl/shell.h"
#include "window_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <filesystem>

namespace {

class ReadMeTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(bin.isValid());
        QFile opener(bin.filePath("xdg-open"));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        const QByteArray record = QFile::encodeName(bin.filePath("opened"));
        opener.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record + ".part' && mv '" +
                     record + ".part' '" + record + "'\n");
        opener.close();
        ASSERT_TRUE(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        path = std::getenv("PATH");
        setenv("PATH", (QFile::encodeName(bin.path()) + ":" + path.c_str()).constData(), 1);
        vcl::setShellOpener({});
        // Elsewhere than the executable's folder, so that a path from the working folder shows.
        workingFolder = QDir::currentPath();
        QDir::setCurrent(bin.path());
        showWindow();
    }
    void TearDown() override {
        QDir::setCurrent(workingFolder);
        setenv("PATH", path.c_str(), 1);
        QFile::remove(readMe);
        WindowTest::TearDown();
    }

    // The arguments the opener was started with, once it has run.
    QStringList opened() {
        QFile record(bin.filePath("opened"));
        QElapsedTimer waited;
        waited.start();
        while (!record.exists() && waited.elapsed() < 10000)
            QThread::msleep(10);
        if (!record.open(QIODevice::ReadOnly))
            return {"(not run)"};
        QStringList lines = QString::fromLocal8Bit(record.readAll()).split(u'\n');
        lines.removeLast();
        record.remove();
        return lines;
    }

    // Found from the running executable itself, not from the application's idea of it.
    const QString readMe = QString::fromStdString(
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Leiame.txt").string());
    QTemporaryDir bin;
    std::string path;
    QString workingFolder;
};

TEST_F(ReadMeTest, OpensTheReadMeBesideTheExecutableWithOrWithoutIt) {
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "present" : "missing");
        QFile::remove(readMe);
        if (present) {
            QFile file(readMe);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("Leia-me\n");
        }
        const auto logged = logLines();
        window->LeiaMe->click();

        EXPECT_EQ(opened().join(u'|').toStdString(), ("1|" + readMe).toStdString());
        EXPECT_TRUE(boxes.boxes().empty()) << "the program shows nothing of its own";
        EXPECT_EQ(logLines(), logged);
    }
}

} // namespace
