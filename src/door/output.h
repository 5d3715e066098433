// Everything the game shows passes through these calls. Each draws the same
// picture twice: as bytes to the caller and on the local console.
#pragma once

#include <string>
#include <string_view>

#include "door/console.h"

namespace varno::door {

// Colours: the 16 PC text colours by number.
namespace colour {
inline constexpr int Black = 0, Blue = 1, Green = 2, Cyan = 3, Red = 4, Magenta = 5, Brown = 6,
                     LightGrey = 7, DarkGrey = 8, LightBlue = 9, LightGreen = 10, LightCyan = 11,
                     LightRed = 12, LightMagenta = 13, Yellow = 14, White = 15;
}

// ESC [ i ; 3 d ; 4 d m for (foreground, background); bright white on black
// when colourOn is false.
std::string ColourSequence(int fg, int bg, bool colourOn = true);
// Makes a coloured string blink (the intensity digit becomes 5).
std::string MakeBlink(std::string coloured, int fg);

// The two copies of a text after colour markup.
struct MarkedText {
  std::string coloured;  // colour sequence, spans, text
  std::string plain;     // markers and prefixes stripped
};
MarkedText ApplyMarkup(std::string_view text, int fg, int bg, bool blink, bool colourOn, bool markup);

// Display options, in the order of the call's arguments after the colours.
struct At {
  bool blink = false;
  bool beep = false;
  int row = 0;       // 0 = cursor row
  int col = 0;       // 0 = cursor column
  bool lineFeed = false;
  bool centre = false;
  int caseMode = 0;  // 1 upper, -1 lower
  bool markup = false;
};

void Display(std::string_view text, int fg, int bg, const At& at = {});
void LineFeed(int lines = 1);
void ClearScreen(int background);
// A framed window. Rows and columns are 1-based screen positions of the
// frame; frame styles 1 single, 2 double, 3 double sides, 4 double top, any
// other none. The inside is filled only when fillFg or fillBg is set; the
// shadow is drawn only for a shadowBg of 0-7.
struct Box {
  int top = 0, left = 0, bottom = 0, right = 0;
  int style = 2;
  int frameFg = 0, frameBg = 0;
  int fillFg = 0, fillBg = 0;
  int fillChar = ' ';
  int shadowBg = -1;
  std::string_view title = {};
  int titleFg = 0, titleBg = 0;
};
void BoxIt(const Box& box);
void ClrEol(int row, int col, int background);
// A ruled line from (row, col), `length` characters along `direction` ("H"
// or "V"), joining the box lines it crosses; end styles 0 none, 1 single, 2
// double tee onto a box edge; line styles 1 single, 2 double.
struct Rule {
  int row = 0, col = 0, length = 0;
  std::string_view direction = "H";
  int endStyle = 0;
  int lineStyle = 1;
  int fg = 0, bg = 0;
};
void Lines(const Rule& rule);
// Types a text file (mode 1 clears first); waitAfter 1 runs PressEnter.
void ShowFile(std::string_view name, int waitAfter = 0, int mode = 1);
// Whether ShowFile finds the file (and so clears the screen in mode 1).
bool ShowFileFinds(std::string_view name);
// Pager prompt of ShowFile; the key is left in the input buffer.
void PagerPrompt();
// A copy of the local screen, for the repaint after a shell.
SavedScreen ScrSave();
void Repaint(const SavedScreen& screen);

// Sends bytes to the caller (not in local mode) and/or the local console;
// the lowest level every call above uses.
void SendCaller(std::string_view bytes);
void WriteLocal(std::string_view bytes);
// With gathering on, SendCaller keeps the bytes in the door's buffer and
// the caller gets them in one write when the door next waits (for a key,
// in a pause, before a shell or a child program) or when the buffer passes
// kFlushAt. The session turns it on once its link is open; code that talks
// to a link byte by byte leaves it off and gets each call's bytes at once.
inline constexpr size_t kFlushAt = 8 * 1024;
void GatherCallerOutput(bool on);
// Writes what the buffer holds. A caller gone meanwhile only marks the
// carrier lost: the session ends at its next key wait, never in the middle
// of the game's work.
void FlushCaller();

// The large "ERROR!" on the local console (rows 8-15 from column 20).
void ShowBigError();

}  // namespace varno::door
