/*
 * Checks report sections by running them into a list of lines and then counting or ordering the
 * expected lines. One test plants values, classes and keys in the real registry under both
 * registry views. It does this through the scoped helpers TPlantedValue and TPlantedClass, runs
 * three sections and counts each expected line. The other tests run GenerateSystemReport whole on
 * a TReportMachine or a sink of their own. They check that an odd value, a missing hosts file, or
 * text shaped like a heading neither adds nor loses a heading. Planted entries last only as long
 * as their helper objects, so every check runs inside the test's scope.
 */
#include "UserReport/GenerateReportUnit.h"
#include "UserReport/ReportSections.h"

#include "ReportMachine.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A value set for the test in an existing key of the real registry, removed after it.
class TPlantedValue {
public:
  // Creates the key in the given view if it is absent, with the view flag added to the access
  // mask, and writes text as REG_SZ. The size counts the terminating null, so "abc" gives (3 + 1)
  // * 2 = 8 bytes. Any failure throws, and the destructor then never runs for a value that was not
  // written.
  TPlantedValue(HKEY root, std::wstring key, REGSAM view, std::wstring name, const std::wstring& text)
      : FRoot(root), FKey(std::move(key)), FView(view), FName(std::move(name)) {
    HKEY opened = nullptr;
    if (::RegCreateKeyExW(FRoot, FKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE | FView, nullptr, &opened, nullptr) !=
        ERROR_SUCCESS)
      throw std::runtime_error("RegCreateKeyExW failed");
    // The key is closed before status is checked, so a failed write still releases the handle
    // before the throw.
    const LSTATUS status =
        ::RegSetValueExW(opened, FName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(opened);
    if (status != ERROR_SUCCESS) throw std::runtime_error("RegSetValueExW failed");
  }
  // Removes only the value and never the key, which may have existed before the test. If the key
  // cannot be opened, it returns quietly, because a destructor must not throw.
  ~TPlantedValue() {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(FRoot, FKey.c_str(), 0, KEY_SET_VALUE | FView, &opened) != ERROR_SUCCESS) return;
    ::RegDeleteValueW(opened, FName.c_str());
    ::RegCloseKey(opened);
  }
  // Copying is deleted so that each planted value has one owner and is deleted once.
  TPlantedValue(const TPlantedValue&) = delete;
  TPlantedValue& operator=(const TPlantedValue&) = delete;

private:
  // Root, path, view flag and name are kept so that the destructor reopens the same key in the
  // same view.
  HKEY FRoot;
  std::wstring FKey;
  REGSAM FView;
  std::wstring FName;
};

// A class registered in one view, with its server.
struct TPlantedClass {
  // Writes the class key's default value as "Planted " plus the id, and an InprocServer32 default
  // that names a DLL path. The report test counts that name among its lines.
  TPlantedClass(const std::wstring& id, REGSAM view) : Key(HKEY_CLASSES_ROOT, L"CLSID\\" + id, view) {
    Key.SetString(L"", L"", L"Planted " + id);
    Key.SetString(L"InprocServer32", L"", L"C:\\Gone\\planted.dll");
  }
  TTestKey Key;
};

