#include "door/output.h"
#include "door/todo.h"
namespace varno::door {
std::string ColourSequence(int, int, bool) { VARNO_TODO(); }
std::string MakeBlink(std::string, int) { VARNO_TODO(); }
MarkedText ApplyMarkup(std::string_view, int, int, bool, bool, bool) { VARNO_TODO(); }
void Display(std::string_view, int, int, const At&) { VARNO_TODO(); }
void LineFeed(int) { VARNO_TODO(); }
void ClearScreen(int) { VARNO_TODO(); }
void BoxIt(int, int, int, int, int, int, int, int, int, int, int, std::string_view, int, int) { VARNO_TODO(); }
void ClrEol(int, int, int) { VARNO_TODO(); }
void Lines(int, int, int, std::string_view, int, int, int, int, int, int) { VARNO_TODO(); }
void ShowFile(std::string_view, int, int) { VARNO_TODO(); }
void PagerPrompt() { VARNO_TODO(); }
SavedScreen ScrSave(int, int) { VARNO_TODO(); }
void Repaint(const SavedScreen&) { VARNO_TODO(); }
void SendCaller(std::string_view) { VARNO_TODO(); }
void WriteLocal(std::string_view) { VARNO_TODO(); }
void ShowBigError() { VARNO_TODO(); }
}  // namespace varno::door
