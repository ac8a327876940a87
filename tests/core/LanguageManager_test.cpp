/*
 * Tests the language manager: each text has a name looked up in any letter case, built-in English
 * texts can be replaced by a language file's, and format strings take typed arguments. A scan
 * registers only files that declare a Language number; selecting that number loads their texts
 * over the built-in ones, and a number with no file falls back to 1033. Lookups are checked to
 * stay whole while another thread switches languages.
 */
#include "core/LanguageManager.h"

#include "support/TestFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Names are looked up whatever their letter case, as language files may write them.
TEST(LanguageManagerTest, NamesAreFoundInAnyLetterCase) {
  EXPECT_EQ(TextNamed(L"FILE"), TTextId::File);
  EXPECT_EQ(TextNamed(L"registry_STR_data"), TTextId::RegistryStrData);
  EXPECT_EQ(TextNamed(L"Registry_str_data"), TTextId::RegistryStrData);
}

// Each text has a name of its own, which finds it again.
TEST(LanguageManagerTest, EveryTextIsFoundByItsName) {
  // TTextId::None ends the ids, so the loop covers every text before it.
  for (int i = 0; i < static_cast<int>(TTextId::None); ++i) {
    const auto id = static_cast<TTextId>(i);
    EXPECT_EQ(TextNamed(TextName(id)), id) << i;
  }
}

TEST(LanguageManagerTest, UnknownNamesAreNoText) {
  EXPECT_FALSE(TextNamed(L"No_such_text").has_value());
  // Language is a key of the language file, not the name of a text.
  EXPECT_FALSE(TextNamed(L"Language").has_value());
  EXPECT_FALSE(TextNamed(L"").has_value());
  EXPECT_EQ(TLanguageManager().Text(TTextId::None), L"");
}

TEST(LanguageManagerTest, FormattedTexts) {
  const TLanguageManager manager;
  EXPECT_EQ(manager.Format(TTextId::RegValueDesc, {L"a", L"b", L"c"}), L"Value\"a\" at b\\c");
  EXPECT_EQ(FormatText(L"Registry problems: %d problems", {int64_t{3}}), L"Registry problems: 3 problems");
  EXPECT_EQ(FormatText(L"100%% of %s", {L"it"}), L"100% of it");
  // Too few arguments and a text given for %d both raise ELanguageError instead of giving a
  // partial text.
  EXPECT_THROW(FormatText(L"%s %s", {L"one"}), ELanguageError);
  EXPECT_THROW(FormatText(L"%d", {L"text"}), ELanguageError);
}

class LanguageFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The German file has a UTF-8 byte order mark, a ; line, a name in upper case and a name of no
    // text beside the known ones.
    Folder.WriteFile(L"german.lng",
                     "\xEF\xBB\xBF; Deutsch\r\nLanguage=1031\r\nFile=Datei\r\nat_key=im Schl\xC3\xBCssel\r\n"
                     "REGISTRY_VALUE=Registrierungswert\r\nNo_such_text=Nichts\r\n");
    // broken.lng declares no Language and french.txt does not match *.lng, so neither is
    // registered.
    Folder.WriteFile(L"broken.lng", "File=Nothing declared\r\n");
    Folder.WriteFile(L"french.txt", "Language=1036\r\nFile=Fichier\r\n");
    ::CreateDirectoryW((Folder.Path() + L"more").c_str(), nullptr);
    Folder.WriteFile(L"more\\french.lng", "Language=1036\nFile=Fichier\n");
  }
  TTempFolder Folder;
  TLanguageManager Manager;
};

TEST_F(LanguageFileTest, ScanRegistersFilesThatDeclareALanguage) {
  EXPECT_EQ(Manager.ScanForLanguageFiles(Folder.Path(), L"*.lng", false), 1);
  ASSERT_EQ(Manager.LanguageFiles().size(), 1u);
  EXPECT_EQ(Manager.LanguageFiles()[0].Language, 1031);
  TLanguageManager recursive;
  // The recursive scan also finds more\french.lng, written with bare line feeds, which makes 2.
  EXPECT_EQ(recursive.ScanForLanguageFiles(Folder.Path(), L"*.lng", true), 2);
}

TEST_F(LanguageFileTest, SelectingTheBuiltInLanguageChangesNothing) {
  Manager.ScanForLanguageFiles(Folder.Path(), L"*.lng", false);
  Manager.SelectLanguage(1033);
  EXPECT_EQ(Manager.CurrentLanguage(), 1033);
  EXPECT_EQ(Manager.Text(TTextId::File), L"File");
}

TEST_F(LanguageFileTest, SelectingARegisteredLanguageReplacesItsConstants) {
  Manager.ScanForLanguageFiles(Folder.Path(), L"*.lng", false);
  Manager.SelectLanguage(1031);
  EXPECT_EQ(Manager.CurrentLanguage(), 1031);
  EXPECT_EQ(Manager.Text(TTextId::File), L"Datei");
  EXPECT_EQ(Manager.Text(TTextId::AtKey), L"im Schl\u00fcssel");
  EXPECT_EQ(Manager.Text(TTextId::RegistryValue), L"Registrierungswert");  // its name in upper case
  EXPECT_EQ(Manager.Text(TTextId::RegistryKey), L"Registry key");          // not in the file
  // 1049 has no registered file, so the manager returns to 1033 and its built-in texts.
  Manager.SelectLanguage(1049);                                   // no file: back to the default
  EXPECT_EQ(Manager.CurrentLanguage(), 1033);
  EXPECT_EQ(Manager.Text(TTextId::File), L"File");
}

TEST_F(LanguageFileTest, LookUpsFromManyThreadsWhileTheLanguageChanges) {
  Manager.ScanForLanguageFiles(Folder.Path(), L"*.lng", false);
  std::atomic<bool> wrong{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        const std::wstring text = Manager.Text(TTextId::File);
        // Each read must be one language's whole text, never a mix or a broken string.
        if (text != L"File" && text != L"Datei") wrong = true;
      }
    });
  for (int i = 0; i < 200; ++i) Manager.SelectLanguage(i % 2 ? 1031 : 1033);
  for (auto& reader : readers) reader.join();
  EXPECT_FALSE(wrong);
}

}  // namespace
