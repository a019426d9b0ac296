// SPDX-License-Identifier: GPL-2.0-or-later
// Standard output, checked at the end as careful command-line tools do: a
// result that did not reach its file (a full disk, a closed pipe) must not
// end with status 0.
#pragma once

#include <string>
#include <string_view>

// Gives standard input, output and error that were closed at the start a
// descriptor that fails every read and write, so that no file opened later
// takes their number (a result or an error line would go into it). Called
// first thing. From an ending signal on, standard output and error never
// block the end; their modes go back at the exit.
void standard_streams_hold();

// Flushes standard output, keeping the reason of a first failure for the
// check (stdio keeps only that there was one).
void standard_output_flush();

// Flushes standard output and looks for an error on it, the close's
// included (a file system may report a write only then). False with the
// system's reason.
bool standard_output_check(std::string& error);

// Prints "fq36adj: message" as one line on standard error. Control
// characters from names typed or read are shown escaped ("\n", "\x1b"), so
// the message stays one line and cannot drive the terminal.
void error_line_print(std::string_view message);
std::string error_line_escaped(std::string_view text);
// Text for standard error as it stands (lines kept for after the screen).
// Once an ending signal came, what standard error does not take within a
// short bound is given up (a stalled terminal), as for standard output.
void error_text_print(std::string_view text);

// True when standard error is a terminal: long work shows its progress there.
bool standard_error_is_terminal();
