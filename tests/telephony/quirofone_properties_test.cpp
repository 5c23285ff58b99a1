/*
 * Drives the control's properties through qfon and checks both sides of a call: what a getter or
 * setter sends, and what becomes of the reply. A test installs its reply with answer before it
 * touches a property, then looks at the returned value, the exception raised or the record that
 * lastCall gives of the latest invocation. The replies range over raw booleans, a value of the
 * wrong type, strings and a failure that carries a description.
 */
#include "platform/vcl/exceptions.h"
#include "quirofone_fixture.h"

namespace {

namespace dispid = quirofone::typelib::dispid;
using ole::Variant;
using quirofone_testing::QuirofoneTest;

TEST_F(QuirofoneTest, DriverEnabledIsTrueForAnyNonZeroBoolean) {
    // COM's own true is -1; 1 and 2 show that the getter tests for non-zero and does not compare
    // with -1.
    const std::vector<std::pair<std::int16_t, bool>> cases{
        {-1, true}, {1, true}, {2, true}, {0, false}};
    for (const auto& c : cases) {
        // Named apart: clang 14 cannot capture a structured binding.
        const std::int16_t raw = c.first;
        const bool enabled = c.second;
        answer([raw](const testing_support::InvokeRecord&, Variant& result, ole::ExcepInfo&) {
            result = Variant::rawBool(raw);
            return ole::S_OK;
        });
        EXPECT_EQ(qfon->DriverEnabled(), enabled) << raw;
        const auto& call = lastCall();
        EXPECT_EQ(call.via, "control");
        EXPECT_EQ(call.id, dispid::DriverEnabled);
        EXPECT_EQ(call.kind, ole::InvokeKind::PropertyGet);
        EXPECT_EQ(call.locale, 0u);
    }
}

TEST_F(QuirofoneTest, DriverEnabledOfAnotherTypeIsRefused) {
    answer([](const testing_support::InvokeRecord&, Variant& result, ole::ExcepInfo&) {
        // The number 1 would pass for true if it were converted, so only its type, a 16-bit
        // integer, can cause the refusal.
        result = Variant::i2(1);
        return ole::S_OK;
    });
    EXPECT_THROW(qfon->DriverEnabled(), vcl::EOleSysError);
}

TEST_F(QuirofoneTest, PathsAreReadAndWrittenByTheirIds) {
    answer([](const testing_support::InvokeRecord& call, Variant& result, ole::ExcepInfo&) {
        // The same handler stays in place for the writes below, where a put leaves the result
        // untouched.
        if (call.kind == ole::InvokeKind::PropertyGet)
            result = Variant::bstr(call.id == dispid::StockSigPath ? u"C:\\Sigs\\" : u"C:\\Conf");
        return ole::S_OK;
    });
    EXPECT_EQ(qfon->StockSigPath(), QStringLiteral("C:\\Sigs\\"));
    EXPECT_EQ(lastCall().id, dispid::StockSigPath);
    EXPECT_EQ(qfon->ConfigPath(), QStringLiteral("C:\\Conf"));
    EXPECT_EQ(lastCall().id, dispid::ConfigPath);

    struct Put {
        std::function<void(Tquirofone&)> write;
        ole::DispId id;
        Variant value;
    };
    // The boolean rows pin the form sent: true goes out as -1, not as 1.
    const std::vector<Put> puts{
        {[](Tquirofone& q) { q.setStockSigPath(QStringLiteral("D:\\s")); }, dispid::StockSigPath,
         Variant::bstr(u"D:\\s")},
        {[](Tquirofone& q) { q.setConfigPath(QStringLiteral("D:\\c")); }, dispid::ConfigPath,
         Variant::bstr(u"D:\\c")},
        {[](Tquirofone& q) { q.setDriverEnabled(true); }, dispid::DriverEnabled,
         Variant::rawBool(-1)},
        {[](Tquirofone& q) { q.setDriverEnabled(false); }, dispid::DriverEnabled,
         Variant::rawBool(0)},
    };
    for (const auto& p : puts) {
        p.write(*qfon);
        const auto& call = lastCall();
        EXPECT_EQ(call.via, "control");
        EXPECT_EQ(call.id, p.id);
        EXPECT_EQ(call.kind, ole::InvokeKind::PropertyPut);
        EXPECT_EQ(call.args, std::vector<Variant>{p.value});
    }
    // None of this needed the dispatch interface.
    EXPECT_EQ(fake.shared().dispatchInterfaceQueries, 0);
}

TEST_F(QuirofoneTest, AFailingPropertyRaisesTheControlsDescription) {
    answer([](const testing_support::InvokeRecord&, Variant&, ole::ExcepInfo& excep) {
        // The dots are sent on purpose: the message expected below is the same text without them.
        excep.description = u"Driver ausente...";
        excep.scode = ole::E_FAIL;
        return ole::DISP_E_EXCEPTION;
    });
    try {
        qfon->DriverEnabled();
        ADD_FAILURE() << "no failure";
    } catch (const vcl::EOleException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Driver ausente"));
    }
}

} // namespace
