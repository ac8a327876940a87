// The console program: what the wizard does, from the same code, for
// scripts and checks. Its commands, options, output forms and exit codes
// are described once, in the README's "The console program".
#include "ConsoleOutput.h"
#include "core/Logger.h"
#include "ScanManager.h"
#include "ScanTimeChecks.h"
#include "UserReport/GenerateReportUnit.h"
#include "UserReport/PostReportInet.h"
#include "UserReport/SupportRequest.h"
#include "common/FileIO.h"
#include "common/KnownFolders.h"
#include "common/TextCodec.h"
#include "common/Win32Error.h"
#include "repair/CleanerRegValueProduct.h"
#include "repair/FileNotFound.h"
#include "repair/FileProduct.h"
#include "repair/ListScanProduct.h"
#include "repair/RecordRestore.h"
#include "repair/RegKeyProduct.h"
#include "repair/RegStrDataProduct.h"
#include "repair/RepairRun.h"
#include "registry/Win64.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// scan: nothing found; repair: everything repaired; the other commands: done.
constexpr int ExitSuccess = 0;
constexpr int ExitFound = 1;  // and for repair: some finding not repaired
constexpr int ExitUsage = 2;
constexpr int ExitError = 3;

struct TOptions {
  std::wstring Command;
  std::vector<std::wstring> Arguments;
  bool Json = false;
  bool Replace = false;
  std::wstring Match;
  std::vector<std::wstring> Skip;
  std::wstring Store;
  // The support request's.
  std::optional<std::wstring> Name;
  std::optional<std::wstring> Email;
  std::vector<std::wstring> Attach;
  std::wstring Ftp;
  std::wstring Smtp;
  std::wstring Keep;
};

// Empty when the command line cannot be understood.
std::optional<TOptions> ParseOptions(const std::vector<std::wstring>& arguments) {
  if (arguments.empty()) return std::nullopt;
  TOptions options;
  options.Command = arguments[0];
  options.Store = GetInstallFolder();
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    if (argument == L"--json") {
      options.Json = true;
    } else if (argument == L"--replace") {
      options.Replace = true;
    } else if (argument == L"--debug") {
      // InitLog finds it among the process's arguments.
    } else if ((argument == L"--match" || argument == L"--store") && i + 1 < arguments.size()) {
      (argument == L"--match" ? options.Match : options.Store) = arguments[++i];
    } else if ((argument == L"--name" || argument == L"--email") && i + 1 < arguments.size()) {
      (argument == L"--name" ? options.Name : options.Email) = arguments[++i];
    } else if ((argument == L"--attach" || argument == L"--skip") && i + 1 < arguments.size()) {
      (argument == L"--attach" ? options.Attach : options.Skip).push_back(arguments[++i]);
    } else if ((argument == L"--ftp" || argument == L"--smtp" || argument == L"--keep") && i + 1 < arguments.size()) {
      (argument == L"--ftp" ? options.Ftp : argument == L"--smtp" ? options.Smtp : options.Keep) = arguments[++i];
    } else if (argument.rfind(L"--", 0) == 0) {
      return std::nullopt;
    } else {
      options.Arguments.push_back(argument);
    }
  }
  if (!options.Store.empty() && options.Store.back() != L'\\') options.Store += L'\\';
  return options;
}

// A number in decimal digits only (a record as backups lists it, a port), so
// that "1x", "-1" or "+1" is not read as some other number. Empty when it is none.
std::optional<int32_t> DecimalNumber(const std::wstring& text) {
  if (text.empty()) return std::nullopt;
  int64_t index = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    index = index * 10 + (c - L'0');
    if (index > std::numeric_limits<int32_t>::max()) return std::nullopt;
  }
  return static_cast<int32_t>(index);
}

std::wstring FullKeyName(const TCleanerScanProduct& problem) {
  return RootKeyName(problem.RootKey) + L"\\" + problem.Key;
}

// A text from the registry or the store on one line of ours.
std::wstring OneLine(std::wstring_view text) { return EscapeControls(text); }

// One output line: a JSON object, or the fields tab-separated. Every string
// field is made by ToJsonString.
void PrintLine(bool json, const nlohmann::ordered_json& fields) {
  if (json) {
    WriteOutput(DumpJson(fields) + L"\n");
    return;
  }
  std::wstring line;
  for (const auto& field : fields) {
    if (!line.empty()) line += L"\t";
    line += OneLine(field.is_string() ? FromJsonString(field.get<std::string>()) : Utf8ToWide(field.dump()));
  }
  WriteOutput(line + L"\n");
}

