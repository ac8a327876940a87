#include "CleanerRegKeyProduct.h"

TCleanerRegKeyProduct::TCleanerRegKeyProduct(TRootKey rootKey, std::wstring key, TRegistryView view)
    : TCleanerScanProduct(rootKey, std::move(key), view) {}

std::wstring TCleanerRegKeyProduct::GetDescription() const { return RootKeyName(RootKey) + L"\\" + Key; }
