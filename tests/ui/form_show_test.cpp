// What the window does when it is first shown: the port box, the buttons and the version report.

#include "platform/ole/buffer_token.h"
#include "window_fixture.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

// The control's version texts, by which one is asked (0 library, 1 control); a non-zero result
// for the ones listed in `failing`.
void scriptVersions(ControlScript& board, std::string library, std::string control,
                    std::vector<int> failing = {}) {
    // The lambda copies its captures because the board calls it later, when the window is shown
    // and scriptVersions has already returned.
    board.on(
        dispid::GetVersion, [=](const ControlCall& call, ole::Variant& result, ole::ExcepInfo&) {
            const int which = *call.args.at(1).asI2();
            const bool fails = std::find(failing.begin(), failing.end(), which) != failing.end();
            // On failure the buffer is left unwritten, so the window has to go by the result and
            // not by the text.
            if (!fails)
                ole::writeText(ole::resolveBuffer(*call.args.at(0).asI4()),
                               which == 0 ? library : control);
            // The non-zero value is the method's own result. The call as such still succeeds with
            // S_OK, which keeps this case apart from a failing call that ends in an error box.
            result = ole::Variant::i2(fails ? -1 : 0);
            return ole::S_OK;
        });
}

using FormShowTest = WindowTest;

TEST_F(FormShowTest, LogStartsWithTheTwoVersionLinesForPortZero) {
    scriptVersions(board, "Driver 4.1.0.7", "Controle 2.30");
    showWindow();

    EXPECT_EQ(logLines(), QStringList({"<14:03:07>0 -> Versão DLL -> Driver 4.1.0.7",
                                       "<14:03:07>0 -> Versão OCX -> Controle 2.30"}));
    const auto calls = board.operations();
    // Stops the test before calls[0] and calls[1] are read, should fewer calls have been recorded.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].id, dispid::GetVersion);
    EXPECT_EQ(calls[1].id, dispid::GetVersion);
    // The text buffer travels as a 32-bit token, which resolveBuffer turns back into the memory to
    // write to. The second argument picks the version, the library's first.
    EXPECT_EQ(calls[0].args.at(0).type(), ole::VarType::I4);
    EXPECT_EQ(calls[0].args.at(1), i2(0));
    EXPECT_EQ(calls[1].args.at(1), i2(1));
    EXPECT_EQ(window->txtPorta->text(), "1");
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(FormShowTest, VersionFillingTheWholeBufferIsReadAsItsFull256Characters) {
    board.on(dispid::GetVersion,
             [](const ControlCall& call, ole::Variant& result, ole::ExcepInfo&) {
                 // No terminator anywhere: every byte the control may reach is a character.
                 const auto buffer = ole::resolveBuffer(*call.args.at(0).asI4());
                 // Different letters for the two versions show that the second text is not a
                 // leftover of the first. With no terminator, the reader has to stop at the
                 // buffer's size, 256.
                 std::fill(buffer.begin(), buffer.end(), *call.args.at(1).asI2() == 0 ? 'D' : 'O');
                 result = ole::Variant::i2(0);
                 return ole::S_OK;
             });
    showWindow();

    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "<14:03:07>0 -> Versão DLL -> " + QString(256, u'D'));
    EXPECT_EQ(lines[1], "<14:03:07>0 -> Versão OCX -> " + QString(256, u'O'));
}

// `failing` lists the version numbers that return non-zero, 0 for the library and 1 for the
// control; the texts are the expected messages without time and port.
struct FailingVersionCase {
    std::vector<int> failing;
    const char* library;
    const char* control;
};

