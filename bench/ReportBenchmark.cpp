// Times the system report and the MD5 of a file.
//
//   report-benchmark md5 MB        hashes a new file of MB megabytes twice
//                                  (the second read comes from the cache)
//   report-benchmark report N      plants N entries that name real program
//                                  files (a third each: Run values, services,
//                                  browser helper objects with their classes),
//                                  writes the whole report, removes them
//   report-benchmark hosts MB CLI  gives the machine a hosts file of MB
//                                  megabytes of entries and has the console
//                                  program CLI write the report: its time and
//                                  peak memory (the hosts file is put back)
//   report-benchmark mentions MB CLI
//                                  three Run values name one new file of MB
//                                  megabytes; the console program's report time
//   report-benchmark hosts-section MB one-line|short-lines
//                                  writes the hosts section into a report file
//                                  for a hosts file of MB megabytes, one line
//                                  without a break or lines of 33 bytes: its
//                                  time and this process's peak memory
//   report-benchmark spellings MB  the digests of one new file of MB megabytes
//                                  (its length set, the rest read as zeros)
//                                  asked under three names: their times
// Prints the figures on one line; the report run also the five slowest sections.
// The console program is run as a process of its own, so that builds of
// other versions can be measured by the same benchmark.
#include "BenchClock.h"
#include "UserReport/GenerateReportUnit.h"
#include "UserReport/MD5File.h"
#include "UserReport/ReportFrame.h"
#include "UserReport/ReportSections.h"
#include "registry/Registryx86x64.h"

#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

int Md5(int megabytes) {
  wchar_t temp[MAX_PATH + 1];
  ::GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring path = std::wstring(temp) + L"pathmender-md5-benchmark.bin";
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  std::vector<char> chunk(1 << 20);
  for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 7);
  DWORD written = 0;
  for (int i = 0; i < megabytes; ++i)
    ::WriteFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr);
  ::CloseHandle(file);
  for (const char* pass : {"first", "cached"}) {
    const LARGE_INTEGER start = Now();
    const std::wstring digest = FileMd5(path);
    const double seconds = Seconds(start);
    std::printf("md5 %d MB %s: %.2f s, %.0f MB/s, %ls\n", megabytes, pass, seconds, megabytes / seconds,
                digest.c_str());
  }
  ::DeleteFileW(path.c_str());
  return 0;
}

// Real program files of the system folder, for the entries to name.
std::vector<std::wstring> SystemPrograms() {
  wchar_t system[MAX_PATH + 1];
  ::GetSystemDirectoryW(system, MAX_PATH + 1);
  std::vector<std::wstring> programs;
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW((std::wstring(system) + L"\\*.exe").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return programs;
  do programs.push_back(std::wstring(system) + L"\\" + found.cFileName);
  while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return programs;
}

const std::wstring RunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::wstring BhoKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";

std::wstring Name(int i) { return L"PmBench" + std::to_wstring(i); }
std::wstring ClassId(int i) {
  wchar_t text[40];
  std::swprintf(text, 40, L"{%08X-0000-4000-8000-00000000BE0C}", i);
  return text;
}

void Plant(int count, bool remove) {
  const std::vector<std::wstring> programs = SystemPrograms();
  for (int i = 0; i < count; ++i) {
    const std::wstring& program = programs[static_cast<size_t>(i) % programs.size()];
    const std::wstring service = L"SYSTEM\\CurrentControlSet\\Services\\" + Name(i);
    const std::wstring classKey = L"CLSID\\" + ClassId(i);
    switch (i % 3) {
      case 0:
        if (remove)
          RegistryDeleteValue(TRootKey::LocalMachine, RunKey, Name(i));
        else
          RegistryWriteString(TRootKey::LocalMachine, RunKey, Name(i), L"\"" + program + L"\" /background");
        break;
      case 1:
        if (remove) {
          RegistryDeleteKey(TRootKey::LocalMachine, service);
        } else {
          RegistryCreateKey(TRootKey::LocalMachine, service);
          RegistryWriteString(TRootKey::LocalMachine, service, L"ImagePath", program);
          RegistryWriteString(TRootKey::LocalMachine, service, L"DisplayName", Name(i));
        }
        break;
      default:
        if (remove) {
          RegistryDeleteKey(TRootKey::LocalMachine, BhoKey + L"\\" + ClassId(i));
          RegistryDeleteKey(TRootKey::ClassesRoot, classKey);
        } else {
          RegistryCreateKey(TRootKey::LocalMachine, BhoKey + L"\\" + ClassId(i));
          RegistryCreateKey(TRootKey::ClassesRoot, classKey + L"\\InprocServer32");
          RegistryWriteString(TRootKey::ClassesRoot, classKey, L"", Name(i));
          RegistryWriteString(TRootKey::ClassesRoot, classKey + L"\\InprocServer32", L"", program);
        }
    }
  }
}

int Report(int entries) {
  Plant(entries, false);
  std::vector<std::wstring> lines;
  std::vector<std::pair<double, std::wstring>> sections;
  LARGE_INTEGER sectionStart = Now();
  std::wstring current = L"header";
  const LARGE_INTEGER start = Now();
  GenerateSystemReport(TReportSink(AppendTo(lines)), [&](size_t, size_t, const std::wstring& name) {
    sections.emplace_back(Seconds(sectionStart), current);
    sectionStart = Now();
    current = name;
  });
  sections.emplace_back(Seconds(sectionStart), current);
  const double seconds = Seconds(start);
  Plant(entries, true);
  std::printf("report with %d planted entries: %.2f s, %zu lines\n", entries, seconds, lines.size());
  std::sort(sections.rbegin(), sections.rend());
  for (size_t i = 0; i < 5 && i < sections.size(); ++i)
    std::printf("  %.2f s %ls\n", sections[i].first, sections[i].second.c_str());
  return 0;
}

std::wstring TemporaryPath(const wchar_t* name) {
  wchar_t temp[MAX_PATH + 1];
  ::GetTempPathW(MAX_PATH + 1, temp);
  return std::wstring(temp) + name;
}

void WriteFileOf(const std::wstring& path, int megabytes, const std::string& line) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  std::string chunk;
  while (chunk.size() < (1u << 20)) chunk += line;
  chunk.resize(1u << 20);
  DWORD written = 0;
  for (int i = 0; i < megabytes; ++i)
    ::WriteFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr);
  ::CloseHandle(file);
}

