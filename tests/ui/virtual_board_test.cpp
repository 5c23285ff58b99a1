// The window on the virtual board's own control, not a double: the simulated exchange calls the
// monitored port and the log shows what the board's detectors found in the line audio.

#include "platform/ole/class_registry.h"
#include "platform/vcl/message_box.h"
#include "quirofone/board/clock.h"
#include "quirofone/board/manual_clock.h"
#include "quirofone/control/registration.h"
#include "quirofone_ids.h"
#include "telephony/quirofoneLib_TLB.h"
#include "ui/Bina.h"
#include "ui/auto_size_label.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

class VirtualBoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No configuration of the user's: the embedded default (4 ports, simulated exchange).
        ASSERT_TRUE(config.isValid());
        setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
        setenv("LC_TIME", "C.UTF-8", 1);
        quirofone::board::setClockForNewBoards(clock);
        quirofone::registerControl();
    }
    void TearDown() override {
        window.reset();
        ole::ClassRegistry::instance().unregisterClass(
            ole::Guid::fromString(quirofone::ids::kClassId));
        quirofone::board::setClockForNewBoards(nullptr);
    }

    // Runs the board's time forward until a line matches, at most `limitS` seconds.
    bool runUntil(const QRegularExpression& pattern, int limitS) {
        for (int elapsed = 0; elapsed < limitS * 1000; elapsed += 100) {
            clock->advance(100);
            if (pattern.match(window->memLog->toPlainText()).hasMatch())
                return true;
        }
        return false;
    }

    QTemporaryDir config;
    std::shared_ptr<quirofone::board::ManualClock> clock =
        std::make_shared<quirofone::board::ManualClock>();
    vcl::ScopedRecordingPresenter boxes;
    std::unique_ptr<TForm1> window;
};

TEST_F(VirtualBoardTest, MonitoredPortLogsRingsAndTheIdentifiedCaller) {
    window = std::make_unique<TForm1>();
    window->setTimeSource([] { return QTime(10, 20, 30); });
    window->Qfon->HandleNeeded();
    window->show();
    window->btnInicia->click();

    const QString log = window->memLog->toPlainText();
    EXPECT_TRUE(log.contains("<10:20:30>0 -> Versão DLL -> ")) << log.toStdString();
    EXPECT_TRUE(log.contains("<10:20:30>1 -> Placa inicializada com sucesso")) << log.toStdString();
    EXPECT_TRUE(log.contains("<10:20:30>1 -> Monitoração iniciada com sucesso"))
        << log.toStdString();
    EXPECT_EQ(window->lblNumPortas->text(), "4");

    EXPECT_TRUE(runUntil(QRegularExpression("<10:20:30>1 -> Ring\\.\\.\\.\\.\\.(\n|$)"), 300))
        << window->memLog->toPlainText().toStdString();
    const QRegularExpression identified(
        "(^|\n)<10:20:30>1 -> Número Identificado: (?<number>[0-9]+)( - Nome:[^\n]*)?(\n|$)");
    EXPECT_TRUE(runUntil(identified, 600)) << window->memLog->toPlainText().toStdString();
    EXPECT_TRUE(boxes.boxes().empty());

    // The last number identified can be shown again.
    QString last;
    for (auto it = identified.globalMatch(window->memLog->toPlainText()); it.hasNext();)
        last = it.next().captured("number");
    EXPECT_EQ(QString::fromStdString(UltimoNumero), last);
    window->btnExibe->click();
    EXPECT_TRUE(window->memLog->toPlainText().endsWith("\n<10:20:30>1 -> NÚMERO: " + last))
        << window->memLog->toPlainText().toStdString();
}

} // namespace
