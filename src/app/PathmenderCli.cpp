// The console program: what the wizard does, from the same code, for
// scripts and checks. Its --help gives the commands, options and exit codes
// in brief; the README's "The console program" is the whole reference.
#include "ConsoleOutput.h"
#include "common/Paths.h"
#include "core/Logger.h"
#include "scan/ScanManager.h"
#include "scan/ScanTimeChecks.h"
#include "UserReport/GenerateReportUnit.h"
#include "UserReport/PostReportInet.h"
#include "UserReport/SupportRequest.h"
#include "common/FileIO.h"
#include "common/KnownFolders.h"
#include "common/Names.h"
#include "common/Numbers.h"
#include "common/TextCodec.h"
#include "common/Win32Error.h"
#include "repair/BackupTime.h"
#include "repair/ListScanProduct.h"
#include "repair/RecordRestore.h"
#include "repair/RepairRun.h"
#include "registry/Win64.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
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

// What exit code 2 means for every command.
const wchar_t* const UsageExit = L"the command line was not understood (the error says which argument and why)";

struct TCommandHelp {
  const wchar_t* Name;
  // What follows the name in a usage line; the options it names are the
  // only ones the command takes.
  const wchar_t* Synopsis;
  const wchar_t* Summary;
  const wchar_t* Help;
  // What each exit code means for this command, by code; none for a code it never gives.
  std::array<const wchar_t*, 4> Exits;
};

const TCommandHelp CommandHelps[] = {
    {L"scan", L"[--json | --json-lines] [--match TEXT] [--skip TEXT]... [--debug]",
     L"list what the wizard finds; change nothing",
     L"Runs the wizard's fixed checks, then scans both registry views, and writes one line a finding,\n"
     L"after a line naming the columns: view (32 or 64, empty for a fixed check or a task), kind, place\n"
     L"(a key or a path), item (a value name, a task's command), reason (why it was found: the missing\n"
     L"file as it was tested, \"empty key\", the data a value should have), state (a task's enabled or\n"
     L"disabled) and description (the line the wizard shows). Progress goes to standard error.\n",
     {L"nothing found", L"something found", UsageExit, L"an error, told on standard error (a failed system call)"}},
    {L"repair", L"[--json | --json-lines] [--match TEXT] [--skip TEXT]... [--store FOLDER] [--debug]",
     L"scan, then repair every finding as the wizard's Next does",
     L"Scans as scan does and repairs every finding kept: each key, value or file is recorded in the\n"
     L"backup store, and its backup proven, before it is deleted or overwritten. Writes each finding\n"
     L"after its outcome, \"repaired\" or \"not repaired\", with scan's columns and then the error.\n",
     {L"every finding repaired, or none found", L"some finding not repaired (its line says why)", UsageExit,
      L"an error, told on standard error (a damaged, read-only or busy store, a failed system call)"}},
    {L"backups", L"[--json | --json-lines] [--store FOLDER] [--debug]", L"list the records of the backup store",
     L"Writes one line a record, after a line naming the columns: its number, type, time, state (kept\n"
     L"or restored), the time of the restore and description. A record whose description is damaged is\n"
     L"named on standard error.\n",
     {L"every record listed", nullptr, UsageExit,
      L"an error, told on standard error (a damaged or busy store), or a record whose description is\n"
      L"     damaged (the others are listed)"}},
    {L"restore", L"N [N]... [--json | --json-lines] [--replace] [--trust-old] [--store FOLDER] [--debug]",
     L"put records back, newest first",
     L"Puts back the records numbered N as backups lists them, each checked before it is written and\n"
     L"read back after, and writes one line a record, after a line naming the columns: its number, the\n"
     L"outcome (restored, restored already, exists again, unsealed or not restored), the time of an\n"
     L"earlier restore, the description and why it was not restored. A value, key or file that is there\n"
     L"again with other content is left as it is unless --replace. One that cannot be restored stops\n"
     L"none of the others. Each record carries a seal that only administrators can make; one whose seal\n"
     L"does not hold is never restored, and one without a seal (written by an older Pathmender) only\n"
     L"with --trust-old: give it only when nobody but administrators could change the backup store.\n",
     {L"every record put back, or restored already", nullptr, UsageExit,
      L"some record not put back (its line says why), or an error, told on standard error (a damaged\n"
      L"     or busy store)"}},
    {L"report", L"[FILE] [--debug]", L"write the system report a support request carries",
     L"Writes the report of this machine to FILE (user_report.txt in the current folder by default), in\n"
     L"the ANSI code page with CR LF line ends. It only reads.\n",
     {L"written", nullptr, UsageExit,
      L"an error, told on standard error (a file that cannot be written, a failed system call)"}},
    {L"support",
     L"--name NAME --email ADDRESS [--attach FILE]... [--ftp HOST[:PORT]] [--smtp HOST[:PORT]] [--keep FOLDER] "
     L"[--debug]",
     L"send a support request",
     L"Writes the report of this machine's programs and settings, with NAME and ADDRESS above it,\n"
     L"packs it and the attached files into a password-protected ZIP archive, uploads that by FTP and\n"
     L"announces it to the support team by mail, as the wizard's support pages do. ADDRESS needs a\n"
     L"name, an @ and a domain with a dot. After a failed delivery the archive is kept and named.\n",
     {L"uploaded and announced", nullptr, UsageExit,
      L"an error, told on standard error (a failed delivery, an attachment that cannot be read, a\n"
      L"     --keep folder that cannot be used)"}},
};

