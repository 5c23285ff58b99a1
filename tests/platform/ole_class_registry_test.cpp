/*
 * Checks how the class registry turns a class id into an object: a factory registered under the id
 * makes an instance, which is then asked for the wanted interface, and a failure along the way
 * comes back as a status with a null object. The tests reach the registry through one shared
 * instance and use a single class id, so they must take back what they register.
 * ScopedClassRegistration does that at the end of its scope.
 */
#include "platform/ole/class_registry.h"
#include "platform/ole/dispatch.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const ole::Guid kClass = ole::Guid::fromString("{11111111-2222-3333-4444-555555555555}");

class OnlyDispatch final : public ole::IDispatch,
                           public std::enable_shared_from_this<OnlyDispatch> {
public:
    // shared_from_this needs an owning shared_ptr, so instances have to come from make_shared, as
    // they do in the factories here.
    std::shared_ptr<ole::Unknown> queryInterface(const ole::Guid& iid) override {
        if (iid == ole::iid::IUnknown || iid == ole::iid::IDispatch)
            return shared_from_this();
        return nullptr;
    }
    ole::HResult invoke(ole::DispId, ole::LocaleId, ole::InvokeKind, std::span<const ole::Variant>,
                        ole::Variant*, ole::ExcepInfo*) override {
        return ole::S_OK;
    }
};

ole::HResult create(const ole::Guid& iid, std::shared_ptr<ole::Unknown>& object) {
    return ole::ClassRegistry::instance().createInstance(kClass, iid, object);
}

TEST(ClassRegistry, UnknownClassIsNotRegistered) {
    // The pointer starts out non-null to show that a failed creation clears it.
    std::shared_ptr<ole::Unknown> object = std::make_shared<OnlyDispatch>();
    EXPECT_EQ(create(ole::iid::IDispatch, object), ole::REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
}

TEST(ClassRegistry, CreatesAndAnswersTheInterfaceAsked) {
    ole::ScopedClassRegistration reg(kClass, [](std::shared_ptr<ole::Unknown>& instance) {
        instance = std::make_shared<OnlyDispatch>();
        return ole::S_OK;
    });
    std::shared_ptr<ole::Unknown> object;
    ASSERT_EQ(create(ole::iid::IDispatch, object), ole::S_OK);
    EXPECT_NE(std::dynamic_pointer_cast<ole::IDispatch>(object), nullptr);
}

TEST(ClassRegistry, ErrorsOfCreation) {
    struct Case {
        const char* what;
        ole::ClassFactory factory;
        ole::Guid iid;
        ole::HResult expected;
    };
    // The second factory reports success without an instance, which counts as class not available;
    // the third makes one that does not answer IOleObject.
    const std::vector<Case> cases{
        {"factory refuses",
         [](std::shared_ptr<ole::Unknown>&) { return ole::CLASS_E_CLASSNOTAVAILABLE; },
         ole::iid::IDispatch, ole::CLASS_E_CLASSNOTAVAILABLE},
        {"factory makes nothing", [](std::shared_ptr<ole::Unknown>&) { return ole::S_OK; },
         ole::iid::IDispatch, ole::CLASS_E_CLASSNOTAVAILABLE},
        {"instance lacks the interface",
         [](std::shared_ptr<ole::Unknown>& instance) {
             instance = std::make_shared<OnlyDispatch>();
             return ole::S_OK;
         },
         ole::iid::IOleObject, ole::E_NOINTERFACE},
    };
    for (const auto& c : cases) {
        // Lives for one pass of the loop, so the next case does not register over this one.
        ole::ScopedClassRegistration reg(kClass, c.factory);
        std::shared_ptr<ole::Unknown> object;
        EXPECT_EQ(create(c.iid, object), c.expected) << c.what;
        EXPECT_EQ(object, nullptr) << c.what;
    }
}

TEST(ClassRegistry, ScopedRegistrationEndsWithItsScope) {
    {
        ole::ScopedClassRegistration reg(kClass, [](std::shared_ptr<ole::Unknown>& instance) {
            instance = std::make_shared<OnlyDispatch>();
            return ole::S_OK;
        });
        EXPECT_TRUE(ole::ClassRegistry::instance().isRegistered(kClass));
    }
    EXPECT_FALSE(ole::ClassRegistry::instance().isRegistered(kClass));
    std::shared_ptr<ole::Unknown> object;
    EXPECT_EQ(create(ole::iid::IDispatch, object), ole::REGDB_E_CLASSNOTREG);
}

// An installation's registration outlives a test's stand-in registered over it.
TEST(ClassRegistry, AScopedRegistrationGivesBackTheOneItReplaced) {
    std::vector<std::string> made;
    const auto factoryOf = [&made](std::string name) {
        // The name is captured by copy because the parameter is gone once factoryOf returns; made
        // is captured by reference and has to outlive the registrations.
        return [&made, name](std::shared_ptr<ole::Unknown>& instance) {
            made.push_back(name);
            instance = std::make_shared<OnlyDispatch>();
            return ole::S_OK;
        };
    };
    // This registration has no scope to end it, hence the unregisterClass at the end.
    ole::ClassRegistry::instance().registerClass(kClass, factoryOf("installed"));
    {
        ole::ScopedClassRegistration outer(kClass, factoryOf("outer"));
        {
            ole::ScopedClassRegistration inner(kClass, factoryOf("inner"));
            std::shared_ptr<ole::Unknown> object;
            EXPECT_EQ(create(ole::iid::IDispatch, object), ole::S_OK);
        }
        std::shared_ptr<ole::Unknown> object;
        EXPECT_EQ(create(ole::iid::IDispatch, object), ole::S_OK);
    }
    std::shared_ptr<ole::Unknown> object;
    EXPECT_EQ(create(ole::iid::IDispatch, object), ole::S_OK);
    // Each creation ran the innermost registration alive at the time: inner first, then outer
    // after inner ended, then the installed one.
    EXPECT_EQ(made, (std::vector<std::string>{"inner", "outer", "installed"}));
    ole::ClassRegistry::instance().unregisterClass(kClass);
    EXPECT_FALSE(ole::ClassRegistry::instance().isRegistered(kClass));
}

} // namespace
