#pragma once
// The wizard's pages and controls, as data: one table row per control. The
// window creates every control once and shows the rows of the current page.
#include "LayoutHost.h"

#include <span>

// clang-format off
enum TControlId : int {
  IdNext = 100, IdFinish, IdCancel, IdBack, IdPanel, IdContact, IdBanner,
  IdWelcomeTitle = 200, IdWelcomeText, IdWelcomeNext,
  IdErrorQuestion, IdWindowsCannotFind, IdCannotAccess, IdCannotFindPath, IdCannotFindModule, IdCannotLoad, IdErrorHint,
  IdWhenQuestion, IdWhenStartup, IdWhenOpenFolder, IdWhenOpenComputer, IdWhenOpenControlPanel, IdWhenHint,
  IdInfoText, IdUserInfo, IdInfoHint,
  IdScanDescription, IdScanning, IdResults,
  IdSuccessTitle, IdSuccessText, IdSupportLink, IdSuccessReply, IdHappy,
  IdFailedText, IdFailedNote, IdNameLabel, IdName, IdEmailLabel, IdEmail, IdFailedHint,
  IdReportText, IdReportProgress, IdLog, IdReportHint,
  IdAttachLabel, IdAttachedFiles, IdAdd, IdDelete,
  IdUndoLink, IdDetails, IdPreview,
  IdSuccessTally, IdStillAppears, IdRetry, IdSaveArchive, IdSendNote,
};
// clang-format on

std::span<const TControlRow> WizardControls();

// The page book's place in the window's client area.
constexpr int PageLeft = 198;
constexpr int PageTop = 0;
