// PCX pictures of the screen: our own writer, and the few calls of a screen-capture kit that
// the previewers make (the kit's start-up and "save this rectangle of the screen").
//
// The file is PCX version 5: a 128-byte header (manufacturer 0x0A, version 5, run-length
// encoding, 1 bit per pixel, the rectangle's corners, 640x480 resolution, the 16 colours as
// shown in the header's palette, 4 planes, bytes per plane line, even), then each scan line
// as 4 planes (bit 0 of the colour index first, leftmost pixel in bit 7), run-length encoded
// line by line: a run never goes on into the next line. A run is a byte 0xC0 + count (1..63)
// and the value; a single byte below 0xC0 stands for itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace graphics {

// The PCX file of a rectangle of the graphics frame (corners inclusive, inside 640x480), in
// the colours the screen shows them; empty when the rectangle is not inside.
std::vector<std::uint8_t> EncodePcx(int x1, int y1, int x2, int y2);

}  // namespace graphics

// The kit's calls. Results: gxSUCCESS (0) or a negative error.
inline constexpr int gxSUCCESS = 0;
inline constexpr int gxERR_BUFFER = -1;   // no work buffer
inline constexpr int gxERR_DISPLAY = -2;  // a display type other than gxVGA_12, or none set
inline constexpr int gxERR_RECT = -3;     // a rectangle off the screen, or a page other than 0
inline constexpr int gxERR_FILE = -4;     // the file cannot be written
// The display type of VGA 640x480 in 16 colours, the only one there is.
inline constexpr int gxVGA_12 = 7;

// The kit's work buffer: any buffer of at least 1 byte (the writer needs none of it).
int gxSetBuffer(char* buffer, unsigned size);
// The display the kit works on.
int gxSetDisplay(int displayType);
// Writes the rectangle (x1, y1)-(x2, y2) of display page `page` as a PCX file at a DOS path,
// through the file layer.
int pcxSaveScreen(const char* path, int x1, int y1, int x2, int y2, int page, int displayType);
