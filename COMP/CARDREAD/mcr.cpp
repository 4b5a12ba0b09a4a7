#include "mcr.h"

#include <cstdint>

#include "pc.h"
#include "ui.h"
#include "uqmc.h"
#include "utt.h"

namespace {

enum LinkState { kClosed = 0, kReady = 1, kAwaitingEcho = 2, kReceiving = 3 };

// Ticks of silence that end a wait for an echo or a reception.
constexpr std::uint32_t kQuiet = 10;

int g_state = kClosed;
int g_flags = 0;
unsigned g_port = 0;
std::uint8_t g_last = 0;
std::uint32_t g_stamp = 0;
uqmc_queue g_rx = {};
uqmc_queue g_tx = {};
ui_irq g_irq = {-1, 0, nullptr, 0};

// Interrupts off for a scope; the previous state comes back at its end.
class Critical {
  public:
    Critical() : flags_(dos::pushf()) { dos::disable(); }
    ~Critical() { dos::popf(flags_); }
    Critical(const Critical&) = delete;
    Critical& operator=(const Critical&) = delete;

  private:
    unsigned flags_;
};

void Send(std::uint8_t byte) {
    g_last = byte;
    dos::outportb(g_port, byte);
    g_stamp = utt_get();
}

}  // namespace

int McrInit(int ioAddress, int irq, char* rxBuffer, int rxSize, char* txBuffer, int txSize) {
    // Hooking the line again over our own handler would lose the handler and mask state
    // found before the first initialisation.
    if (g_irq.irq != -1)
        ui_exit(&g_irq);
    g_state = kClosed;
    if (!uqmc_init(rxSize, rxBuffer, &g_rx))
        return -1;
    if (!uqmc_init(txSize, txBuffer, &g_tx))
        return -1;
    if (ui_init(irq, McrIsr, &g_irq) < 0)
        return -1;
    g_port = static_cast<unsigned>(ioAddress);
    dos::inportb(g_port);
    Critical off;
    g_state = kReady;
    g_flags = 0;
    return 0;
}

void McrBg() {
    Critical off;
    if ((g_state == kAwaitingEcho || g_state == kReceiving) && utt_elapsed(g_stamp) >= kQuiet) {
        if (g_state == kAwaitingEcho)
            g_flags |= MCR_NO_ECHO;  // the byte counts as sent; it is not repeated
        g_state = kReady;
    }
    if (g_state == kReady && uqmc_check_used(&g_tx) > 0) {
        Send(static_cast<std::uint8_t>(uqmc_read(&g_tx)));
        g_state = kAwaitingEcho;
    }
}

void McrIsr() {
    std::uint8_t byte = dos::inportb(g_port);
    ui_eoi(&g_irq);
    if (g_state == kClosed)
        return;
    if (g_state == kAwaitingEcho) {
        if (byte == g_last) {
            if (uqmc_check_used(&g_tx) > 0)
                Send(static_cast<std::uint8_t>(uqmc_read(&g_tx)));
            else
                g_state = kReady;
            return;
        }
        g_state = kReady;  // not the echo: the reader is sending
    }
    g_state = kReceiving;
    if (!uqmc_write(byte, &g_rx))
        g_flags |= MCR_RX_FULL;
    dos::outportb(g_port, byte);
    g_stamp = utt_get();
}

int McrRx() {
    Critical off;
    return uqmc_read(&g_rx);
}

int McrTx(int byte) {
    Critical off;
    return uqmc_write(byte, &g_tx) ? (byte & 0xFF) : -1;
}

int Mcr_End() {
    Critical off;
    return uqmc_end(&g_rx);
}

int McrCheckState() {
    Critical off;
    int flags = g_flags;
    g_flags = 0;
    return flags;
}

void McrExit() {
    Critical off;
    uqmc_exit(&g_rx);
    uqmc_exit(&g_tx);
    ui_exit(&g_irq);
    g_state = kClosed;
}
