// Card preparation at the validator, vote recording at the urn, and the start-up settling of a
// vote that a power cut interrupted.
#include <cstdio>
#include <cstring>

#include "EPROM.h"
#include "ERREUR.h"
#include "LECTEUR.h"
#include "LECWAIT.h"
#include "PCURNE.h"
#include "URNE.h"
#include "VARIABLE.h"
#include "VOTE.h"
#include "dosfile.h"
#include "liburne.h"
#include "video.h"

namespace {

// Removals of the control file that may fail before the operator is asked to help.
constexpr int kRemovalTries = 10;

int VoteLength() {
    return C_VOTE_MAX_BYTE + 5;
}

bool Tessario() {
    return !Orvan();
}

bool ControlFileThere() {
    const int h = dos::open(store::kControlFile, dos::RDONLY | dos::BINARY);
    if (h < 0) {
        return false;
    }
    dos::close(h);
    return true;
}

// Characters of a card record as a reader hands it on (the ORVAN validator keeps the
// carriage return that ends it).
int RecordLength(const char* card) {
    return static_cast<int>(std::strcspn(card, "\r"));
}

// Whether the card carries a record of this election's length, its code and a right card
// check. A record of another length is none of this election's cards, whatever it begins with.
bool CardOfThisElection(const char* card) {
    if (RecordLength(card) != kVoteStringPos + C_VOTE_MAX_BYTE) {
        return false;
    }
    char jeton[6];
    Recupere_Jeton(card, jeton);
    Calcul_Crc(card, 10);
    Recupere_Crc(card, 6);
    return std::strcmp(jeton, JETON) == 0 && Crc_Calcul[0] != 0 &&
           std::strcmp(Crc_Calcul, Crc_Recup) == 0;
}

void Zone(int zone, const char* text) {
    Video_Affiche(zone, text);
}

void ZoneNumber(int zone, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d", value);
    Video_Affiche(zone, text);
}

void AddOne(int16_t* a, int16_t* b, int16_t* c) {
    ++*a;
    ++*b;
    ++*c;
}

void WriteCardCounter(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d", value);
    Write_Counter(text, 4);
}

// The enciphered record of szVoteContent for a slot (VoteLength() bytes and a NUL).
void EncipheredVote(int slot, char* record) {
    std::memcpy(record, szVoteContent, sizeof szVoteContent);
    char key[16];
    Generate_Password(key, slot, 1);
    Encrypt_Decrypt(record, key, static_cast<unsigned>(VoteLength()));
}

// ------------------------------------------------ start-up recovery on the diskette image

// The slot table rebuilt from the diskette image alone (the working copy is replaced from
// it afterwards); the number of stored votes, or -1 when the image cannot be read.
int DiskRecount() {
    std::memset(Table, 0, sizeof Table);
    FEdsk = dos::open(Chemin_D, dos::RDWR | dos::BINARY);
    if (FEdsk < 0) {
        return -1;
    }
    int count = 0;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (Disk_Writed(Adresse_Vote(slot)) == 1) {
            Table[slot] = 1;
            ++count;
        }
    }
    dos::close(FEdsk);
    return count;
}

