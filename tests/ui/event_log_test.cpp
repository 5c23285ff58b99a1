// The log: GeraLog's line, the regional time in it, its failure box, clearing.

#include "compiled_regions.h"
#include "window_fixture.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <stdexcept>

namespace {

// Checks the text GeraLog appends to the log: the time in angle brackets, the port, an arrow and
// the message. The time comes from a replaceable source, which the tests steer through `now`, and
// it is written in the format of the current region. The window is created but not shown, so the
// log starts without the version lines and whole-log comparisons hold. RegionalTimeTest builds on
// the same setup and switches between locales that are compiled once for its whole suite.
class EventLogTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        createWindow();
    }
};

struct LineCase {
    int port;
    const char* message;
    const char* expected;
};

TEST_F(EventLogTest, LineIsTimeInAngleBracketsPortArrowAndMessage) {
    // The port is logged as a full int, unlike the 16 bits the control gets. The lowest int is
    // written as -2147483647 - 1 because 2147483648 does not fit an int, so its negation would
    // have a wider type and be rejected as narrowing inside the braces.
    const LineCase cases[] = {
        {1, "Ring.....", "<14:03:07>1 -> Ring....."},
        {0, "Versão DLL -> 4.1", "<14:03:07>0 -> Versão DLL -> 4.1"},
        {-3, "Ring.....", "<14:03:07>-3 -> Ring....."},
        {65537, "Atendeu.....", "<14:03:07>65537 -> Atendeu....."},
        {-2147483647 - 1, "x", "<14:03:07>-2147483648 -> x"},
        {7, "", "<14:03:07>7 -> "},
        // In a UTF-8 locale every character of a caller's name survives the 8-bit text.
        {2, "Número Identificado: 1133 - Nome:João Ñandú Ærø 東京",
         "<14:03:07>2 -> Número Identificado: 1133 - Nome:João Ñandú Ærø 東京"},
    };
    for (const auto& c : cases) {
        window->GeraLog(c.port, c.message);
        EXPECT_EQ(logLines().last(), QString::fromUtf8(c.expected));
    }
    // The loop looks only at the last line, so this count is what catches a message that added an
    // extra line or none.
    EXPECT_EQ(logLines().size(), static_cast<qsizetype>(std::size(cases)));
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(EventLogTest, TimeIsReadAtEveryLine) {
    window->GeraLog(1, "a");
    now = QTime(23, 59, 59);
    window->GeraLog(1, "b");
    now = QTime(0, 0, 0);
    window->GeraLog(1, "c");
    EXPECT_EQ(logLines(),
              QStringList({"<14:03:07>1 -> a", "<23:59:59>1 -> b", "<00:00:00>1 -> c"}));
}

TEST_F(EventLogTest, FailureShowsTheLogsOwnBoxAndTheCallerCarriesOn) {
    // The exception is thrown while the line is being built. It must stay inside GeraLog: if it
    // reached the button's handler, a second box would appear and the Pickup call could be lost.
    window->setTimeSource([]() -> QTime { throw std::runtime_error("clock"); });
    window->txtPorta->setText("2");
    window->btnAtende->click();

    EXPECT_TRUE(logLines().isEmpty()) << "the line is lost";
    // This has to stop the test on failure, because the next check indexes the first box.
    ASSERT_EQ(boxes.boxes().size(), 1u) << "no error box besides the log's own";
    EXPECT_EQ(boxes.boxes()[0],
              (vcl::MessageBoxRequest{"GeraLog", "Except", vcl::MessageIcon::None, true}));
    // The handler went on past its call into the control.
    EXPECT_EQ(board.operations(), (std::vector<ControlCall>{op(dispid::Pickup, {i2(2), i4(100)})}));
}

TEST_F(EventLogTest, ClearEmptiesTheLogAndDoesNothingOnAnEmptyOne) {
    window->GeraLog(0, "a");
    window->GeraLog(0, "b");
    window->btnLimpa->click();
    EXPECT_TRUE(window->memLog->toPlainText().isEmpty());
    // The second click meets an empty log and must neither raise a box nor add a line.
    window->btnLimpa->click();
    EXPECT_TRUE(window->memLog->toPlainText().isEmpty());
    window->GeraLog(0, "c");
    EXPECT_EQ(logLines(), QStringList({"<14:03:07>0 -> c"}));
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_TRUE(board.operations().empty());
}

TEST_F(EventLogTest, LogKeepsEveryLine) {
    for (int i = 0; i < 20000; ++i)
        window->GeraLog(i, "Ring.....");
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 20000);
    // A limit on the number of lines would drop the oldest ones, so the first line is checked as
    // well as the count.
    EXPECT_EQ(lines.first(), "<14:03:07>0 -> Ring.....");
    EXPECT_EQ(lines.last(), "<14:03:07>19999 -> Ring.....");
}

