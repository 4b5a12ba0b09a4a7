#include "drv.h"

#include "dosfile.h"

int drv() {
    // DOS answers the free-space question of a drive it does not know with 0xFFFF.
    for (int drive = 10; drive >= 1; --drive) {
        dos::dfree space;
        dos::getdfree(static_cast<unsigned char>(drive), &space);
        if (space.df_sclus != 0xFFFF) {
            dos::setdisk(drive - 1);
            break;
        }
    }
    return 0;
}
