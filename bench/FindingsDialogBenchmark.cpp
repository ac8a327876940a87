// Times the findings list with N findings: opening it, unchecking all, a
// sort by key, and OK taking the choice over.
//   findings-dialog-benchmark N
#include "BenchClock.h"
#include "app/FindingsDialog.h"
#include "repair/CleanerRegValueProduct.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

int wmain(int argc, wchar_t** argv) {
  const size_t count = argc > 1 ? std::wcstoul(argv[1], nullptr, 10) : 1000;
  TListScanProduct group(L"C:\\unused\\");
  for (size_t i = 0; i < count; ++i) {
    const std::wstring path = L"C:\\Program Files\\Vendor " + std::to_wstring(i % 97) + L"\\tool-" + std::to_wstring(i) + L".exe";
    group.Add(std::make_unique<TCleanerRegValueProduct>(
        TRootKey::CurrentUser, L"Software\\Microsoft\\Windows\\ShellNoRoam\\MUICache\\" + std::to_wstring(i % 13), path,
        0, path));
  }
  double opened = 0, unchecked = 0, sorted = 0;
  LARGE_INTEGER start = Now();
  std::thread driver([&] {
    HWND dialog = nullptr;
    while ((dialog = ::FindWindowW(L"#32770", L"Registry problems")) == nullptr || !::IsWindowVisible(dialog))
      ::Sleep(1);
    opened = Seconds(start);
    LARGE_INTEGER step = Now();
    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IdUncheckAll, BN_CLICKED), 0);
    unchecked = Seconds(step);
    NMLISTVIEW click = {};
    click.hdr.hwndFrom = ::GetDlgItem(dialog, IdFindingsList);
    click.hdr.idFrom = IdFindingsList;
    click.hdr.code = LVN_COLUMNCLICK;
    click.iSubItem = FindingKeyColumn;
    step = Now();
    ::SendMessageW(dialog, WM_NOTIFY, IdFindingsList, reinterpret_cast<LPARAM>(&click));
    sorted = Seconds(step);
    start = Now();
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  TFindingsDialog(group).ShowModal(nullptr);
  const double accepted = Seconds(start);
  driver.join();
  std::printf("%zu findings: opened %.2f s, uncheck all %.2f s, sort by key %.2f s, OK %.2f s, %zu chosen after\n", count,
              opened, unchecked, sorted, accepted, group.ChosenCount());
  return 0;
}
