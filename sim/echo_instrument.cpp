/*
 * Supplies an instrument that writes each received chunk straight back to the program, unchanged
 * and in order.
 */
#include "sim/echo_instrument.h"

namespace zk::sim {

namespace {

class EchoInstrument : public Instrument {
public:
    void on_bytes(Emulator& link, std::span<const uint8_t> bytes) override { link.send(bytes); }
};

}  // namespace

std::unique_ptr<Instrument> make_echo_instrument() { return std::make_unique<EchoInstrument>(); }

}  // namespace zk::sim