// The diskette's card counter set to a recount of its image; false when it cannot be read.
bool DiskCounterFromRecount() {
    const int count = DiskRecount();
    if (count < 0) {
        return false;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%04d", count);
    Encode_Data_Disk(0, text, 4, 'C');
    return SUPPORT != 'N';
}

// The store lost at start-up: no support, the operator told and asked for a key.
void NoSupportAtStart() {
    Sans_Support();
    if (!bReading_Loop) {
        Affiche_Messages(60, 14);
        Getch(COLOR);
    }
}

// Writes the control file for a record at a slot, as a live vote's is: the address, then
// the record, in one block. False when it is not on the diskette whole.
bool WriteControl(int slot, const char* record) {
    unsigned char control[kControlRecordSize] = {};
    const uint32_t address = static_cast<uint32_t>(Adresse_Vote(slot));
    for (int i = 0; i < 4; ++i) {
        control[i] = static_cast<unsigned char>(address >> (8 * i));
    }
    std::memcpy(control + 4, record, static_cast<size_t>(VoteLength()));
    const int h =
        dos::open(store::kControlFile, dos::WRONLY | dos::CREAT | dos::TRUNC | dos::BINARY);
    if (h < 0) {
        Erreur_Fichier("Error opening file %s in Enregistre function.\nFile source %s\n",
                       store::kControlFile, "LECTEUR");
        return false;
    }
    const bool whole = dos::write(h, control, sizeof control) == sizeof control;
    dos::close(h);
    if (!whole) {
        Erreur_Fichier("Error writing to the file %s in Enregistre function.\nFile source %s\n",
                       store::kControlFile, "LECTEUR");
        dos::unlink(store::kControlFile);
    }
    return whole;
}

// Records the vote in szVoteContent on the diskette image at start-up: into the first free
// slot from the one after the diskette's counter, guarded by a control file as a live vote
// is, so that a second cut before the card is kept cannot record the card again. 1 recorded,
// 0 not.
int RecordAtStart() {
    const int n = Read_Counter(0);
    if (n < 0) {
        NoSupportAtStart();
        return 0;
    }
    if (DiskRecount() < 0) {
        NoSupportAtStart();
        return 0;
    }
    const int slot = Place_Libre(n > 0 ? (n + 1) % kSlots : 0);
    if (slot < 0) {
        return 0;
    }
    char record[kVoteContentSize + 1];
    EncipheredVote(slot, record);
    if (!WriteControl(slot, record)) {
        return 0;
    }
    Encode_Data_Disk(slot, record, VoteLength(), 'V');
    if (SUPPORT == 'N') {
        return 0;
    }
    Table[slot] = 1;
    if (!DiskCounterFromRecount()) {
        NoSupportAtStart();
    }
    return 1;
}

// Reads the urn reader's card at start-up into Command_R2; its Test_Retour code.
int16_t ReadUrnCardNow() {
    Command_R2[0] = 0;
    LecteurRead(&PORT_2);
    const int r = loopwait::Collect(
        [] { return LecteurEnregistre(&PORT_2, Command_R2) != 0 ? -1 : 0; }, &PORT_2);
    if (r != 0) {
        Command_R2[0] = 0;
        return -9;
    }
    PORT_ACTIVE = 0;
    return Test_Retour(Command_R2);
}

}  // namespace

// ---------------------------------------------------------------- the validator

void Valide() {
    std::memset(CARTE_VALID, 0, sizeof CARTE_VALID);
    Initialise_Carte(CARTE_VALID);
    Encode_Jeton(CARTE_VALID, JETON);
}

int Check_Election(const char* a, const char* b) {
    return a[0] == b[0] && a[2] == b[2] && a[4] == b[4] ? 0 : 1;
}

int16_t Lecteur_Valide(unsigned char* port) {
    Command_R1[0] = 0;
    if (LecteurValide(port, Command_R1) == -1) {
        return -1;
    }
    const int16_t code = Test_Retour(Command_R1);
    if (code == -5) {
        return etat == '2' ? 0 : -5;
    }
    if (code != -7) {
        // A status reply is no card record: the validator pass acts on its code.
        return code;
    }
    char jeton[6];
    Recupere_Jeton(Command_R1, jeton);
    if (CardOfThisElection(Command_R1)) {
        Recupere_stat_Val(Command_R1);
        int message = 77;
        if (MULTI_ELEC == 'P') {
            message = Statut_Val == 'N' ? 102 : Statut_Val == 'S' ? 104 : 77;
        }
        Affiche_Message(1, message);
        Lecteur_Set_Led(port, 1);
        Make_Noise(1);
        PORT_1_NEXT_COMMAND = 4;
        return 0;
    }
    if (Check_Election(jeton, JETON) != 0) {
        return 0;
    }
    Affiche_Message(1, 106);
    Lecteur_Set_Led(port, 1);
    Make_Noise(1);
    PORT_1_NEXT_COMMAND = 4;
    return 0;
}

