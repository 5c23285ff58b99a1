// The control as the host embeds it: its interfaces, status, size, site, stored state and
// property notifications.

#include "compiled_locales.h"
#include "control_fixture.h"

#include "quirofone/control/quirofone_control.h"

namespace quirofone::control::testing {
namespace {

using ole::Variant;

// Gives these tests a suite name of their own on the shared fixture.
class ControlEmbedding : public ControlFixture {};

TEST_F(ControlEmbedding, AnswersWhatTheHostAsksFor) {
    for (const ole::Guid& iid : {ole::iid::IUnknown, ole::iid::IOleObject, ole::iid::IOleControl,
                                 ole::iid::IPersistStreamInit, ole::iid::IConnectionPointContainer,
                                 ole::iid::IPerPropertyBrowsing, ole::iid::IDispatch,
                                 ole::Guid::fromString(ids::kDispatchIid)})
        EXPECT_TRUE(control->queryInterface(iid)) << iid.toString();
    // Invisible at run time: never activated in place.
    EXPECT_FALSE(control->queryInterface(ole::iid::IOleInPlaceObject));
    // The events interface is outgoing: listeners implement it and the control calls it, so the
    // control does not answer for it itself.
    EXPECT_FALSE(control->queryInterface(ole::Guid::fromString(ids::kEventsIid)));

    auto object = ole::query<ole::IOleObject>(control);
    std::uint32_t status = 0;
    ASSERT_EQ(object->getMiscStatus(status), ole::S_OK);
    EXPECT_TRUE(status & ole::olemisc::InvisibleAtRuntime);
    ole::Size size;
    ASSERT_EQ(object->getExtent(size), ole::S_OK);
    EXPECT_EQ(size, (ole::Size{32, 32}));
    // DISPID_UNKNOWN stands for a change that names no single property; the control must accept it
    // as well.
    EXPECT_EQ(ole::query<ole::IOleControl>(control)->onAmbientPropertyChange(ole::DISPID_UNKNOWN),
              ole::S_OK);
}

// The least a host's site can be. queryInterface() hands out shared ownership of this same object,
// so a Site has to be held by a shared_ptr from the start, as make_shared does.
struct Site final : ole::IOleClientSite, std::enable_shared_from_this<Site> {
    std::shared_ptr<ole::Unknown> queryInterface(const ole::Guid& iid) override {
        return iid == ole::iid::IUnknown || iid == ole::iid::IOleClientSite ? shared_from_this()
                                                                            : nullptr;
    }
};

TEST_F(ControlEmbedding, KeepsItsSiteUntilClosedAndClosingStopsTheBoard) {
    auto object = ole::query<ole::IOleObject>(control);
    auto site = std::make_shared<Site>();
    ASSERT_EQ(object->setClientSite(site), ole::S_OK);
    EXPECT_EQ(object->clientSite(), site);
    ASSERT_EQ(code(dispid::StartLibrary), 0);
    // Closed while the board is running and without a ShutdownLibrary before it: close() must let
    // go of the site and stop the board itself.
    ASSERT_EQ(object->close(ole::SaveOption::NoSave), ole::S_OK);
    EXPECT_EQ(object->clientSite(), nullptr);
    EXPECT_EQ(get(dispid::DriverEnabled).value, Variant::boolean(false));
    // Nothing of the stopped board may still be driven by the clock.
    EXPECT_EQ(clock->activeTickers(), 0u);
}

// Builds a stored state: 16 leading bytes, then two texts, each behind one byte with its length.
// The StockSigPath comes first and the ConfigPath second. With 46 and 35 characters that makes 16
// + 1 + 46 + 1 + 35 = 99 bytes.
std::vector<std::uint8_t> windowBlock() {
    const std::string stock = R"(C:\Arquivos de programas\Quirofone4\StockSigs\)";
    const std::string config = R"(C:\Arquivos de programas\Quirofone4)";
    std::vector<std::uint8_t> b{0x00, 0x00, 0x04, 0x00, 0x56, 0x0A, 0, 0,
                                0x2B, 0x05, 0,    0,    0,    0,    0, 0};
    b.push_back(static_cast<std::uint8_t>(stock.size()));
    b.insert(b.end(), stock.begin(), stock.end());
    b.push_back(static_cast<std::uint8_t>(config.size()));
    b.insert(b.end(), config.begin(), config.end());
    return b;
}

TEST_F(ControlEmbedding, LoadsTheWindowsStoredStateAndSavesItBack) {
    auto persist = ole::query<ole::IPersistStreamInit>(control);
    const auto block = windowBlock();
    ASSERT_EQ(block.size(), 99u);
    ole::ExcepInfo error;
    ASSERT_EQ(persist->load(block, &error), ole::S_OK);
    EXPECT_EQ(get(dispid::ConfigPath).value,
              Variant::bstr(uR"(C:\Arquivos de programas\Quirofone4)"));
    EXPECT_EQ(get(dispid::StockSigPath).value,
              Variant::bstr(uR"(C:\Arquivos de programas\Quirofone4\StockSigs\)"));
    std::vector<std::uint8_t> saved;
    ASSERT_EQ(persist->save(saved), ole::S_OK);
    // The whole block is compared, so the 16 leading bytes have to survive the round trip as well
    // as the paths.
    EXPECT_EQ(saved, block);

    // A folder put later is what the next save keeps.
    ASSERT_EQ(put(dispid::ConfigPath, Variant::bstr(u"/srv/placa")).hr, ole::S_OK);
    ASSERT_EQ(persist->save(saved), ole::S_OK);
    // The old ConfigPath of 35 bytes gives way to one of 10, which leaves 74; its length byte
    // stays one byte.
    EXPECT_EQ(saved.size(), 99u - 35 + 10);
    EXPECT_EQ(std::string(saved.end() - 10, saved.end()), "/srv/placa");
}

// The stored paths are 8-bit text in the locale's code page. Read as properties and written
// back they keep their bytes, also bytes that are no character in the code page.
TEST_F(ControlEmbedding, AStoredPathReadAndWrittenBackKeepsItsBytes) {
    const CompiledLocales locales({characterSetLocale("latin1", "ISO-8859-1")});
    ASSERT_EQ(locales.error(), "");
    struct Case {
        const char* locale;
        std::string path;
        std::u16string shown;
    };
    // Adds bytes that are no character in the code page the way the control shows them: as 0xDC00
    // plus the byte, so E7 becomes U+DCE7. Such a lone low surrogate occurs in no valid text, so
    // it can be told apart and turned back into its byte.
    const auto escaped = [](std::u16string text, std::initializer_list<unsigned char> bytes) {
        for (const unsigned char b : bytes)
            text.push_back(static_cast<char16_t>(0xDC00 + b));
        return text;
    };
    // The second and third cases hold the same bytes: no characters in UTF-8, but plain letters in
    // Latin-1. The fourth is the reverse, a UTF-8 'ç' whose two bytes read as two Latin-1
    // characters.
    const Case cases[] = {
        {"C.UTF-8", "C:\\Configura\xc3\xa7\xc3\xa3o", u"C:\\Configuração"},
        {"C.UTF-8", "C:\\Configura\xe7\xe3o\xff",
         escaped(u"C:\\Configura", {0xe7, 0xe3}) + u"o" + escaped(u"", {0xff})},
        {"latin1", "C:\\Configura\xe7\xe3o\xff", u"C:\\Configuraçãoÿ"},
        {"latin1", "C:\\Configura\xc3\xa7", u"C:\\ConfiguraÃ§"},
    };
    auto persist = ole::query<ole::IPersistStreamInit>(control);
    auto browsing = ole::query<ole::IPerPropertyBrowsing>(control);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.path);
        // The control exists already, so it has to follow a locale that changes during its life.
        setenv("LC_CTYPE", c.locale, 1);
        std::vector<std::uint8_t> block(16, 0);
        // The same path serves as both texts, so the two properties can be checked alike.
        for (int text = 0; text < 2; ++text) {
            block.push_back(static_cast<std::uint8_t>(c.path.size()));
            block.insert(block.end(), c.path.begin(), c.path.end());
        }
        ASSERT_EQ(persist->load(block, nullptr), ole::S_OK);
        for (const ole::DispId id : {dispid::ConfigPath, dispid::StockSigPath}) {
            const auto read = get(id).value;
            ASSERT_EQ(read.type(), ole::VarType::Bstr);
            EXPECT_EQ(*read.asBstr(), c.shown);
            std::u16string browsed;
            ASSERT_EQ(browsing->getDisplayString(id, browsed), ole::S_OK);
            EXPECT_EQ(browsed, c.shown);
            // Without this put, the save could simply return the bytes that were loaded; with it,
            // they have to be made anew from the text.
            ASSERT_EQ(put(id, read).hr, ole::S_OK);
        }
        std::vector<std::uint8_t> saved;
        ASSERT_EQ(persist->save(saved), ole::S_OK);
        EXPECT_EQ(saved, block);
    }
}

