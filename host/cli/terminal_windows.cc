// A console counts as a terminal when it takes the ANSI cursor sequences, which a Windows console
// does once its virtual terminal processing is on: this turns it on and reports whether it took.
// Redirected output (a file or a pipe) has no console mode and gets plain lines.
#include <io.h>
#include <windows.h>

#include "host/cli/terminal.h"

namespace velmohost {

bool IsTerminal(std::FILE* stream) {
  int descriptor = _fileno(stream);
  if (descriptor < 0 || _isatty(descriptor) == 0) return false;
  HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  DWORD mode = 0;
  if (console == INVALID_HANDLE_VALUE || GetConsoleMode(console, &mode) == 0) return false;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  return SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace velmohost
