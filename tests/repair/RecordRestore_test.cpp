/*
 * Tests restoring backup records from the store: the order restores run in, how a record's code
 * stays fixed while others leave, and how a damaged, missing, already restored, edited or unsealed
 * record is reported without stopping the rest. It also checks that content which reappeared is
 * refused unless replacing is asked. Each test repairs something real, a value or key in the
 * current user's hive or a file in a temporary folder, through a TBackupsManager over a
 * TTempFolder store. It then opens a fresh manager to restore, so every step goes through the
 * store on disk. Outcomes are judged by Restored, AlreadyRestored, ExistsAgain and Unsealed, and
 * the store is inspected afterwards through RecordSummaries or Sections.
 */
#include "repair/RecordRestore.h"
#include "repair/CleanerRegKeyProduct.h"
#include "repair/CleanerRegValueProduct.h"
#include "repair/FileProduct.h"
#include "repair/ExactText.h"
#include "repair/RegStrDataProduct.h"

#include "common/FileIO.h"
#include "common/TextCodec.h"
#include "support/PlantedFinding.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const TRootKey HKCU = TRootKey::CurrentUser;

// A fixed check's record leaves the store with its restore: restoring in
// the order asked would move the records still to come.
TEST(RecordRestoreTest, RecordsAreRestoredNewestFirstAndARefusedOneStopsNone) {
  TTempFolder store;
  TTestKey key;
  // Each pass turns one command value from the bad path back to the expected one, so the store
  // ends with records 0, 1 and 2 for a, b and c.
  for (const wchar_t* name : {L"a", L"b", L"c"}) {
    key.SetString(std::wstring(name) + L"\\command", L"", L"C:\\Bad\\x.exe");
    TRegStrDataProduct problem(HKCU, key.Sub(std::wstring(name) + L"\\command"), L"", L"C:\\Bad\\x.exe", L"\"%1\" %*");
    // A fresh manager each pass reads the store as the previous pass left it.
    TBackupsManager manager(store.Path());
    const TRepairOutcome outcome = RepairWithBackup(problem, manager);
    ASSERT_TRUE(outcome) << Shown(outcome.Why());
  }
  std::vector<TRestoreOutcome> outcomes;
  {
    TBackupsManager manager(store.Path());
    // Asks for 0, 2, a code never written and 2 again: the duplicate counts once, giving three
    // outcomes, and they come back newest first, 7, 2 then 0, whatever order they were asked in.
    outcomes = RestoreRecords(manager, {L"0", L"2", L"7", L"2"});
  }
  ASSERT_EQ(outcomes.size(), 3u);
  // The missing record leads the list and is refused, yet the two real records after it are still
  // restored.
  EXPECT_EQ(outcomes[0].Record.Code, L"7");
  EXPECT_FALSE(outcomes[0].Restored());
  EXPECT_EQ(outcomes[0].Result.Why(), L"Record 7 cannot be restored: the store has no such record");
  // Records 2 and 0 are the fixed checks of c and a, so both restores put the bad path back.
  for (size_t i : {1u, 2u}) {
    EXPECT_TRUE(outcomes[i].Restored()) << outcomes[i].Result.Why();
    EXPECT_EQ(outcomes[i].Record.Type, L"TRegStrDataProduct");
  }
  EXPECT_EQ(outcomes[1].Record.Code, L"2");
  EXPECT_NE(outcomes[1].Record.Description.find(key.Sub(L"c")), std::wstring::npos) << outcomes[1].Record.Description;
  EXPECT_NE(outcomes[2].Record.Description.find(key.Sub(L"a")), std::wstring::npos) << outcomes[2].Record.Description;

  // a and c hold the bad path again, while b, whose record was not asked for, keeps its repair.
  EXPECT_EQ(RegistryReadString(HKCU, key.Sub(L"a\\command"), L""), L"C:\\Bad\\x.exe");
  EXPECT_EQ(RegistryReadString(HKCU, key.Sub(L"b\\command"), L""), L"\"%1\" %*");
  EXPECT_EQ(RegistryReadString(HKCU, key.Sub(L"c\\command"), L""), L"C:\\Bad\\x.exe");
  // Restored fixed-check records leave the store, so only b's record is still listed.
  const std::vector<TRecordSummary> left = RecordSummaries(TBackupsManager(store.Path(), TStoreAccess::Read));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NE(left[0].Description.find(key.Sub(L"b")), std::wstring::npos) << left[0].Description;
  EXPECT_FALSE(left[0].Time.empty()) << "a fixed check's record has its time too";
}