// The program's help sums them up; each command's help lists its own.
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
  return text + L"\n" + ExitCodeHelp + L"\nRun \"pathmender-cli COMMAND --help\" (or /?, -?, -h) for one command.\n";
}

std::wstring CommandHelp(const TCommandHelp& command) {
  std::wstring text = L"Usage: pathmender-cli " + std::wstring(command.Name) + L" " + command.Synopsis + L"\n\n" +
                      command.Help + L"\nOptions:\n";
  text += OptionLines([&](const TOptionHelp& option) { return Takes(command, option.Name); });
  text += L"\nExit codes:\n";
  for (size_t code = 0; code < command.Exits.size(); ++code)
    if (command.Exits[code] != nullptr) text += L"  " + std::to_wstring(code) + L"  " + command.Exits[code] + L"\n";
  return text;
}

bool AsksForHelp(std::wstring_view argument) {
  return argument == L"--help" || argument == L"-h" || argument == L"/?" || argument == L"-?";
}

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

// Writes the lines in the chosen form: the fields tab-separated under a line
// naming the columns, one JSON object a line, or one JSON document written
// whole by Finish. Every string field is made by ToJsonString; JSON's null
// is an empty text field.
class TLinePrinter {
public:
  // Every text line has the columns in this order, empty where a line has no such field.
  TLinePrinter(TOutputForm form, std::vector<std::string> columns) : FForm(form), FColumns(std::move(columns)) {}

  void Print(const nlohmann::ordered_json& fields) {
    if (FForm == TOutputForm::Json) {
      FDocument.push_back(fields);
    } else if (FForm == TOutputForm::JsonLines) {
      WriteOutput(DumpJson(fields) + L"\n");
    } else {
      for (const auto& field : fields.items())
        if (std::find(FColumns.begin(), FColumns.end(), field.key()) == FColumns.end())
          throw EInternalError(L"the field \"" + Utf8ToWide(field.key()) + L"\" has no column");
      PrintHeader();
      std::wstring line;
      for (size_t i = 0; i < FColumns.size(); ++i) {
        if (i > 0) line += L"\t";
        const auto field = fields.find(FColumns[i]);
        if (field == fields.end() || field->is_null()) continue;
        line += OneLine(field->is_string() ? FromJsonString(field->get<std::string>()) : Utf8ToWide(field->dump()));
      }
      WriteOutput(line + L"\n");
    }
  }
  // A text listing without lines still names its columns.
  void Finish() {
    if (FForm == TOutputForm::Json) WriteOutput(DumpJson(FDocument) + L"\n");
    if (FForm == TOutputForm::Text) PrintHeader();
  }

private:
  void PrintHeader() {
    if (FHeaderPrinted) return;
    FHeaderPrinted = true;
    std::wstring line;
    for (size_t i = 0; i < FColumns.size(); ++i) line += (i > 0 ? L"\t" : L"") + Utf8ToWide(FColumns[i]);
    WriteOutput(line + L"\n");
  }

  TOutputForm FForm;
  std::vector<std::string> FColumns;
  bool FHeaderPrinted = false;
  nlohmann::ordered_json FDocument = nlohmann::ordered_json::array();
};

// A finding's columns in the text lines of scan and repair.
const std::vector<std::string> FindingColumns = {"view", "kind", "place", "item", "reason", "state", "description"};

