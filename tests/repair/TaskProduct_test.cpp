// A scheduled task repaired into its record and registered again from it,
// through the real Task Scheduler and a throwaway store.
#include "common/FileIO.h"
#include "common/TextCodec.h"
#include "repair/BackupsManagerUnit.h"
#include "repair/RecordRestore.h"
#include "repair/TaskProduct.h"
#include "support/TaskFixture.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// Each test gets a fresh store folder and a test task folder. Gone points to a file under the
// store's gone folder, which the tests never write, so the task's program is missing whenever the
// repair looks.
class TaskProductTest : public ::testing::Test {
protected:
  // Registers the task and repairs it; returns the XML the scheduler kept of it.
  std::wstring RegisterAndRepair(const std::wstring& name, const std::wstring& xml) {
    // The XML is read back before the repair. Afterwards the task is gone, and the restore must
    // reproduce the scheduler's own rendering, not the XML passed in.
    const std::wstring path = Tasks.Register(name, xml);
    const std::wstring registered = Tasks.Xml(name);
    TTaskProduct problem(path, Gone, false, 0, Gone);
    TBackupsManager manager(Store.Path());
    // Fix writes the task's record to the store and then deletes the task. A failure is reported
    // with the outcome's reason, but the XML is still returned so the test goes on.
    const TRepairOutcome outcome = problem.Fix(manager);
    EXPECT_TRUE(outcome) << Shown(outcome.Why());
    return registered;
  }
  // The code names the record to restore, e.g. "0" for the first. With replace set, a restore may
  // overwrite a task that has been registered again since.
  std::vector<TRestoreOutcome> Restore(const std::wstring& code, bool replace = false) {
    TBackupsManager manager(Store.Path());
    return RestoreRecords(manager, {code}, replace);
  }
  // Each call opens the store read-only, so it sees only what was saved. The record must have a
  // folder, since the optional is dereferenced unchecked.
  std::wstring RecordFile(int32_t index) const {
    const TBackupsManager saved(Store.Path(), TStoreAccess::Read);
    return *saved.ExistingRecordFolder(index) + L"task.xml";
  }
  // The record file is UTF-16 LE with a byte order mark. Its two bytes are checked and stripped
  // before decoding, so the text compares directly with the scheduler's XML.
  std::wstring RecordedXml(int32_t index) const {
    const std::string bytes = ReadOwnFile(RecordFile(index)).value();
    EXPECT_TRUE(bytes.starts_with("\xFF\xFE"));
    return DecodeText(std::string_view(bytes).substr(2), TTextEncoding::Utf16Le);
  }

  TTempFolder Store;
  TTestTaskFolder Tasks;
  // Gone and the two XMLs below need Store already built, which holds because members are
  // initialised in declaration order.
  const std::wstring Gone = Store.Path() + L"gone\\updater.exe";
  const std::wstring Xml = TestTaskXml({{Gone, L"/check now", L"C:\\windows"}}, false);
  // OtherXml runs the same missing program with other arguments, so the scheduler keeps a
  // different XML for it.
  const std::wstring OtherXml = TestTaskXml({{Gone, L"/other", L""}});
};

TEST_F(TaskProductTest, TheRepairRecordsTheTaskBeforeDeletingItAndTheRestoreRegistersItAgainAsItWas) {
  const std::wstring registered = RegisterAndRepair(L"Updater", Xml);
  // An empty XML means the scheduler has no task of that name: the repair deleted it.
  EXPECT_TRUE(Tasks.Xml(L"Updater").empty());
  {
    const TBackupsManager saved(Store.Path(), TStoreAccess::Read);
    ASSERT_EQ(saved.Sections().size(), 1u);
    EXPECT_EQ(saved.ReadRecordString(0, L"Type"), L"TTaskProduct");
    EXPECT_EQ(RecordTypeText(saved.ReadRecordString(0, L"Type")), L"Scheduled task");
    EXPECT_EQ(saved.ReadRecordExactString(0, L"Desc"), L"Scheduled task " + Tasks.TaskPath(L"Updater"));
    EXPECT_EQ(saved.ReadRecordExactString(0, L"TaskPath"), Tasks.TaskPath(L"Updater"));
    EXPECT_EQ(saved.ReadRecordExactString(0, L"TaskFolder"), Tasks.Path());
    EXPECT_TRUE(saved.HasRecordKey(0, L"UserId"));
    // Wine's scheduler tells no logon type (E_NOTIMPL): the XML's principal stands then.
    EXPECT_TRUE(saved.HasRecordKey(0, L"LogonType"));
    // False means the record's Data entry agrees with the task.xml beside it.
    EXPECT_FALSE(saved.RecordFileDifference(0, L"Data", RecordFile(0)));
  }
  EXPECT_EQ(RecordedXml(0), registered);

  const auto outcomes = Restore(L"0");
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_TRUE(outcomes[0].Restored()) << Shown(outcomes[0].Result.Why());
  // The same actions and triggers: the scheduler gives back the XML it kept before.
  EXPECT_EQ(Tasks.Xml(L"Updater"), registered);
  // A second restore finds the task already as recorded and reports that instead of registering it
  // again.
  EXPECT_TRUE(Restore(L"0")[0].AlreadyRestored());
}

