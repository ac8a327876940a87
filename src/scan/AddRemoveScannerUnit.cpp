#include "AddRemoveScannerUnit.h"

#include "common/Names.h"

#include <msi.h>

namespace {

// The product an "MsiExec.exe /X{...}" or "/I{...}" line removes; empty for
// any other line.
std::wstring InstallerProduct(const std::wstring& command) {
  const size_t slash = command.find_last_of(L'\\');
  const std::wstring_view program = std::wstring_view(command).substr(slash == std::wstring::npos ? 0 : slash + 1);
  if (!StartsWithName(program, L"msiexec")) return {};
  const size_t open = command.find(L'{');
  const size_t close = open == std::wstring::npos ? open : command.find(L'}', open);
  if (close == std::wstring::npos || close - open + 1 != 38) return {};
  return command.substr(open, close - open + 1);
}

}  // namespace

std::optional<std::wstring> TAddRemoveScanner::GoneUninstaller(const std::wstring& entryKey) const {
  // Where a quiet uninstaller is named, either one can still remove the program.
  std::optional<std::wstring> gone;
  for (const wchar_t* name : {L"UninstallString", L"QuietUninstallString"}) {
    const auto command = RegistryReadString(TRootKey::LocalMachine, entryKey, name);
    if (!command || command->empty()) {
      if (!gone) return std::nullopt;  // no uninstaller named: nothing says the entry is dead
      continue;
    }
    if (const std::wstring product = InstallerProduct(*command); !product.empty()) {
      if (::MsiQueryProductStateW(product.c_str()) != INSTALLSTATE_UNKNOWN) return std::nullopt;
      gone = L"Windows Installer product " + product;
      continue;
    }
    auto file = MissingCommandFile(*command);
    if (!file) return std::nullopt;
    if (!gone) gone = std::move(file);
  }
  return gone;
}

void TAddRemoveScanner::Scan() {
  const std::wstring uninstallKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  for (const auto& name : RegistryGetKeyNames(TRootKey::LocalMachine, uninstallKey)) {
    const std::wstring entryKey = uninstallKey + name;
    OnProgress(RootKeyName(TRootKey::LocalMachine) + L"\\" + entryKey);
    // Installers often leave a stale folder: the entry is dead only when
    // its uninstaller is gone too, else the program would vanish from
    // Programs and Features while it can still be removed.
    if (MissingFile(RegistryReadString(TRootKey::LocalMachine, entryKey, L"InstallLocation").value_or(L"")))
      if (auto uninstaller = GoneUninstaller(entryKey)) ReportKey(TRootKey::LocalMachine, entryKey, std::move(*uninstaller));
    if (IsStopRequested()) return;
  }
}
