/*
 * Hands each application call to the device object that InitLibrary set up for the PC type. The
 * two readers and two timers are held here, while the lamp, keypad, battery, display and LED board
 * are reached through their classes' Inst pointers. Reader calls go through Reader, which picks
 * the object by port identifier, and mostly through Forward, which adds the answer for a missing
 * reader. InitLibrary has to run first, then LecteurInit for each reader.
 */
#include "liburne.h"

#include "batorvan.h"
#include "battery.h"
#include "ctimer.h"
#include "kbdorvan.h"
#include "keyboard.h"
#include "lcd.h"
#include "lcdorvan.h"
#include "led.h"
#include "ledorvan.h"
#include "urnorvan.h"
#include "urntes.h"

unsigned char gucPortValidator = 1;
unsigned char gucPortUrne = 2;
scom gPortValidator = {};

namespace {

CCardReaderUrneManager* g_validator = nullptr;
CCardReaderUrneManager* g_urne = nullptr;
CTimer* g_timer1 = nullptr;
CTimer* g_timer2 = nullptr;

// A null port selects the urn reader, as does any identifier other than the current value of
// gucPortValidator.
CCardReaderUrneManager* Reader(const unsigned char* port) {
    return port && *port == gucPortValidator ? g_validator : g_urne;
}

CTimer* Timer(char which) {
    return which == 1 ? g_timer1 : g_timer2;
}

// The readers of a new InitLibrary take the place of the old ones, which close their links.
void NewReaders(CCardReaderUrneManager* validator, CCardReaderUrneManager* urne) {
    // Both new readers are already constructed when the old ones are deleted. Pointers obtained
    // earlier from GetCardReader are no longer valid after this.
    delete g_validator;
    delete g_urne;
    g_validator = validator;
    g_urne = urne;
}

}  // namespace

// ---------------------------------------------------------------- set-up

int InitLibrary(e_PcType type) {
    // Timers are created once and survive a repeated InitLibrary, so a running timing is not lost.
    if (!g_timer1)
        g_timer1 = new CTimer;
    if (!g_timer2)
        g_timer2 = new CTimer;
    switch (type) {
        case PC_ORVAN_URNE_1:
        case PC_ORVAN_URNE_2:
            CLcdOrvanUrne::Instance();
            CLedOrvan::Instance();
            CKeyboardOrvan::Instance();
            CBatteryOrvan::Instance();
            NewReaders(CCardReaderValidatorOrvan::Instance(), CCardReaderUrneOrvan::Instance());
            // A new ORVAN validator has no port record, and without one PortReceiveCompleted
            // answers -210, so the record is attached before anyone can call LecteurInit.
            g_validator->SetPointerCom(&gPortValidator);
            CSerialLedOrvan::Instance();
            return 0;
        case PC_TESSARIO_URNE_2:
        case PC_TESSARIO_URNE:
            CLcdTessariUrne::Instance();
            CLedTessario::Instance();
            CKeyboardTessario::Instance();
            CBatteryTessario::Instance();
            NewReaders(CCardReaderValidatorTes::Instance(), CCardReaderValidatorTes::Instance());
            // Both TESSARIO readers are the same class; the type set here is what makes their
            // results map differently in TestRetour.
            g_validator->SetType('1');
            g_urne->SetType('2');
            CSerialLedTessario::Instance();
            return 0;
        default:
            // Readers and devices from an earlier successful call stay in place here; just the
            // timers may be new.
            return LIB_NO_DEVICE;
    }
}

void FreeResource() {
    CBattery::DestroyInst();
    CKeyboard::DestroyInst();
    CLed::DestroyInst();
    delete g_timer1;
    delete g_timer2;
    // The pointers must become null: InitLibrary tests them before creating timers, and the timer
    // functions test them to answer 0.
    g_timer1 = nullptr;
    g_timer2 = nullptr;
}

CCardReaderUrneManager* GetCardReader(unsigned char* port) {
    return Reader(port);
}

// ---------------------------------------------------------------- readers

int LecteurInit(unsigned char* port, s_Parameters* params) {
    CCardReaderUrneManager* reader = Reader(port);
    if (!reader)
        return LIB_NO_DEVICE;
    int result = reader->LecteurInit(params);
    // The LED board sends on the validator's line, so it receives the port record here, whatever
    // the result of the initialisation. Until then the ORVAN board answers -210. Initialising the
    // urn reader leaves the board alone.
    if (reader == g_validator && CSerialLed::Inst())
        CSerialLed::Inst()->SetPointerCom(reader->GetPointerCom());
    return result;
}

namespace {
// Calls the port's reader, or gives -200 when there is none.
template <typename Call>
int Forward(const unsigned char* port, Call call) {
    // The reader is looked up anew on each call, so a reader replaced by InitLibrary is picked up
    // at once. The lambda runs only when a reader exists and may use its reference without a test.
    CCardReaderUrneManager* reader = Reader(port);
    return reader ? call(*reader) : LIB_NO_DEVICE;
}
}  // namespace

// Starts a read whose answer LecteurValide or LecteurEnregistre collects; both make the same
// reader call. Write, eject and deblock are paired the same way with their LecteurStatus
// functions.
int LecteurRead(unsigned char* port) {
    return Forward(port, [](CCardReaderUrneManager& r) { return r.SendReadCommande(nullptr); });
}