nlohmann::ordered_json FindingFields(const TCleanerScanProduct& problem, bool json) {
  const auto* value = dynamic_cast<const TCleanerRegValueProduct*>(&problem);
  nlohmann::ordered_json fields;
  if (json) {
    fields["kind"] = value ? "value" : "key";
    fields["key"] = ToJsonString(FullKeyName(problem));
    if (value) fields["value"] = ToJsonString(value->ValueName);
    fields["view"] = ViewBitness(problem.View);
  } else {
    fields["view"] = ViewBitness(problem.View);
    fields["kind"] = value ? "value" : "key";
    fields["key"] = ToJsonString(FullKeyName(problem));
    fields["value"] = value ? ToJsonString(value->ValueName) : "";
  }
  fields["reason"] = ToJsonString(problem.Reason);
  return fields;
}

nlohmann::ordered_json CheckFields(const TScanProduct& problem) {
  nlohmann::ordered_json fields;
  if (const auto* file = dynamic_cast<const TFileProduct*>(&problem)) {
    fields["kind"] = "file";
    fields["path"] = ToJsonString(file->FileName);
  } else if (const auto* data = dynamic_cast<const TRegStrDataProduct*>(&problem)) {
    fields["kind"] = "data";
    fields["key"] = ToJsonString(RootKeyName(data->RootKey) + L"\\" + data->Key);
    fields["value"] = ToJsonString(data->ValueName);
    fields["expected"] = ToJsonString(data->ExpectedData);
  } else if (const auto* key = dynamic_cast<const TRegKeyProduct*>(&problem)) {
    fields["kind"] = "regkey";
    fields["key"] = ToJsonString(RootKeyName(key->RootKey) + L"\\" + key->Key);
  } else if (const auto* program = dynamic_cast<const TFileNotFound*>(&problem)) {
    fields["kind"] = "sysfile";
    fields["path"] = ToJsonString(program->FilePath);
  }
  fields["description"] = ToJsonString(problem.GetCaption());
  return fields;
}

// What a scan found, in the wizard's order: the fixed checks' lines, then
// the scanners' findings.
struct TFindings {
  std::vector<std::unique_ptr<TScanProduct>> Checks;
  std::vector<std::unique_ptr<TCleanerScanProduct>> Scanned;
};

// Runs the wizard's checks and scan with console handlers; this thread takes
// the scan's calls while it waits. Keeps the findings whose description
// holds the match and none of the skipped texts.
TFindings Scan(const TOptions& options) {
  const auto kept = [&](const std::wstring& description) {
    if (description.find(options.Match) == std::wstring::npos) return false;
    for (const std::wstring& skip : options.Skip)
      if (description.find(skip) != std::wstring::npos) return false;
    return true;
  };
  TFindings found;
  RunScanTimeChecks(TCheckSettings::FromSystem(), [&](std::unique_ptr<TScanProduct> problem) {
    if (kept(problem->GetCaption())) found.Checks.push_back(std::move(problem));
  });
  auto* manager = new TScanManager();
  manager->OnProblemFound = [&](std::unique_ptr<TCleanerScanProduct> problem) {
    if (kept(problem->GetDescription())) found.Scanned.push_back(std::move(problem));
  };
  manager->OnProgress = [](const std::wstring& text) { WriteError(L"scanning " + text + L"\n"); };
  manager->OnFinished = [] {};
  const auto control = manager->Control();
  manager->Start();
  PumpMessagesUntilFinished(*control);
  WriteError(std::to_wstring(found.Checks.size() + found.Scanned.size()) + L" findings\n");
  return found;
}

int RunScan(const TOptions& options) {
  const TFindings found = Scan(options);
  for (const auto& problem : found.Checks) PrintLine(options.Json, CheckFields(*problem));
  for (const auto& problem : found.Scanned) PrintLine(options.Json, FindingFields(*problem, options.Json));
  return found.Checks.empty() && found.Scanned.empty() ? ExitSuccess : ExitFound;
}

