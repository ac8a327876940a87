#include "RecordRestore.h"

#include "CleanerScanProduct.h"
#include "FileProduct.h"
#include "RegKeyProduct.h"
#include "RegStrDataProduct.h"

void RestoreRecord(TBackupsManager& manager, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= manager.Sections().size())
    throw RestoreRefusal(index, L"the store has no such record");
  const std::wstring type = manager.ReadRecordString(index, L"Type");
  if (type == L"TCleanerRegKeyProduct" || type == L"TCleanerRegValueProduct") {
    RestoreCleanerRecord(manager, index);
    return;
  }
  if (type == L"TFileProduct") {
    TFileProduct::RestoreRecord(manager, index);
  } else if (type == L"TRegStrDataProduct") {
    TRegStrDataProduct::RestoreRecord(manager, index);
  } else if (type == L"TRegKeyProduct") {
    TRegKeyProduct::RestoreRecord(manager, index);
  } else {
    throw RestoreRefusal(index, L"it is of a kind this program does not know (\"" + type + L"\")");
  }
  manager.Save();
}
