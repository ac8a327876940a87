#pragma once
// Runs one area scanner over the real registry and keeps the findings whose
// description contains a marker, so tests see only what they planted.
#include "repair/CleanerRegKeyProduct.h"
#include "repair/CleanerRegValueProduct.h"
#include "scan/Scanners.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Each finding's reason by its description; a finding reported twice shows twice.
using TReasons = std::multimap<std::wstring, std::wstring>;
inline TReasons ReasonsOf(const std::vector<std::unique_ptr<TCleanerScanProduct>>& problems) {
  TReasons reasons;
  for (const auto& problem : problems) reasons.emplace(problem->GetDescription(), problem->Reason);
  return reasons;
}

struct TFindings {
  std::vector<std::unique_ptr<TCleanerScanProduct>> Problems;
  std::vector<std::wstring> Progress;

  // Sorted descriptions: "HKEY_...\key" for keys, Value"name" at HKEY_...\key for values.
  std::vector<std::wstring> Descriptions() const {
    std::vector<std::wstring> result;
    for (const auto& problem : Problems) result.push_back(problem->GetDescription());
    std::sort(result.begin(), result.end());
    return result;
  }
  TReasons Reasons() const { return ReasonsOf(Problems); }
};

template <typename TScannerClass>
TFindings RunScanner(const std::wstring& marker) {
  TScannerClass scanner;
  TFindings findings;
  scanner.OnProblemFound = [&](std::unique_ptr<TCleanerScanProduct> problem) {
    if (problem->GetDescription().find(marker) != std::wstring::npos) findings.Problems.push_back(std::move(problem));
  };
  scanner.OnProgress = [&](const std::wstring& text) {
    if (text.find(marker) != std::wstring::npos) findings.Progress.push_back(text);
  };
  scanner.IsStopRequested = [] { return false; };
  scanner.PassView = GetRegistryViewFlag();  // the pass the test set up, as the scan manager gives it
  scanner.Scan();
  return findings;
}

inline std::wstring KeyDescription(const std::wstring& root, const std::wstring& key) { return root + L"\\" + key; }
inline std::wstring ValueDescription(const std::wstring& name, const std::wstring& root, const std::wstring& key) {
  return L"Value\"" + name + L"\" at " + root + L"\\" + key;
}
