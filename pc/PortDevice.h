// What a device header needs of the machine: the port-bus interface it
// implements and the handle of an event it scheduled. Devices hold the
// Machine by reference; their .cpp files include pc/Machine.h.
#pragma once

#include "pc/Types.h"

namespace pc {

class Machine;

// A device on the port bus. Ports it does not answer read 0xFF.
class PortDevice {
  public:
    virtual ~PortDevice() = default;
    virtual u8 readPort(u16 port) = 0;
    virtual void writePort(u16 port, u8 value) = 0;
    // 16-bit accesses default to two byte accesses, low byte first.
    virtual u16 readPort16(u16 port);
    virtual void writePort16(u16 port, u16 value);
};

// An event scheduled on the machine's queue (0: none).
using EventId = u64;

} // namespace pc
