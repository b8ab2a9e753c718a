// Temporary files in flight, and their removal when the program is
// interrupted (SIGINT, SIGTERM, SIGHUP).
//
// Every temporary name is made, renamed and removed under one lock, and the
// interrupt handler takes that lock, removes every name still listed and
// exits while holding it: no name can be made after it has looked, none is
// left behind. Outputs written as nameless files (O_TMPFILE) need none of
// this; they vanish with the process.
#ifndef TOOLS_CUTCONV_FILES_TEMPORARY_FILES_H
#define TOOLS_CUTCONV_FILES_TEMPORARY_FILES_H

#include <string>

// Blocks the interrupting signals in the calling thread (so in every thread
// it starts later) and starts the thread that waits for them. On a signal it
// removes the temporary files and exits with 128 + the signal's number (130
// for SIGINT, 143 for SIGTERM). Call it once, before starting any thread.
void StartInterruptHandling();

// The name of a temporary file in `folder`: ".cutconv-" and six random characters.
// Made with mkstemp and listed; returns the descriptor, or -1 with errno set.
int CreateListedTemporary(const std::string& folder, std::string* name);

// Links a nameless file (an O_TMPFILE descriptor) to `target`, through its
// /proc entry, which needs no privilege; false with errno set (EEXIST when
// the name is taken).
bool LinkNamelessFile(int descriptor, const std::string& target);

// Gives a nameless file (an O_TMPFILE descriptor) a listed temporary name in
// `folder`; false with errno set when it cannot.
bool LinkListedTemporary(int descriptor, const std::string& folder, std::string* name);

// Renames a listed temporary file to `target` and drops it from the list;
// false with errno set when the rename fails (the file stays listed).
bool RenameListedTemporary(const std::string& name, const std::string& target);

// Removes a listed temporary file and drops it from the list.
void RemoveListedTemporary(const std::string& name);

#endif
