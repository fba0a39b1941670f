#pragma once

namespace topdata {

// CPF of the person responsible for the communication, used when the settings give none.
inline constexpr const char* kCpfPadrao = "00000000191";

// Communication key of a clock that was never given one of its own.
inline constexpr const char* kChaveComunicacaoPadrao = "**PALAVRACHAVE**";

// How long the emulator backend waits for a clock to connect and for each answer, in milliseconds.
inline constexpr int kTempoLimiteRelogioPadrao = 15000;
// ms a clock may take to answer the first request of a visit (its identity) before it is taken for silent.
inline constexpr int kTempoLimiteIdentificacaoPadrao = 3000;

} // namespace topdata
