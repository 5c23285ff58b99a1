/*
 * Checks that guarded() runs its body and turns whatever that throws into one error box instead of
 * letting it out. Each test counts the boxes through a ScopedRecordingPresenter, and the last one
 * checks that presenter's own nesting.
 */
#include "platform/vcl/guard.h"
#include "platform/vcl/message_box.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

TEST(Guard, ShowsEachKindOfFailureInTheStandardErrorBoxAndReturns) {
    struct Case {
        const char* what;
        std::function<void()> body;
        QString text;
    };
    const std::vector<Case> cases{
        {"platform error",
         [] { throw vcl::EConvertError(QStringLiteral("'a' is not a valid integer value")); },
         QStringLiteral("'a' is not a valid integer value.")},
        {"OLE error", [] { throw vcl::EOleSysError(QString(), ole::E_FAIL); },
         QStringLiteral("Unspecified error.")},
        {"standard exception", [] { throw std::runtime_error("broken"); },
         QStringLiteral("broken.")},
    };
    for (const auto& c : cases) {
        // A new recorder for each case, so that the count of one below covers this case alone.
        vcl::ScopedRecordingPresenter boxes;
        bool after = false;
        vcl::guarded(c.body);
        // Reached only if guarded() returns; an exception let through would leave the test before
        // this line.
        after = true;
        ASSERT_EQ(boxes.boxes().size(), 1u) << c.what;
        EXPECT_EQ(boxes.boxes()[0].text, c.text) << c.what;
        EXPECT_EQ(boxes.boxes()[0].icon, vcl::MessageIcon::Error) << c.what;
        EXPECT_EQ(boxes.boxes()[0].caption, QStringLiteral("platform_vcl_test")) << c.what;
        EXPECT_TRUE(after);
    }
}

TEST(Guard, CatchesEvenWhatIsNoException) {
    vcl::ScopedRecordingPresenter boxes;
    // An int matches no handler for an exception class, so only a catch-all can take it. Just the
    // number of boxes is checked, not the wording.
    vcl::guarded([] { throw 42; });
    EXPECT_EQ(boxes.boxes().size(), 1u);
}

TEST(Guard, ASucceedingBodyRunsOnceAndShowsNothing) {
    vcl::ScopedRecordingPresenter boxes;
    int runs = 0;
    vcl::guarded([&] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST(Guard, RecordingPresentersNestAndRestore) {
    vcl::ScopedRecordingPresenter outer;
    {
        // While it lives, the inner recorder takes the boxes; its destruction hands them back to
        // the outer one, which therefore holds only "after".
        vcl::ScopedRecordingPresenter inner;
        vcl::ShowMessageBox(QStringLiteral("GeraLog"), QStringLiteral("Except"),
                            vcl::MessageIcon::None);
        EXPECT_EQ(inner.boxes().size(), 1u);
    }
    vcl::ShowMessageBox(QStringLiteral("after"), QStringLiteral("c"), vcl::MessageIcon::None);
    ASSERT_EQ(outer.boxes().size(), 1u);
    EXPECT_EQ(outer.boxes()[0].text, QStringLiteral("after"));
}

} // namespace
