#include "ShellLinkInfo.h"

#include "common/Com.h"
#include "common/Win32Error.h"

#include <shlobj.h>

TShortcut ResolveShortcut(const std::wstring& path) {
  const TComApartment apartment;
  TComPtr<IShellLinkW> link;
  CheckResult(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.ReceiveVoid()),
              L"CoCreateInstance(ShellLink)", path);
  TComPtr<IPersistFile> file;
  CheckResult(link->QueryInterface(IID_IPersistFile, file.ReceiveVoid()), L"QueryInterface(IPersistFile)", path);
  CheckResult(file->Load(path.c_str(), STGM_READ), L"IPersistFile::Load", path);

  // One more than MAX_PATH: the terminating null.
  wchar_t text[MAX_PATH + 1] = {};
  TShortcut shortcut;
  // S_FALSE (a link to something that is no file) leaves the target empty.
  CheckResult(link->GetPath(text, MAX_PATH + 1, nullptr, 0), L"IShellLinkW::GetPath", path);
  shortcut.Target = text;
  text[0] = L'\0';
  CheckResult(link->GetArguments(text, MAX_PATH + 1), L"IShellLinkW::GetArguments", path);
  shortcut.Arguments = text;
  return shortcut;
}
