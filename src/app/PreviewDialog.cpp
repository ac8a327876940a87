/*
 * Builds the preview dialog's fixed layout and fills its read-only box with the report's file
 * name, each attachment's name and the report's text, then offers Save Copy and Close. The layout
 * is a function-local static, built once and shared by every dialog made from it.
 */
#include "PreviewDialog.h"

#include "SaveCopy.h"
#include "common/FileIO.h"
#include "common/TextCodec.h"
#include "common/Win32Error.h"
#include "core/LanguageManager.h"

const TDialogLayout& PreviewDialogLayout() {
  static const TControlRow rows[] = {
      {TPage::None, TControlKind::WrappedLabel, IdPreviewText, 12, 10, 576, 42, TTextId::PreviewText},
      {TPage::None, TControlKind::ReadOnlyText, IdPreviewReport, 12, 58, 576, 330, TTextId::None},
      {TPage::None, TControlKind::Button, IdSaveCopy, 12, 400, 110, 25, TTextId::SaveCopy},
      {TPage::None, TControlKind::DefaultButton, IDCANCEL, 508, 400, 80, 25, TTextId::CloseButton},
  };
  static const TDialogLayout layout{TTextId::PreviewCaption, 600, 437, rows};
  return layout;
}

TPreviewDialog::TPreviewDialog(std::wstring report, std::vector<std::wstring> attachments)
    : TModalDialog(PreviewDialogLayout()), FReport(std::move(report)), FAttachments(std::move(attachments)) {}

void TPreviewDialog::Initialize() {
  // Attachment names pass through EscapeControls while the report shows only its file name; a
  // report that cannot be read shows as empty text.
  std::wstring text = LangManager().Text(TTextId::PreviewFiles) + L"\r\n  " + FileNameOf(FReport) + L"\r\n";
  for (const std::wstring& file : FAttachments) text += L"  " + EscapeControls(file) + L"\r\n";
  // The report is written in the ANSI code page with CR LF, as it is packed.
  text += L"\r\n" + AnsiToWide(ReadOwnFile(FReport).value_or(std::string()));
  ::SetWindowTextW(Control(IdPreviewReport), text.c_str());
}

void TPreviewDialog::Command(int id) {
  if (id == IdSaveCopy) SaveCopy();
  // Save Copy leaves the dialog open; only IDCANCEL ends it.
  if (id == IDCANCEL) End(IDCANCEL);
}

void TPreviewDialog::SaveCopy() {
  SaveCopyAs(Handle(), FReport, LangManager().Text(TTextId::SaveCopyCaption), DialogFilter(TTextId::TextFilesFilter),
             L"txt");
}
