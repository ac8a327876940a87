// The built program: its embedded manifest and version, and its start-up.
#include "core/Logger.h"

#include "common/UniqueHandle.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Both builds, relative to this test program's folder.
const std::wstring Programs[] = {PATHMENDER_EXE, PATHMENDER_EXE_I686};

// A resource of the program, as its bytes; empty when it has none.
std::string ReadResource(const std::wstring& program, int id, const wchar_t* type) {
  // The program is mapped only as a data file and an image resource, so none of its code runs and
  // the other build's architecture can be read too.
  HMODULE module =
      ::LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  // A program that cannot be loaded reads as having no resource, so the callers' checks fail on an
  // empty result rather than here.
  if (module == nullptr) return {};
  std::string bytes;
  if (HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(id), type)) {
    // The pointer from LockResource points into the loaded module, so the bytes are copied into
    // the string before FreeLibrary unmaps it.
    const auto* data = static_cast<const char*>(::LockResource(::LoadResource(module, resource)));
    bytes.assign(data, ::SizeofResource(module, resource));
  }
  ::FreeLibrary(module);
  return bytes;
}

// The sizes of the icon group's pictures (a width of 0 stands for 256).
std::set<int> IconSizes(const std::string& group) {
  std::set<int> sizes;
  // An icon group is a 6-byte header, whose bytes 4 and 5 hold the little-endian entry count,
  // followed by 14-byte entries that begin with the picture's width byte.
  constexpr size_t header = 6, entry = 14;
  if (group.size() < header) return sizes;
  const size_t count = static_cast<unsigned char>(group[4]) | static_cast<unsigned char>(group[5]) << 8;
  // The loop stops at the count or at the last whole entry the bytes hold, whichever comes first;
  // e.g. 20 bytes claiming 3 entries yield one width, since 6 + 2 * 14 exceeds 20.
  for (size_t i = 0; i < count && header + (i + 1) * entry <= group.size(); ++i) {
    const int width = static_cast<unsigned char>(group[header + i * entry]);
    // In a set, repeated widths collapse into one, so the test compares only the distinct sizes.
    sizes.insert(width == 0 ? 256 : width);
  }
  return sizes;
}

std::wstring ReadVersionString(const std::wstring& program, const wchar_t* name) {
  DWORD handle = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(program.c_str(), &handle);
  std::string block(size, '\0');
  // A size of 0 means the program has no version resource, and it reads as an empty string, as
  // does a failed read.
  if (size == 0 || !::GetFileVersionInfoW(program.c_str(), 0, size, block.data())) return {};
  void* value = nullptr;
  UINT length = 0;
  // Only the string table of this one language and code page is asked for, so strings stored under
  // another read as empty.
  const std::wstring query = L"\\StringFileInfo\\040904B0\\" + std::wstring(name);
  if (!::VerQueryValueW(block.data(), query.c_str(), &value, &length)) return {};
  // The value points into the block, so it is copied into the returned string before the block is
  // freed.
  return static_cast<const wchar_t*>(value);
}

// Both programs' full paths; a failure for one that is not built.
std::vector<std::wstring> BuiltPrograms() {
  std::vector<std::wstring> built;
  for (const auto& relative : Programs) {
    const std::wstring program = GetInstallFolder() + relative;
    // A missing build fails the running test but does not stop it, so the other build is still
    // checked.
    if (::GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES)
      ADD_FAILURE() << "not built: " << std::string(relative.begin(), relative.end());
    else
      built.push_back(program);
  }
  return built;
}

// A setting of the manifest's windowsSettings as the system's activation context reads it.
std::wstring ManifestSetting(const std::wstring& program, const wchar_t* space, const wchar_t* name) {
  ACTCTXW request = {};
  request.cbSize = sizeof request;
  request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  request.lpSource = program.c_str();
  // The context is built from the program's manifest resource 1, as the loader builds it when the
  // program starts.
  request.lpResourceName = MAKEINTRESOURCEW(1);
  const HANDLE context = ::CreateActCtxW(&request);
  // A failure becomes text carrying the error code, so the test's comparison shows why instead of
  // a bare mismatch.
  if (context == INVALID_HANDLE_VALUE) return L"(no activation context: " + std::to_wstring(::GetLastError()) + L")";
  wchar_t value[128] = {};
  SIZE_T written = 0;
  const bool read = ::QueryActCtxSettingsW(0, context, space, name, value, std::size(value), &written);
  ::ReleaseActCtx(context);
  // "(none)" never equals an expected value, so a setting that is absent or unreadable fails the
  // comparison with a readable message.
  return read ? value : L"(none)";
}

