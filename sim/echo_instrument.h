// The simplest instrument: sends back every byte it receives.
#pragma once

#include <memory>

#include "sim/emulator.h"

namespace zk::sim {

std::unique_ptr<Instrument> make_echo_instrument();

}  // namespace zk::sim
