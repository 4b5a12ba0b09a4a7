// Everything the programs call of the cryptography.
#pragma once

#include "aes-engine.h"
#include "aesfile.h"
#include "alg-fst.h"
#include "api-fst.h"
#include "enckeys.h"
#include "hashcomp.h"
#include "maccomp.h"
#include "macfile.h"
#include "psswd.h"
#include "securezero.h"
#include "sysconst.h"
