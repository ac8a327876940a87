#include "BackupsManagerUnit.h"

#include "common/FileIO.h"
#include "common/TextCodec.h"

#include <algorithm>
#include <stdexcept>

namespace {

bool SameName(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// Section names are compared without regard to letter case.
std::wstring IndexName(std::wstring name) {
  ::CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
  return name;
}

std::wstring Trimmed(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return {};
  return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

}  // namespace

std::wstring BackupTimeText() {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  wchar_t date[128] = {}, time[128] = {};
  ::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, date, 128);
  if (now.wHour == 0 && now.wMinute == 0 && now.wSecond == 0) return date;
  ::GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &now, nullptr, time, 128);
  return std::wstring(date) + L" " + time;
}

TBackupsManager::TBackupsManager(std::wstring folder) : FFolder(std::move(folder)) {
  const std::wstring text = AnsiToWide(ReadFileIfExists(StorePath()).value_or(""));
  TSection* current = nullptr;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    line = Trimmed(line);
    if (line.empty() || line[0] == L';') continue;
    if (line.front() == L'[' && line.back() == L']') {
      const std::wstring name = Trimmed(line.substr(1, line.size() - 2));
      current = FindSection(name);
      if (current == nullptr) {
        FContent.push_back({name, {}});
        FIndex.emplace(IndexName(name), FContent.size() - 1);
        current = &FContent.back();
      }
      continue;
    }
    const size_t equals = line.find(L'=');
    if (current == nullptr || equals == std::wstring::npos) continue;
    const std::wstring ident = Trimmed(line.substr(0, equals));
    const std::wstring value = Trimmed(line.substr(equals + 1));
    auto existing = std::find_if(current->Keys.begin(), current->Keys.end(),
                                 [&](const auto& key) { return SameName(key.first, ident); });
    if (existing != current->Keys.end())
      existing->second = value;
    else
      current->Keys.emplace_back(ident, value);
  }
  FSaved = FContent;
  RefillSections();
  ::CreateDirectoryW((FFolder + L"backuped").c_str(), nullptr);  // a failure shows when data files are written
}

void TBackupsManager::RebuildIndex() {
  FIndex.clear();
  for (size_t i = 0; i < FContent.size(); ++i) FIndex.emplace(IndexName(FContent[i].Name), i);
}

TBackupsManager::TSection* TBackupsManager::FindSection(const std::wstring& name) {
  const auto found = FIndex.find(IndexName(name));
  return found == FIndex.end() ? nullptr : &FContent[found->second];
}

const TBackupsManager::TSection* TBackupsManager::FindSection(const std::wstring& name) const {
  const auto found = FIndex.find(IndexName(name));
  return found == FIndex.end() ? nullptr : &FContent[found->second];
}

std::wstring TBackupsManager::ReadValue(const std::wstring& section, const std::wstring& ident) const {
  if (const TSection* found = FindSection(section))
    for (const auto& [key, value] : found->Keys)
      if (SameName(key, ident)) return value;
  return {};
}

void TBackupsManager::WriteValue(const std::wstring& section, const std::wstring& ident, const std::wstring& value) {
  TSection* found = FindSection(section);
  if (found == nullptr) {
    FContent.push_back({section, {}});
    FIndex.emplace(IndexName(section), FContent.size() - 1);
    found = &FContent.back();
  }
  for (auto& [key, existing] : found->Keys) {
    if (SameName(key, ident)) {
      existing = value;
      return;
    }
  }
  found->Keys.emplace_back(ident, value);
}

