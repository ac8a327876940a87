/*
 * Checks the registry scanners for browser helper objects, toolbar buttons, approved shell
 * extensions, the browser context menu, and COM classes with type libraries. Each test registers
 * its own keys and runs a scanner through RunScanner with Marker, which every class identifier
 * here contains. The fixture writes server.dll and server.exe as servers that exist; the gone
 * files are never written. The results show which registrations are reported as dangling and which
 * missing file is given as the reason.
 */
#include "scan/BHOScannerUnit.h"
#include "scan/COMActiveXScannerUnit.h"
#include "scan/ContextMenuScannerUnit.h"
#include "scan/ShellExtensionsScannerUnit.h"
#include "scan/ToolbarButtonsScannerUnit.h"

#include "ScannerProbe.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>

namespace {

// COM classes registered for one test, named {...-<marker digits>-<n>}.
class ExtensionScannerTest : public ::testing::Test {
protected:
  void SetUp() override {
    // These two files are the servers that exist; every "gone" name stays unwritten.
    Folder.WriteFile(L"server.dll", "x");
    Folder.WriteFile(L"server.exe", "x");
  }

  // Registers a class with the given servers (empty: no such server key).
  std::wstring RegisterClass(int number, const std::wstring& localServer, const std::wstring& inprocServer) {
    const std::wstring id = ClassId(number);
    Classes.push_back(std::make_unique<TTestKey>(HKEY_LOCAL_MACHINE, L"Software\\Classes\\CLSID\\" + id, 0));
    if (!localServer.empty()) Classes.back()->SetString(L"LocalServer32", L"", localServer);
    if (!inprocServer.empty()) Classes.back()->SetString(L"InprocServer32", L"", inprocServer);
    return id;
  }
  std::wstring ClassId(int number) const {
    // Adding 100000000000 gives a 12-digit last group, e.g. 3 becomes 100000000003, so the
    // identifier keeps the GUID's group lengths.
    return L"{" + Marker + L"-4000-8000-" + std::to_wstring(100000000000 + number) + L"}";
  }

