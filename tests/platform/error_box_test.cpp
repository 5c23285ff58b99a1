/*
 * Checks the text and the request behind two kinds of error box: the plain one of ShowException
 * and the "Application Error" one of ShowApplicationError, which also names the exception's class,
 * module and address. Tests that show a box first put a ScopedRecordingPresenter in place and then
 * read the requests back from it. The two boxes close their text by different rules: "(abc)" stays
 * as it is in the first, while a closing bracket gets a full stop in the second.
 */
#include "platform/vcl/application_title.h"
#include "platform/vcl/error_box.h"
#include "platform/vcl/exceptions.h"
#include "platform/vcl/message_box.h"
#include "qstring_printer.h"

#include <QRegularExpression>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

struct FullStopCase {
    const char16_t* text;
    const char16_t* shown;
};

class ErrorBoxFullStop : public ::testing::TestWithParam<FullStopCase> {};

TEST_P(ErrorBoxFullStop, AddsAFullStopOnlyAfterACharacterAboveIt) {
    const auto& c = GetParam();
    EXPECT_EQ(vcl::errorBoxText(QString::fromUtf16(c.text)), QString::fromUtf16(c.shown));
}

// The comparison is by character code: "-" (2D) and ")" (29) lie below the full stop (2E) and get
// none, while "/" (2F) is the first above it and does.
INSTANTIATE_TEST_SUITE_P(
    Rule, ErrorBoxFullStop,
    ::testing::Values(FullStopCase{u"", u""}, FullStopCase{u"abc", u"abc."},
                      FullStopCase{u"x0", u"x0."}, FullStopCase{u"a/", u"a/."},
                      FullStopCase{u"ol\u00E9", u"ol\u00E9."}, FullStopCase{u"abc.", u"abc."},
                      FullStopCase{u"abc ", u"abc "}, FullStopCase{u"(abc)", u"(abc)"},
                      FullStopCase{u"abc\n", u"abc\n"}, FullStopCase{u"a-", u"a-"},
                      FullStopCase{u"a,", u"a,"}, FullStopCase{u"a!", u"a!"}));

TEST(ShowException, ShowsTheTextUnderTheProgramsTitleWithAnErrorIcon) {
    vcl::ScopedRecordingPresenter boxes;
    vcl::ShowException(vcl::EConvertError(QStringLiteral("'x' is not a valid integer value")));
    vcl::ShowException(std::runtime_error("plain failure."));
    ASSERT_EQ(boxes.boxes().size(), 2u);
    // The test program is platform_vcl_test: its first character stays as it is.
    EXPECT_EQ(boxes.boxes()[0],
              (vcl::MessageBoxRequest{QStringLiteral("'x' is not a valid integer value."),
                                      QStringLiteral("platform_vcl_test"), vcl::MessageIcon::Error,
                                      true}));
    EXPECT_EQ(boxes.boxes()[1].text, QStringLiteral("plain failure."));
}

// Must stay out of line: inlined into the test, the throw would lie outside this function's own
// code and the range check on the address would fail. The message is empty, so the "Class not
// registered" expected in the box has to come from the error code.
[[gnu::noinline]] void raiseNotRegistered() {
    throw vcl::EOleSysError(QString(), ole::REGDB_E_CLASSNOTREG);
}

TEST(ShowApplicationError, NamesKindModuleAndPlaceThenTheText) {
    vcl::ScopedRecordingPresenter boxes;
    // Declared outside the try block because the exception is gone once its handler ends.
    std::uintptr_t address = 0;
    try {
        raiseNotRegistered();
    } catch (const vcl::Exception& e) {
        address = e.address();
        vcl::ShowApplicationError(e);
    }
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const auto& box = boxes.boxes()[0];
    EXPECT_EQ(box.caption, QStringLiteral("Application Error"));
    EXPECT_EQ(box.icon, vcl::MessageIcon::Error);
    EXPECT_FALSE(box.hasOwner);
    // Exactly eight upper-case hex digits, captured so that they can be compared with the
    // exception's own address.
    const QRegularExpression shape(
        QStringLiteral("^Exception EOleSysError in module platform_vcl_test at ([0-9A-F]{8})\\.\n"
                       "Class not registered\\.$"));
    const auto match = shape.match(box.text);
    ASSERT_TRUE(match.hasMatch()) << box.text.toStdString();
    EXPECT_EQ(match.captured(1).toULongLong(nullptr, 16), address);

    // The place is inside the raising function, as an offset into the executable.
    Dl_info info{};
    // dli_fbase is where the executable was loaded; subtracting it gives an offset that can be
    // compared with address() wherever the program is loaded.
    const auto fn = reinterpret_cast<void*>(&raiseNotRegistered);
    ASSERT_NE(dladdr(fn, &info), 0);
    const auto fnOffset =
        reinterpret_cast<std::uintptr_t>(fn) - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    EXPECT_GT(address, fnOffset);
    // 512 bytes is an assumed upper bound on the function's length, to be raised if its code grows
    // past that.
    EXPECT_LT(address, fnOffset + 512);
}

TEST(ShowApplicationError, TheSecondLineEndsInAFullStopUnlessEmptyOrAlreadyEndingInOne) {
    struct Case {
        QString message;
        QString secondLine;
    };
    const std::vector<Case> cases{
        {QStringLiteral("OLE control activation failed"),
         QStringLiteral("OLE control activation failed.")},
        {QStringLiteral("Already stopped."), QStringLiteral("Already stopped.")},
        {QStringLiteral("Class not registered (no factory)"),
         QStringLiteral("Class not registered (no factory).")},
        {QStringLiteral("Trailing blank "), QStringLiteral("Trailing blank .")},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        const vcl::EOleCtrlError error(c.message);
        // split keeps empty parts, so an empty message still gives two lines, the second one
        // empty. The address in the first line varies, hence only its beginning is compared.
        const QStringList lines =
            vcl::applicationErrorText(error, QStringLiteral("Bina")).split(u'\n');
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(
            lines[0].startsWith(QStringLiteral("Exception EOleCtrlError in module Bina at ")))
            << lines[0].toStdString();
        EXPECT_EQ(lines[1], c.secondLine);
    }
}

} // namespace
