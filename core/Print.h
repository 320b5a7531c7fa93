#pragma once

// Writes straight to standard output, without the log's stamp or mutex, and flushes:
// the way the readers, the tokenizer and the Lua host report their failures.
void printNow(const char* format, ...) __attribute__((format(printf, 1, 2)));