TEST_F(FormShowTest, NonZeroVersionResultLogsFalha) {
    // The two results are independent: a failed library version logs Falha and the control's
    // version is still asked and logged.
    const FailingVersionCase cases[] = {
        {{0}, "Versão DLL -> Falha", "Versão OCX -> 2.30"},
        {{1}, "Versão DLL -> 4.1", "Versão OCX -> Falha"},
        {{0, 1}, "Versão DLL -> Falha", "Versão OCX -> Falha"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        // Must come before showWindow, because the show handler asks for the versions at once.
        scriptVersions(board, "4.1", "2.30", c.failing);
        showWindow();
        EXPECT_EQ(logLines(), QStringList({QStringLiteral("<14:03:07>0 -> ") + c.library,
                                           QStringLiteral("<14:03:07>0 -> ") + c.control}));
        // Dropping the window gives the next pass a new one with an empty log, which the
        // comparison of exactly two lines relies on.
        window.reset();
    }
}

// `script` is a function because the cases fail in different ways, one with a bare status and one
// with a description of its own.
struct FailingCallCase {
    const char* name;
    std::function<void(ControlScript&)> script;
    const char* boxText;
};

TEST_F(FormShowTest, FailingCallEndsTheHandlerWithTheErrorBox) {
    // A bare E_FAIL is shown with the standard text for that status. A description from the
    // control takes its place, and its trailing space is dropped: "Placa ausente. " is expected as
    // "Placa ausente."
    const FailingCallCase cases[] = {
        {"status", [](ControlScript& b) { b.fails(dispid::GetVersion, ole::E_FAIL); },
         "Unspecified error."},
        {"own description",
         [](ControlScript& b) { b.failsWith(dispid::GetVersion, u"Placa ausente. "); },
         "Placa ausente."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Boxes and calls belong to the fixture and outlive the window, so resetting the window at
        // the end of a pass does not empty them.
        boxes.clear();
        board.clearCalls();
        c.script(board);
        showWindow();

        EXPECT_EQ(boxes.boxes(), std::vector<vcl::MessageBoxRequest>{errorBox(c.boxText)});
        EXPECT_TRUE(logLines().isEmpty());
        EXPECT_EQ(board.operations().size(), 1u) << "the second version is not asked";
        // The steps before the failing call stay done.
        EXPECT_EQ(window->txtPorta->text(), "1");
        EXPECT_FALSE(window->btnFinaliza->isEnabled());
        EXPECT_FALSE(window->btnAplica->isEnabled());
        EXPECT_FALSE(window->btnExibe->isEnabled());
        // The error ends only the handler; the window still appears.
        EXPECT_TRUE(window->isVisible());
        window.reset();
    }
}

TEST_F(FormShowTest, ShowHandlerRunsOnEveryShowingNotOnlyTheFirst) {
    scriptVersions(board, "4.1", "2.30");
    showWindow();
    window->hide();
    window->show();
    // Each showing adds two version lines and the log is not emptied in between, so two showings
    // give 4.
    EXPECT_EQ(logLines().size(), 4);
}

// Built but not yet shown: the boxes empty, every button enabled, the control not yet asked.
// Shown again after a start: the port box and the three buttons are set once more.
TEST_F(FormShowTest, ShowingSetsThePortBoxAndButtonsEachTime) {
    scriptVersions(board, "4.1", "2.30");
    // Creates the window without showing it, so the state before the show handler can be checked.
    createWindow();
    EXPECT_EQ(window->txtPorta->text(), "");
    for (QPushButton* b :
         {window->btnInicia, window->btnFinaliza, window->btnAplica, window->btnExibe})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(board.operations().empty());

    window->Qfon->HandleNeeded();
    window->show();
    window->btnInicia->click();
    window->hide();
    // A value other than 1 is needed here, otherwise the check below could not tell a reset box
    // from an untouched one.
    window->txtPorta->setText("3");
    // Removes the lines of the first showing and of the start, so that only what the second
    // showing writes is compared.
    window->memLog->clear();
    window->show();

    EXPECT_EQ(window->txtPorta->text(), "1");
    EXPECT_FALSE(window->btnInicia->isEnabled()) << "the show handler leaves it as it is";
    EXPECT_FALSE(window->btnFinaliza->isEnabled());
    EXPECT_FALSE(window->btnAplica->isEnabled());
    EXPECT_FALSE(window->btnExibe->isEnabled());
    EXPECT_EQ(logLines(), QStringList({"<14:03:07>0 -> Versão DLL -> 4.1",
                                       "<14:03:07>0 -> Versão OCX -> 2.30"}));
}

} // namespace