TEST(PathmenderProgramTest, ManifestAsksForAdministratorAndCommonControls6AndTheIconIsThere) {
  for (const std::wstring& program : BuiltPrograms()) {
    // The manifest is matched as raw text, so these checks depend on the exact attribute order and
    // quoting shown here.
    const std::string manifest = ReadResource(program, 1, MAKEINTRESOURCEW(24));
    EXPECT_NE(manifest.find("level=\"requireAdministrator\""), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos)
        << manifest;
    EXPECT_EQ(ReadVersionString(program, L"ProductName"), L"Pathmender");
    EXPECT_EQ(ReadVersionString(program, L"OriginalFilename"), L"pathmender.exe");
    // Its own icon, in every size Windows asks for at 100 to 200 % scaling.
    EXPECT_EQ(IconSizes(ReadResource(program, 1, RT_GROUP_ICON)), (std::set<int>{16, 20, 24, 32, 40, 48, 64, 256}));
  }
}

// Per-monitor aware where Windows knows it (8.1, 10 1703 and later), aware of
// the system's DPI before: never stretched into a blur.
TEST(PathmenderProgramTest, ManifestDeclaresPerMonitorDpiAwareness) {
  for (const std::wstring& program : BuiltPrograms()) {
    // Both namespaces are queried, because the newer dpiAwareness list and the older dpiAware
    // value are separate settings, and each must be present.
    EXPECT_EQ(ManifestSetting(program, L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
              L"PerMonitorV2, PerMonitor");
    EXPECT_EQ(ManifestSetting(program, L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"),
              L"true/pm");
  }
}

struct TWindowSearch {
  DWORD ProcessId;
  HWND Found;
};

BOOL CALLBACK MatchVisibleWindow(HWND candidate, LPARAM parameter) {
  auto* search = reinterpret_cast<TWindowSearch*>(parameter);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(candidate, &owner);
  // Returning TRUE goes on to the next top-level window, and FALSE ends the enumeration at the
  // first visible one of the process.
  if (owner != search->ProcessId || !::IsWindowVisible(candidate)) return TRUE;
  search->Found = candidate;
  return FALSE;
}

HWND FindVisibleWindowOf(DWORD processId) {
  TWindowSearch search{processId, nullptr};
  ::EnumWindows(MatchVisibleWindow, reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

// Starts the program, waits for its window, closes it and returns the exit code.
DWORD RunAndClose(const std::wstring& commandLine, std::wstring& title) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  std::wstring line = commandLine;
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return static_cast<DWORD>(-1);
  // The handles are owned here, so every return below closes them.
  const TKernelHandle processOwner(process.hProcess), threadOwner(process.hThread);
  ::WaitForInputIdle(process.hProcess, 20000);
  HWND window = nullptr;
  // Up to 200 tries, 50 ms apart, give the window about 10 seconds to appear.
  for (int i = 0; i < 200 && window == nullptr; ++i) {
    window = FindVisibleWindowOf(process.dwProcessId);
    if (window == nullptr) ::Sleep(50);
  }
  if (window == nullptr) {
    ::TerminateProcess(process.hProcess, 99);
    return static_cast<DWORD>(-2);
  }
  wchar_t text[256] = {};
  ::GetWindowTextW(window, text, 256);
  title = text;
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  if (::WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.hProcess, 99);
    return static_cast<DWORD>(-3);
  }
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  return code;
}

TEST(PathmenderProgramTest, OpensItsWindowAndExitsWithZero) {
  // The path is quoted, so a folder containing spaces stays one argument.
  const std::wstring program = L"\"" + GetInstallFolder() + PATHMENDER_EXE + L"\"";
  for (const std::wstring arguments : {L"", L" -debug"}) {
    std::wstring title;
    EXPECT_EQ(RunAndClose(program + arguments, title), 0u);
    EXPECT_EQ(title, L"Pathmender");
  }
}

}  // namespace
