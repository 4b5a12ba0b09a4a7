// Makes the highest-lettered drive from J: down to A: that DOS knows the current drive.
#pragma once

// Returns 0.
int drv();
