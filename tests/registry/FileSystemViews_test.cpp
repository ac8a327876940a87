/*
 * Tests two path helpers. NativeSystemPath rewrites a path under the given Windows folder's
 * Sysnative into System32 and leaves every other path as it is. FileSystemViewsOf lists each path
 * through which a file can be reached in the two bitness views of the system folder. The second
 * test builds its expectations from WindowsFolder and OtherRegistryView, so it holds on both
 * 32-bit and 64-bit builds.
 */
#include "common/KnownFolders.h"
#include "registry/FileSystemViews.h"

#include "registry/Registryx86x64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FileSystemViewsTest, NativeSystemPathTurnsOnlySysnativeIntoSystem32) {
  const struct {
    const wchar_t* Path;
    const wchar_t* Native;
  } cases[] = {
      {L"C:\\Windows\\Sysnative\\spoolsv.exe", L"C:\\Windows\\System32\\spoolsv.exe"},
      {L"c:\\WINDOWS\\SYSNATIVE\\drivers\\x.sys", L"C:\\Windows\\System32\\drivers\\x.sys"},
      {L"C:\\Windows\\Sysnative", L"C:\\Windows\\System32"},
      {L"C:\\Windows\\SysnativeOld\\a.exe", L"C:\\Windows\\SysnativeOld\\a.exe"},
      {L"C:\\Windows\\System32\\a.exe", L"C:\\Windows\\System32\\a.exe"},
      {L"C:\\Windows\\SysWOW64\\a.exe", L"C:\\Windows\\SysWOW64\\a.exe"},
      {L"D:\\Windows\\Sysnative\\a.exe", L"D:\\Windows\\Sysnative\\a.exe"},
      {L"C:\\Temp\\Windows\\Sysnative\\a.exe", L"C:\\Temp\\Windows\\Sysnative\\a.exe"},
  };
  // Matching ignores case in the input, but the result is spelled from the windows argument plus
  // System32. The Sysnative component must end at a backslash or at the end of the path, so
  // SysnativeOld is left alone. Another drive, or a Windows folder that is not at the root, also
  // leaves the path unchanged.
  for (const auto& c : cases) EXPECT_EQ(NativeSystemPath(c.Path, L"C:\\Windows"), c.Native) << c.Path;
  // A windows argument with a trailing backslash gives the same result, with no doubled separator.
  EXPECT_EQ(NativeSystemPath(L"C:\\Windows\\Sysnative\\a.exe", L"C:\\Windows\\"), L"C:\\Windows\\System32\\a.exe");
}

// A 64-bit program sees System32 itself and a 32-bit one reaches it through
// Sysnative: a path there is tested in both, any other path as it is.
TEST(FileSystemViewsTest, ASystemPathHasTheOtherBitnessView) {
  const std::wstring windows = WindowsFolder();
  ASSERT_FALSE(windows.empty());
  constexpr bool is64Bit = sizeof(void*) == 8;
  const std::wstring system = windows + L"\\System32\\drivers\\x.sys";
  // A 64-bit build reaches the other bitness's system folder through SysWOW64, and a 32-bit build
  // through Sysnative.
  const std::wstring other = windows + (is64Bit ? L"\\SysWOW64" : L"\\Sysnative") + L"\\drivers\\x.sys";
  // Only 64-bit Windows has the other bitness.
  const std::vector<std::wstring> views =
      OtherRegistryView() ? std::vector<std::wstring>{system, other} : std::vector<std::wstring>{system};
  EXPECT_EQ(FileSystemViewsOf(system), views);
  EXPECT_EQ(FileSystemViewsOf(L"C:\\Program Files\\x.exe"), (std::vector<std::wstring>{L"C:\\Program Files\\x.exe"}));
  // System32x only starts like System32, so it gets no second view.
  EXPECT_EQ(FileSystemViewsOf(windows + L"\\System32x\\a.dll").size(), 1u);
}

}  // namespace
