// The console program: what the wizard does, from the same code, for
// scripts and checks. Its --help gives the commands, options and exit codes
// in brief; the README's "The console program" is the whole reference.
#include "ConsoleOutput.h"
#include "core/Logger.h"
#include "ScanManager.h"
#include "ScanTimeChecks.h"
#include "UserReport/GenerateReportUnit.h"
#include "UserReport/PostReportInet.h"
#include "UserReport/SupportRequest.h"
#include "common/FileIO.h"
#include "common/KnownFolders.h"
#include "common/Numbers.h"
#include "common/TextCodec.h"
#include "common/Win32Error.h"
#include "repair/BackupTime.h"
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
#include <functional>
#include <tuple>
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

// How the lines of scan, repair and backups are written.
enum class TOutputForm {
  Text,       // tab-separated fields
  Json,       // one JSON document: an array of the lines' objects
  JsonLines,  // one JSON object a line, for a reader that streams
};

struct TOptions {
  std::wstring Command;
  std::vector<std::wstring> Arguments;
  // restore's: the record codes the arguments give, as the store writes them.
  std::vector<std::wstring> Records;
  TOutputForm Output = TOutputForm::Text;
  bool Replace = false;
  bool TrustOld = false;
  std::wstring Match;
  std::vector<std::wstring> Skip;
  std::wstring Store;
  bool StoreGiven = false;
  // The support request's.
  std::optional<std::wstring> Name;
  std::optional<std::wstring> Email;
  std::vector<std::wstring> Attach;
  std::wstring Ftp;
  std::wstring Smtp;
  std::wstring Keep;
};

// A command line that cannot be understood; the words name the argument and why.
class EUsageError : public EUserError {
public:
  using EUserError::EUserError;
};

struct TOptionHelp {
  const wchar_t* Name;
  const wchar_t* Value;  // none for a switch
  const wchar_t* Help;
};

const TOptionHelp OptionHelps[] = {
    {L"--json", nullptr, L"write the lines as one JSON document, an array of objects"},
    {L"--json-lines", nullptr, L"write one JSON object a line, for a reader that streams"},
    {L"--match", L"TEXT", L"keep only the findings whose description contains TEXT"},
    {L"--skip", L"TEXT", L"leave out the findings whose description contains TEXT (give it again for more)"},
    {L"--store", L"FOLDER", L"the backup store's folder, which must exist (default: the program's folder)"},
    {L"--replace", nullptr, L"where other content is there again, save it as a new record first, then restore"},
    {L"--trust-old", nullptr, L"restore records without a seal too, as older builds wrote them"},
    {L"--name", L"NAME", L"your name, written above the report"},
    {L"--email", L"ADDRESS", L"your mail address, for the support team's answer"},
    {L"--attach", L"FILE", L"a file to pack with the report (give it again for more)"},
    {L"--ftp", L"HOST[:PORT]", L"upload to this server instead of the build's"},
    {L"--smtp", L"HOST[:PORT]", L"announce by this mail server instead of the build's"},
    {L"--keep", L"FOLDER", L"copy the archive into FOLDER before it is sent"},
    {L"--debug", nullptr, L"write a log, pathmender-cli.exe.log, beside the program"},
};

struct TCommandHelp {
  const wchar_t* Name;
  // What follows the name in a usage line; the options it names are the
  // only ones the command takes.
  const wchar_t* Synopsis;
  const wchar_t* Summary;
  const wchar_t* Help;
};