  TTempFolder Folder;
  // The first two groups of every identifier, unique to this process.
  const std::wstring Marker = [] {
    wchar_t text[16];
    // The low 16 bits of the process ID become four hex digits after a fixed first group. That is
    // 13 characters plus the terminator, which fits in 16.
    swprintf(text, 16, L"0E7E57ED-%04X", static_cast<unsigned>(::GetCurrentProcessId() & 0xFFFF));
    return std::wstring(text);
  }();
  std::vector<std::unique_ptr<TTestKey>> Classes;
};

TEST_F(ExtensionScannerTest, BrowserHelperObjectsAreJudgedByTheirClassesServer) {
  const std::wstring key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";
  const std::wstring gone = RegisterClass(1, L"", Folder.Path() + L"gone.dll");
  const std::wstring sound = RegisterClass(2, L"", Folder.Path() + L"server.dll");
  // The in-process server is gone but the local server exists, so this class is sound.
  const std::wstring preferLocal = RegisterClass(3, Folder.Path() + L"server.exe", Folder.Path() + L"gone.dll");
  // No class key is registered for this identifier.
  const std::wstring unregistered = ClassId(4);
  std::vector<std::unique_ptr<TTestKey>> objects;
  for (const auto& id : {gone, sound, preferLocal, unregistered})
    objects.push_back(std::make_unique<TTestKey>(HKEY_LOCAL_MACHINE, key + L"\\" + id, 0));
  // Only the object whose class has just a gone in-process server is reported. The unregistered
  // class's object is not.
  EXPECT_EQ(RunScanner<TBHOScanner>(Marker).Reasons(),
            (TReasons{{KeyDescription(L"HKEY_LOCAL_MACHINE", key + L"\\" + gone), Folder.Path() + L"gone.dll"}}));
}

TEST_F(ExtensionScannerTest, ToolbarButtonsAndApprovedShellExtensionsAreValues) {
  const std::wstring gone = RegisterClass(1, L"", Folder.Path() + L"gone.dll");
  const std::wstring preferLocal = RegisterClass(2, Folder.Path() + L"server.exe", Folder.Path() + L"gone.dll");
  const std::wstring noServer = RegisterClass(3, L"", L"");
  const std::wstring unregistered = ClassId(4);
  for (const std::wstring key : {L"SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar",
                                 L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved"}) {
    // These keys are not held by a TTestKey, so their values are deleted by hand after the scans.
    RegistryCreateKey(TRootKey::LocalMachine, key);
    for (const auto& id : {gone, preferLocal, noServer, unregistered})
      RegistryWriteString(TRootKey::LocalMachine, key, id, L"button");
  }
  const TFindings toolbarFindings = RunScanner<TToolbarButtonsScanner>(Marker);
  const TFindings approvedFindings = RunScanner<TShellExtensionsScanner>(Marker);
  // Descriptions are taken before the values are deleted. Only the gone class is reported, not the
  // one with no servers or no registration.
  const auto toolbar = toolbarFindings.Descriptions();
  const auto approved = approvedFindings.Descriptions();
  for (const std::wstring key : {L"SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar",
                                 L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved"})
    for (const auto& id : {gone, preferLocal, noServer, unregistered})
      RegistryDeleteValue(TRootKey::LocalMachine, key, id);
  EXPECT_EQ(toolbar, std::vector<std::wstring>{ValueDescription(gone, L"HKEY_LOCAL_MACHINE",
                                                                L"SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar")});
  EXPECT_EQ(approved, std::vector<std::wstring>{ValueDescription(
                          gone, L"HKEY_LOCAL_MACHINE",
                          L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved")});
  // Each names the server file that is gone.
  for (const TFindings* findings : {&toolbarFindings, &approvedFindings})
    for (const auto& [description, reason] : findings->Reasons()) EXPECT_EQ(reason, Folder.Path() + L"gone.dll");
}

TEST_F(ExtensionScannerTest, ContextMenuEntriesReportValueNamesOnly) {
  const std::wstring gone = Folder.Path() + L"gone.htm";
  TTestKey entry(HKEY_CURRENT_USER, L"Software\\Microsoft\\Internet Explorer\\MenuExt\\Pm " + Marker, 0);
  // The unnamed value holds the script, which is not checked. The entry itself is the value named
  // by the gone path, and only that name is reported.
  entry.SetString(L"", L"", gone);  // the entry's script: data, not tested
  entry.SetString(L"", gone, L"");
  EXPECT_EQ(RunScanner<TContextMenuScanner>(Marker).Reasons(),
            (TReasons{{ValueDescription(gone, L"HKEY_CURRENT_USER", entry.Path()), gone}}));
}

TEST_F(ExtensionScannerTest, ComClassesDangleOnlyWhenEveryServerIsGoneAndTypeLibrariesByTheirHelpFolder) {
  // The local server is gone but the in-process one exists, so this class counts as working.
  const std::wstring inprocSound = RegisterClass(1, Folder.Path() + L"gone.exe", Folder.Path() + L"server.dll");
  // Still works through its local server.
  const std::wstring localSound = RegisterClass(2, Folder.Path() + L"server.exe", Folder.Path() + L"gone.dll");
  const std::wstring bothGone = RegisterClass(7, Folder.Path() + L"gone.exe", Folder.Path() + L"gone.dll");
  const std::wstring localGone = RegisterClass(3, Folder.Path() + L"gone.exe", L"");
  const std::wstring withArgument = RegisterClass(4, Folder.Path() + L"server.exe -Embedding", L"");
  const std::wstring noServers = RegisterClass(5, L"", L"");
  // "server /automation" runs server.exe.
  const std::wstring switchWithoutExtension = RegisterClass(8, Folder.Path() + L"server /automation", L"");

  // The type library's identifier comes from ClassId as well, so the Marker filter also finds it.
  const std::wstring library = L"Software\\Classes\\TypeLib\\" + ClassId(6);
  TTestKey typeLibrary(HKEY_LOCAL_MACHINE, library, 0);
  typeLibrary.SetString(L"1.0\\HELPDIR", L"", Folder.Path());
  typeLibrary.SetString(L"2.0\\HELPDIR", L"", Folder.Path() + L"gone-help");
  // Of the three versions, only 2.0's help folder is missing; 3.0 has no HELPDIR and is not
  // reported.
  typeLibrary.CreateSubkey(L"3.0\\0\\win32");  // no HELPDIR

  // Each with the server or folder that is gone; of two servers, the in-process one, which is looked at first.
  const TReasons expected = {
      {KeyDescription(L"HKEY_LOCAL_MACHINE", L"Software\\Classes\\CLSID\\" + localGone), Folder.Path() + L"gone.exe"},
      {KeyDescription(L"HKEY_LOCAL_MACHINE", L"Software\\Classes\\CLSID\\" + bothGone), Folder.Path() + L"gone.dll"},
      {KeyDescription(L"HKEY_LOCAL_MACHINE", library + L"\\2.0\\HELPDIR"), Folder.Path() + L"gone-help"},
  };
  // Where both servers are gone, the in-process one is given as the reason.
  EXPECT_EQ(RunScanner<TCOMActiveXScanner>(Marker).Reasons(), expected);
}

}  // namespace
