#include "WizardPages.h"

#include "SupportAddress.h"

std::span<const TControlRow> WizardControls() {
  // Listed in tab order: a page's radio buttons top to bottom, as the arrow keys move; the
  // bar left to right. The window creates every page's rows before the bar's.
  // One row a control, as the table reads best.
  // clang-format off
  static const TControlRow controls[] = {
      {TPage::None, TControlKind::Banner, IdBanner, 0, 0, 198, 320, L"", 8, L"Tahoma", false},
      {TPage::None, TControlKind::Panel, IdPanel, 0, 320, 537, 55, L"", 8, L"Tahoma", false},
      {TPage::None, TControlKind::Link, IdContact, 15, 341, 0, 0, L"C&ontact Support", 8, L"Tahoma", false},
      {TPage::None, TControlKind::Button, IdBack, 279, 337, 75, 25, L"< &Back", 8, L"Tahoma", false},
      {TPage::None, TControlKind::Button, IdNext, 360, 336, 75, 25, L"&Next >", 8, L"Tahoma", false},
      {TPage::None, TControlKind::Button, IdFinish, 360, 336, 75, 25, L"&Finish", 8, L"Tahoma", false},
      {TPage::None, TControlKind::Button, IdCancel, 448, 336, 75, 25, L"&Cancel", 8, L"Tahoma", false},
      {TPage::Default, TControlKind::WrappedLabel, IdWelcomeTitle, 16, 24, 287, 49, L"Welcome to Pathmender", 14, L"Tahoma", false},
      {TPage::Default, TControlKind::WrappedLabel, IdWelcomeText, 16, 87, 300, 91, L"This Wizard will help you easily get rid of \u201cWindows cannot find\u201d error messages and fix all associated problems so that your system remains safe and stable. Before clicking Next, remember that we DO guarantee that your problem will be solved. This is why we are very different from other software vendors \u2013 we guarantee the quality of our work.", 8, L"Tahoma", false},
      {TPage::Default, TControlKind::Link, IdUndoLink, 16, 262, 0, 0, L"&Undo an earlier repair", 8, L"Tahoma", false},
      {TPage::Default, TControlKind::Label, IdWelcomeNext, 16, 296, 0, 0, L"Click Next to solve your problem now", 8, L"Tahoma", false},
      {TPage::ErrorMessage, TControlKind::WrappedLabel, IdErrorQuestion, 16, 24, 289, 17, L"What kind of error message do you see?", 8, L"Tahoma", false},
      {TPage::ErrorMessage, TControlKind::Radio, IdWindowsCannotFind, 16, 53, 289, 53, L"&Windows cannot find [some file or path]. Make sure you typed the name correctly, and then try again. To search a file, click the Start button, and then click Search", 8, L"Tahoma", true},
      {TPage::ErrorMessage, TControlKind::Radio, IdCannotAccess, 16, 115, 289, 49, L"Windows can not &access the specified device, path or file. You may not have the appropriate permissions to access the item", 8, L"Tahoma", false},
      {TPage::ErrorMessage, TControlKind::Radio, IdCannotFindPath, 16, 170, 281, 25, L"The system cannot find the &path specified", 8, L"Tahoma", false},
      {TPage::ErrorMessage, TControlKind::Radio, IdCannotFindModule, 16, 201, 281, 27, L"The specified &module could not be found", 8, L"Tahoma", false},
      {TPage::ErrorMessage, TControlKind::Radio, IdCannotLoad, 16, 234, 289, 53, L"Could not &load or run [some file or path] specified in the registry. Make sure the file exists on your computer or remove the reference to it in the registry", 8, L"Tahoma", false},
      {TPage::ErrorMessage, TControlKind::Label, IdErrorHint, 16, 296, 0, 0, L"After you have selected the answer, click Next to continue", 8, L"Tahoma", false},
      {TPage::WhenHappen, TControlKind::Label, IdWhenQuestion, 16, 24, 0, 0, L"I see this error message:", 8, L"Tahoma", false},
      {TPage::WhenHappen, TControlKind::Radio, IdWhenStartup, 16, 53, 201, 17, L"On Windows &startup", 8, L"Tahoma", true},
      {TPage::WhenHappen, TControlKind::Radio, IdWhenOpenFolder, 16, 75, 249, 17, L"When I open some folder or &drive", 8, L"Tahoma", false},
      {TPage::WhenHappen, TControlKind::Radio, IdWhenOpenComputer, 16, 98, 289, 17, L"When I open My Co&mputer (Computer on Vista)", 8, L"Tahoma", false},
      {TPage::WhenHappen, TControlKind::Radio, IdWhenOpenControlPanel, 16, 121, 225, 17, L"When I open Control &Panel", 8, L"Tahoma", false},
      {TPage::WhenHappen, TControlKind::Label, IdWhenHint, 16, 296, 0, 0, L"After you have selected the answer, click Next to continue", 8, L"Tahoma", false},
      {TPage::InfoFromUser, TControlKind::WrappedLabel, IdInfoText, 16, 24, 305, 65, L"You are one step away from solving your problem now.\r\n\r\nPlease type the exact &text of the error message you see\r\ninto the text area below:", 8, L"Tahoma", false},
      {TPage::InfoFromUser, TControlKind::Memo, IdUserInfo, 16, 95, 305, 181, L"", 8, L"Tahoma", false},
      {TPage::InfoFromUser, TControlKind::Label, IdInfoHint, 16, 296, 0, 0, L"After you have done this, click Next to solve your problem.", 8, L"Tahoma", false},
      {TPage::Results, TControlKind::WrappedLabel, IdScanDescription, 16, 24, 309, 57, L"Pathmender is scanning your computer for the possible reasons of your problem. Please, be patient.", 8, L"Tahoma", false},
      {TPage::Results, TControlKind::WrappedLabel, IdScanning, 16, 87, 305, 22, L"Scanning:", 9, L"Segoe UI", false},
      {TPage::Results, TControlKind::CheckList, IdResults, 16, 117, 310, 162, L"", 8, L"Tahoma", false},
      {TPage::Results, TControlKind::Button, IdDetails, 251, 285, 75, 25, L"&Details...", 8, L"Tahoma", false},
      {TPage::Success, TControlKind::Label, IdSuccessTitle, 16, 24, 0, 0, L"Pathmender successfully resolved your problem. ", 8, L"Tahoma", false},
      {TPage::Success, TControlKind::WrappedLabel, IdSuccessTally, 16, 43, 305, 28, L"Every problem found was repaired.", 8, L"Tahoma", false},
      {TPage::Success, TControlKind::WrappedLabel, IdSuccessText, 16, 77, 305, 49, L"If you have any problems or questions regarding this program or the problem you had, please submit your support &ticket here:", 8, L"Tahoma", false},
      {TPage::Success, TControlKind::Link, IdSupportLink, 16, 132, 241, 13, SupportAddress, 8, L"Tahoma", false},
      {TPage::Success, TControlKind::WrappedLabel, IdSuccessReply, 16, 155, 321, 26, L"Our support staff will reply shortly and do their best to help you.", 8, L"Tahoma", false},
      {TPage::Success, TControlKind::Label, IdHappy, 16, 187, 0, 0, L"Happy computing!", 8, L"Tahoma", false},
      {TPage::Success, TControlKind::Link, IdStillAppears, 16, 221, 0, 0, L"Your error &message still appears? Send a support request", 8, L"Tahoma", false},
      {TPage::Failed, TControlKind::WrappedLabel, IdFailedText, 16, 24, 305, 104, L"Pathmender could not find the reason for the problem in automatic mode. A live human from our support team is needed to look into your issue. We will continue solving your problem in semi-automatic mode. Please write your name and valid email address below and click Next. In several hours (or sometimes even minutes) you will receive an email from our support staff with the solution of your problem.", 8, L"Tahoma", false},
      {TPage::Failed, TControlKind::WrappedLabel, IdFailedNote, 16, 128, 305, 28, L"Please note that if you specify a wrong email address, our support staff won\u2019t be able to contact you.", 8, L"Tahoma", false},
      {TPage::Failed, TControlKind::Label, IdNameLabel, 16, 163, 0, 0, L"N&ame:", 8, L"Tahoma", false},
      {TPage::Failed, TControlKind::Edit, IdName, 61, 162, 260, 21, L"", 8, L"Tahoma", false},
      {TPage::Failed, TControlKind::Label, IdEmailLabel, 16, 195, 0, 0, L"&Email:", 8, L"Tahoma", false},
      {TPage::Failed, TControlKind::Edit, IdEmail, 61, 194, 260, 21, L"", 8, L"Tahoma", false},
      {TPage::Failed, TControlKind::Label, IdFailedHint, 16, 296, 0, 0, L"Click Next to get help from a real human", 8, L"Tahoma", false},
      {TPage::ReportProgress, TControlKind::WrappedLabel, IdReportText, 16, 24, 309, 41, L"The Wizard is now collecting information about your system, generating and sending your report to the Support Team. Please be patient.", 8, L"Tahoma", false},
      {TPage::ReportProgress, TControlKind::ProgressBar, IdReportProgress, 16, 75, 309, 17, L"", 8, L"Tahoma", false},
      {TPage::ReportProgress, TControlKind::LogMemo, IdLog, 16, 108, 309, 155, L"", 8, L"Tahoma", false},
      {TPage::ReportProgress, TControlKind::Button, IdRetry, 16, 267, 75, 25, L"&Retry", 8, L"Tahoma", false},
      {TPage::ReportProgress, TControlKind::Button, IdSaveArchive, 97, 267, 95, 25, L"&Save a copy...", 8, L"Tahoma", false},
      {TPage::ReportProgress, TControlKind::Label, IdReportHint, 16, 296, 0, 0, L"Please wait until the request is sent.", 8, L"Tahoma", false},
      {TPage::AttachFiles, TControlKind::Label, IdAttachLabel, 13, 8, 0, 0, L"If you want to send us suspicious files, add them &here:", 8, L"Tahoma", false},
      {TPage::AttachFiles, TControlKind::FileList, IdAttachedFiles, 13, 27, 312, 200, L"", 8, L"Tahoma", false},
      {TPage::AttachFiles, TControlKind::WrappedLabel, IdSendNote, 13, 232, 312, 53, L"Next packs these files with a report of this computer\u2019s programs and settings into a password-protected ZIP archive, uploads it to our support team by FTP and announces it by mail. Preview shows exactly what is sent.", 8, L"Tahoma", false},
      {TPage::AttachFiles, TControlKind::Button, IdPreview, 13, 287, 75, 25, L"&Preview...", 8, L"Tahoma", false},
      {TPage::AttachFiles, TControlKind::Button, IdAdd, 171, 287, 75, 25, L"&Add...", 8, L"Tahoma", false},
      {TPage::AttachFiles, TControlKind::Button, IdDelete, 250, 287, 75, 25, L"&Delete", 8, L"Tahoma", false},
  };
  // clang-format on
  return controls;
}