TEST(RecordRestoreTest, ADamagedDescriptionCostsOnlyItsOwnRecord) {
  TTempFolder store;
  // Record 1's escaped description is damaged on purpose between two sound records.
  store.WriteFile(L"backups.ini",
                  "[Count]\r\nCount=3\r\nLastCode=3\r\n[0]\r\nType=A\r\nExactDesc=first\r\n"
                  "[1]\r\nType=B\r\nExactDesc=%ZZZZ\r\n[2]\r\nType=C\r\nExactDesc=third\r\n");
  const std::vector<TRecordSummary> records = RecordSummaries(TBackupsManager(store.Path(), TStoreAccess::Read));
  // The damaged record is still listed with its Type; only its Description is empty, and its
  // Damage names the section and the field.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].Description, L"first");
  EXPECT_EQ(records[0].Damage, L"");
  EXPECT_EQ(records[1].Type, L"B");
  EXPECT_EQ(records[1].Description, L"");
  EXPECT_NE(records[1].Damage.find(L"[1] holds a damaged ExactDesc"), std::wstring::npos) << records[1].Damage;
  EXPECT_EQ(records[2].Description, L"third");
}

// A problem whose backup is written and whose Fix then changes nothing.
class TUntouchedProblem : public TPlantedFinding {
public:
  TUntouchedProblem() : TPlantedFinding(L"File untouched") {}
  // Writes a TFileProduct record whose BackupFolder is the record's own folder code, and keeps the
  // folder path so Fix and the test can reach it.
  bool SaveBackup(TBackupsManager& manager) override {
    manager.AddRecord(L"TFileProduct", L"File untouched");
    const auto [folder, code] = manager.GetRecordFolder();
    manager.SetRecordString(L"BackupFolder", code);
    Folder = folder;
    return true;
  }
  // Leaves a partial file in the backup folder, as a copy cut short would, then fails; whether
  // anything else changed is reported separately by LeftAsItWas.
  TExpected<void> Fix(TAccessListJournal&) override {
    // Part of a copy, as a full disk leaves it.
    WriteFileFlushed(Folder + L"part.exe", "part");
    return EUserError(L"it cannot be copied into its backup folder");
  }
  // The test flips this: when the product says it left things as they were, the failed repair must
  // leave no record and no folder; otherwise both stay.
  bool LeftAsItWas() const override { return ChangesNothing; }
  bool ChangesNothing = true;
  std::wstring Folder;
};

// A repair that failed and changed nothing keeps no record and no folder; one
// that changed something keeps its record, which tells what was there.
TEST(RecordRestoreTest, ARepairThatChangedNothingLeavesNoRecordAndNoFolder) {
  // Runs once with nothing changed and once with something changed.
  for (const bool untouched : {true, false}) {
    SCOPED_TRACE(untouched);
    TTempFolder store;
    TUntouchedProblem problem;
    problem.ChangesNothing = untouched;
    {
      TBackupsManager manager(store.Path());
      const TRepairOutcome outcome = RepairWithBackup(problem, manager);
      EXPECT_FALSE(outcome);
      EXPECT_EQ(outcome.Why(), L"it cannot be copied into its backup folder");
    }
    EXPECT_EQ(TBackupsManager(store.Path(), TStoreAccess::Read).Sections().size(), untouched ? 0u : 1u);
    // The folder, with its partial file, survives only when the repair counts as having changed
    // something.
    EXPECT_EQ(::GetFileAttributesW(problem.Folder.c_str()) != INVALID_FILE_ATTRIBUTES, !untouched);
  }
}

