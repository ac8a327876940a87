// Writes the report's header lines, one per line in UTF-16, to the file its
// argument names: a test runs it under several Windows versions that Wine
// reports per program.
#include "UserReport/ReportFrame.h"

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  std::wstring text;
  WriteReportHeader(TReportSink([&](const std::wstring& line, bool) { text += line + L"\n"; }, TReportFolders{}));
  FILE* file = ::_wfopen(argv[1], L"wb");
  if (file == nullptr) return 1;
  std::fwrite(text.data(), sizeof(wchar_t), text.size(), file);
  std::fclose(file);
  return 0;
}
