// Times the findings list with N findings: opening it, unchecking all, a
// sort by key, and OK taking the choice over; then the undo list over a
// store of N records: opening it.
//   findings-dialog-benchmark N
#include "BenchClock.h"
#include "app/FindingsDialog.h"
#include "app/UndoDialog.h"
#include "common/FileIO.h"
#include "repair/CleanerRegValueProduct.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

int wmain(int argc, wchar_t** argv) {
  // The count comes from the first argument in base 10 and defaults to 1000. Text that is not a
  // number parses as 0, so no findings are added.
  const size_t count = argc > 1 ? std::wcstoul(argv[1], nullptr, 10) : 1000;
  TListScanProduct group(L"C:\\unused\\");
  for (size_t i = 0; i < count; ++i) {
    // The modulo spreads the findings over 97 vendor folders and 13 MUICache subkeys. For example,
    // i = 200 gives "Vendor 6\tool-200.exe" under subkey 5.
    const std::wstring path =
        L"C:\\Program Files\\Vendor " + std::to_wstring(i % 97) + L"\\tool-" + std::to_wstring(i) + L".exe";
    group.Add(std::make_unique<TCleanerRegValueProduct>(
        TRootKey::CurrentUser, L"Software\\Microsoft\\Windows\\ShellNoRoam\\MUICache\\" + std::to_wstring(i % 13), path,
        0, path));
  }
  // Only the driver thread writes these. The main thread reads them after join, which orders the
  // accesses.
  double opened = 0, unchecked = 0, sorted = 0;
  LARGE_INTEGER start = Now();
  // ShowModal blocks this thread in the dialog's loop, so another thread drives the dialog.
  // SendMessageW waits until the dialog's thread has run each handler, so every step is timed in
  // full.
  std::thread driver([&] {
    HWND dialog = nullptr;
    // This polls every millisecond until a visible dialog with this caption exists. The opened
    // time therefore runs from before the dialog is constructed.
    while ((dialog = ::FindWindowW(L"#32770", L"Registry problems")) == nullptr || !::IsWindowVisible(dialog))
      ::Sleep(1);
    opened = Seconds(start);
    LARGE_INTEGER step = Now();
    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IdUncheckAll, BN_CLICKED), 0);
    unchecked = Seconds(step);
    // This is the column-click notification the list view would send for the key column, built by
    // hand.
    NMLISTVIEW click = {};
    click.hdr.hwndFrom = ::GetDlgItem(dialog, IdFindingsList);
    click.hdr.idFrom = IdFindingsList;
    click.hdr.code = LVN_COLUMNCLICK;
    click.iSubItem = FindingKeyColumn;
    step = Now();
    ::SendMessageW(dialog, WM_NOTIFY, IdFindingsList, reinterpret_cast<LPARAM>(&click));
    sorted = Seconds(step);
    // Resetting start here makes the time taken after ShowModal returns cover only the OK
    // handling. A post, not a send, lets this thread finish without waiting on the modal close.
    start = Now();
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  TFindingsDialog(group).ShowModal(nullptr);
  const double accepted = Seconds(start);
  driver.join();
  std::printf("%zu findings: opened %.2f s, uncheck all %.2f s, sort by key %.2f s, OK %.2f s, %zu chosen after\n",
              count, opened, unchecked, sorted, accepted, group.ChosenCount());

  // A store of as many records as a repair of these findings writes.
  wchar_t temporary[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temporary);
  const std::wstring store = std::wstring(temporary) + L"pathmender-undo-benchmark\\";
  ::CreateDirectoryW(store.c_str(), nullptr);
  // The store file has a Count section, then one numbered CRLF section per record with its type,
  // description and time.
  std::string ini = "[Count]\r\nCount=" + std::to_string(count) + "\r\n";
  for (size_t i = 0; i < count; ++i) {
    const std::string number = std::to_string(i);
    ini.append("[").append(number).append("]\r\nType=TCleanerRegValueProduct\r\n");
    ini.append("Desc=Value\"C:\\Gone\\tool-")
        .append(number)
        .append(".exe\" at HKEY_CURRENT_USER\\Software\\Vendor\r\n");
    ini.append("Time=12/13/2026 1:00:00 AM\r\n");
  }
  WriteFileFlushed(store + L"backups.ini", ini);
  double listed = 0;
  start = Now();
  std::thread closer([&] {
    HWND dialog = nullptr;
    while ((dialog = ::FindWindowW(L"#32770", L"Undo an earlier repair")) == nullptr || !::IsWindowVisible(dialog))
      ::Sleep(1);
    // The listed time runs from before the undo dialog is constructed until it is visible; cancel
    // is posted then.
    listed = Seconds(start);
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  TUndoDialog(store).ShowModal(nullptr);
  closer.join();
  ::DeleteFileW((store + L"backups.ini").c_str());
  ::RemoveDirectoryW(store.c_str());
  std::printf("%zu records: undo list opened %.2f s\n", count, listed);
  return 0;
}
