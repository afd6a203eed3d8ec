/* Stands in for the program in the setup program's test: it records how it was started
 * (its arguments and working folder) into the file named by KR570_STANDIN_MARK, then ends. */
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  const wchar_t* mark = _wgetenv(L"KR570_STANDIN_MARK");
  if (mark == NULL) return 0;
  wchar_t cwd[MAX_PATH];
  if (GetCurrentDirectoryW(MAX_PATH, cwd) == 0) cwd[0] = 0;
  FILE* f = _wfopen(mark, L"w, ccs=UTF-8");
  if (f == NULL) return 1;
  fwprintf(f, L"cwd=%ls\nargc=%d\n", cwd, argc - 1);
  for (int i = 1; i < argc; ++i) fwprintf(f, L"arg=%ls\n", argv[i]);
  fclose(f);
  return 0;
}
