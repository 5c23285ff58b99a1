// Program start: the window shown and the message loop run, or, when the window cannot be
// built, the "Application Error" box and exit code 1 with no window ever shown.

#include "app/program.h"
#include "control_script.h"
#include "platform/vcl/message_box.h"
#include "ui/Bina.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Counts top-level windows shown while it lives.
class ShowCounter : public QObject {
public:
    // A filter on the application object sees events before the widgets they are meant for, so no
    // window need be known beforehand. The QApplication must already exist when a counter is
    // built.
    ShowCounter() { qApp->installEventFilter(this); }
    ~ShowCounter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Child widgets get Show events too; isWindow() keeps them out of the count. A window
        // hidden and shown again counts twice.
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            ++shown;
        // False passes the event on, so counting changes nothing in the start-up being watched.
        return false;
    }
    int shown = 0;
};

TEST(StartupTest, ProgramWithoutItsControlShowsTheApplicationErrorAndEndsWithCode1) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(BINA_NO_CONTROL_PROGRAM, QStringList());
    // If 30 seconds are not enough the test stops here, and QProcess kills the child as it is
    // destroyed.
    ASSERT_TRUE(program.waitForFinished(30000));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());

    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    // The anchors make the box the whole output: a second box, or a "shown" line before or after
    // it, breaks the match. The address is left open, as any eight upper-case hex digits.
    const QRegularExpression box(
        "^box caption=\\[Application Error\\] icon=1 owner=0 text=\\[Exception EOleSysError in "
        "module bina_no_control at [0-9A-F]{8}\\.\nClass not registered\\.\\]\n$");
    EXPECT_TRUE(box.match(out).hasMatch()) << out.toStdString();
    EXPECT_FALSE(out.contains("shown")) << out.toStdString();
}

struct FailureCase {
    const char* name;
    testing_support::FakeControlConfig config;
    const char* pattern;
};

testing_support::FakeControlConfig refusing() {
    auto c = ControlScript::defaultConfig();
    c.refuseCreation = true;
    return c;
}

testing_support::FakeControlConfig notActivating() {
    auto c = ControlScript::defaultConfig();
    c.activatesInPlace = false;
    return c;
}

TEST(StartupTest, WindowThatCannotBeBuiltEndsStartUpWithoutShowing) {
    const FailureCase cases[] = {
        {"refused", refusing(),
         "^Exception EOleSysError in module app_startup_test at [0-9A-F]{8}\\.\nClassFactory "
         "cannot supply requested class\\.$"},
        {"not activated", notActivating(),
         "^Exception EOleCtrlError in module app_startup_test at [0-9A-F]{8}\\.\nOLE control "
         "activation failed\\.$"},
    };
    // Script, presenter and counter are built anew for each case and destroyed at its end, so the
    // counts below belong to a single runProgram().
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ControlScript board(c.config);
        vcl::ScopedRecordingPresenter boxes;
        ShowCounter counter;

        EXPECT_EQ(bina::runProgram(), 1);

        ASSERT_EQ(boxes.boxes().size(), 1u);
        const auto& box = boxes.boxes()[0];
        EXPECT_EQ(box.caption, "Application Error");
        EXPECT_EQ(box.icon, vcl::MessageIcon::Error);
        EXPECT_FALSE(box.hasOwner);
        EXPECT_TRUE(QRegularExpression(c.pattern).match(box.text).hasMatch())
            << box.text.toStdString();
        EXPECT_EQ(counter.shown, 0);
        EXPECT_EQ(Form1, nullptr);
    }
}

TEST(StartupTest, WorkingControlShowsTheWindowAndRunsUntilItCloses) {
    ControlScript board;
    vcl::ScopedRecordingPresenter boxes;
    ShowCounter counter;
    bool wasShown = false;
    // Queued before the loop runs, this fires once runProgram() enters it. Closing the window is
    // what lets runProgram() return; visibility is read first, because a closed window is no
    // longer visible.
    QTimer::singleShot(0, [&] {
        wasShown = Form1 && Form1->isVisible();
        if (Form1)
            Form1->close();
    });

    EXPECT_EQ(bina::runProgram(), 0);

    EXPECT_TRUE(wasShown);
    EXPECT_EQ(counter.shown, 1);
    EXPECT_TRUE(boxes.boxes().empty());
    // The show handler asked both versions; closing read the driver state.
    const auto calls = board.calls();
    // Indexes 0 to 2 are read below, so fewer than three calls must stop the test; more are
    // allowed.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].id, dispid::GetVersion);
    EXPECT_EQ(calls[1].id, dispid::GetVersion);
    EXPECT_EQ(calls[2].id, dispid::DriverEnabled);
    EXPECT_EQ(Form1, nullptr) << "the window is released when the loop ends";
}

} // namespace
