// The control's stored state, as a host loads it from a form. A block that is refused is
// refused with a description; one that is taken saves back to the same bytes, also after its
// two paths were read as properties and written back, in UTF-8 and in the 8-bit code pages a
// locale may name.

#include "fuzz/support/fuzz_bytes.h"

#include "quirofone/board/manual_clock.h"
#include "quirofone/control/quirofone_control.h"
#include "quirofone/control/stored_state.h"

#include "platform/ole/code_page.h"
#include "typelib/quirofone_interface.h"

#include <cstdlib>

using namespace quirofone;
using bina::fuzz::check;

namespace {

// The text is tested for null before it is dereferenced, and returned as a copy because the
// variant holding it ends with this call.
std::u16string getPath(ole::IDispatch& d, ole::DispId id) {
    ole::Variant v;
    ole::ExcepInfo e;
    check(d.invoke(id, 0, ole::InvokeKind::PropertyGet, {}, &v, &e) == ole::S_OK,
          "a stored path cannot be read");
    check(v.asBstr() != nullptr, "a stored path is not a text");
    return *v.asBstr();
}

void putPath(ole::IDispatch& d, ole::DispId id, std::u16string value) {
    // The value is the call's only argument, passed as a span of one over this local variant; a
    // put wants no result.
    const ole::Variant v = ole::Variant::bstr(std::move(value));
    ole::ExcepInfo e;
    check(d.invoke(id, 0, ole::InvokeKind::PropertyPut, {&v, 1}, nullptr, &e) == ole::S_OK,
          "a stored path read cannot be written back");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // LC_ALL is looked at before LC_CTYPE when the code page is chosen, so an inherited value
    // would override the locale set next.
    unsetenv("LC_ALL");
    setenv("LC_CTYPE", "C.UTF-8", 1);
    // Installed once, before any input runs; the static pointer keeps the clock alive for the
    // whole process.
    static const auto clock = std::make_shared<board::ManualClock>();
    board::setClockForNewBoards(clock);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> block(data, size);
    QString what;
    const auto parsed = control::StoredState::parse(block, what);
    if (parsed) {
        // Comparing with the whole block also catches a parser that skips trailing bytes or
        // accepts two spellings of one value.
        check(parsed->serialise() == std::vector<std::uint8_t>(block.begin(), block.end()),
              "a stored state taken serialises to other bytes");
        // Bytes that are invalid in the code page must survive too: in UTF-8 a lone 0xFF decodes
        // to U+DCFF, which encodes back to 0xFF.
        for (const char* codeset : {"UTF-8", "ISO-8859-1", "CP1252", "CP850"}) {
            const ole::CodePage page(codeset);
            for (const std::string* path : {&parsed->configPath, &parsed->stockSigPath})
                check(page.encode(page.decode(*path)) == *path,
                      "a stored path's bytes do not survive a decode and an encode");
        }
    } else {
        check(!what.isEmpty(), "a stored state refused without a reason");
    }

    const auto control = control::QuirofoneControl::create();
    ole::ExcepInfo excep;
    const ole::HResult hr = control->load(block, &excep);
    // The control is given refused blocks as well, so it has to agree with the parser in both
    // directions.
    check(ole::succeeded(hr) == parsed.has_value(), "the control and the parser disagree");
    if (!parsed) {
        check(!excep.description.empty(), "the control refused a block without a description");
        return 0;
    }
    std::vector<std::uint8_t> saved;
    check(control->save(saved) == ole::S_OK && saved == parsed->serialise(),
          "the control saves other bytes than it loaded");
    namespace dispid = typelib::dispid;
    // The save above comes first, so that a difference found by the next one points to the
    // properties written back.
    for (const ole::DispId id : {dispid::ConfigPath, dispid::StockSigPath})
        putPath(*control, id, getPath(*control, id));
    check(control->save(saved) == ole::S_OK && saved == parsed->serialise(),
          "stored paths read and written back changed their bytes");
    return 0;
}
