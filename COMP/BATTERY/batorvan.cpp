/*
 * Reads and writes the relay port directly; the instance pointer is shared with the other battery
 * class, so whichever Instance runs first decides the object.
 */
#include "batorvan.h"

#include "pc.h"

namespace {
constexpr unsigned kBoxPort = 0x3E0;
}

CBattery* CBatteryOrvan::Instance() {
    if (!m_pcInst)
        m_pcInst = new CBatteryOrvan;
    return m_pcInst;
}

int CBatteryOrvan::SetBattery(e_State state) {
    if (state != BATTERY_OFF && state != BATTERY_ON)
        return -1;
    dos::outportb(kBoxPort, static_cast<unsigned char>(state));
    return 0;
}

char CBatteryOrvan::GetStateBattery() {
    return static_cast<char>(dos::inportb(kBoxPort));
}
