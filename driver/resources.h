// Process-wide files and names, all released by the one exit handler.
#pragma once

#include <cstdio>

extern std::FILE* g_pZeldaFile;             // the source ROM, read only
extern std::FILE* g_pZeldaFileNew;          // the temporary that becomes the new ROM
extern std::FILE* g_pRoomHeaderFile;        // RoomHeaders.txt, or the temporary that replaces it
extern std::FILE* g_pRoomHeaderBackupFile;  // the temporary that becomes RoomHeaders.txt.bak
extern char* g_szZeldaFilenameNew;          // the new ROM's file name

// The exit handler: closes the streams, removes a temporary not yet renamed into place and frees
// the name. Safe to call more than once.
void FreeResources();

// Copies `text` into a new heap string; throws std::bad_alloc when memory runs out.
char* CopyToHeapString(const char* text);

// Frees a string made by CopyToHeapString and sets the pointer to null.
void FreeHeapString(char*& text);
