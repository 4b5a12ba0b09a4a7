// An election made by the election generator, opened on a box of either family, with votes of
// voted cards stored, read back and counted.
#pragma once

#include "box.h"

namespace boxtest {

void StoreVotesOfAGeneratedElection(Box& box);

}  // namespace boxtest