// A record keeps its number while others come and go, and one restored is
// not restored again: "restore everything" must not end with older data.
TEST(RecordRestoreTest, NumbersStayAndARestoredRecordIsNotRestoredAgain) {
  TTempFolder store;
  TTestKey key;
  // Sets Run to the given data and repairs it through the value product's own Fix, which saves a
  // record in the store.
  const auto repairValue = [&](const wchar_t* data) {
    key.SetString(L"", L"Run", data);
    TCleanerRegValueProduct problem(HKCU, key.Path(), L"Run", 0);
    TBackupsManager manager(store.Path());
    const TRepairOutcome outcome = problem.Fix(manager);
    ASSERT_TRUE(outcome) << Shown(outcome.Why());
  };
  const auto restore = [&](std::vector<std::wstring> codes) {
    TBackupsManager manager(store.Path());
    return RestoreRecords(manager, std::move(codes));
  };
  repairValue(L"first");
  // The first repair is record 0; restoring it keeps the record, marked as restored.
  ASSERT_TRUE(restore({L"0"})[0].Restored());
  repairValue(L"second");
  // Record 1 is restored first and puts back "second"; record 0 is then reported as already
  // restored and not applied, since applying it would bring back "first".
  const std::vector<TRestoreOutcome> outcomes = restore({L"0", L"1"});
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0].Record.Code, L"1");
  EXPECT_TRUE(outcomes[0].Restored()) << outcomes[0].Result.Why();
  EXPECT_EQ(outcomes[1].Record.Code, L"0");
  EXPECT_TRUE(outcomes[1].AlreadyRestored());
  EXPECT_FALSE(outcomes[1].Record.Restored.empty());
  EXPECT_EQ(RegistryReadString(HKCU, key.Path(), L"Run"), L"second");
  // Every value record is now marked as restored.
  for (const TRecordSummary& record : RecordSummaries(TBackupsManager(store.Path(), TStoreAccess::Read)))
    EXPECT_FALSE(record.Restored.empty()) << WideToUtf8(record.Code);

  // A fixed check's record leaves with its restore; the numbers of the others
  // stay: a second "restore 3" must not restore record 4, which moved up.
  for (const wchar_t* name : {L"a", L"b", L"c"}) {
    // These fixed-check repairs get codes 2, 3 and 4 for a, b and c.
    key.SetString(std::wstring(name) + L"\\command", L"", L"C:\\Bad\\x.exe");
    TRegStrDataProduct problem(HKCU, key.Sub(std::wstring(name) + L"\\command"), L"", L"C:\\Bad\\x.exe", L"\"%1\" %*");
    TBackupsManager manager(store.Path());
    const TRepairOutcome outcome = RepairWithBackup(problem, manager);
    ASSERT_TRUE(outcome) << Shown(outcome.Why());
  }
  // Restoring 3 puts back b's bad path and removes record 3, while record 4 keeps its code.
  EXPECT_TRUE(restore({L"3"})[0].Restored());
  // Asking for 3 again is refused as a missing record, not as content that exists again, and
  // record 4 is not taken in its place.
  const TRestoreOutcome again = restore({L"3"})[0];
  EXPECT_FALSE(again.Result);
  EXPECT_FALSE(again.ExistsAgain());
  EXPECT_EQ(again.Result.Why(), L"Record 3 cannot be restored: the store has no such record");
  EXPECT_EQ(RegistryReadString(HKCU, key.Sub(L"b\\command"), L""), L"C:\\Bad\\x.exe");
  EXPECT_EQ(RegistryReadString(HKCU, key.Sub(L"c\\command"), L""), L"\"%1\" %*");
  // Code 4 still names c's record, so c gets its bad path back and a keeps its repair.
  EXPECT_TRUE(restore({L"4"})[0].Restored());
  EXPECT_EQ(RegistryReadString(HKCU, key.Sub(L"a\\command"), L""), L"\"%1\" %*");
  EXPECT_EQ(RegistryReadString(HKCU, key.Sub(L"c\\command"), L""), L"C:\\Bad\\x.exe");
}

