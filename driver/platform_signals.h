// The handling of interrupts and other ending signals, so that no run leaves a temporary behind:
// the system's part, behind platform_file_posix.cpp and platform_file_windows.cpp.
#pragma once

#include <cstddef>

// Sets up the handling of interrupts for the whole run, so that an interrupt that comes before any
// temporary ends the process as the signal would (on Windows with STATUS_CONTROL_C_EXIT, as it
// does without a handler), never with success.
void PrepareForInterrupts();

// How many temporaries can be named for the interrupt handler at once: those of the files that
// are renamed into place together (RoomHeaders.txt and its kept copy).
constexpr std::size_t kInterruptSlots = 2;

// From now until the next call for the same `slot` (below kInterruptSlots), an interrupt or any
// other signal that would end the process (Ctrl-C, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, ...; on
// Windows Ctrl-C, Ctrl-Break and closing the console) removes the file `path` and then ends the
// process as the signal would have. `path` must stay valid until the next call; null removes
// nothing. The handler itself only removes the names, which is all that is safe there.
void RemoveFileOnInterrupt(std::size_t slot, const char* path);

// For the exit handler: removes the files that RemoveFileOnInterrupt names, if any, through the
// names prepared for the interrupt handler, so that it needs no memory.
void RemoveFileNamedForInterrupt();

// Between these two calls the interrupt handler waits: a step such as making or renaming the
// temporary, and setting the name that the handler removes, is then never cut in two. (On Windows
// the handler runs on a thread of its own, beside the program.) A run that holds them and never
// releases them ends as if no signal had come.
void HoldInterrupts();
void ReleaseInterrupts();
