// The two 8259A interrupt controllers, master at 0x20/0x21 (IRQ 0-7) and
// slave at 0xA0/0xA1 (IRQ 8-15, cascaded on master line 2).
#pragma once
#include "pc/PortDevice.h"

namespace pc {

class Pic : public PortDevice {
  public:
    explicit Pic(Machine& machine);

    u8 readPort(u16 port) override;
    void writePort(u16 port, u8 value) override;

    // A line goes active: its request bit is set (edge triggered).
    void request(int irq);
    // The highest-priority interrupt that may be delivered now, or -1.
    int pending() const;
    // The CPU takes the interrupt: request cleared, in-service set.
    // Returns the vector number.
    u8 acknowledge(int irq);

    u8 mask(int chip) const { return chips_[chip].imr; }
    u8 inService(int chip) const { return chips_[chip].isr; }
    u8 requests(int chip) const { return chips_[chip].irr; }

  private:
    struct Chip {
        u8 irr = 0;
        u8 isr = 0;
        u8 imr = 0;
        u8 base = 0;
        bool readIsr = false;
        int initStep = 0; // 0: ready; 2..4: expecting ICW2..ICW4
        bool needIcw4 = false;
        bool single = false;
        bool autoEoi = false;
    };
    static int highest(u8 bits);
    int chipPending(const Chip& c, bool master) const;
    void eoi(Chip& c, int specific);

    Machine& machine_;
    Chip chips_[2];
};

} // namespace pc
