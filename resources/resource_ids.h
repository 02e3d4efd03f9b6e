// The numbers of the program's resources and the layout of the font sheet, defined once for every
// build: the code includes this header, and resources.rc names the resources by these constants
// (resource_script.cmake reads them from here, one `inline constexpr int NAME = NUMBER;` a line).
#pragma once

inline constexpr int BITMAP_BACKGROUND = 101;
inline constexpr int BITMAP_FONT = 102;
inline constexpr int BITMAP_LOGO_CODE_AND_MUSIC = 103;
inline constexpr int BITMAP_LOGO_MADE_FOR = 104;
inline constexpr int BITMAP_LOGO_GREETINGS = 105;
inline constexpr int BITMAP_LOGO_PRODUCTION = 106;
inline constexpr int ICON_PROGRAM = 107;
inline constexpr int STRING_SCROLL_TEXT = 1;

// The font sheet (BITMAP_FONT): FONT_COLUMNS x FONT_ROWS square cells of FONT_GLYPH_SIZE pixels,
// row by row, for the character codes from FONT_FIRST_CODE on (32 to 127).
inline constexpr int FONT_GLYPH_SIZE = 18;
inline constexpr int FONT_COLUMNS = 16;
inline constexpr int FONT_ROWS = 6;
inline constexpr int FONT_FIRST_CODE = 32;