// One finding's fields, whatever found it. JSON names the place and item by
// their kind (key, path, value, task, command); the text lines have
// FindingColumns.
nlohmann::ordered_json ShownFields(const TFindingFields& shown, const std::wstring& reason,
                                   const std::wstring& description, TOutputForm form) {
  nlohmann::ordered_json fields;
  if (form != TOutputForm::Text) {
    fields["kind"] = shown.Kind;
    fields[shown.PlaceName] = ToJsonString(shown.Place);
    if (shown.Item) fields[shown.ItemName] = ToJsonString(*shown.Item);
    if (shown.View) fields["view"] = ViewBitness(*shown.View);
    if (shown.Disabled) fields["disabled"] = *shown.Disabled;
  } else {
    if (shown.View) fields["view"] = ViewBitness(*shown.View);
    fields["kind"] = shown.Kind;
    fields["place"] = ToJsonString(shown.Place);
    if (shown.Item) fields["item"] = ToJsonString(*shown.Item);
  }
  fields["reason"] = ToJsonString(reason);
  if (form == TOutputForm::Text && shown.Disabled) fields["state"] = *shown.Disabled ? "disabled" : "enabled";
  // What the window calls it.
  fields["description"] = ToJsonString(description);
  // The text lines say it in the reason.
  if (shown.Expected && form != TOutputForm::Text) fields["expected"] = ToJsonString(*shown.Expected);
  return fields;
}

nlohmann::ordered_json FindingFields(const TCleanerScanProduct& problem, TOutputForm form) {
  return ShownFields(problem.Fields(), problem.Reason, problem.GetDescription(), form);
}

// The fixed checks act in the process's own view: they have none to show.
nlohmann::ordered_json CheckFields(const TScanProduct& problem, TOutputForm form) {
  return ShownFields(problem.Fields(), problem.GetReason(), problem.GetCaption(), form);
}

// What a scan found, in the wizard's order: the fixed checks' lines, then
// the scanners' findings.
struct TFindings {
  std::vector<std::unique_ptr<TScanProduct>> Checks;
  std::vector<std::unique_ptr<TCleanerScanProduct>> Scanned;
};

