#include "ShellLinkInfo.h"

#include "ReportUtils.h"
#include "common/Com.h"

#include <shlobj.h>

#include <cstdio>

namespace {

void Check(HRESULT result, const wchar_t* operation, const std::wstring& path) {
  if (SUCCEEDED(result)) return;
  wchar_t code[16];
  std::swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(result));
  throw EReportError(L"The shortcut \"" + path + L"\" could not be read: " + operation + L" failed with " + code);
}

}  // namespace

TShortcut ResolveShortcut(const std::wstring& path) {
  const TComApartment apartment;
  TComPtr<IShellLinkW> link;
  Check(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.ReceiveVoid()),
        L"CoCreateInstance(ShellLink)", path);
  TComPtr<IPersistFile> file;
  Check(link->QueryInterface(IID_IPersistFile, file.ReceiveVoid()), L"QueryInterface(IPersistFile)", path);
  Check(file->Load(path.c_str(), STGM_READ), L"IPersistFile::Load", path);

  // One more than MAX_PATH: the terminating null.
  wchar_t text[MAX_PATH + 1] = {};
  TShortcut shortcut;
  // S_FALSE (a link to something that is no file) leaves the target empty.
  Check(link->GetPath(text, MAX_PATH + 1, nullptr, 0), L"IShellLinkW::GetPath", path);
  shortcut.Target = text;
  text[0] = L'\0';
  Check(link->GetArguments(text, MAX_PATH + 1), L"IShellLinkW::GetArguments", path);
  shortcut.Arguments = text;
  return shortcut;
}