// What a restore would put back, where something is there again: the same
// counts as restored; other content is refused, and replaced only when asked,
// after it was saved as a record of its own.
TEST(RecordRestoreTest, NothingIsOverwrittenUnasked) {
  // Each kind bundles how to repair a place into the store, how to put content there by hand and
  // how to read what it holds, so one script runs over all four.
  struct TKind {
    const char* Name;
    // Repairs the place holding `content` into the store.
    std::function<void(TBackupsManager&, const std::string& content)> Repair;
    std::function<void(const std::string& content)> Put;
    std::function<std::string()> Held;
  };
  TTestKey key;
  TTempFolder files;
  const std::wstring file = files.Path() + L"tool.exe";
  // Widens byte by byte, which holds for the plain ASCII contents used here.
  const auto text = [](const std::string& content) { return std::wstring(content.begin(), content.end()); };
  // Absent content reads as "(none)", so a missing value or file still compares as text.
  const auto narrow = [](const std::optional<std::wstring>& held) {
    return held ? std::string(held->begin(), held->end()) : std::string("(none)");
  };
  const TKind kinds[] = {
      {"registry value",
       [&](TBackupsManager& manager, const std::string& content) {
         key.SetString(L"", L"Run", text(content));
         TCleanerRegValueProduct problem(HKCU, key.Path(), L"Run", 0);
         const TRepairOutcome outcome = RepairWithBackups({&problem}, manager).front();
         ASSERT_TRUE(outcome) << Shown(outcome.Why());
       },
       [&](const std::string& content) { key.SetString(L"", L"Run", text(content)); },
       [&] { return narrow(RegistryReadString(HKCU, key.Path(), L"Run")); }},
      {"registry key",
       [&](TBackupsManager& manager, const std::string& content) {
         key.SetString(L"Vendor\\Sub", L"B", text(content));
         // The key product removes the whole Vendor key, whose subkey holds the content.
         TCleanerRegKeyProduct problem(HKCU, key.Sub(L"Vendor"), 0);
         const TRepairOutcome outcome = RepairWithBackups({&problem}, manager).front();
         ASSERT_TRUE(outcome) << Shown(outcome.Why());
       },
       [&](const std::string& content) { key.SetString(L"Vendor\\Sub", L"B", text(content)); },
       [&] { return narrow(RegistryReadString(HKCU, key.Sub(L"Vendor\\Sub"), L"B")); }},
      {"fixed check's value",
       [&](TBackupsManager& manager, const std::string& content) {
         key.SetString(L"open\\command", L"", text(content));
         // The scanned bad data is the content itself, and the repair writes the fixed command in
         // its place.
         TRegStrDataProduct problem(HKCU, key.Sub(L"open\\command"), L"", text(content), L"\"%1\" %*");
         const TRepairOutcome outcome = RepairWithBackup(problem, manager);
         ASSERT_TRUE(outcome) << Shown(outcome.Why());
       },
       [&](const std::string& content) { key.SetString(L"open\\command", L"", text(content)); },
       [&] { return narrow(RegistryReadString(HKCU, key.Sub(L"open\\command"), L"")); }},
      {"file",
       [&](TBackupsManager& manager, const std::string& content) {
         files.WriteFile(L"tool.exe", content);
         TFileProduct problem(file);
         const TRepairOutcome outcome = RepairWithBackup(problem, manager);
         ASSERT_TRUE(outcome) << Shown(outcome.Why());
       },
       [&](const std::string& content) { files.WriteFile(L"tool.exe", content); },
       [&] {
         return ::GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES ? std::string("(none)")
                                                                              : files.ReadFile(L"tool.exe");
       }},
  };
  for (const TKind& kind : kinds) {
    SCOPED_TRACE(kind.Name);
    TTempFolder store;
    // The flag tells RestoreRecords whether it may replace content that came back.
    const auto restore = [&](const std::wstring& code, bool replace) {
      TBackupsManager manager(store.Path());
      return RestoreRecords(manager, {code}, replace).front();
    };
    {
      TBackupsManager manager(store.Path());
      // Record 0 holds "old".
      kind.Repair(manager, "old");
    }
    // The same content back counts as the restore.
    kind.Put("old");
    // With "old" already back, a restore without replacing counts as restored and leaves the
    // content as it is.
    EXPECT_TRUE(restore(L"0", false).Restored());
    EXPECT_EQ(kind.Held(), "old");

    {
      TBackupsManager manager(store.Path());
      // This second repair's record is 1 for every kind, which is the code the restores below ask
      // for.
      kind.Repair(manager, "old");
    }
    kind.Put("newer");
    // "newer" differs from the record, so without replacing the restore is refused and "newer"
    // stays.
    const TRestoreOutcome refused = restore(L"1", false);
    EXPECT_TRUE(refused.ExistsAgain()) << WideToUtf8(refused.Result.Why());
    EXPECT_NE(refused.Result.Why().find(L"Record 1 cannot be restored: "), std::wstring::npos)
        << WideToUtf8(refused.Result.Why());
    EXPECT_NE(refused.Result.Why().find(L" exists again with other data"), std::wstring::npos)
        << WideToUtf8(refused.Result.Why());
    EXPECT_EQ(kind.Held(), "newer");

    // Replacing puts "old" back, after "newer" was saved as record 2.
    const TRestoreOutcome replaced = restore(L"1", true);
    EXPECT_TRUE(replaced.Restored()) << WideToUtf8(replaced.Result.Why());
    EXPECT_EQ(kind.Held(), "old");
    // What was there is a record of its own, which puts it back in turn.
    const TRestoreOutcome newer = restore(L"2", true);
    EXPECT_TRUE(newer.Restored()) << WideToUtf8(newer.Result.Why());
    EXPECT_EQ(kind.Held(), "newer");
  }
  ::DeleteFileW(file.c_str());
}