int RunRepair(const TOptions& options) {
  TFindings found = Scan(options);
  TListScanProduct group(options.Store);
  for (auto& problem : found.Scanned) group.Add(std::move(problem));
  // The lines as the wizard lists them: the fixed checks, then the scanners' group.
  std::vector<TScanProduct*> lines;
  for (const auto& check : found.Checks) lines.push_back(check.get());
  lines.push_back(&group);
  const TRepairRun run = RunRepairs(lines, options.Store);
  run.Store.Value();  // a store that cannot be used ends the command; nothing was changed
  size_t repaired = 0;
  for (size_t i = 0; i < found.Checks.size(); ++i) {
    const TRepairOutcome& outcome = run.Outcomes[i];
    nlohmann::ordered_json fields;
    fields["outcome"] = outcome ? "repaired" : "not repaired";
    fields.update(CheckFields(*found.Checks[i]));
    if (!outcome) fields["error"] = ToJsonString(outcome.Why());
    PrintLine(options.Json, fields);
    repaired += outcome ? 1 : 0;
  }
  for (size_t i = 0; i < group.Problems().size(); ++i) {
    nlohmann::ordered_json fields;
    fields["outcome"] = group.IsLeft(i) ? "not repaired" : "repaired";
    fields.update(FindingFields(*group.Problems()[i], options.Json));
    if (group.IsLeft(i)) fields["error"] = ToJsonString(group.WhyLeft(i));
    PrintLine(options.Json, fields);
  }
  repaired += group.Problems().size() - group.FailedCount();
  // A group that failed as a whole has no finding's outcome to say it.
  if (const TRepairOutcome& whole = run.Outcomes.back(); !whole && group.FailedCount() == 0)
    WriteError(OneLine(whole.Why()) + L"\n");
  WriteError(std::to_wstring(repaired) + L" repaired, " +
             std::to_wstring(found.Checks.size() + group.Problems().size() - repaired) + L" could not be repaired\n");
  const bool allRepaired = std::all_of(run.Outcomes.begin(), run.Outcomes.end(),
                                       [](const TRepairOutcome& outcome) { return static_cast<bool>(outcome); });
  return allRepaired ? ExitSuccess : ExitFound;
}

int RunBackups(const TOptions& options) {
  const TBackupsManager manager(options.Store, TStoreAccess::Read);
  bool whole = true;
  for (const TRecordSummary& record : RecordSummaries(manager)) {
    nlohmann::ordered_json fields;
    fields["record"] = ToJsonString(record.Code);
    fields["type"] = ToJsonString(record.Type);
    fields["time"] = ToJsonString(record.Time);
    fields["state"] = record.Restored.empty() ? "kept" : "restored";
    fields["restored"] = ToJsonString(record.Restored);
    fields["description"] = ToJsonString(record.Description);
    PrintLine(options.Json, fields);
    if (!record.Damage.empty()) WriteError(L"record " + OneLine(record.Code) + L": " + OneLine(record.Damage) + L"\n");
    whole = whole && record.Damage.empty();
  }
  return whole ? ExitSuccess : ExitError;
}

int RunRestore(const TOptions& options, const std::vector<std::wstring>& codes) {
  TBackupsManager manager(options.Store);
  bool allRestored = true;
  for (const TRestoreOutcome& outcome : RestoreRecords(manager, codes, options.Replace)) {
    const std::wstring record = L"record " + OneLine(outcome.Record.Code) + L": ";
    if (outcome.Restored())
      WriteError(L"restored " + record + OneLine(outcome.Record.Description) + L"\n");
    else if (outcome.AlreadyRestored())
      WriteError(record + L"restored already on " + OneLine(outcome.Record.Restored) + L"; nothing done\n");
    else if (outcome.ExistsAgain())
      WriteError(OneLine(outcome.Result.Why()) + L" (--replace saves it as a new record and restores this one)\n");
    else
      WriteError(OneLine(outcome.Result.Why()) + L"\n");
    allRestored = allRestored && static_cast<bool>(outcome.Result);
  }
  return allRestored ? ExitSuccess : ExitError;
}

// The system report alone, as a support request carries it.
int RunReport(const TOptions& options) {
  const std::wstring path = options.Arguments.empty() ? L"user_report.txt" : options.Arguments[0];
  TReportFile file(path);
  GenerateSystemReport(TReportSink(file.Sink()), [](size_t number, size_t count, const std::wstring& name) {
    WriteError(L"report: section " + std::to_wstring(number) + L" of " + std::to_wstring(count) + L", " + name + L"\n");
  });
  file.Save();
  wchar_t full[MAX_PATH * 2] = {};
  const DWORD length = ::GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
  WriteError(L"report written to " + (length > 0 && length < MAX_PATH * 2 ? std::wstring(full) : path) + L"\n");
  return ExitSuccess;
}

// "HOST" or "HOST:PORT" over the build's host and port; false when the port is no number from 1 to 65535.
bool ApplyServer(const std::wstring& text, std::wstring& host, unsigned& port) {
  if (text.empty()) return true;
  const size_t colon = text.rfind(L':');
  if (colon == std::wstring::npos) {
    host = text;
    return true;
  }
  const std::optional<int32_t> number = DecimalNumber(text.substr(colon + 1));
  if (colon == 0 || !number || *number < 1 || *number > 65535) return false;
  host = text.substr(0, colon);
  port = static_cast<unsigned>(*number);
  return true;
}

// What the window's support pages do: report, archive, upload, mail.
// Refused before the system report is built, not after it.
void RequireKeepFolder(const std::wstring& folder) {
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    throw EUserError(L"the --keep folder \"" + folder + L"\" cannot be used: " + SystemErrorText(::GetLastError()));
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    throw EUserError(L"the --keep folder \"" + folder + L"\" is a file, not a folder");
}

