/*
 * Holds the one shared battery object; after DestroyInst, Instance can create another.
 */
#include "battery.h"

CBattery* CBattery::m_pcInst = nullptr;

void CBattery::DestroyInst() {
    delete m_pcInst;
    m_pcInst = nullptr;
}

CBattery* CBatteryTessario::Instance() {
    if (!m_pcInst)
        m_pcInst = new CBatteryTessario;
    return m_pcInst;
}
