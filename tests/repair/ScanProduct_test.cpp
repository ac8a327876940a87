#include "repair/FileNotFound.h"
#include "repair/FileProduct.h"
#include "repair/RegKeyProduct.h"
#include "repair/RegStrDataProduct.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

// What every fixed check's finding tells the console and the window through
// the interfaces alone: the console prints these fields without knowing the
// class, so a kind that left one out would print another line.
TEST(ScanProductTest, EachFixedCheckGivesItsFieldsAndLineThroughTheInterfaces) {
  struct TCase {
    std::shared_ptr<TScanProduct> Finding;
    std::string Kind, PlaceName;
    const char* ItemName;
    std::wstring Place;
    std::optional<std::wstring> Item, Expected;
    int32_t ProblemKind;
    bool CheckedAtFirst;
    std::wstring WholeKeyRemoved;
  } const cases[] = {
      {std::make_shared<TFileProduct>(L"C:\\Windows\\temp2.exe"), "file", "path", nullptr, L"C:\\Windows\\temp2.exe",
       std::nullopt, std::nullopt, FileProblemKind, true, L""},
      {std::make_shared<TFileNotFound>(L"C:\\Windows\\System32\\msconfig.exe", L"", L"", L""), "sysfile", "path",
       nullptr, L"C:\\Windows\\System32\\msconfig.exe", std::nullopt, std::nullopt, FileProblemKind, true, L""},
      {std::make_shared<TRegStrDataProduct>(TRootKey::ClassesRoot, L"exefile\\shell\\open\\command", L"",
                                            L"bent.exe %1", L"\"%1\" %*"),
       "data", "key", "value", L"HKEY_CLASSES_ROOT\\exefile\\shell\\open\\command", L"", L"\"%1\" %*",
       RegistryProblemKind, true, L""},
      {std::make_shared<TRegKeyProduct>(TRootKey::LocalMachine, L"SYSTEM\\CurrentControlSet\\Services\\x", false,
                                        L"C:\\x\\svc.exe", false),
       "regkey", "key", nullptr, L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\x", std::nullopt,
       std::nullopt, RegistryProblemKind, false, L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\x"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Kind);
    const TFindingFields fields = test.Finding->Fields();
    EXPECT_EQ(fields.Kind, test.Kind);
    EXPECT_EQ(fields.PlaceName, test.PlaceName);
    if (test.ItemName == nullptr)
      EXPECT_EQ(fields.ItemName, nullptr);
    else
      EXPECT_EQ(std::string(fields.ItemName), test.ItemName);
    EXPECT_EQ(fields.Place, test.Place);
    EXPECT_EQ(fields.Item, test.Item);
    EXPECT_EQ(fields.Expected, test.Expected);
    // They act in the process's own view and nothing of theirs is switched off.
    EXPECT_EQ(fields.View, std::nullopt);
    EXPECT_EQ(fields.Disabled, std::nullopt);
    EXPECT_EQ(test.Finding->GetKind(), test.ProblemKind);

    const TResultsLine& line = *test.Finding;
    EXPECT_EQ(line.CheckedAtFirst(), test.CheckedAtFirst);
    EXPECT_EQ(line.WholeKeyRemoved(), test.WholeKeyRemoved);
    EXPECT_TRUE(line.FailedFindings().empty());
    // The line leads with what was found and ends with why.
    const std::wstring caption = line.GetCaption();
    const std::wstring reason = test.Finding->GetReason();
    ASSERT_GT(caption.size(), reason.size() + 2);
    EXPECT_EQ(caption.substr(caption.size() - reason.size() - 2), L": " + reason);
  }
}

}  // namespace