// How often the line is in the lines.
size_t Count(const std::vector<std::wstring>& lines, const std::wstring& line) {
  // std::count yields a signed difference, which is cast so that it compares directly with the
  // size_t counts in the tables.
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// The report reads the keys the two registry views keep apart in both: what
// only the other view holds follows, marked with its view; what both views
// hold, or a key they share, is shown once. Planted in the real registry,
// since the test machine's keys are one key for both views.
TEST(GenerateReportTest, EntriesOnlyTheOtherRegistryViewHoldsAreShownOnceWithTheirView) {
  // own is 0, so entries planted with it go to the view this process uses by default. mark is the
  // suffix expected after any entry found only in the other view.
  const REGSAM own = 0, other = OtherRegistryView().value();
  const std::wstring mark = L"\t[" + std::to_wstring(ViewBitness(other)) + L"-bit view]";
  // Every planted value name starts with this per-test marker, so counted lines cannot come from
  // other entries of the machine.
  const std::wstring marker = L"pm-" + UniqueTestName();
  const std::wstring run = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  const TPlantedValue ownRun(HKEY_LOCAL_MACHINE, run, own, marker + L"-own", L"C:\\Gone\\own.exe");
  const TPlantedValue otherRun(HKEY_LOCAL_MACHINE, run, other, marker + L"-other", L"C:\\Gone\\other.exe");
  // The -both value has the same data in both views, and the report must show it once, without a
  // mark.
  const TPlantedValue bothRunHere(HKEY_LOCAL_MACHINE, run, own, marker + L"-both", L"C:\\Gone\\both.exe");
  const TPlantedValue bothRunThere(HKEY_LOCAL_MACHINE, run, other, marker + L"-both", L"C:\\Gone\\both.exe");
  // An HKCU Run value planted only in the default view must also appear once and unmarked.
  const TPlantedValue sharedRun(HKEY_CURRENT_USER, run, own, marker + L"-user", L"C:\\Gone\\user.exe");

  // Adding the process ID makes both class IDs differ between test processes running at the same
  // time. The 3333 and 4444 groups tell the own class from the other.
  const std::wstring pid = std::to_wstring(200000000000ULL + ::GetCurrentProcessId());
  const std::wstring ownClass = L"{7A5C0DE1-3333-4000-8000-" + pid + L"}";
  const std::wstring otherClass = L"{7A5C0DE1-4444-4000-8000-" + pid + L"}";
  // ownClass is registered only in the own view and otherClass only in the other, each with its
  // InprocServer32.
  const TPlantedClass ownRegistration(ownClass, own), otherRegistration(otherClass, other);
  const std::wstring bho = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\";
  // Each class is also a browser helper object, keyed by its ID, in the same view as its
  // registration.
  const TTestKey ownBho(HKEY_LOCAL_MACHINE, bho + ownClass, own), otherBho(HKEY_LOCAL_MACHINE, bho + otherClass, other);
  const std::wstring approved = L"Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
  // Each class is also an approved shell extension, a value named by its ID, in the same view.
  const TPlantedValue ownExtension(HKEY_LOCAL_MACHINE, approved, own, ownClass, L"own extension");
  const TPlantedValue otherExtension(HKEY_LOCAL_MACHINE, approved, other, otherClass, L"other extension");

  std::vector<std::wstring> lines;
  // Only these three sections run, against the real registry, and each line they write is appended
  // to lines.
  const TReportSink sink(AppendTo(lines));
  for (const auto section : {WriteRegistryAutorun, WriteBrowserHelperObjects, WriteApprovedShellExtensions})
    section(sink);
  // Each line is paired with how often it must appear. The unmarked own entry and the marked
  // other-only entry count 1, and their opposite forms count 0, so a mark on the wrong view or a
  // doubled entry fails. The other class's name is expected twice, once for each section that
  // lists it.
  const struct {
    std::wstring Line;
    size_t Count;
  } expected[] = {
      {L"\tValue:\t" + marker + L"-own", 1},
      {L"\tValue:\t" + marker + L"-own" + mark, 0},
      {L"\tValue:\t" + marker + L"-other" + mark, 1},
      {L"\tValue:\t" + marker + L"-other", 0},
      {L"\tValue:\t" + marker + L"-both", 1},
      {L"\tValue:\t" + marker + L"-both" + mark, 0},
      {L"\tValue:\t" + marker + L"-user", 1},
      {L"\tValue:\t" + marker + L"-user" + mark, 0},
      {L"\tID:\t" + ownClass, 1},
      {L"\tID:\t" + otherClass + mark, 1},
      {L"\tID:\t" + otherClass, 0},
      {L"\tValue:\t" + ownClass, 1},
      {L"\tValue:\t" + otherClass + mark, 1},
      {L"\tValue:\t" + otherClass, 0},
      {L"\tName:\tPlanted " + otherClass, 2},  // its class is found in its own view
  };
  // On a mismatch, prints the expected line narrowed char by char and the whole report, so the
  // failing output can be read directly.
  for (const auto& line : expected)
    EXPECT_EQ(Count(lines, line.Line), line.Count) << std::string(line.Line.begin(), line.Line.end()) << "\n"
                                                   << Joined(lines).c_str();
}

// Runs the whole report once on a TReportMachine holding a REG_DWORD under HKLM Run. It checks the
// header lines, the count of progress calls, the order of headings, and the note the hosts section
// leaves when it stops.
TEST(GenerateReportTest, AnOddValueAndAMissingHostsFileCostNoOtherSection) {
  TReportMachine machine;
  // A DWORD under Run, where string values are usual. The report must print it as "7 (REG_DWORD)"
  // under the Run key and carry on with the sections that follow.
  machine.SetDword(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Odd", 7);
  std::vector<std::wstring> told;
  // The callback keeps only the name it is given, so told.size() is the number of progress calls.
  GenerateSystemReport(machine.Sink(), [&](size_t, size_t, const std::wstring& name) { told.push_back(name); });
  const std::vector<std::wstring>& lines = machine.Lines;
  ASSERT_GT(lines.size(), 4u);
  EXPECT_EQ(lines[0], L"Corvanti report generator");
  // rfind with position 0 equal to 0 is a starts-with test on the fourth line.
  EXPECT_EQ(lines[3].rfind(L"Service pack:     ", 0), 0u);
  EXPECT_EQ(told.size(), 50u);

  // Headings every machine gets, in the report's order.
  const wchar_t* const headings[] = {
      L"Processes:",
      L"Registry autorun:",
      L"\tHKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
      L"\tData:\t7 (REG_DWORD)",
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
  // Each heading is searched only after the previous heading's match. A heading that occurs only
  // before its predecessor is therefore reported as missing, which checks presence and order
  // together.
  auto from = lines.begin();
  for (const wchar_t* heading : headings) {
    const auto found = std::find(from, lines.end(), heading);
    ASSERT_NE(found, lines.end()) << "missing or out of order: " << std::wstring(heading).c_str() << "\n"
                                  << Joined(lines).c_str();
    from = found + 1;
  }
  // The line right after the hosts heading must say the section stopped, so the failure is
  // reported in its place and the later headings above were still found.
  const auto hosts = std::find(lines.begin(), lines.end(), L"Hosts file entries:");
  ASSERT_NE(hosts + 1, lines.end());
  EXPECT_EQ((hosts + 1)->rfind(L"Section \"Hosts file\" stopped: ", 0), 0u) << (hosts + 1)->c_str();
}

// Any program the user runs may name a policy key with line breaks, and the
// registry editor writes a key's name as it is. Planted in the real
// registry, which the editor, a process of its own, reads.
TEST(GenerateReportTest, AKeyNameWithLineBreaksAddsNoHeading) {
  // The subkey name of the HKCU Restrictions key holds CR LF breaks, a copy of the hosts heading,
  // and an entry line.
  const TTestKey restrictions(HKEY_CURRENT_USER, L"Software\\Policies\\Microsoft\\Internet Explorer\\Restrictions", 0);
  restrictions.CreateSubkey(L"x\r\nHosts file entries:\r\n  6.6.6.6 www.example\r\n");
  const TTempFolder data;
  TReportFolders folders = TReportFolders::FromSystem();
  // Points CommonAppData at an empty temporary folder and drops the trailing separator that Path()
  // carries, the same separator that folder.Path() + name relies on elsewhere.
  folders.CommonAppData = data.Path().substr(0, data.Path().size() - 1);
  std::vector<std::wstring> lines;
  // An empty callback is passed, so no progress is recorded.
  GenerateSystemReport(TReportSink(AppendTo(lines), folders), {});
  EXPECT_EQ(Count(lines, L"Hosts file entries:"), 1u) << Joined(lines).c_str();
  EXPECT_EQ(Count(lines, L"  Hosts file entries:"), 1u) << "the exported name is kept, under its section";
  EXPECT_EQ(Count(lines, L"    6.6.6.6 www.example"), 1u);
}

// A control.ini entry spelled like the Processes heading must show up once, indented by two
// spaces, and never as a second heading.
TEST(GenerateReportTest, AControlIniLineNamedLikeAHeadingAddsNoHeading) {
  TReportMachine machine;
  machine.WriteFile(L"Windows\\control.ini", "[don't load]\r\nProcesses:\r\n");
  GenerateSystemReport(machine.Sink(), {});
  EXPECT_EQ(Count(machine.Lines, L"Processes:"), 1u) << Joined(machine.Lines).c_str();
  EXPECT_EQ(Count(machine.Lines, L"  Processes:"), 1u);
}

}  // namespace
