// Run-time loading on Windows. Paths are narrow texts in the process's code page, as the command
// line and the C library hand them over. The driver is loaded by its full path, and its own
// dependencies (hostnet.dll, hostsupport.dll) are looked for first in its folder, so that the
// libraries beside it are the ones it gets. No error dialog box is ever shown.
#include <windows.h>

#include <string>
#include <vector>

#include "host/cli/shared_library.h"

namespace velmohost {
namespace {

std::string SystemMessage(DWORD code) {
  char* text = nullptr;
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 && text != nullptr ? std::string(text, length) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  if (message.empty()) message = "the library cannot be loaded";
  return message + " (error " + std::to_string(code) + ")";
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::unique_ptr<SharedLibrary> SharedLibrary::Load(const std::string& path, std::string* error) {
  // A name alone would make the loader search the system's folders; it names a file here.
  char full[MAX_PATH];
  DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) {
    *error = "the path is too long or not valid";
    return nullptr;
  }
  DWORD previousMode = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
  HMODULE handle = LoadLibraryExA(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  DWORD failure = GetLastError();
  SetThreadErrorMode(previousMode, nullptr);
  if (handle == nullptr) {
    *error = SystemMessage(failure);
    return nullptr;
  }
  return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle));
}

SharedLibrary::~SharedLibrary() { FreeLibrary(static_cast<HMODULE>(handle_)); }

void* SharedLibrary::Symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

const char* DriverFileName() { return "velmo.dll"; }

std::string ExecutableDirectory() {
  // Paths may be longer than MAX_PATH; the buffer grows until the name fits.
  for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
    std::vector<char> path(size);
    DWORD n = GetModuleFileNameA(nullptr, path.data(), size);
    if (n == 0) return std::string();
    if (n < size) {
      std::string text(path.data(), n);
      size_t separator = text.find_last_of("\\/");
      if (separator == std::string::npos) return std::string();
      return text.substr(0, separator);
    }
  }
  return std::string();
}

std::string JoinPath(const std::string& directory, const std::string& file) {
  if (directory.empty()) return file;
  if (IsSeparator(directory.back())) return directory + file;
  return directory + "\\" + file;
}

}  // namespace velmohost
