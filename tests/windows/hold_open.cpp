// Windows test helper: hold_open FILE SIGNAL_DIR [read] opens FILE without sharing it (with
// "read", sharing it for reading only, as many editors and viewers do), creates
// SIGNAL_DIR/holding, and keeps FILE open until SIGNAL_DIR/release appears.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3 && !(argc == 4 && std::wstring(argv[3]) == L"read")) return 2;
  const DWORD sharing = argc == 4 ? FILE_SHARE_READ : 0;
  HANDLE file = CreateFileW(argv[1], GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  const std::wstring signals = argv[2];
  HANDLE holding = CreateFileW((signals + L"\\holding").c_str(), GENERIC_WRITE, 0, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (holding == INVALID_HANDLE_VALUE) return 4;
  CloseHandle(holding);
  // Bounded, so that a test that never releases it cannot hang.
  for (int i = 0; i < 600; ++i) {
    if (GetFileAttributesW((signals + L"\\release").c_str()) != INVALID_FILE_ATTRIBUTES) break;
    Sleep(50);
  }
  CloseHandle(file);
  return 0;
}
