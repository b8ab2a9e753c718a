// Text conversions of the host: UTF-16 names from the command line, the ANSI
// code page that the plain exports take, and UTF-8 for what the host prints.
#ifndef TOOLS_CUTHOST_HOST_TEXT_H
#define TOOLS_CUTHOST_HOST_TEXT_H

#include <string>

// UTF-16 to UTF-8, for printing.
std::string Utf8FromWide(const std::wstring& text);

// Text in the ANSI code page to UTF-8, for printing what the plain exports give.
std::string Utf8FromAnsi(const std::string& text);

// UTF-16 to the ANSI code page. False when some character has no exact
// counterpart there: such a name cannot reach a plain export unchanged.
bool AnsiFromWide(const std::wstring& text, std::string* ansi);

// The system's own sentence for an error number (GetLastError), in UTF-8,
// with its placeholders ("%1") filled in with `subject`, what the failed call
// was about (a file's name), or with "it" when there is none.
std::string SystemErrorText(unsigned long error, const std::wstring& subject = std::wstring());

#endif