int16_t Lecteur_Write(unsigned char* port) {
    std::memcpy(Command_W1, CARTE_VALID, sizeof Command_W1);
    Command_W1[kCategoryPos] = Type_Multi;
    Command_W1[kVotedFlagPos] = '0';
    Calcul_Crc(Command_W1, 10);
    Encode_Crc(Command_W1);
    Affiche_Message(1, 72);
    LecteurWrite(port, Command_W1);
    return 0;
}

int16_t Lecteur_Status_Write(unsigned char* port) {
    Command_R1[0] = 0;
    if (LecteurStatusWrite(port, Command_R1) == -1) {
        return -1;
    }
    const int16_t code = Test_Retour(Command_R1);
    if (code != 0) {
        Lecteur_Set_Led(port, 2);
        return code;
    }
    Lecteur_Set_Led(port, 0);
    Affiche(1, " ");
    if (MULTI_ELEC == 'P') {
        const bool foreign = Command_W1[kCategoryPos] == 'S';
        if (Tessario()) {
            Zone(16, Message(foreign ? 95 : 93));
        } else {
            Affiche_Message(1, foreign ? 101 : 99);
        }
        Type_Multi = 'N';
        if (Tessario()) {
            Zone(15, Message(93));
        }
    } else {
        Affiche_Message(1, 76);
    }
    return 0;
}

// ---------------------------------------------------------------- the urn

int16_t Lecteur_Enregistre(unsigned char* port) {
    Command_R2[0] = 0;
    if (LecteurEnregistre(port, Command_R2) != 0) {
        return -1;
    }
    int16_t code = Test_Retour(Command_R2);
    if (code == -7) {
        return static_cast<int16_t>(Enregistre(Command_R2, 1));
    }
    if (code == -14 || code == -13) {
        // The reader could not read the card: it is given back, not left inside.
        Affiche_Message(0, 83);
        SENS_2 = 1;
        return -5;
    }
    if (code == -9) {
        code = -5;
    }
    if (code == -5) {
        SENS_2 = 1;
        if (Command_R2[1] == '0' && Command_R2[2] == '2') {
            COLOR = 0x38;
            Affiche_Message(0, 79);
        }
        return -5;
    }
    return code;
}

int Determine_Position() {
    int stored = 0;
    for (int slot = 0; slot < kSlots; ++slot) {
        stored += Table[slot] != 0 ? 1 : 0;
    }
    return stored >= kSlots ? -1 : stored;
}

int Enregistre(const char* card, int live) {
    // In recovery a refusal is shown until the operator has seen it.
    auto refuse = [live](int message, int liveCode) {
        Affiche_Message(0, message);
        if (live) {
            SENS_2 = 1;
            return liveCode;
        }
        Affiche_Message(1, 14);
        Getch(COLOR);
        return 0;
    };
    const bool ours = CardOfThisElection(card);
    Affiche(0, " ");
    if (!ours) {
        return refuse(83, -5);
    }
    POSITION_VOTE = static_cast<int16_t>(Determine_Position());
    if (POSITION_VOTE == -1) {
        if (live) {
            Affiche_Message(0, 22);
            Wait_Time(1);
            SENS_2 = 1;
            return -3;
        }
        return refuse(22, -3);
    }
    if (SUPPORT != 'N') {
        if (bRecCard) {
            Remove_Vote();
            bRecCard = 0;
            SetTimer(2);
            SENS_2 = 1;
            return -5;
        }
        Affiche_Message(0, 85);
    }
    Recupere_stat(card);
    SAUVE_TO_EPROM = 1;
    Recupere_Vote(card);
    if (Verifie_E_Vote() != 0) {
        return refuse(83, -5);
    }
    SAUVE_TO_EPROM = 1;
    SENS_2 = 2;
    int recorded = 1;
    if (SUPPORT == 'R') {
        if (Disk_Num() == 0) {
            iDiskId = static_cast<int16_t>(Change_Disque(Message(122), 1));
        }
        if (live) {
            Read_Counter(1);
            Save_Vote();
            WriteCardCounter(*piNOMBRE_VOTES1);
        } else {
            recorded = RecordAtStart();
        }
        SetTimer(2);
    }
    return live ? 0 : recorded;
}

