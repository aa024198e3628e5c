// Whole text files, for the shader sources.
#pragma once

// The whole file as a zero-terminated text from malloc (the caller frees it), or null when the file
// cannot be opened or is empty.
char* read_text_file(const char* path);
// The text as this platform's GL takes it (src/assets/desktop/ or web/): takes over text (from malloc,
// or null) and hands back a text from malloc, or null.
char* shader_text_for_gl(char* text);
