#include "CleanerRegValueProduct.h"

#include "app/LanguageManager.h"

TCleanerRegValueProduct::TCleanerRegValueProduct(TRootKey rootKey, std::wstring key, std::wstring valueName,
                                                 TRegistryView view)
    : TCleanerScanProduct(rootKey, std::move(key), view), ValueName(std::move(valueName)) {}

std::wstring TCleanerRegValueProduct::GetDescription() const {
  return LangManager().FormatConstant(L"Reg_value_desc", {ValueName, RootKeyName(RootKey), Key});
}
