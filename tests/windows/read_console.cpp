// Windows test helper: read_console PROGRAM OUTPUT attaches to the console of the running process
// of that program and writes the text of its screen buffer to OUTPUT, as UTF-8, one line per
// row, without the blanks at the ends of the rows, and without the empty rows at the end.
// PROGRAM is a full path (C:\dir\Tamzil.exe), which tells a test's own copy of a program from
// others of that name, or a bare name (Tamzil.exe).
#include <windows.h>
// tlhelp32.h needs the types of windows.h.
#include <tlhelp32.h>

#include <cstdio>
#include <string>

namespace {

// Whether the process `id` runs the program at the full path `program`.
bool RunsProgramAt(DWORD id, const wchar_t* program) {
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  if (process == nullptr) return false;
  wchar_t path[MAX_PATH * 4];
  DWORD size = sizeof path / sizeof path[0];
  const bool runs =
      QueryFullProcessImageNameW(process, 0, path, &size) != 0 && lstrcmpiW(path, program) == 0;
  CloseHandle(process);
  return runs;
}

DWORD FindProcess(const wchar_t* program) {
  const wchar_t* name = program;
  for (const wchar_t* c = program; *c != L'\0'; ++c) {
    if (*c == L'\\') name = c + 1;
  }
  const bool byPath = name != program;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry;
  entry.dwSize = sizeof entry;
  DWORD found = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && found == 0;
       more = Process32NextW(snapshot, &entry)) {
    if (lstrcmpiW(entry.szExeFile, name) != 0) continue;
    if (!byPath || RunsProgramAt(entry.th32ProcessID, program)) found = entry.th32ProcessID;
  }
  CloseHandle(snapshot);
  return found;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const DWORD process = FindProcess(argv[1]);
  if (process == 0) return 3;
  FreeConsole();
  if (!AttachConsole(process)) return 4;
  const HANDLE screen =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (screen == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen, &info)) return 5;
  std::wstring text;
  std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
  for (SHORT y = 0; y < info.dwSize.Y; ++y) {
    DWORD got = 0;
    if (!ReadConsoleOutputCharacterW(screen, row.data(), info.dwSize.X, {0, y}, &got)) return 6;
    std::wstring line = row.substr(0, got);
    line.erase(line.find_last_not_of(L' ') + 1);
    text += line + L"\n";
  }
  text.erase(text.find_last_not_of(L'\n') + 1);
  text += L"\n";
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                      nullptr, nullptr);
  std::FILE* out = _wfopen(argv[2], L"wb");
  if (out == nullptr) return 7;
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  return std::fclose(out) == 0 ? 0 : 8;
}
