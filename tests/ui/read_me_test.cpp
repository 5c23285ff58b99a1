// "Leia Me" hands the read-me beside the executable to the shell, whether or not it is there.

#include "platform/vcl/shell.h"
#include "window_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QPushButton>

namespace {

class ReadMeTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        vcl::setShellOpener([this](const QString& path) { opened.push_back(path); });
        showWindow();
    }
    void TearDown() override {
        vcl::setShellOpener({});
        QFile::remove(readMe);
        WindowTest::TearDown();
    }

    const QString readMe = QCoreApplication::applicationDirPath() + "/Leiame.txt";
    std::vector<QString> opened;
};

TEST_F(ReadMeTest, OpensTheReadMeBesideTheExecutableWithOrWithoutIt) {
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "present" : "missing");
        opened.clear();
        QFile::remove(readMe);
        if (present) {
            QFile file(readMe);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("Leia-me\n");
        }
        const auto logged = logLines();
        window->LeiaMe->click();

        EXPECT_EQ(opened, std::vector<QString>{readMe});
        EXPECT_TRUE(boxes.boxes().empty()) << "the program shows nothing of its own";
        EXPECT_EQ(logLines(), logged);
    }
}

} // namespace
