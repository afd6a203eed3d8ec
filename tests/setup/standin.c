/* Stands in for the program in the setup program's test: it records how it was started (its
 * arguments and working folder, in UTF-8) into the file named by KR570_STANDIN_MARK, then
 * stays for KR570_STANDIN_STAY milliseconds, as a program that is still ending would. */
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

static void put(FILE* f, const char* label, const wchar_t* text) {
  char utf8[4 * MAX_PATH];
  if (WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL) == 0) utf8[0] = 0;
  fprintf(f, "%s=%s\n", label, utf8);
}

int wmain(int argc, wchar_t** argv) {
  const wchar_t* mark = _wgetenv(L"KR570_STANDIN_MARK");
  if (mark != NULL) {
    wchar_t cwd[MAX_PATH];
    if (GetCurrentDirectoryW(MAX_PATH, cwd) == 0) cwd[0] = 0;
    FILE* f = _wfopen(mark, L"wb");
    if (f == NULL) return 1;
    put(f, "cwd", cwd);
    fprintf(f, "argc=%d\n", argc - 1);
    for (int i = 1; i < argc; ++i) put(f, "arg", argv[i]);
    fclose(f);
  }
  const wchar_t* stay = _wgetenv(L"KR570_STANDIN_STAY");
  if (stay != NULL) Sleep((DWORD)_wtoi(stay));
  return 0;
}