int LecteurValide(unsigned char* port, char* reply) {
    return Forward(port, [reply](CCardReaderUrneManager& r) { return r.ReadCommande(reply); });
}

int LecteurEnregistre(unsigned char* port, char* reply) {
    return Forward(port, [reply](CCardReaderUrneManager& r) { return r.ReadCommande(reply); });
}

int LecteurWrite(unsigned char* port, const char* data) {
    return Forward(port, [data](CCardReaderUrneManager& r) { return r.SendWriteCommande(data); });
}

int LecteurStatusWrite(unsigned char* port, char* reply) {
    return Forward(port, [reply](CCardReaderUrneManager& r) { return r.WriteCommande(reply); });
}

int LecteurEject(unsigned char* port, unsigned char side) {
    return Forward(port, [side](CCardReaderUrneManager& r) { return r.SendEjectCommande(side); });
}

int LecteurStatusEject(unsigned char* port, char* reply) {
    return Forward(port, [reply](CCardReaderUrneManager& r) { return r.EjectCommande(reply); });
}

int CloseConnection(unsigned char* port) {
    return Forward(port, [](CCardReaderUrneManager& r) { return r.CloseConnection(); });
}

// Has no separate start call: the reader's Tempo does the whole job, and a TESSARIO reader simply
// answers "x00".
int LecteurPutTempo(unsigned char* port, char* reply) {
    return Forward(port, [reply](CCardReaderUrneManager& r) { return r.Tempo(reply); });
}

int LecteurStatusFeed(unsigned char* port) {
    return Forward(port, [](CCardReaderUrneManager& r) { return r.WaitCard(); });
}

int GetVersionCommande(unsigned char* port, char* reply) {
    return Forward(port,
                   [reply](CCardReaderUrneManager& r) { return r.GetVersionCommande(reply); });
}

int GetProtocol(unsigned char* port, char* reply) {
    return Forward(port, [reply](CCardReaderUrneManager& r) { return r.GetProtocol(reply); });
}

int LecteurDeblock(unsigned char* port) {
    return Forward(port, [](CCardReaderUrneManager& r) { return r.SendDeblock(); });
}

int LecteurStatusDeblock(unsigned char* port, char* reply) {
    return Forward(port, [reply](CCardReaderUrneManager& r) { return r.Deblock(reply); });
}

// Starts the status command; its answer is collected by LecteurVide, not by Lecteur_CardPosition,
// which asks the reader directly.
int LecteurGetPosition(unsigned char* port) {
    return Forward(port, [](CCardReaderUrneManager& r) { return r.SendStatusCommande(); });
}

int LecteurVide(unsigned char* port, char* reply) {
    return Forward(port, [reply](CCardReaderUrneManager& r) { return r.StatusCommande(reply); });
}

int Lecteur_CardPosition(unsigned char* port) {
    return Forward(port, [](CCardReaderUrneManager& r) { return r.CardPosition(); });
}

int CheckQueue(unsigned char* port) {
    // Forward does not fit here because the reader's CheckQueue has no result to pass on.
    if (CCardReaderUrneManager* reader = Reader(port))
        reader->CheckQueue();
    return 0;
}

// ---------------------------------------------------------------- devices

int Getch(char ledState) {
    CKeyboard* keyboard = CKeyboard::Inst();
    return keyboard ? keyboard->Getch(ledState) : LIB_NO_DEVICE;
}

int Kbhit(char ledState, int delay) {
    CKeyboard* keyboard = CKeyboard::Inst();
    return keyboard ? keyboard->Kbhit(ledState, delay) : LIB_NO_DEVICE;
}

void Light_LED(char ledState) {
    if (CLed* led = CLed::Inst())
        led->SetLED(ledState);
}

int Lecteur_Set_Led(unsigned char*, int value) {
    // On a TESSARIO box the board object exists but does nothing, so the answer is 0 rather than
    // -200.
    CSerialLed* board = CSerialLed::Inst();
    return board ? board->SetLed(value) : LIB_NO_DEVICE;
}

void Battery_On() {
    if (CBattery* battery = CBattery::Inst())
        battery->SetBattery(BATTERY_ON);
}

void Battery_Off() {
    if (CBattery* battery = CBattery::Inst())
        battery->SetBattery(BATTERY_OFF);
}

char ReadBatteryState() {
    CBattery* battery = CBattery::Inst();
    return battery ? battery->GetStateBattery() : static_cast<char>(LIB_NO_DEVICE & 0xFF);
}

int Lcd_Affiche(int line, int column, const char* text) {
    CLcd* lcd = CLcd::Inst();
    return lcd ? lcd->Display(line, column, text) : LIB_NO_DEVICE;
}

void Lcd_Init() {
    if (CLcd* lcd = CLcd::Inst())
        lcd->Initialise();
}

// ---------------------------------------------------------------- timers

unsigned long GetTimer(char which) {
    CTimer* timer = Timer(which);
    // The timers are missing before InitLibrary and again after FreeResource, so a 0 can also mean
    // that no timer exists.
    return timer ? timer->GetTimer() : 0;
}

unsigned long SetTimer(char which) {
    CTimer* timer = Timer(which);
    return timer ? timer->SetTimer() : 0;
}

char TimerCompare(char which, unsigned long ticks) {
    CTimer* timer = Timer(which);
    return timer ? timer->TimerCompare(static_cast<std::uint32_t>(ticks)) : 0;
}

unsigned long CurrentTime() {
    return CTimer::CurrentTime();
}