namespace {

int32_t ParseInteger(const std::wstring& text) {
  if (text.empty()) return 0;
  try {
    size_t used = 0;
    const bool hex = text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
    const long long value = hex ? std::stoll(text.substr(2), &used, 16) : std::stoll(text, &used, 10);
    if (used != (hex ? text.size() - 2 : text.size())) return 0;
    // Root keys are stored signed; hexadecimal ones may be written unsigned.
    if (value < INT32_MIN || value > UINT32_MAX) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(value));
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

int32_t TBackupsManager::LastCode() const { return ParseInteger(ReadValue(L"Count", L"LastCode")); }

void TBackupsManager::RefillSections() {
  FSections.clear();
  for (const auto& section : FContent)
    if (!SameName(section.Name, L"Count")) FSections.push_back(section.Name);
}

int32_t TBackupsManager::GetRecordCount() {
  const int32_t count = ParseInteger(ReadValue(L"Count", L"Count"));
  if (count != 0) return count;
  RefillSections();
  return static_cast<int32_t>(FSections.size());
}

int32_t TBackupsManager::AddRecord(const std::wstring& typeName, const std::wstring& description) {
  WriteValue(L"Count", L"Count", std::to_wstring(GetRecordCount() + 1));
  std::wstring code = ReadValue(L"Count", L"LastCode");
  if (code.empty()) code = L"0";
  WriteValue(code, L"Type", typeName);
  WriteValue(code, L"Desc", description);
  WriteValue(L"Count", L"LastCode", std::to_wstring(LastCode() + 1));
  FSections.push_back(code);
  return static_cast<int32_t>(FSections.size()) - 1;
}

void TBackupsManager::SetRecordString(const std::wstring& ident, const std::wstring& value) {
  WriteValue(std::to_wstring(LastCode() - 1), ident, value);
}

void TBackupsManager::SetRecordInteger(const std::wstring& ident, int32_t value) {
  SetRecordString(ident, std::to_wstring(value));
}

std::pair<std::wstring, std::wstring> TBackupsManager::GetRecordFolder() {
  const std::wstring code = std::to_wstring(LastCode() - 1);
  const std::wstring path = RecordFolderPath(code);
  ::CreateDirectoryW(path.c_str(), nullptr);  // an existing folder is fine; a failure shows when files are written
  return {path, code};
}

const TBackupsManager::TSection& TBackupsManager::RecordSection(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= FSections.size())
    throw std::out_of_range("backup record index " + std::to_string(index) + " out of range");
  const TSection* section = FindSection(FSections[static_cast<size_t>(index)]);
  if (section == nullptr) throw std::out_of_range("backup record section missing");
  return *section;
}

void TBackupsManager::RemoveRecord(int32_t index) {
  const std::wstring code = RecordSection(index).Name;
  WriteValue(L"Count", L"Count", std::to_wstring(GetRecordCount() - 1));
  FFoldersToDelete.push_back(FFolder + L"backuped\\" + code);
  FContent.erase(FContent.begin() + static_cast<std::ptrdiff_t>(FIndex.at(IndexName(code))));
  RebuildIndex();
  FSections.erase(FSections.begin() + index);
}

std::wstring TBackupsManager::ReadRecordString(int32_t index, const std::wstring& ident) const {
  for (const auto& [key, value] : RecordSection(index).Keys)
    if (SameName(key, ident)) return value;
  return {};
}

int32_t TBackupsManager::ReadRecordInteger(int32_t index, const std::wstring& ident) const {
  return ParseInteger(ReadRecordString(index, ident));
}

void TBackupsManager::Save() {
  std::wstring text;
  for (const auto& section : FContent) {
    text += L"[" + section.Name + L"]\r\n";
    for (const auto& [key, value] : section.Keys) text += key + L"=" + value + L"\r\n";
    text += L"\r\n";
  }
  const std::wstring path = StorePath();
  const std::wstring temporary = path + L".new";
  try {
    WriteFileFlushed(temporary, WideToAnsi(text));
  } catch (...) {
    ::DeleteFileW(temporary.c_str());
    throw;
  }
  if (!::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = ::GetLastError();
    ::DeleteFileW(temporary.c_str());
    throw EWin32Error(error, L"MoveFileExW", path);
  }
  FSaved = FContent;
  for (const auto& folder : FFoldersToDelete) DeleteFolderTree(folder);
  FFoldersToDelete.clear();
}

void TBackupsManager::DiscardChanges() {
  FContent = FSaved;
  RebuildIndex();
  FFoldersToDelete.clear();
  RefillSections();
}
