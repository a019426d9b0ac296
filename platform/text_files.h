// Text files as the DOS environment left them: names in any letter case,
// CR LF line ends. Used for the data files and the image-name memo.
#pragma once

#include <cstddef>
#include <cstdio>

// Opens a data file for reading by its exact name, or failing that by the
// same name in any letter case (files copied from DOS): nullptr when neither
// exists.
std::FILE* data_file_open(const char* name);

// Reads one whole line into line (size bytes, NUL-terminated), without its
// line end (LF or CR LF); a line longer than size - 1 characters is cut and
// the rest of it consumed, so it never spills into a line of its own. False
// at end of file with nothing read.
bool data_file_read_line(std::FILE* file, char* line, size_t size);