const TCommandHelp CommandHelps[] = {
    {L"scan", L"[--json | --json-lines] [--match TEXT] [--skip TEXT]... [--debug]",
     L"list what the wizard finds; change nothing",
     L"Runs the wizard's fixed checks, then scans both registry views, and writes one line a finding:\n"
     L"a fixed check's kind and fields with its description, a registry finding's view (32 or 64),\n"
     L"kind (key or value), full key, value name and reason (the missing file as it was tested, or\n"
     L"\"empty key\"). Progress goes to standard error.\n"},
    {L"repair", L"[--json | --json-lines] [--match TEXT] [--skip TEXT]... [--store FOLDER] [--debug]",
     L"scan, then repair every finding as the wizard's Next does",
     L"Scans as scan does and repairs every finding kept: each key, value or file is recorded in the\n"
     L"backup store, and its backup proven, before it is deleted or overwritten. Writes each finding\n"
     L"after its outcome, \"repaired\" or \"not repaired\" with why.\n"},
    {L"backups", L"[--json | --json-lines] [--store FOLDER] [--debug]", L"list the records of the backup store",
     L"Writes one line a record: its number, type, time, state (kept, or restored with the time of\n"
     L"the restore) and description. A record whose description is damaged is named on standard error.\n"},
    {L"restore", L"N [N]... [--replace] [--trust-old] [--store FOLDER] [--debug]", L"put records back, newest first",
     L"Puts back the records numbered N as backups lists them, each checked before it is written and\n"
     L"read back after. A value, key or file that is there again with other content is left as it is\n"
     L"unless --replace. One that cannot be restored is named with why; the others are still restored.\n"
     L"Each record carries a seal that only administrators can make; one whose seal does not hold is\n"
     L"never restored, and one without a seal (written by an older Pathmender) only with --trust-old:\n"
     L"give it only when nobody but administrators could change the backup store.\n"},
    {L"report", L"[FILE] [--debug]", L"write the system report a support request carries",
     L"Writes the report of this machine to FILE (user_report.txt in the current folder by default), in\n"
     L"the ANSI code page with CR LF line ends. It only reads.\n"},
    {L"support",
     L"--name NAME --email ADDRESS [--attach FILE]... [--ftp HOST[:PORT]] [--smtp HOST[:PORT]] [--keep FOLDER] "
     L"[--debug]",
     L"send a support request",
     L"Packs the report (NAME and ADDRESS above it) and the attached files into the encrypted archive,\n"
     L"uploads it and announces it by mail, as the wizard's support pages do. After a failed delivery\n"
     L"the archive is kept and named.\n"},
};

const wchar_t* const ExitCodeHelp =
    L"Exit codes:\n"
    L"  0  scan: nothing found; repair: every finding repaired; the others: done\n"
    L"  1  scan: something found; repair: some finding not repaired\n"
    L"  2  the command line was not understood (the error says which argument and why)\n"
    L"  3  an error, told on standard error (a damaged or busy store, a record that cannot be\n"
    L"     restored, a failed delivery, a failed system call)\n";

const TCommandHelp* FindCommand(std::wstring_view name) {
  for (const TCommandHelp& command : CommandHelps)
    if (name == command.Name) return &command;
  return nullptr;
}

const TOptionHelp* FindOption(std::wstring_view name) {
  for (const TOptionHelp& option : OptionHelps)
    if (name == option.Name) return &option;
  return nullptr;
}

// Whether the command's synopsis names the option.
bool Takes(const TCommandHelp& command, std::wstring_view option) {
  const std::wstring_view synopsis = command.Synopsis;
  for (size_t at = synopsis.find(option); at != std::wstring_view::npos; at = synopsis.find(option, at + 1)) {
    const size_t end = at + option.size();
    const bool whole = end == synopsis.size() || synopsis[end] == L' ' || synopsis[end] == L']';
    if (whole && (at == 0 || synopsis[at - 1] == L'[' || synopsis[at - 1] == L' ')) return true;
  }
  return false;
}

std::wstring OptionLines(const std::function<bool(const TOptionHelp&)>& shown) {
  std::wstring text;
  for (const TOptionHelp& option : OptionHelps) {
    if (!shown(option)) continue;
    std::wstring name = option.Name;
    if (option.Value != nullptr) name += std::wstring(L" ") + option.Value;
    name.resize(std::max<size_t>(name.size() + 2, 22), L' ');
    text += L"  " + name + option.Help + L"\n";
  }
  return text;
}

