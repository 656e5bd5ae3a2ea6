// A dynamic library loaded at run time by its path, and the addresses of its symbols, as the
// supervisory runtime loads a driver: no link-time dependency on it. The object owns the
// operating system's handle and unloads the library when destroyed. Not thread-safe.
// One implementation per operating system (library_<os>.cc).
#ifndef VELMO_HOST_CLI_SHARED_LIBRARY_H_
#define VELMO_HOST_CLI_SHARED_LIBRARY_H_

#include <memory>
#include <string>

namespace velmohost {

class SharedLibrary {
 public:
  // Null with the system's reason in *error when the library cannot be loaded.
  static std::unique_ptr<SharedLibrary> Load(const std::string& path, std::string* error);

  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  ~SharedLibrary();

  // The address of the exported symbol `name`, or null when the library has none.
  void* Symbol(const char* name) const;

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}

  void* const handle_;
};

// The file name of the driver library on this operating system ("libvelmo.so", "velmo.dll").
const char* DriverFileName();

// The directory that holds the running executable, without a trailing separator; empty when the
// system cannot tell.
std::string ExecutableDirectory();

// The path of `file` in `directory`.
std::string JoinPath(const std::string& directory, const std::string& file);

}  // namespace velmohost

#endif  // VELMO_HOST_CLI_SHARED_LIBRARY_H_
