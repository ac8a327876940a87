/*
 * Builds a private test machine. The report's folders are created inside a temporary folder. Four
 * predefined registry roots of this process are redirected to subkeys of a per-test sandbox key
 * under the real HKEY_CURRENT_USER. The destructor undoes the redirection first and then deletes
 * the sandbox. The raw setters write through the redirected roots, bypassing the code under test.
 * WriteFile plants files, and Joined and FileInfoBlock build expected text for comparisons.
 */
#include "ReportMachine.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Roots and RootNames are parallel arrays: Roots[i] is redirected to the sandbox subkey named
// RootNames[i], and the constructor pairs them by index.
const HKEY Roots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT, HKEY_USERS};
constexpr const wchar_t* RootNames[] = {L"HKLM", L"HKCU", L"HKCR", L"HKU"};

// Opens the key if it exists and creates it otherwise; the caller must close the returned handle.
HKEY CreateRaw(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  const LSTATUS status = ::RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) throw std::runtime_error("RegCreateKeyExW failed in the test machine");
  return key;
}

// The search starts at index 3 to step past a drive prefix such as "C:\". Each prefix is created
// in turn, and failures for folders that already exist are ignored. For "C:\t\a\b" the calls are
// "C:\t", "C:\t\a", then "C:\t\a\b".
void CreateFolders(const std::wstring& path) {
  for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
    ::CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
  ::CreateDirectoryW(path.c_str(), nullptr);
}

}  // namespace

// UniqueTestName gives each test its own sandbox key, so tests running at the same time do not
// share registry state.
TReportMachine::TReportMachine() : FSandbox(L"Software\\PathmenderTests\\" + UniqueTestName() + L"-machine") {
  const std::wstring base = FRoot.Path();
  FFolders.Windows = base + L"Windows";
  FFolders.System = base + L"Windows\\system32";
  FFolders.Startup = base + L"Startup";
  FFolders.CommonStartup = base + L"Common Startup";
  FFolders.CommonAppData = base + L"ProgramData";
  for (const std::wstring* folder :
       {&FFolders.Windows, &FFolders.System, &FFolders.Startup, &FFolders.CommonStartup, &FFolders.CommonAppData})
    CreateFolders(*folder);
  // Every sandbox key is made before HKEY_CURRENT_USER itself is led away.
  std::vector<HKEY> keys;
  for (const wchar_t* name : RootNames) keys.push_back(CreateRaw(HKEY_CURRENT_USER, FSandbox + L"\\" + name));
  for (size_t i = 0; i < keys.size(); ++i) {
    const LSTATUS status = ::RegOverridePredefKey(Roots[i], keys[i]);
    ::RegCloseKey(keys[i]);
    if (status != ERROR_SUCCESS) throw std::runtime_error("RegOverridePredefKey failed");
    // Only roots whose redirection succeeded are recorded, and the destructor restores exactly
    // these.
    FOverrides.push_back(Roots[i]);
  }
}

TReportMachine::~TReportMachine() {
  // The roots are restored before the delete, so RegDeleteTreeW on HKEY_CURRENT_USER reaches the
  // real hive where the sandbox lives, not the sandbox's own HKCU subkey.
  for (const HKEY root : FOverrides) ::RegOverridePredefKey(root, nullptr);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, FSandbox.c_str());
}

// Only the key's existence matters here, so the handle is closed at once.
void TReportMachine::CreateKey(HKEY root, const std::wstring& path) const { ::RegCloseKey(CreateRaw(root, path)); }

void TReportMachine::SetValue(HKEY root, const std::wstring& path, const std::wstring& name, DWORD type,
                              const void* data, DWORD size) const {
  const HKEY key = CreateRaw(root, path);
  const LSTATUS status = ::RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
  ::RegCloseKey(key);
  // The status is checked after the close, so the early return of a failed ASSERT does not leak
  // the key.
  ASSERT_EQ(status, ERROR_SUCCESS);
}

void TReportMachine::SetString(HKEY root, const std::wstring& path, const std::wstring& name, const std::wstring& text,
                               DWORD type) const {
  // The size counts the terminating null: "one" is stored as 4 wide characters, which is 8 bytes.
  SetValue(root, path, name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void TReportMachine::SetDword(HKEY root, const std::wstring& path, const std::wstring& name, DWORD number) const {
  SetValue(root, path, name, REG_DWORD, &number, sizeof number);
}

std::wstring TReportMachine::WriteFile(const std::wstring& relative, std::string_view bytes) const {
  const std::wstring path = FRoot.Path() + relative;
  // For a bare name this gives the root folder itself, without a trailing backslash.
  CreateFolders(path.substr(0, path.find_last_of(L'\\')));
  const size_t slash = relative.find_last_of(L'\\');
  if (slash == std::wstring::npos) return FRoot.WriteFile(relative, bytes);
  // CREATE_ALWAYS truncates, so writing the same relative path again replaces the content; one
  // test relies on this to change a file in place.
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write a file of the test machine");
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
  return path;
}

// The sink appends into the public Lines vector and uses the machine's folders to resolve file
// names.
TReportSink TReportMachine::Sink() { return TReportSink(AppendTo(Lines), FFolders); }

std::wstring Joined(const std::vector<std::wstring>& lines) {
  std::wstring text;
  for (const std::wstring& line : lines) text += line + L"\n";
  return text;
}

std::vector<std::wstring> FileInfoBlock(const std::wstring& path, const std::wstring& size, const std::wstring& md5) {
  // The block has 17 lines: an empty line, the path, Size and MD5, twelve version keys with empty
  // values, and a closing empty line.
  std::vector<std::wstring> lines = {L"", L"File info:\t" + path, L"\tSize:\t" + size, L"\tMD5:\t" + md5};
  for (const wchar_t* key :
       {L"CompanyName", L"Copyright", L"FileDescription", L"FileVersion", L"InternalName", L"LegalCopyright",
        L"LegalTradeMarks", L"OriginalFilename", L"PrivateBuild", L"ProductName", L"ProductVersion", L"SpecialBuild"})
    lines.push_back(L"\t" + std::wstring(key) + L":\t");
  lines.push_back(L"");
  return lines;
}