// Runs the wizard's checks and scan with console handlers; this thread takes
// the scan's calls while it waits. Keeps the findings whose description
// holds the match and none of the skipped texts, in any letter case, as
// Windows names are.
TFindings Scan(const TOptions& options) {
  const auto kept = [&](const std::wstring& description) {
    if (!HoldsName(description, options.Match)) return false;
    for (const std::wstring& skip : options.Skip)
      if (HoldsName(description, skip)) return false;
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
  TLinePrinter printer(options.Output, FindingColumns);
  for (const auto& problem : found.Checks) printer.Print(CheckFields(*problem, options.Output));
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
  std::vector<TResultsLine*> lines;
  for (const auto& check : found.Checks) lines.push_back(check.get());
  lines.push_back(&group);
  const TRepairRun run = RunRepairs(lines, options.Store);
  run.Store.Value();  // a store that cannot be used ends the command; nothing was changed
  std::vector<std::string> columns = {"outcome"};
  columns.insert(columns.end(), FindingColumns.begin(), FindingColumns.end());
  columns.push_back("error");
  TLinePrinter printer(options.Output, columns);
  const auto print = [&](bool repaired, nlohmann::ordered_json finding, const std::wstring& why) {
    nlohmann::ordered_json fields = {{"outcome", repaired ? "repaired" : "not repaired"}};
    fields.update(finding);
    if (!repaired) fields["error"] = ToJsonString(why);
    printer.Print(fields);
  };
  size_t repaired = 0;
  for (size_t i = 0; i < found.Checks.size(); ++i) {
    const TRepairOutcome& outcome = run.Outcomes[i];
    print(static_cast<bool>(outcome), CheckFields(*found.Checks[i], options.Output), outcome ? L"" : outcome.Why());
    repaired += outcome ? 1 : 0;
  }
  for (size_t i = 0; i < group.Problems().size(); ++i)
    print(!group.IsLeft(i), FindingFields(*group.Problems()[i], options.Output), group.WhyLeft(i));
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

// A store's time: none when it has none; in JSON as ISO 8601 when it reads
// as a time in the user's locale, as the store has it otherwise, and always
// so in the text lines.
nlohmann::ordered_json TimeField(const std::wstring& stored, TOutputForm form) {
  if (stored.empty()) return nullptr;
  const auto time = form == TOutputForm::Text ? std::nullopt : ParseBackupTime(stored);
  return ToJsonString(time ? IsoTimeText(*time) : stored);
}

// A record's code as backups lists it: a number, as the store names its
// records; a foreign store's other section names as they are.
nlohmann::ordered_json RecordField(const std::wstring& code) {
  const std::optional<int32_t> number = DecimalNumber(code);
  if (number && std::to_wstring(*number) == code) return *number;
  return ToJsonString(code);
}

int RunBackups(const TOptions& options) {
  const TBackupsManager manager(options.Store, TStoreAccess::Read);
  TLinePrinter printer(options.Output, {"record", "type", "time", "state", "restored", "description"});
  bool whole = true;
  for (const TRecordSummary& record : RecordSummaries(manager)) {
    nlohmann::ordered_json fields;
    fields["record"] = RecordField(record.Code);
    fields["type"] = ToJsonString(RecordTypeText(record.Type));
    fields["time"] = TimeField(record.Time, options.Output);
    fields["state"] = record.Restored.empty() ? "kept" : "restored";
    fields["restored"] = TimeField(record.Restored, options.Output);
    fields["description"] = ToJsonString(record.Description);
    printer.Print(fields);
    if (!record.Damage.empty()) WriteError(L"record " + OneLine(record.Code) + L": " + OneLine(record.Damage) + L"\n");
    whole = whole && record.Damage.empty();
  }
  printer.Finish();
  return whole ? ExitSuccess : ExitError;
}

const char* RestoreOutcomeText(const TRestoreOutcome& outcome) {
  if (outcome.Restored()) return "restored";
  if (outcome.AlreadyRestored()) return "restored already";
  if (outcome.ExistsAgain()) return "exists again";
  if (outcome.Unsealed()) return "unsealed";
  return "not restored";
}

int RunRestore(const TOptions& options) {
  TBackupsManager manager(options.Store);
  TLinePrinter printer(options.Output, {"record", "outcome", "restored", "description", "error"});
  size_t restored = 0, already = 0, refused = 0;
  for (const TRestoreOutcome& outcome : RestoreRecords(manager, options.Records, options.Replace, options.TrustOld)) {
    nlohmann::ordered_json fields;
    fields["record"] = RecordField(outcome.Record.Code);
    fields["outcome"] = RestoreOutcomeText(outcome);
    // Only one restored already has an earlier restore to tell.
    fields["restored"] = TimeField(outcome.AlreadyRestored() ? outcome.Record.Restored : L"", options.Output);
    fields["description"] = ToJsonString(outcome.Record.Description);
    if (!outcome.Result) fields["error"] = ToJsonString(outcome.Result.Why());
    printer.Print(fields);
    const std::wstring record = L"record " + OneLine(outcome.Record.Code) + L": ";
    if (outcome.ExistsAgain())
      WriteError(record + L"--replace saves what is there now as a new record and restores this one\n");
    else if (outcome.Unsealed())
      WriteError(record + L"--trust-old restores it, if nobody but administrators could change the backup store\n");
    restored += outcome.Restored() ? 1 : 0;
    already += outcome.AlreadyRestored() ? 1 : 0;
    refused += outcome.Result ? 0 : 1;
  }
  printer.Finish();
  WriteError(std::to_wstring(restored) + L" restored, " + std::to_wstring(already) + L" restored already, " +
             std::to_wstring(refused) + L" not restored\n");
  return refused == 0 ? ExitSuccess : ExitError;
}

// The system report alone, as a support request carries it.
int RunReport(const TOptions& options) {
  const std::wstring path = options.Arguments.empty() ? L"user_report.txt" : options.Arguments[0];
  std::optional<TReportFile> opened;
  try {
    opened.emplace(path);
  } catch (const EWin32Error& error) {
    // The user named the file: the temporary one beside it is ours.
    throw EUserError(L"the report cannot be written to \"" + path + L"\": " + SystemErrorText(error.Code()),
                     error.Code());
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
    if (!IsPlausibleEmailAddress(*options.Email))
      throw EUsageError(L"--email \"" + *options.Email +
                        L"\" is no mail address: it needs a name, an @ and a domain with a dot");
  }
  options.Store = WithTrailingBackslash(options.Store);
  return options;
}

// Refused before anything is scanned or changed: a store folder the user
// named must be there.
void RequireStoreFolder(const std::wstring& folder) {
  if (!IsFolder(folder))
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
    if (arguments[0] == L"help" && arguments.size() > 1 && !AsksForHelp(arguments[1])) {
      const TCommandHelp* asked = FindCommand(arguments[1]);
      if (asked == nullptr) throw EUsageError(L"\"" + arguments[1] + L"\" is no command");
      if (arguments.size() > 2) throw EUsageError(L"help is for one command; \"" + arguments[2] + L"\" is one more");
      WriteOutput(CommandHelp(*asked));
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