// Whoever can write the store can recompute a record's digests, and so
// re-point a genuine record at the machine's Run key; only the seal, which
// only administrators can make, tells. A record without one is restored
// only when the user trusts records of an older Pathmender.
TEST(RecordRestoreTest, AnEditedRecordIsRefusedAndOneWithoutASealRestoresOnlyWhenTrusted) {
  // Replaces every occurrence; the search resumes past the inserted text, so a replacement that
  // contains the searched text is not rewritten again.
  const auto edited = [](std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    return text;
  };
  // Keeps each CRLF-ended line in order, except those that begin with "Seal=".
  const auto withoutSeal = [](const std::string& text) {
    std::string kept;
    for (size_t start = 0; start < text.size();) {
      const size_t end = text.find("\r\n", start) + 2;
      if (text.compare(start, 5, "Seal=") != 0) kept += text.substr(start, end - start);
      start = end;
    }
    return kept;
  };
  // A seal that is present but no longer matches refuses the record even when old records are
  // trusted. A missing seal refuses it unless trusted, and once trusted even a re-pointed record
  // is restored, at its new place.
  const struct {
    const char* Name;
    bool Forge;     // the record's key re-pointed (every digest of its data stays true)
    bool Unseal;    // its seal taken off
    // Whether RestoreRecords is told to accept records that carry no seal.
    bool TrustOld;
    // The outcome each case expects.
    bool Restored;
  } cases[] = {
      {"as written", false, false, false, true},
      {"re-pointed", true, false, true, false},
      {"without its seal", false, true, false, false},
      {"without its seal, trusted", false, true, true, true},
      {"re-pointed without its seal, trusted", true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempFolder store;
    TTestKey key;
    key.SetString(L"Run", L"Updater", L"C:\\gone\\updater.exe");
    {
      TBackupsManager manager(store.Path());
      TCleanerRegValueProduct problem(HKCU, key.Sub(L"Run"), L"Updater", 0);
      ASSERT_TRUE(problem.Fix(manager));
    }
    std::string text = store.ReadFile(L"backups.ini");
    if (c.Forge) {
      // Both the escaped and the plain form of the key path are rewritten to Forged, wherever
      // either appears in the store text.
      text = edited(text, WideToAnsi(EscapeExact(key.Sub(L"Run"))), WideToAnsi(EscapeExact(key.Sub(L"Forged"))));
      text = edited(text, WideToAnsi(key.Sub(L"Run")), WideToAnsi(key.Sub(L"Forged")));
    }
    if (c.Unseal) text = withoutSeal(text);
    ASSERT_TRUE(::DeleteFileW((store.Path() + L"backups.ini").c_str()));
    store.WriteFile(L"backups.ini", text);
    TBackupsManager manager(store.Path());
    // No replacing; trust in unsealed records as the case says.
    const auto outcomes = RestoreRecords(manager, {L"0"}, false, c.TrustOld);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].Restored(), c.Restored) << Shown(outcomes[0].Result.Why());
    // Unsealed reports a refusal caused by a missing seal, so it is false once such records are
    // trusted.
    EXPECT_EQ(outcomes[0].Unsealed(), c.Unseal && !c.TrustOld);
    const std::wstring place = c.Forge ? L"Forged" : L"Run";
    // The value reappears exactly where the record now points, and only when it was restored.
    EXPECT_EQ(RegistryValueExists(HKCU, key.Sub(place), L"Updater"), c.Restored);
    if (c.Forge && !c.Restored) {
      EXPECT_NE(outcomes[0].Result.Why().find(L"seal does not hold"), std::wstring::npos)
          << Shown(outcomes[0].Result.Why());
    }
  }
}

TEST(RecordRestoreTest, RecordTypesInTheUsersWords) {
  // Stored type names map to the words shown to the user.
  EXPECT_EQ(RecordTypeText(L"TCleanerRegValueProduct"), L"Registry value");
  EXPECT_EQ(RecordTypeText(L"TCleanerRegKeyProduct"), L"Registry key");
  EXPECT_EQ(RecordTypeText(L"TRegStrDataProduct"), L"Registry string data");
  EXPECT_EQ(RecordTypeText(L"TFileProduct"), L"File");
  // A kind this build does not know is shown as the store names it.
  EXPECT_EQ(RecordTypeText(L"TSomethingNewer"), L"TSomethingNewer");
}

}  // namespace
