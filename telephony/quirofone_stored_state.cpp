/*
 * Builds the stored state byte by byte: four 32-bit numbers, then two length-prefixed texts.
 */
#include "telephony/quirofone_stored_state.h"

#include <cstdint>

namespace quirofone {

namespace {

// Lowest byte first whatever the machine: 2646 (0x0A56) becomes 56 0A 00 00.
void appendInt32(QByteArray& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.append(static_cast<char>((v >> shift) & 0xFF));
}

// The length takes one byte, so a text may have at most 255 bytes; no terminator follows.
void appendText(QByteArray& out, const char* text) {
    const QByteArray bytes(text);
    out.append(static_cast<char>(bytes.size()));
    out.append(bytes);
}

} // namespace

QByteArray defaultControlData() {
    QByteArray out;
    appendInt32(out, 0x00040000);
    appendInt32(out, 2646);
    appendInt32(out, 1323);
    appendInt32(out, 0);
    appendText(out, "C:\\Arquivos de programas\\Quirofone4\\StockSigs\\");
    appendText(out, "C:\\Arquivos de programas\\Quirofone4");
    return out;
}

} // namespace quirofone
