#pragma once
// A machine of the test's own for the report: HKEY_LOCAL_MACHINE,
// HKEY_CURRENT_USER, HKEY_CLASSES_ROOT and HKEY_USERS of this process lead to
// empty keys of the test (RegOverridePredefKey, a real call of the system),
// and the report's folders are fresh ones in a temporary folder. So a
// section's lines, its empty form included, depend only on what the test
// planted, whatever other tests do at the same time.
#include "UserReport/ReportUtils.h"
#include "support/TestFixtures.h"

#include <string>
#include <string_view>
#include <vector>

class TReportMachine {
public:
  TReportMachine();
  TReportMachine(const TReportMachine&) = delete;
  TReportMachine& operator=(const TReportMachine&) = delete;
  ~TReportMachine();

  // Raw writes that bypass the code under test; keys are created as needed.
  void CreateKey(HKEY root, const std::wstring& path) const;
  void SetValue(HKEY root, const std::wstring& path, const std::wstring& name, DWORD type, const void* data,
                DWORD size) const;
  void SetString(HKEY root, const std::wstring& path, const std::wstring& name, const std::wstring& text,
                 DWORD type = REG_SZ) const;
  void SetDword(HKEY root, const std::wstring& path, const std::wstring& name, DWORD number) const;

  // The machine's folders: Windows, Windows\system32, the two Startup
  // folders and the common application data folder, all created.
  const TReportFolders& Folders() const noexcept { return FFolders; }
  // Writes a file at a path relative to the machine's root folder
  // ("Windows\\system32\\drivers\\etc\\hosts"), folders created; its full path.
  std::wstring WriteFile(const std::wstring& relative, std::string_view bytes) const;

  // A sink that collects into Lines.
  TReportSink Sink();
  std::vector<std::wstring> Lines;

private:
  TTempFolder FRoot;
  TReportFolders FFolders;
  std::wstring FSandbox;  // below HKCU\Software\PathmenderTests
  std::vector<HKEY> FOverrides;
};

// The lines as one text, each followed by "\n", for readable failures.
std::wstring Joined(const std::vector<std::wstring>& lines);

// The file information block of a file without version strings.
std::vector<std::wstring> FileInfoBlock(const std::wstring& path, const std::wstring& size, const std::wstring& md5);
