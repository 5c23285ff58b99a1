/*
 * Builds the window under test on the scripted control, with a clock the test holds. The helpers
 * build on each other: createWindow() makes the window, showWindow() also creates the control's
 * window and shows it, and the remaining two then empty the log and the call record.
 */
#include "window_fixture.h"

#include "platform/vcl/application_title.h"
#include "telephony/quirofoneLib_TLB.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdlib>

void WindowTest::SetUp() {
    // The module's state as the program starts with it; the log's times in 24-hour form, its
    // texts in UTF-8.
    UltimoNumero.clear();
    TipoDeteccao = 0;
    BufErro.fill('\0');
    // LC_ALL would override both categories set below.
    unsetenv("LC_ALL");
    setenv("LC_TIME", "C.UTF-8", 1);
    setenv("LC_CTYPE", "C.UTF-8", 1);
}

void WindowTest::TearDown() {
    window.reset();
}

void WindowTest::createWindow() {
    window = std::make_unique<TForm1>();
    // The member is read at each request, so changing it moves the window's clock.
    window->setTimeSource([this] { return now; });
}

void WindowTest::showWindow() {
    createWindow();
    window->Qfon->HandleNeeded();
    window->show();
}

void WindowTest::showWindowAndForget() {
    showWindow();
    window->memLog->clear();
    board.clearCalls();
}

void WindowTest::startLibrary(std::int16_t ports) {
    // Scripted first, so the answer is ready before the window exists.
    board.returns(dispid::GetPortsCount, ports);
    showWindow();
    window->btnInicia->click();
    window->memLog->clear();
    board.clearCalls();
}

QStringList WindowTest::logLines() const {
    const QString text = window->memLog->toPlainText();
    // Splitting an empty text would give one empty line instead of none.
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

QString WindowTest::line(int port, const QString& message) const {
    return QStringLiteral("<%1>%2 -> %3")
        .arg(now.toString(QStringLiteral("HH:mm:ss")))
        .arg(port)
        .arg(message);
}

vcl::MessageBoxRequest errorBox(const QString& text) {
    return vcl::MessageBoxRequest{text, vcl::ApplicationTitle(), vcl::MessageIcon::Error, true};
}