std::wstring ProgramHelp() {
  std::wstring text =
      L"pathmender-cli: the wizard's scan, repair, undo and support request, without the window.\n\nUsage:\n";
  for (const TCommandHelp& command : CommandHelps)
    text += L"  pathmender-cli " + std::wstring(command.Name) + L" " + command.Synopsis + L"\n";
  text += L"\nCommands:\n";
  for (const TCommandHelp& command : CommandHelps) {
    std::wstring name = command.Name;
    name.resize(10, L' ');
    text += L"  " + name + command.Summary + L"\n";
  }
  text += L"\nOptions:\n" + OptionLines([](const TOptionHelp&) { return true; });
  return text + L"\n" + ExitCodeHelp + L"\nRun \"pathmender-cli COMMAND --help\" for one command.\n";
}

std::wstring CommandHelp(const TCommandHelp& command) {
  std::wstring text = L"Usage: pathmender-cli " + std::wstring(command.Name) + L" " + command.Synopsis + L"\n\n" +
                      command.Help + L"\nOptions:\n";
  text += OptionLines([&](const TOptionHelp& option) { return Takes(command, option.Name); });
  return text + L"\n" + ExitCodeHelp;
}

bool AsksForHelp(std::wstring_view argument) { return argument == L"--help" || argument == L"-h"; }

