#pragma once

// The check value a Portaria 671 AFD record ends with: CRC-16/KERMIT (polynomial 0x1021 reflected, initial value
// 0, no final XOR) of every byte of the record before it, written as four upper-case hex digits. Plain C++, so
// that the emulator, which writes such records, and the reader of AFD files share one definition.

#include <array>
#include <cstdint>
#include <string_view>

namespace topdata {

namespace detalhe {

// One table lookup per byte instead of eight shifts: an AFD may hold millions of records.
constexpr std::array<std::uint16_t, 256> tabelaKermit()
{
    std::array<std::uint16_t, 256> tabela{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        auto crc = static_cast<std::uint16_t>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0x8408) : static_cast<std::uint16_t>(crc >> 1);
        tabela[byte] = crc;
    }
    return tabela;
}

inline constexpr std::array<std::uint16_t, 256> kTabelaKermit = tabelaKermit();

} // namespace detalhe

constexpr std::uint16_t crcRegistroAfd(std::string_view bytes)
{
    std::uint16_t crc = 0;
    for (const char byte : bytes)
        crc = static_cast<std::uint16_t>((crc >> 8) ^
                                         detalhe::kTabelaKermit[(crc ^ static_cast<std::uint8_t>(byte)) & 0xFF]);
    return crc;
}

// The four upper-case hex digits of `crc`, as the record writes them.
constexpr std::array<char, 4> hexCrcRegistroAfd(std::uint16_t crc)
{
    constexpr char kDigitos[] = "0123456789ABCDEF";
    return {kDigitos[(crc >> 12) & 0xF], kDigitos[(crc >> 8) & 0xF], kDigitos[(crc >> 4) & 0xF], kDigitos[crc & 0xF]};
}

// The check value of "123456789", the CRC's published test vector.
static_assert(crcRegistroAfd("123456789") == 0x2189);

} // namespace topdata
