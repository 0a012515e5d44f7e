// Process-wide files and names, and the exit handler that releases them.
#include "driver/resources.h"

#include <cstring>

#include "driver/platform_signals.h"

std::FILE* g_pZeldaFile = nullptr;
std::FILE* g_pZeldaFileNew = nullptr;
std::FILE* g_pRoomHeaderFile = nullptr;
std::FILE* g_pRoomHeaderBackupFile = nullptr;
char* g_szZeldaFilenameNew = nullptr;

namespace {

void CloseFile(std::FILE*& file) {
  if (file != nullptr) std::fclose(file);
  file = nullptr;
}

}  // namespace

void FreeResources() {
  CloseFile(g_pZeldaFile);
  CloseFile(g_pZeldaFileNew);
  CloseFile(g_pRoomHeaderFile);
  CloseFile(g_pRoomHeaderBackupFile);
  // A run that ends before its rename, by a failure or an exception, leaves no temporary.
  RemoveFileNamedForInterrupt();
  FreeHeapString(g_szZeldaFilenameNew);
}

void FreeHeapString(char*& text) {
  delete[] text;
  text = nullptr;
}

char* CopyToHeapString(const char* text) {
  const std::size_t size = std::strlen(text) + 1;
  char* copy = new char[size];
  std::memcpy(copy, text, size);
  return copy;
}