// A number in decimal digits only (a record as backups lists it, a port), so
// that "1x", "-1" or "+1" is not read as some other number. Empty when it is none.
std::optional<int32_t> DecimalNumber(const std::wstring& text) {
  // Unsigned: no sign is taken; the store's codes go up to INT32_MAX.
  const std::optional<uint32_t> number = ParseNumber<uint32_t>(text);
  if (!number || *number > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
  return static_cast<int32_t>(*number);
}

// A text from the registry or the store on one line of ours.
std::wstring OneLine(std::wstring_view text) { return EscapeControls(text); }

// Writes the lines in the chosen form: the fields tab-separated, one JSON
// object a line, or one JSON document written whole by Finish. Every string
// field is made by ToJsonString.
class TLinePrinter {
public:
  explicit TLinePrinter(TOutputForm form) : FForm(form) {}

  void Print(const nlohmann::ordered_json& fields) {
    if (FForm == TOutputForm::Json) {
      FDocument.push_back(fields);
    } else if (FForm == TOutputForm::JsonLines) {
      WriteOutput(DumpJson(fields) + L"\n");
    } else {
      std::wstring line;
      for (const auto& field : fields) {
        if (!line.empty()) line += L"\t";
        line += OneLine(field.is_string() ? FromJsonString(field.get<std::string>()) : Utf8ToWide(field.dump()));
      }
      WriteOutput(line + L"\n");
    }
  }
  void Finish() {
    if (FForm == TOutputForm::Json) WriteOutput(DumpJson(FDocument) + L"\n");
  }

private:
  TOutputForm FForm;
  nlohmann::ordered_json FDocument = nlohmann::ordered_json::array();
};

nlohmann::ordered_json FindingFields(const TCleanerScanProduct& problem, TOutputForm form) {
  const TFindingFields shown = problem.Fields();
  nlohmann::ordered_json fields;
  if (form != TOutputForm::Text) {
    fields["kind"] = shown.Kind;
    fields[shown.PlaceName] = ToJsonString(shown.Place);
    if (shown.Item) fields[shown.ItemName] = ToJsonString(*shown.Item);
    if (shown.View) fields["view"] = ViewBitness(*shown.View);
    if (shown.Disabled) fields["disabled"] = *shown.Disabled;
  } else {
    // The same columns for every kind: a task has no view.
    fields["view"] = shown.View ? nlohmann::ordered_json(ViewBitness(*shown.View)) : nlohmann::ordered_json("");
    fields["kind"] = shown.Kind;
    fields["place"] = ToJsonString(shown.Place);
    fields["item"] = ToJsonString(shown.Item.value_or(L""));
  }
  fields["reason"] = ToJsonString(problem.Reason);
  if (form == TOutputForm::Text && shown.Disabled) fields["state"] = *shown.Disabled ? "disabled" : "enabled";
  // As a fixed check's: what the window calls it, so that every JSON finding has a kind and a description.
  if (form != TOutputForm::Text) fields["description"] = ToJsonString(problem.GetDescription());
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
    if (!key->Reason.empty()) fields["reason"] = ToJsonString(key->Reason);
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
  manager->OnNotice = [](const std::wstring& text) { WriteError(text + L"\n"); };
  manager->OnFinished = [] {};
  const auto control = manager->Control();
  manager->Start();
  PumpMessagesUntilFinished(*control);
  WriteError(std::to_wstring(found.Checks.size() + found.Scanned.size()) + L" findings\n");
  return found;
}

int RunScan(const TOptions& options) {
  const TFindings found = Scan(options);
  TLinePrinter printer(options.Output);
  for (const auto& problem : found.Checks) printer.Print(CheckFields(*problem));
  for (const auto& problem : found.Scanned) printer.Print(FindingFields(*problem, options.Output));
  printer.Finish();
  return found.Checks.empty() && found.Scanned.empty() ? ExitSuccess : ExitFound;
}

int RunRepair(const TOptions& options) {
  TFindings found = Scan(options);
  // What the window lists unchecked is repaired only when the user names it.
  if (options.Match.empty()) {
    const auto unchosen = std::stable_partition(found.Checks.begin(), found.Checks.end(),
                                                [](const auto& check) { return check->CheckedAtFirst(); });
    if (unchosen != found.Checks.end())
      WriteError(std::to_wstring(found.Checks.end() - unchosen) +
                 L" findings that may still serve the system were left; name them with --match to repair them\n");
    found.Checks.erase(unchosen, found.Checks.end());
  }
  TListScanProduct group(options.Store);
  for (auto& problem : found.Scanned) group.Add(std::move(problem));
  // The lines as the wizard lists them: the fixed checks, then the scanners' group.
  std::vector<TScanProduct*> lines;
  for (const auto& check : found.Checks) lines.push_back(check.get());
  lines.push_back(&group);
  const TRepairRun run = RunRepairs(lines, options.Store);
  run.Store.Value();  // a store that cannot be used ends the command; nothing was changed
  TLinePrinter printer(options.Output);
  size_t repaired = 0;
  for (size_t i = 0; i < found.Checks.size(); ++i) {
    const TRepairOutcome& outcome = run.Outcomes[i];
    nlohmann::ordered_json fields;
    fields["outcome"] = outcome ? "repaired" : "not repaired";
    fields.update(CheckFields(*found.Checks[i]));
    if (!outcome) fields["error"] = ToJsonString(outcome.Why());
    printer.Print(fields);
    repaired += outcome ? 1 : 0;
  }
  for (size_t i = 0; i < group.Problems().size(); ++i) {
    nlohmann::ordered_json fields;
    fields["outcome"] = group.IsLeft(i) ? "not repaired" : "repaired";
    fields.update(FindingFields(*group.Problems()[i], options.Output));
    if (group.IsLeft(i)) fields["error"] = ToJsonString(group.WhyLeft(i));
    printer.Print(fields);
  }
  printer.Finish();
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

// A store's time in JSON as ISO 8601 when it reads as one in the user's
// locale; as the store has it otherwise, and always in the text lines.
std::wstring JsonTime(const std::wstring& stored, TOutputForm form) {
  if (form == TOutputForm::Text) return stored;
  const auto time = ParseBackupTime(stored);
  return time ? IsoTimeText(*time) : stored;
}

int RunBackups(const TOptions& options) {
  const TBackupsManager manager(options.Store, TStoreAccess::Read);
  TLinePrinter printer(options.Output);
  bool whole = true;
  for (const TRecordSummary& record : RecordSummaries(manager)) {
    nlohmann::ordered_json fields;
    fields["record"] = ToJsonString(record.Code);
    fields["type"] = ToJsonString(RecordTypeText(record.Type));
    fields["time"] = ToJsonString(JsonTime(record.Time, options.Output));
    fields["state"] = record.Restored.empty() ? "kept" : "restored";
    fields["restored"] = ToJsonString(JsonTime(record.Restored, options.Output));
    fields["description"] = ToJsonString(record.Description);
    printer.Print(fields);
    if (!record.Damage.empty()) WriteError(L"record " + OneLine(record.Code) + L": " + OneLine(record.Damage) + L"\n");
    whole = whole && record.Damage.empty();
  }
  printer.Finish();
  return whole ? ExitSuccess : ExitError;
}

int RunRestore(const TOptions& options) {
  TBackupsManager manager(options.Store);
  bool allRestored = true;
  for (const TRestoreOutcome& outcome : RestoreRecords(manager, options.Records, options.Replace, options.TrustOld)) {
    const std::wstring record = L"record " + OneLine(outcome.Record.Code) + L": ";
    if (outcome.Restored())
      WriteError(L"restored " + record + OneLine(outcome.Record.Description) + L"\n");
    else if (outcome.AlreadyRestored())
      WriteError(record + L"restored already on " + OneLine(outcome.Record.Restored) + L"; nothing done\n");
    else if (outcome.ExistsAgain())
      WriteError(OneLine(outcome.Result.Why()) + L" (--replace saves it as a new record and restores this one)\n");
    else if (outcome.Unsealed())
      WriteError(OneLine(outcome.Result.Why()) + L" (--trust-old restores it)\n");
    else
      WriteError(OneLine(outcome.Result.Why()) + L"\n");
    allRestored = allRestored && static_cast<bool>(outcome.Result);
  }
  return allRestored ? ExitSuccess : ExitError;
}

// The system report alone, as a support request carries it.
int RunReport(const TOptions& options) {
  const std::wstring path = options.Arguments.empty() ? L"user_report.txt" : options.Arguments[0];
  std::optional<TReportFile> opened;
  try {
    opened.emplace(path);
  } catch (const EWin32Error& error) {
    // The user named the file: the temporary one beside it is ours.
    throw EUserError(L"the report cannot be written to \"" + path + L"\": " + SystemErrorText(error.Code()));
  }
  TReportFile& file = *opened;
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

// The command line read whole, or EUsageError naming the first argument
// that cannot be understood.
TOptions ParseOptions(const TCommandHelp& command, const std::vector<std::wstring>& arguments) {
  TOptions options;
  options.Command = command.Name;
  options.Store = GetInstallFolder();
  bool json = false, jsonLines = false;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    if (argument.rfind(L"--", 0) != 0) {
      options.Arguments.push_back(argument);
      continue;
    }
    const TOptionHelp* known = FindOption(argument);
    if (known == nullptr) throw EUsageError(L"\"" + argument + L"\" is no option");
    if (!Takes(command, argument)) throw EUsageError(options.Command + L" takes no " + argument);
    if (known->Value != nullptr && i + 1 == arguments.size())
      throw EUsageError(argument + L" needs its " + known->Value);
    const std::wstring value = known->Value != nullptr ? arguments[++i] : std::wstring();
    if (argument == L"--json") json = true;
    if (argument == L"--json-lines") jsonLines = true;
    if (argument == L"--replace") options.Replace = true;
    if (argument == L"--trust-old") options.TrustOld = true;
    if (argument == L"--match") options.Match = value;
    if (argument == L"--skip") options.Skip.push_back(value);
    if (argument == L"--store") options.Store = value, options.StoreGiven = true;
    if (argument == L"--name") options.Name = value;
    if (argument == L"--email") options.Email = value;
    if (argument == L"--attach") options.Attach.push_back(value);
    if (argument == L"--ftp") options.Ftp = value;
    if (argument == L"--smtp") options.Smtp = value;
    if (argument == L"--keep") options.Keep = value;
    // --debug: InitLog finds it among the process's arguments.
  }
  if (json && jsonLines) throw EUsageError(L"--json and --json-lines exclude each other");
  options.Output = json ? TOutputForm::Json : jsonLines ? TOutputForm::JsonLines : TOutputForm::Text;
  const size_t count = options.Arguments.size();
  if (options.Command == L"restore") {
    if (count == 0) throw EUsageError(L"restore needs the numbers of the records to restore, as backups lists them");
    for (const std::wstring& argument : options.Arguments) {
      const std::optional<int32_t> code = DecimalNumber(argument);
      if (!code)
        throw EUsageError(L"\"" + argument + L"\" is no record number: give it in decimal digits, as backups lists it");
      options.Records.push_back(std::to_wstring(*code));
    }
  } else if (options.Command == L"report") {
    if (count > 1) throw EUsageError(L"report writes one FILE; \"" + options.Arguments[1] + L"\" is one more");
  } else if (count > 0) {
    throw EUsageError(options.Command + L" takes no argument like \"" + options.Arguments[0] + L"\"");
  }
  if (options.Command == L"support") {
    if (!options.Name) throw EUsageError(L"support needs --name NAME");
    if (!options.Email) throw EUsageError(L"support needs --email ADDRESS");
  }
  if (!options.Store.empty() && options.Store.back() != L'\\') options.Store += L'\\';
  return options;
}

// Refused before anything is scanned or changed: a store folder the user
// named must be there.
void RequireStoreFolder(const std::wstring& folder) {
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    throw EUserError(L"there is no backup store in \"" + folder + L"\": no such folder");
}

int RunCommand(const TOptions& options) {
  if (options.Command == L"scan") return RunScan(options);
  if (options.Command == L"repair") return RunRepair(options);
  if (options.Command == L"backups") return RunBackups(options);
  if (options.Command == L"report") return RunReport(options);
  if (options.Command == L"restore") return RunRestore(options);
  TDeliverySettings settings = TDeliverySettings::FromBuild();
  for (const auto& [option, text, host, port] :
       {std::tuple{L"--ftp", options.Ftp, &settings.FtpHost, &settings.FtpPort},
        std::tuple{L"--smtp", options.Smtp, &settings.MailHost, &settings.MailPort}})
    if (!ApplyServer(text, *host, *port))
      throw EUsageError(std::wstring(option) + L" " + text + L": the port must be a number from 1 to 65535");
  return RunSupport(options, settings);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::vector<std::wstring> arguments(argv + 1, argv + argc);
  const TCommandHelp* command = arguments.empty() ? nullptr : FindCommand(arguments[0]);
  try {
    IsWow64Result();
    if (arguments.empty()) {
      WriteError(L"pathmender-cli: a command is needed\n\n" + ProgramHelp());
      return ExitUsage;
    }
    if (arguments[0] == L"help" && arguments.size() == 2 && FindCommand(arguments[1])) {
      WriteOutput(CommandHelp(*FindCommand(arguments[1])));
      return ExitSuccess;
    }
    if (AsksForHelp(arguments[0]) || arguments[0] == L"help") {
      WriteOutput(ProgramHelp());
      return ExitSuccess;
    }
    if (command == nullptr) throw EUsageError(L"\"" + arguments[0] + L"\" is no command");
    if (std::any_of(arguments.begin() + 1, arguments.end(), AsksForHelp)) {
      WriteOutput(CommandHelp(*command));
      return ExitSuccess;
    }
    const TOptions options = ParseOptions(*command, arguments);
    if (options.StoreGiven) RequireStoreFolder(options.Store);
    InitLog(L"--debug");
    RecoverInterruptedRun(options.Store);
    return RunCommand(options);
  } catch (const EUsageError& error) {
    const std::wstring help = command != nullptr ? L"pathmender-cli " + std::wstring(command->Name) + L" --help"
                                                 : std::wstring(L"pathmender-cli --help");
    WriteError(L"pathmender-cli: " + OneLine(error.Message()) + L"\nRun \"" + help + L"\" for help.\n");
    return ExitUsage;
  } catch (...) {
    WriteError(L"error: " + ErrorText(std::current_exception()) + L"\n");
    return ExitError;
  }
}