void Save_Vote() {
    if (SENS_2 != 2 || SAUVE_TO_EPROM != 1) {
        return;
    }
    int slot = Cmpt_Gen >= 0 && Cmpt_Gen < kSlots ? Cmpt_Gen : 0;
    for (int n = 0; n < kSlots && Table[slot] != 0; ++n) {
        slot = slot == kSlots - 1 ? 0 : slot + 1;
    }
    Table[slot] = 1;
    Cmpt_Gen = static_cast<int16_t>(slot);
    if (SUPPORT == 'N' || bRecCard) {
        return;
    }
    Check_Vote_Counters();
    char record[kVoteContentSize + 1];
    EncipheredVote(slot, record);
    Encode_E_Vote(slot, record, VoteLength());
    if (SUPPORT == 'R') {
        bRecCard = 1;
    }
    if (SUPPORT == 'N') {
        return;
    }
    if (MULTI_ELEC == 'P') {
        if (Statut_Vote == 'N') {
            AddOne(piNOMBRE_NATIO_VOTES1, piNOMBRE_NATIO_VOTES2, piNOMBRE_NATIO_VOTES3);
            if (Tessario()) {
                ZoneNumber(11, *piNOMBRE_NATIO_VOTES1);
                Zone(13, "X");
                Zone(14, " ");
            }
        } else if (Statut_Vote == 'S') {
            AddOne(piNOMBRE_STR_VOTES1, piNOMBRE_STR_VOTES2, piNOMBRE_STR_VOTES3);
            if (Tessario()) {
                ZoneNumber(12, *piNOMBRE_STR_VOTES1);
                Zone(13, " ");
                Zone(14, "X");
            }
        }
    }
    AddOne(piNOMBRE_VOTES1, piNOMBRE_VOTES2, piNOMBRE_VOTES3);
    if (Tessario()) {
        ZoneNumber(10, *piNOMBRE_VOTES1);
    }
    Affiche_Message(0, 86);
}

int16_t Lecteur_Valide_Vote(unsigned char*) {
    if (SUPPORT == 'R' && bRecCard) {
        if (SENS_2 == 2) {
            // The card is in the box: the vote is final once its control file is gone.
            int failures = 0;
            dos::unlink(store::kControlFile);
            while (ControlFileThere()) {
                dos::unlink(store::kControlFile);
                if (++failures >= kRemovalTries) {
                    Affiche_Messages(25, 62);
                    Getch(COLOR);
                    Ram_Disk_Load();
                }
            }
        } else {
            // The card was handed back: its voter still holds it, so its vote is taken back.
            Remove_Vote();
        }
        bRecCard = 0;
    }
    if (SUPPORT == 'E') {
        Save_Vote();
    }
    SAUVE_TO_EPROM = 0;
    SENS_2 = 1;
    return 0;
}

int Remove_Vote() {
    if (SUPPORT == 'R' && ControlFileThere()) {
        const int r = Check_vote();
        if (r == 1 || r == 2) {
            Recupere_Nb_Cartes();
            WriteCardCounter(*piNOMBRE_VOTES1);
            if (Tessario()) {
                ZoneNumber(10, *piNOMBRE_VOTES1);
                if (MULTI_ELEC == 'P') {
                    ZoneNumber(11, *piNOMBRE_NATIO_VOTES1);
                    ZoneNumber(12, *piNOMBRE_STR_VOTES1);
                }
            }
        } else if (r < 0) {
            Sans_Support();
        }
        dos::unlink(store::kControlFile);
    }
    bRecCard = 0;
    return -5;
}