TEST_F(ControlEmbedding, RefusesAMalformedStateWithADescriptionAndKeepsItsOwn) {
    auto persist = ole::query<ole::IPersistStreamInit>(control);
    const auto before = get(dispid::ConfigPath).value;
    auto block = windowBlock();
    block.pop_back(); // the second text now runs past the end
    ole::ExcepInfo error;
    EXPECT_EQ(persist->load(block, &error), ole::DISP_E_EXCEPTION);
    EXPECT_TRUE(ole::failed(error.scode));
    const QString text = QString::fromStdU16String(error.description);
    EXPECT_TRUE(text.startsWith("Estado gravado do controle inválido: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("segundo texto"));
    // The first text was still complete in the block, but a state that is refused must not be
    // taken over in part.
    EXPECT_EQ(get(dispid::ConfigPath).value, before);
    EXPECT_EQ(persist->load({}, nullptr), ole::DISP_E_EXCEPTION); // no place for the reason
}

TEST_F(ControlEmbedding, ANewControlHasNoPathsOfItsOwn) {
    auto persist = ole::query<ole::IPersistStreamInit>(control);
    ASSERT_EQ(persist->initNew(), ole::S_OK);
    // The fixture's control starts with the test folder as its ConfigPath; initNew() empties it.
    EXPECT_EQ(get(dispid::ConfigPath).value, Variant::bstr(u""));
    std::vector<std::uint8_t> saved;
    ASSERT_EQ(persist->save(saved), ole::S_OK);
    // The 16 leading bytes and two length bytes of 0.
    EXPECT_EQ(saved.size(), 18u);
}

TEST_F(ControlEmbedding, APathThatDoesNotFitTheStoredStateIsRefused) {
    const auto before = get(dispid::ConfigPath).value;
    // A length has one byte in the stored state, so 255 bytes is the most a path can take. That is
    // checked when the path is put, not left to the next save.
    const auto r = put(dispid::ConfigPath, Variant::bstr(std::u16string(200, u'ç'))); // 400 bytes
    EXPECT_EQ(r.hr, ole::DISP_E_EXCEPTION);
    EXPECT_FALSE(r.excep.description.empty());
    EXPECT_EQ(get(dispid::ConfigPath).value, before);
    // Exactly at the limit, and still accepted.
    EXPECT_EQ(put(dispid::StockSigPath, Variant::bstr(std::u16string(255, u'a'))).hr, ole::S_OK);

    // The limit is in the code page's bytes: one a character in Latin-1.
    const CompiledLocales locales({characterSetLocale("latin1", "ISO-8859-1")});
    ASSERT_EQ(locales.error(), "");
    setenv("LC_CTYPE", "latin1", 1);
    // These 255 characters would be 510 bytes in UTF-8. In Latin-1 they are 255 and fit, and one
    // more is too many.
    EXPECT_EQ(put(dispid::ConfigPath, Variant::bstr(std::u16string(255, u'ç'))).hr, ole::S_OK);
    EXPECT_EQ(put(dispid::ConfigPath, Variant::bstr(std::u16string(256, u'ç'))).hr,
              ole::DISP_E_EXCEPTION);
}

// Listens for property changes and records them. Like Site, it must be owned by a shared_ptr for
// queryInterface() to work.
struct PropertySink final : ole::IPropertyNotifySink, std::enable_shared_from_this<PropertySink> {
    std::shared_ptr<ole::Unknown> queryInterface(const ole::Guid& iid) override {
        return iid == ole::iid::IUnknown || iid == ole::iid::IPropertyNotifySink
                   ? shared_from_this()
                   : nullptr;
    }
    ole::HResult onChanged(ole::DispId id) override {
        changed.push_back(id);
        return ole::S_OK;
    }
    // S_OK lets the change go ahead. The request is not recorded, so changed holds completed
    // changes alone.
    ole::HResult onRequestEdit(ole::DispId) override { return ole::S_OK; }
    // Ids in the order they arrive, with repeats, so that a notification too many shows as well as
    // a missing one.
    std::vector<ole::DispId> changed;
};

TEST_F(ControlEmbedding, TellsPropertyListenersWhenTheDriverStartsAndStops) {
    auto container = ole::query<ole::IConnectionPointContainer>(control);
    auto point = container->findConnectionPoint(ole::iid::IPropertyNotifySink);
    ASSERT_TRUE(point);
    auto sink = std::make_shared<PropertySink>();
    std::uint32_t cookie = 0;
    ASSERT_EQ(point->advise(sink, cookie), ole::S_OK);

    EXPECT_EQ(code(dispid::StartLibrary), 0);
    EXPECT_EQ(code(dispid::StartLibrary), 0); // already started: it runs on, no change
    EXPECT_EQ(code(dispid::ShutdownLibrary), 0);
    // This is the folder the property already holds; putting it again is still reported as a
    // change.
    ASSERT_EQ(put(dispid::ConfigPath, Variant::bstr(folder.path().toStdU16String())).hr, ole::S_OK);
    // The first entry comes from the start and the second from the shutdown. The repeated start in
    // between adds none.
    EXPECT_EQ(sink->changed, (std::vector<ole::DispId>{dispid::DriverEnabled, dispid::DriverEnabled,
                                                       dispid::ConfigPath}));
    EXPECT_FALSE(container->findConnectionPoint(ole::iid::IDispatch));
}

TEST_F(ControlEmbedding, BrowsesItsOwnProperties) {
    auto browsing = ole::query<ole::IPerPropertyBrowsing>(control);
    std::u16string text;
    ASSERT_EQ(browsing->getDisplayString(dispid::DriverEnabled, text), ole::S_OK);
    // The board is not started, and the truth value is shown as a Portuguese word.
    EXPECT_EQ(text, u"Não");
    ASSERT_EQ(browsing->getDisplayString(dispid::ConfigPath, text), ole::S_OK);
    EXPECT_EQ(text, folder.path().toStdU16String());
    // StartLibrary is a member, but an operation: it has no value to display.
    EXPECT_EQ(browsing->getDisplayString(dispid::StartLibrary, text), ole::DISP_E_MEMBERNOTFOUND);
}

} // namespace
} // namespace quirofone::control::testing