// A copy in the folder under the archive's name, or the first numbered one
// that is free: an archive kept by an earlier request stays as it was.
std::wstring KeepCopy(const std::wstring& archive, const std::wstring& folder) {
  for (unsigned number = 1;; ++number) {
    const std::wstring copy = folder + L"\\" + NumberedName(FileNameOf(archive), number);
    if (::CopyFileW(archive.c_str(), copy.c_str(), TRUE)) return copy;
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) throw EWin32Error(error, L"CopyFileW", copy);
  }
}

int RunSupport(const TOptions& options, const TDeliverySettings& settings) {
  TSupportAnswers answers;
  answers.Name = *options.Name;
  answers.Email = *options.Email;
  if (!options.Keep.empty()) RequireKeepFolder(options.Keep);
  const std::wstring archive = PrepareSupportArchive(answers, options.Attach, TemporaryFolder(),
                                                     [](const std::wstring& line) { WriteError(line + L"\n"); });
  if (!options.Keep.empty()) {
    try {
      WriteError(L"archive kept as " + KeepCopy(archive, options.Keep) + L"\n");
    } catch (...) {
      WriteError(L"error: " + ErrorText(std::current_exception()) + L"\nnothing was sent; the archive is kept as " +
                 archive + L"\n");
      return ExitError;
    }
  }
  bool failed = true;
  auto* thread = new TPostReportThread(L"[Pathmender]", answers.Email, archive, settings);
  thread->OnLog = [](const std::wstring& text) { WriteError(text + L"\n"); };
  int64_t shownPercent = -1;
  thread->OnUploadProgress = [&shownPercent](int64_t done, int64_t total) {
    const int64_t percent = total > 0 ? done * 100 / total : 0;
    if (percent == shownPercent) return;
    shownPercent = percent;
    WriteError(L"uploaded " + std::to_wstring(done) + L" of " + std::to_wstring(total) + L" bytes\n");
  };
  thread->OnDone = [&failed](bool result) { failed = result; };
  const auto control = thread->Control();
  thread->Start();
  PumpMessagesUntilFinished(*control);
  if (failed) {
    WriteError(L"sending failed; the archive is kept as " + archive + L"\n");
    return ExitError;
  }
  RemoveRequestFolder(archive);
  WriteError(L"sent to the support team\n");
  return ExitSuccess;
}

int Usage() {
  WriteError(
      L"usage: pathmender-cli scan [--json] [--match TEXT] [--skip TEXT]... [--debug]\n"
      L"       pathmender-cli repair [--json] [--match TEXT] [--skip TEXT]... [--store FOLDER] [--debug]\n"
      L"       pathmender-cli backups [--json] [--store FOLDER]\n"
      L"       pathmender-cli restore N [N]... [--replace] [--store FOLDER] [--debug]\n"
      L"       pathmender-cli report [FILE]\n"
      L"       pathmender-cli support --name NAME --email ADDRESS [--attach FILE]... [--ftp HOST[:PORT]]\n"
      L"                              [--smtp HOST[:PORT]] [--keep FOLDER]\n");
  return ExitUsage;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::optional<TOptions> options;
  try {
    IsWow64Result();
    options = ParseOptions(std::vector<std::wstring>(argv + 1, argv + argc));
    if (!options) return Usage();
    InitLog(L"--debug");
    RecoverInterruptedRun(options->Store);
    const size_t arguments = options->Arguments.size();
    if (options->Command == L"scan" && arguments == 0) return RunScan(*options);
    if (options->Command == L"repair" && arguments == 0) return RunRepair(*options);
    if (options->Command == L"backups" && arguments == 0) return RunBackups(*options);
    if (options->Command == L"report" && arguments <= 1) return RunReport(*options);
    if (options->Command == L"support" && arguments == 0 && options->Name && options->Email) {
      TDeliverySettings settings = TDeliverySettings::FromBuild();
      if (!ApplyServer(options->Ftp, settings.FtpHost, settings.FtpPort) ||
          !ApplyServer(options->Smtp, settings.MailHost, settings.MailPort))
        return Usage();
      return RunSupport(*options, settings);
    }
    if (options->Command == L"restore" && arguments >= 1) {
      std::vector<std::wstring> codes;
      for (const std::wstring& argument : options->Arguments) {
        const std::optional<int32_t> code = DecimalNumber(argument);
        if (!code) return Usage();
        codes.push_back(std::to_wstring(*code));
      }
      return RunRestore(*options, codes);
    }
    return Usage();
  } catch (...) {
    WriteError(L"error: " + ErrorText(std::current_exception()) + L"\n");
    return ExitError;
  }
}