// ---------------------------------------------------------------- start-up recovery

namespace {

// The settling on the diskette's store: a vote that a cut left with its control file.
void SettleOnDiskette(char mode) {
    SENS_2 = 0;
    if (mode == '1' && DiskImageExists()) {
        bWriteData_Ram = 0;
        const int16_t code = ReadUrnCardNow();
        if (code == -7) {
            // A card is still in the urn reader.
            if (DiskRecount() < 0) {
                NoSupportAtStart();
            } else if (Test_CtrlVote() == 1) {
                char stored[kVoteContentSize + 1] = {};
                const int r = Read_Vote(stored);
                Recupere_Vote(Command_R2);
                const bool same =
                    std::strncmp(stored, szVoteContent, static_cast<size_t>(VoteLength())) == 0;
                if (r < 0) {
                    NoSupportAtStart();
                } else if (r == 1) {
                    // Stored whole: this card is kept without a second record.
                    SENS_2 = same ? 1 : 0;
                } else if (same) {
                    // The diskette record was cut: it is written again where it was begun.
                    if (CardOfThisElection(Command_R2) && Restore_Vote(szVoteContent) == 1 &&
                        DiskCounterFromRecount()) {
                        SENS_2 = 1;
                    } else {
                        NoSupportAtStart();
                    }
                } else {
                    // Another card's cut record: taken back, then this card is recorded.
                    if (Cancel_Vote() == 1 && DiskRecount() >= 0) {
                        dos::unlink(store::kControlFile);
                        SENS_2 = static_cast<int16_t>(Enregistre(Command_R2, 0));
                    } else {
                        NoSupportAtStart();
                    }
                }
            } else {
                SENS_2 = static_cast<int16_t>(Enregistre(Command_R2, 0));
            }
        } else if (code == -5) {
            Affiche_Messages(30, 14);
            Getch(COLOR);
        } else if (Test_CtrlVote() == 1) {
            // No card: its vote was never kept, or the card went into the box just before
            // the cut; either way the vote is taken back.
            const int cancelled = Cancel_Vote();
            Affiche(0, " ");
            Affiche(1, " ");
            if (cancelled != 1 || !DiskCounterFromRecount()) {
                NoSupportAtStart();
            }
            dos::unlink(store::kControlFile);
        }
    }
    // The card is moved; only then is its vote's control file removed, so a cut before the
    // card is in the box finds it again at the next start.
    LecteurEject(&PORT_2, static_cast<unsigned char>(SENS_2 == 1 ? 1 : 0));
    char reply[kCommandSize] = {};
    loopwait::Collect([&] { return LecteurStatusEject(&PORT_2, reply) != 0 ? -1 : 0; }, &PORT_2);
    if (ControlFileThere()) {
        dos::unlink(store::kControlFile);
    }
    // A cut may have torn the card counter, or the disk may have lost its last write: it is
    // set to a recount of the diskette's store whenever it differs.
    if (mode == '1' && SUPPORT == 'R' && DiskImageExists()) {
        const int count = DiskRecount();
        if (count >= 0 && Read_Counter(0) != count) {
            char text[16];
            std::snprintf(text, sizeof text, "%04d", count);
            Encode_Data_Disk(0, text, 4, 'C');
        }
    }
    SENS_2 = 1;
}

}  // namespace

void Init_CheckVote(char mode) {
    if (!Orvan()) {
        SettleOnDiskette(mode);
        return;
    }
    // An ORVAN box keeps its votes on the EPROM, written once the card is in the box: there
    // is nothing to settle. One that went on with the diskette after its EPROM failed wrote
    // each vote with its control file before the capture, as a TESSARIO box does, and its
    // diskette is settled the same way before the EPROM takes the store back from it.
    if (!DiskImageExists()) {
        return;
    }
    const char support = SUPPORT;
    SUPPORT = 'R';
    SettleOnDiskette(mode);
    if (SUPPORT == 'R') {
        SUPPORT = support;
    }
}
