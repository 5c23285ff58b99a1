// Identifier texts, as the build's settings and the class registry take them. One that is
// taken is the registry's form of its value, braces and case aside, and its value reads back
// from that form.

#include "fuzz/support/fuzz_bytes.h"

#include "platform/ole/guid.h"

#include <cctype>

using bina::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto guid = ole::Guid::parse(text);
    if (!guid)
        return 0;
    const std::string form = guid->toString();
    check(form.size() == 38 && form.front() == '{' && form.back() == '}',
          "the registry's form is not braced");
    const std::string_view inner = text.front() == '{' ? text.substr(1, text.size() - 2) : text;
    check(inner.size() == 36, "a text taken is not 36 characters inside its braces");
    for (std::size_t i = 0; i < inner.size(); ++i)
        check(std::toupper(static_cast<unsigned char>(inner[i])) ==
                  std::toupper(static_cast<unsigned char>(form[i + 1])),
              "the value taken is not the one written");
    const auto again = ole::Guid::parse(form);
    check(again && *again == *guid, "the registry's form does not read back");
    return 0;
}