// Runs "CLI report FILE" and prints its time and the peak memory seen while it ran.
int TimeConsoleReport(const std::wstring& cli, const char* what) {
  const std::wstring output = TemporaryPath(L"pathmender-benchmark-report.txt");
  std::wstring command = L"\"" + cli + L"\" report \"" + output + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = ::CreateFileW(L"NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  PROCESS_INFORMATION process = {};
  const LARGE_INTEGER start = Now();
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "%ls cannot be started: %lu\n", cli.c_str(), ::GetLastError());
    return 1;
  }
  SIZE_T peakWorkingSet = 0, peakPrivate = 0;
  // The peaks only grow: the last reading before the end holds nearly all.
  while (::WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
    PROCESS_MEMORY_COUNTERS counters = {};
    if (::GetProcessMemoryInfo(process.hProcess, &counters, sizeof counters)) {
      peakWorkingSet = std::max(peakWorkingSet, counters.PeakWorkingSetSize);
      peakPrivate = std::max(peakPrivate, counters.PeakPagefileUsage);
    }
  }
  const double seconds = Seconds(start);
  DWORD exitCode = 0;
  ::GetExitCodeProcess(process.hProcess, &exitCode);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  ::CloseHandle(startup.hStdError);
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  ::GetFileAttributesExW(output.c_str(), GetFileExInfoStandard, &data);
  std::printf("%s: report in %.2f s, exit %lu, %.1f MB written, peak working set %.1f MB, peak private %.1f MB\n", what,
              seconds, exitCode, ((uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow) / 1048576.0,
              peakWorkingSet / 1048576.0, peakPrivate / 1048576.0);
  ::DeleteFileW(output.c_str());
  return exitCode == 0 ? 0 : 1;
}

int Hosts(int megabytes, const std::wstring& cli) {
  wchar_t system[MAX_PATH + 1];
  ::GetSystemDirectoryW(system, MAX_PATH + 1);
  const std::wstring hosts = std::wstring(system) + L"\\drivers\\etc\\hosts";
  const std::wstring saved = TemporaryPath(L"pathmender-benchmark-hosts");
  ::CopyFileW(hosts.c_str(), saved.c_str(), FALSE);
  WriteFileOf(hosts, megabytes, "0.0.0.0 ads.tracker.example.com\r\n");
  const std::string what = "hosts file of " + std::to_string(megabytes) + " MB";
  const int result = TimeConsoleReport(cli, what.c_str());
  ::MoveFileExW(saved.c_str(), hosts.c_str(), MOVEFILE_REPLACE_EXISTING);
  return result;
}