// The time as the user's region writes it, read from LC_TIME at each line.
class RegionalTimeTest : public EventLogTest {
protected:
    // Runs once before the first test of the suite, so the regions are built a single time and
    // shared. The formats follow strftime: %-H drops the leading zero, and %r uses the region's
    // own 12-hour format, the third field here.
    static void SetUpTestSuite() {
        regions = new CompiledRegions({
            {"h24", "%H:%M:%S", "%I:%M:%S %p"},
            {"h24nozero", "%-H:%M:%S", "%I:%M:%S %p"},
            {"dotted", "%H.%M.%S", "%I:%M:%S %p"},
            {"longsep", "%-H h %M m %S", "%I:%M:%S %p"},
            {"nosep", "%H%M%S", "%I:%M:%S %p"},
            {"ampmafter", "%r", "%I:%M:%S %p", "AM", "PM"},
            {"ampmbefore", "%p %l:%M:%S", "%p %l:%M:%S", "vorm.", "nachm."},
        });
    }
    static void TearDownTestSuite() {
        delete regions;
        regions = nullptr;
    }
    // Owned by the suite: set in SetUpTestSuite, deleted in TearDownTestSuite, and null outside
    // those two.
    static inline CompiledRegions* regions = nullptr;
};

struct RegionCase {
    const char* region;
    QTime time;
    const char* expected;
};

TEST_F(RegionalTimeTest, TimeFollowsTheRegion) {
    // If the regions could not be built, the test stops here instead of comparing times written in
    // some other format.
    ASSERT_EQ(regions->error(), "");
    // A one-character separator is kept, as in 09.05.03, and a missing one stays missing, as in
    // 090503, but the longer " h " and " m " of "longsep" come out as colons. In 12-hour regions
    // 21:05:03 becomes 09:05:03 PM, 0:30 becomes 12:30:00 AM and noon is 12:00:00 PM. Although %l
    // pads with a space, "ampmbefore" expects a single space before the 9.
    const RegionCase cases[] = {
        {"h24", {9, 5, 3}, "09:05:03"},
        {"h24", {21, 5, 3}, "21:05:03"},
        {"h24nozero", {9, 5, 3}, "9:05:03"},
        {"h24nozero", {0, 0, 0}, "0:00:00"},
        {"dotted", {9, 5, 3}, "09.05.03"},
        {"longsep", {9, 5, 3}, "9:05:03"},
        {"nosep", {9, 5, 3}, "090503"},
        {"ampmafter", {9, 5, 3}, "09:05:03 AM"},
        {"ampmafter", {21, 5, 3}, "09:05:03 PM"},
        {"ampmafter", {0, 30, 0}, "12:30:00 AM"},
        {"ampmafter", {12, 0, 0}, "12:00:00 PM"},
        {"ampmbefore", {9, 5, 3}, "vorm. 9:05:03"},
        {"ampmbefore", {23, 59, 59}, "nachm. 11:59:59"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.region) + " " + c.time.toString().toStdString());
        CompiledRegions::use(c.region);
        now = c.time;
        window->GeraLog(1, "Ring.....");
        EXPECT_EQ(logLines().last(), QStringLiteral("<%1>1 -> Ring.....").arg(c.expected));
    }
}

TEST_F(RegionalTimeTest, RegionChangeWhileRunningIsFollowed) {
    ASSERT_EQ(regions->error(), "");
    // The clock stands still, so the region alone explains the difference: 15:04:05 turns into
    // 03:04:05 PM in the same window.
    now = QTime(15, 4, 5);
    CompiledRegions::use("h24");
    window->GeraLog(0, "a");
    CompiledRegions::use("ampmafter");
    window->GeraLog(0, "b");
    EXPECT_EQ(logLines(), QStringList({"<15:04:05>0 -> a", "<03:04:05 PM>0 -> b"}));
}

} // namespace
