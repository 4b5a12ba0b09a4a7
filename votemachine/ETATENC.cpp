#include "CODEVOTE.h"
#include "ETATMACH.h"

// The selections become the card record; the message state, with CODE_MESSAGE still 0 from
// the start of the card cycle, passes on to writing the card.
int Etat_Encode_Vote() {
    EncodeSelections();
    ETAT_COURANT = Etat_Message;
    return 0;
}
