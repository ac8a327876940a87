#include "UserReport/GenerateReportUnit.h"

#include "ReportMachine.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(GenerateReportTest, AnOddValueAndAMissingHostsFileCostNoOtherSection) {
  TReportMachine machine;
  machine.SetDword(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Odd", 7);
  std::vector<std::wstring> told;
  GenerateSystemReport(machine.Sink(), [&](size_t, size_t, const std::wstring& name) { told.push_back(name); });
  const std::vector<std::wstring>& lines = machine.Lines;
  ASSERT_GT(lines.size(), 4u);
  EXPECT_EQ(lines[0], L"Corvanti report generator");
  EXPECT_EQ(lines[3].rfind(L"Service pack:     ", 0), 0u);
  EXPECT_EQ(told.size(), 50u);

  // Headings every machine gets, in the report's order.
  const wchar_t* const headings[] = {
      L"Processes:",
      L"Registry autorun:",
      L"\tHKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
      L"\tData:\t7",
      L"Hosts file entries:",
      L"SafeMode Drivers:",
      L"Extra context menu:",
      L"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Terminal Server\\Wds\\rdpwd:",
      L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon:",
      L"BootExecute:",
      L"Winlogon\\Notify:",
      L"IE start page:\t",
      L"Extensions:",
      L"Invisible CPL:",
      L"IE Restrictions:",
      L"IE Plugins:",
      L"IE Default Prefixes:",
      L"User Style Sheet:",
      L"SecurityProviders: ",
      L"Authentication Packages:",
      L"ProviderOrder: ",
      L"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Session Manager\\AppCertDlls:",
  };
  auto from = lines.begin();
  for (const wchar_t* heading : headings) {
    const auto found = std::find(from, lines.end(), heading);
    ASSERT_NE(found, lines.end()) << "missing or out of order: " << std::wstring(heading).c_str() << "\n"
                                  << Joined(lines).c_str();
    from = found + 1;
  }
  const auto hosts = std::find(lines.begin(), lines.end(), L"Hosts file entries:");
  ASSERT_NE(hosts + 1, lines.end());
  EXPECT_EQ((hosts + 1)->rfind(L"Section \"Hosts file\" stopped: ", 0), 0u) << (hosts + 1)->c_str();
}

}  // namespace
