// SPDX-License-Identifier: GPL-2.0-or-later
// Files the program reads, and text files as the DOS environment left them:
// names in any letter case, CR LF line ends. Only a regular file of a
// bounded size is read: a FIFO, a device or a directory is refused at once,
// without waiting on it. Used for the data files, the memo, image files and
// the simulated monitor's state.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

// The data files are a few lines each; the cap keeps a wrong name from
// being read whole.
inline constexpr size_t DATA_FILE_LIMIT = 1 << 20;

// What a file of this type is called in a refusal: "a FIFO", "a directory".
const char* file_kind(mode_t mode);

// Opens name for reading when it is a regular file (a link to one
// included) of at most limit bytes. nullptr with a one-line reason ("cannot
// read F: it is a FIFO, not a regular file") otherwise; errno is ENOENT
// then when nothing has the name.
std::FILE* regular_file_open(const std::string& name, size_t limit, std::string& error);

enum class FileRead { read, missing, refused };
// The whole of a regular file of at most limit bytes into text.
FileRead regular_file_read(const std::string& name, size_t limit, std::string& text,
                           std::string& error);

// Opens a data file for reading by its exact name, or failing that by the
// same name in any letter case (files copied from DOS): nullptr when neither
// is a regular file.
std::FILE* data_file_open(const char* name);
// The name such a file goes by: name itself when something has it, else the
// first name in another letter case, else name.
std::string data_file_name(const char* name);

// Reads one whole line into line (size bytes, NUL-terminated), without its
// line end (LF or CR LF); a line longer than size - 1 characters is cut and
// the rest of it consumed, so it never spills into a line of its own. False
// at end of file with nothing read.
bool data_file_read_line(std::FILE* file, char* line, size_t size);
