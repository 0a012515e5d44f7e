// The console and the command line, as each system has them: the system's part, behind
// platform_file_posix.cpp and platform_file_windows.cpp.
#pragma once

#include <string>

// Whether `/?` alone asks for help, as it does for the programs of Windows.
#ifdef _WIN32
constexpr bool kSlashQuestionAsksForHelp = true;
#else
constexpr bool kSlashQuestionAsksForHelp = false;
#endif

// Prints `text` and a line feed on standard output.
void PrintLine(const std::string& text);

#ifdef _WIN32
// Converts a UTF-16 command-line argument to UTF-8.
std::string NarrowArgument(const wchar_t* argument);

// Whether the command line, as typed and before the C runtime expanded its wildcards, is the
// program and `/?` alone.
bool CommandLineIsHelpQuestion();

// Whether the process has a console of its own, which no shell shares and which closes as the
// process ends (a double-click, a shortcut, a drop in Explorer), with its input from there.
bool HasConsoleOfItsOwn();

// Waits until Enter is pressed on the console, or its input ends.
void WaitForEnter();

// Reads what is typed on the console up to Enter, without the line end and the blanks around
// it; "" when the input ends first.
std::string ReadConsoleLine();
#endif
