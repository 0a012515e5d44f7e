// Windows test helper: hold_open FILE SIGNAL_DIR opens FILE without sharing it, creates
// SIGNAL_DIR/holding, and keeps FILE open until SIGNAL_DIR/release appears.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  HANDLE file =
      CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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
