// The driver library's load notification. The driver has no per-thread state, so it asks the
// system not to call it for every thread the host starts or ends; the load never fails.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}
