#pragma once
// What a support request sends, shown before anything is sent: the files
// and the report exactly as they will be packed, with a way to keep a copy.
#include "ModalDialog.h"

#include <string>
#include <vector>

enum TPreviewControlId : int { IdPreviewText = 340, IdPreviewReport, IdSaveCopy };

const TDialogLayout& PreviewDialogLayout();

class TPreviewDialog : public TModalDialog {
public:
  // The report file as it will be packed, and the files attached to it.
  TPreviewDialog(std::wstring report, std::vector<std::wstring> attachments);

protected:
  void Initialize() override;
  void Command(int id) override;
  LRESULT Notify(NMHDR&) override { return 0; }

private:
  // Asks where, then copies the report there byte for byte.
  void SaveCopy();

  std::wstring FReport;
  std::vector<std::wstring> FAttachments;
};
