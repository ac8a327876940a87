#pragma once
// A fixed check's finding that a test plants among the results: it names
// itself by its caption and records nothing unless the test's own Fix and
// SaveBackup say otherwise, so the run around it can be watched.
#include "repair/ScanProduct.h"

#include <string>

class TPlantedFinding : public TScanProduct {
public:
  explicit TPlantedFinding(std::wstring caption, bool checked = true)
      : FCaption(std::move(caption)), FChecked(checked) {}

  bool SaveBackup(TBackupsManager&) override { return false; }
  bool LeftAsItWas() const override { return false; }
  std::wstring GetCaption() const override { return FCaption; }
  bool CheckedAtFirst() const override { return FChecked; }
  std::wstring WholeKeyRemoved() const override { return {}; }
  std::wstring GetDescription() const override { return FCaption; }
  std::wstring GetReason() const override { return L"planted"; }
  std::wstring GetTypeName() const override { return L"Planted"; }
  int32_t GetKind() const override { return FileProblemKind; }
  TFindingFields Fields() const override {
    return {"planted", "place", nullptr, FCaption, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  }

private:
  std::wstring FCaption;
  bool FChecked;
};
