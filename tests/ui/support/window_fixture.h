#pragma once

#include "control_script.h"
#include "platform/vcl/message_box.h"
#include "ui/Bina.h"

#include "telephony/quirofoneLib_TLB.h"
#include "ui/auto_size_label.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QTime>
#include <gtest/gtest.h>
#include <memory>

// The window on a scripted control, with boxes recorded and the log's clock fixed.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the window (the control is created then) without showing it.
    void createWindow();
    // Builds it, creates the control's window and shows it, as the program does.
    void showWindow();

    // Shows the window and forgets what happened so far (the version lines, its calls).
    void showWindowAndForget();
    // Shows the window, then starts the library with the default answers (a working board of
    // `ports` ports) and forgets what happened so far.
    void startLibrary(std::int16_t ports = 4);

    QStringList logLines() const;
    // A log line as GeraLog writes it at the fixed time.
    QString line(int port, const QString& message) const;

    ControlScript board;
    vcl::ScopedRecordingPresenter boxes;
    std::unique_ptr<TForm1> window;
    QTime now{14, 3, 7};
};

// The standard error box for a failure text.
vcl::MessageBoxRequest errorBox(const QString& text);
