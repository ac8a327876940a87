#pragma once
// TFileNotFound: a critical system program missing from its folder. Its
// repair only adds the file, so it keeps no backup record and has nothing
// to restore: SaveBackup records nothing, and no restore knows its kind.
#include "FileCheck.h"
#include "common/WinApi.h"
#include "common/WindowsVersion.h"

#include <string>

// How long System File Checker may take over one file before it is ended.
constexpr DWORD SystemFileCheckerTimeout = 180000;

class TFileNotFound : public TFileCheck {
public:
  // Sources are file names in the installation folder: replacements shipped
  // for Windows 7, Vista and XP.
  TFileNotFound(std::wstring filePath, std::wstring win7Source, std::wstring vistaSource, std::wstring xpSource);

  // FixOn the running version.
  TExpected<void> Fix(TAccessListJournal& journal) override;
  // Puts a copy of the program at FilePath, never over a file that is there.
  // Sources, tried in this order until the file is there:
  //   XP (5.1): the XP source; then Windows' own copy in dllcache.
  //   2000, XP x64, Server 2003 (5.0, 5.2): the dllcache copy.
  //   Vista, 7 (6.0, 6.1, client editions): the matching source; then
  //     System File Checker (sfc /scanfile).
  //   Server 2008 and 2008 R2: System File Checker.
  //   8 and later: System File Checker alone, which gives the file of the
  //     running version; no shipped copy is theirs.
  // Ownership is taken before and the user's grant brought down to read
  // access after, both by the system's tools. Done when the file is there
  // afterwards; otherwise fails saying what was tried.
  TExpected<void> FixOn(const TWindowsVersion& version);
  bool SaveBackup(TBackupsManager&) override { return false; }
  // There is no record to keep or to drop.
  bool LeftAsItWas() const override { return false; }
  // "Critical system file <name> not found".
  std::wstring GetDescription() const override;
  std::wstring GetCaption() const override { return CaptionWithReason(GetDescription(), GetReason()); }
  // That it is missing from its folder, by its full path.
  std::wstring GetReason() const override;
  TFindingFields Fields() const override;

  const std::wstring FilePath;
  const std::wstring Win7Source;
  const std::wstring VistaSource;
  const std::wstring XPSource;
};