TEST_F(TaskProductTest, ATaskThereAgainWithOtherXmlIsRefusedUnlessReplacedIntoARecordOfItsOwn) {
  const std::wstring registered = RegisterAndRepair(L"Updater", Xml);
  // The task comes back under the same name with other XML, so the restore without replace must
  // report ExistsAgain and leave it untouched.
  Tasks.Register(L"Updater", OtherXml);
  const std::wstring other = Tasks.Xml(L"Updater");

  const auto refused = Restore(L"0");
  EXPECT_TRUE(refused[0].ExistsAgain()) << Shown(refused[0].Result.Why());
  EXPECT_EQ(Tasks.Xml(L"Updater"), other);

  // Replacing first saves the present task as record 1; restoring "1" with replace then swaps the
  // two back.
  const auto replaced = Restore(L"0", true);
  EXPECT_TRUE(replaced[0].Restored()) << Shown(replaced[0].Result.Why());
  EXPECT_EQ(Tasks.Xml(L"Updater"), registered);
  // What was there went into a record of its own, which puts it back in turn.
  EXPECT_EQ(RecordedXml(1), other);
  EXPECT_TRUE(Restore(L"1", true)[0].Restored());
  EXPECT_EQ(Tasks.Xml(L"Updater"), other);
}

TEST_F(TaskProductTest, TheSameTaskThereAgainIsTheRestore) {
  const std::wstring registered = RegisterAndRepair(L"Updater", Xml);
  // A task registered again with identical XML counts as restored, not as a conflict.
  Tasks.Register(L"Updater", Xml);
  EXPECT_TRUE(Restore(L"0")[0].Restored());
  EXPECT_EQ(Tasks.Xml(L"Updater"), registered);
}

// Replaces the last `from` in the file: the newest record's.
void EditFile(const std::wstring& file, const std::string& from, const std::string& to) {
  std::string bytes = ReadOwnFile(file).value();
  const size_t at = bytes.rfind(from);
  // An ASSERT in a void helper returns only from the helper, so the calling test goes on with the
  // file unedited.
  ASSERT_NE(at, std::string::npos) << from;
  bytes.replace(at, from.size(), to);
  ::DeleteFileW(file.c_str());
  WriteNewFile(file, bytes);
}

// A record that is not what the repair wrote registers nothing.
TEST_F(TaskProductTest, ADamagedRecordIsRefusedAndNothingIsRegistered) {
  const struct {
    const char* Name;
    std::function<void(const std::wstring& store, const std::wstring& xml)> Damage;
  } cases[] = {
      {"xml changed",
       [](const std::wstring&, const std::wstring& xml) {
         std::string bytes = ReadOwnFile(xml).value();
         // Flipping the low bit of the middle byte keeps the size but makes the file differ from
         // what was recorded.
         bytes[bytes.size() / 2] ^= 1;
         ::DeleteFileW(xml.c_str());
         WriteNewFile(xml, bytes);
       }},
      {"xml gone", [](const std::wstring&, const std::wstring& xml) { ::DeleteFileW(xml.c_str()); }},
      {"logon type unknown",
       [](const std::wstring& store, const std::wstring&) { EditFile(store, "LogonType=", "LogonType=9"); }},
      {"no task path",
       [](const std::wstring& store, const std::wstring&) {
         // The exact key is renamed first, because "TaskPath=" also matches inside
         // "ExactTaskPath=" and rfind could land there.
         EditFile(store, "ExactTaskPath=", "ExactTaskPat=");
         EditFile(store, "TaskPath=", "TaskPat=");
       }},
  };
  for (const auto& c : cases) {
    // Each case registers its own task name, so an earlier case's record or task cannot answer for
    // this one.
    const std::wstring name = L"Updater " + std::wstring(c.Name, c.Name + std::strlen(c.Name));
    RegisterAndRepair(name, Xml);
    std::wstring code;
    {
      const TBackupsManager saved(Store.Path(), TStoreAccess::Read);
      // The last section is the record this case's repair just wrote.
      code = saved.Sections().back();
      c.Damage(saved.StorePath(), RecordFile(static_cast<int32_t>(saved.Sections().size()) - 1));
    }
    const auto outcomes = Restore(code);
    // Each damage must make the restore fail without claiming the task exists again, and no task
    // may be registered.
    EXPECT_FALSE(outcomes[0].Result) << c.Name;
    EXPECT_FALSE(outcomes[0].ExistsAgain()) << c.Name;
    EXPECT_TRUE(Tasks.Xml(name).empty()) << c.Name;
  }
}

TEST_F(TaskProductTest, ATaskChangedSinceItsBackupIsNotDeleted) {
  const std::wstring path = Tasks.Register(L"Updater", Xml);
  TTaskProduct problem(path, Gone, false, 0, Gone);
  TBackupsManager manager(Store.Path());
  // Only Backup runs here, not Fix, so the task can change between the record and the deletion.
  ASSERT_EQ(problem.Backup(manager).Value(), TBackupResult::Recorded);
  manager.Save();
  Tasks.Register(L"Updater", OtherXml);
  const std::wstring other = Tasks.Xml(L"Updater");
  // The task now differs from its record, so Delete refuses and the other task stays.
  EXPECT_FALSE(problem.Delete(manager.Journal()));
  EXPECT_EQ(Tasks.Xml(L"Updater"), other);
}

TEST_F(TaskProductTest, AGoneTaskNeedsNoRecord) {
  // The task was never registered, so Fix succeeds without writing any record.
  TTaskProduct problem(Tasks.TaskPath(L"Never"), Gone, false, 0, Gone);
  TBackupsManager manager(Store.Path());
  EXPECT_TRUE(problem.Fix(manager));
  EXPECT_TRUE(manager.Sections().empty());
}

}  // namespace