int Mentions(int megabytes, const std::wstring& cli) {
  const std::wstring program = TemporaryPath(L"pathmender-benchmark-program.exe");
  WriteFileOf(program, megabytes, "not a program, only its size counts ");
  const std::wstring texts[] = {program, L"\"" + program + L"\" /tray", L"\"" + program + L"\" /update"};
  for (int i = 0; i < 3; ++i) RegistryWriteString(TRootKey::CurrentUser, RunKey, Name(i), texts[i]);
  const std::string what = "three mentions of one file of " + std::to_string(megabytes) + " MB";
  const int result = TimeConsoleReport(cli, what.c_str());
  for (int i = 0; i < 3; ++i) RegistryDeleteValue(TRootKey::CurrentUser, RunKey, Name(i));
  ::DeleteFileW(program.c_str());
  return result;
}

// Peak memory is the process's own: each measurement runs in a process of its own.
int HostsSection(int megabytes, const std::wstring& shape) {
  const std::wstring system = TemporaryPath(L"pathmender-hosts-benchmark");
  for (const wchar_t* folder : {L"", L"\\drivers", L"\\drivers\\etc"})
    ::CreateDirectoryW((system + folder).c_str(), nullptr);
  const std::wstring hosts = system + L"\\drivers\\etc\\hosts";
  WriteFileOf(hosts, megabytes, shape == L"one-line" ? "0" : "0.0.0.0 ads.tracker.example.com\r\n");
  TReportFolders folders;
  folders.System = system;
  const std::wstring output = TemporaryPath(L"pathmender-hosts-benchmark.txt");
  const LARGE_INTEGER start = Now();
  {
    TReportFile report(output);
    WriteHostsFile(TReportSink(report.Sink(), folders));
    report.Save();
  }
  const double seconds = Seconds(start);
  PROCESS_MEMORY_COUNTERS counters = {};
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  ::GetFileAttributesExW(output.c_str(), GetFileExInfoStandard, &data);
  std::printf(
      "hosts section, %d MB hosts file of %ls: %.2f s, %.1f MB written, peak working set %.1f MB, "
      "peak private %.1f MB\n",
      megabytes, shape.c_str(), seconds, ((uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow) / 1048576.0,
      counters.PeakWorkingSetSize / 1048576.0, counters.PeakPagefileUsage / 1048576.0);
  ::DeleteFileW(output.c_str());
  ::DeleteFileW(hosts.c_str());
  for (const wchar_t* folder : {L"\\drivers\\etc", L"\\drivers", L""}) ::RemoveDirectoryW((system + folder).c_str());
  return 0;
}

int Spellings(int megabytes) {
  const std::wstring folder = TemporaryPath(L"pathmender-spellings-benchmark");
  ::CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring path = folder + L"\\big.exe";
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  LARGE_INTEGER size;
  size.QuadPart = int64_t{megabytes} << 20;
  ::SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
  ::SetEndOfFile(file);
  ::CloseHandle(file);
  const TReportSink sink([](const std::wstring&, bool) {}, TReportFolders());
  double total = 0;
  for (const std::wstring& name : {path, folder + L"\\.\\big.exe", folder + L"\\sub\\..\\big.exe"}) {
    const LARGE_INTEGER start = Now();
    const std::wstring digest = sink.FileDigest(name);
    const double seconds = Seconds(start);
    total += seconds;
    std::printf("digest of a %d MB file as %ls: %.2f s, %ls\n", megabytes, name.c_str(), seconds, digest.c_str());
  }
  std::printf("three names of one %d MB file: %.2f s\n", megabytes, total);
  ::DeleteFileW(path.c_str());
  ::RemoveDirectoryW(folder.c_str());
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"md5") return Md5(std::stoi(argv[2]));
  if (argc == 3 && std::wstring(argv[1]) == L"report") return Report(std::stoi(argv[2]));
  if (argc == 4 && std::wstring(argv[1]) == L"hosts") return Hosts(std::stoi(argv[2]), argv[3]);
  if (argc == 4 && std::wstring(argv[1]) == L"mentions") return Mentions(std::stoi(argv[2]), argv[3]);
  if (argc == 4 && std::wstring(argv[1]) == L"hosts-section" &&
      (std::wstring(argv[3]) == L"one-line" || std::wstring(argv[3]) == L"short-lines"))
    return HostsSection(std::stoi(argv[2]), argv[3]);
  if (argc == 3 && std::wstring(argv[1]) == L"spellings") return Spellings(std::stoi(argv[2]));
  std::fprintf(stderr,
               "usage: report-benchmark md5 MB | report N | hosts MB CLI | mentions MB CLI"
               " | hosts-section MB one-line|short-lines | spellings MB\n");
  return 2;
}
