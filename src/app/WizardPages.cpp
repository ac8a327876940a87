/*
 * Holds the wizard's control table. Each row gives a control's page, kind, identifier, four layout
 * numbers, text identifier, font size and face, and a flag that is set only on the first radio
 * button of each page. The window's bar controls use TPage::None.
 */
#include "WizardPages.h"

#include "SupportAddress.h"

// The table is a function-local static, so every caller gets a span over the same array, which
// lasts for the whole run. IdNext and IdFinish have the same place and size. IdSupportLink has no
// text identifier and carries SupportAddress in its extra field, the only row here that sets one.
std::span<const TControlRow> WizardControls() {
  // Listed in tab order, every page's rows before the bar's: a page's radio buttons top to
  // bottom, as the arrow keys move; the bar left to right.
  // One row a control, as the table reads best.
  // clang-format off
  static const TControlRow controls[] = {
      {TPage::Default, TControlKind::WrappedLabel, IdWelcomeTitle, 16, 24, 287, 49, TTextId::WelcomeTitle, 14, L"Tahoma", false},
      {TPage::Default, TControlKind::WrappedLabel, IdWelcomeText, 16, 87, 300, 91, TTextId::WelcomeText, 8, L"Tahoma", false},
      {TPage::Default, TControlKind::Link, IdUndoLink, 16, 262, 0, 0, TTextId::UndoLink, 8, L"Tahoma", false},
      {TPage::Default, TControlKind::Label, IdWelcomeNext, 16, 296, 0, 0, TTextId::WelcomeNext, 8, L"Tahoma", false},
      {TPage::ErrorMessage, TControlKind::WrappedLabel, IdErrorQuestion, 16, 24, 289, 17, TTextId::ErrorQuestion, 8, L"Tahoma", false},
      {TPage::ErrorMessage, TControlKind::Radio, IdWindowsCannotFind, 16, 53, 289, 53, TTextId::WindowsCannotFind, 8, L"Tahoma", true},
      {TPage::ErrorMessage, TControlKind::Radio, IdCannotAccess, 16, 115, 289, 49, TTextId::CannotAccess, 8, L"Tahoma", false},
      {TPage::ErrorMessage, TControlKind::Radio, IdCannotFindPath, 16, 170, 281, 25, TTextId::CannotFindPath, 8, L"Tahoma", false},
      {TPage::ErrorMessage, TControlKind::Radio, IdCannotFindModule, 16, 201, 281, 27, TTextId::CannotFindModule, 8, L"Tahoma", false},
      {TPage::ErrorMessage, TControlKind::Radio, IdCannotLoad, 16, 234, 289, 53, TTextId::CannotLoad, 8, L"Tahoma", false},
      {TPage::ErrorMessage, TControlKind::Label, IdErrorHint, 16, 296, 0, 0, TTextId::AnswerHint, 8, L"Tahoma", false},
      {TPage::WhenHappen, TControlKind::Label, IdWhenQuestion, 16, 24, 0, 0, TTextId::WhenQuestion, 8, L"Tahoma", false},
      {TPage::WhenHappen, TControlKind::Radio, IdWhenStartup, 16, 53, 201, 17, TTextId::WhenStartup, 8, L"Tahoma", true},
      {TPage::WhenHappen, TControlKind::Radio, IdWhenOpenFolder, 16, 75, 249, 17, TTextId::WhenOpenFolder, 8, L"Tahoma", false},
      {TPage::WhenHappen, TControlKind::Radio, IdWhenOpenComputer, 16, 98, 289, 17, TTextId::WhenOpenComputer, 8, L"Tahoma", false},
      {TPage::WhenHappen, TControlKind::Radio, IdWhenOpenControlPanel, 16, 121, 225, 17, TTextId::WhenOpenControlPanel, 8, L"Tahoma", false},
      {TPage::WhenHappen, TControlKind::Label, IdWhenHint, 16, 296, 0, 0, TTextId::AnswerHint, 8, L"Tahoma", false},
      {TPage::InfoFromUser, TControlKind::WrappedLabel, IdInfoText, 16, 24, 305, 65, TTextId::InfoText, 8, L"Tahoma", false},
      {TPage::InfoFromUser, TControlKind::Memo, IdUserInfo, 16, 95, 305, 181, TTextId::None, 8, L"Tahoma", false},
      {TPage::InfoFromUser, TControlKind::Label, IdInfoHint, 16, 296, 0, 0, TTextId::InfoHint, 8, L"Tahoma", false},
      {TPage::Results, TControlKind::WrappedLabel, IdScanDescription, 16, 24, 309, 57, TTextId::ScanDescription, 8, L"Tahoma", false},
      {TPage::Results, TControlKind::WrappedLabel, IdScanning, 16, 87, 305, 22, TTextId::Scanning, 9, L"Segoe UI", false},
      {TPage::Results, TControlKind::CheckList, IdResults, 16, 117, 310, 162, TTextId::None, 8, L"Tahoma", false},
      {TPage::Results, TControlKind::Button, IdDetails, 251, 285, 75, 25, TTextId::DetailsButton, 8, L"Tahoma", false},
      {TPage::Success, TControlKind::Label, IdSuccessTitle, 16, 24, 0, 0, TTextId::SuccessTitle, 8, L"Tahoma", false},
      {TPage::Success, TControlKind::WrappedLabel, IdSuccessTally, 16, 43, 305, 28, TTextId::SuccessTally, 8, L"Tahoma", false},
      {TPage::Success, TControlKind::WrappedLabel, IdSuccessText, 16, 77, 305, 49, TTextId::SuccessText, 8, L"Tahoma", false},
      {TPage::Success, TControlKind::Link, IdSupportLink, 16, 132, 241, 13, TTextId::None, 8, L"Tahoma", false, SupportAddress},
      {TPage::Success, TControlKind::WrappedLabel, IdSuccessReply, 16, 155, 321, 26, TTextId::SuccessReply, 8, L"Tahoma", false},
      {TPage::Success, TControlKind::Label, IdHappy, 16, 187, 0, 0, TTextId::Happy, 8, L"Tahoma", false},
      {TPage::Success, TControlKind::Link, IdStillAppears, 16, 221, 0, 0, TTextId::StillAppears, 8, L"Tahoma", false},
      {TPage::Failed, TControlKind::WrappedLabel, IdFailedText, 16, 24, 305, 104, TTextId::FailedText, 8, L"Tahoma", false},
      {TPage::Failed, TControlKind::WrappedLabel, IdFailedNote, 16, 128, 305, 28, TTextId::FailedNote, 8, L"Tahoma", false},
      {TPage::Failed, TControlKind::Label, IdNameLabel, 16, 163, 0, 0, TTextId::NameLabel, 8, L"Tahoma", false},
      {TPage::Failed, TControlKind::Edit, IdName, 61, 162, 260, 21, TTextId::None, 8, L"Tahoma", false},
      {TPage::Failed, TControlKind::Label, IdEmailLabel, 16, 195, 0, 0, TTextId::EmailLabel, 8, L"Tahoma", false},
      {TPage::Failed, TControlKind::Edit, IdEmail, 61, 194, 260, 21, TTextId::None, 8, L"Tahoma", false},
      {TPage::Failed, TControlKind::Label, IdFailedHint, 16, 296, 0, 0, TTextId::FailedHint, 8, L"Tahoma", false},
      {TPage::ReportProgress, TControlKind::WrappedLabel, IdReportText, 16, 24, 309, 41, TTextId::ReportText, 8, L"Tahoma", false},
      {TPage::ReportProgress, TControlKind::ProgressBar, IdReportProgress, 16, 75, 309, 17, TTextId::None, 8, L"Tahoma", false},
      {TPage::ReportProgress, TControlKind::LogMemo, IdLog, 16, 108, 309, 155, TTextId::None, 8, L"Tahoma", false},
      {TPage::ReportProgress, TControlKind::Button, IdRetry, 16, 267, 75, 25, TTextId::RetryButton, 8, L"Tahoma", false},
      {TPage::ReportProgress, TControlKind::Button, IdSaveArchive, 97, 267, 95, 25, TTextId::SaveCopy, 8, L"Tahoma", false},
      {TPage::ReportProgress, TControlKind::Label, IdReportHint, 16, 296, 0, 0, TTextId::ReportHint, 8, L"Tahoma", false},
      {TPage::AttachFiles, TControlKind::Label, IdAttachLabel, 13, 8, 0, 0, TTextId::AttachLabel, 8, L"Tahoma", false},
      {TPage::AttachFiles, TControlKind::FileList, IdAttachedFiles, 13, 27, 312, 200, TTextId::None, 8, L"Tahoma", false},
      {TPage::AttachFiles, TControlKind::WrappedLabel, IdSendNote, 13, 232, 312, 53, TTextId::SendNote, 8, L"Tahoma", false},
      {TPage::AttachFiles, TControlKind::Button, IdPreview, 13, 287, 75, 25, TTextId::PreviewRequestButton, 8, L"Tahoma", false},
      {TPage::AttachFiles, TControlKind::Button, IdAdd, 171, 287, 75, 25, TTextId::AddButton, 8, L"Tahoma", false},
      {TPage::AttachFiles, TControlKind::Button, IdDelete, 250, 287, 75, 25, TTextId::DeleteButton, 8, L"Tahoma", false},
      {TPage::None, TControlKind::Banner, IdBanner, 0, 0, 198, 320, TTextId::None, 8, L"Tahoma", false},
      {TPage::None, TControlKind::Panel, IdPanel, 0, 320, 537, 55, TTextId::None, 8, L"Tahoma", false},
      {TPage::None, TControlKind::Link, IdContact, 15, 341, 0, 0, TTextId::ContactLink, 8, L"Tahoma", false},
      {TPage::None, TControlKind::Button, IdBack, 279, 337, 75, 25, TTextId::BackButton, 8, L"Tahoma", false},
      {TPage::None, TControlKind::Button, IdNext, 360, 336, 75, 25, TTextId::NextButton, 8, L"Tahoma", false},
      {TPage::None, TControlKind::Button, IdFinish, 360, 336, 75, 25, TTextId::FinishButton, 8, L"Tahoma", false},
      {TPage::None, TControlKind::Button, IdCancel, 448, 336, 75, 25, TTextId::CancelButton, 8, L"Tahoma", false},
  };
  // clang-format on
  return controls;
}
