#pragma once
// The support request's archive: the report and the user's files in one
// encrypted ZIP, proven by reading it back before it is handed on.
#include <string>
#include <vector>

// Raises PackReport's error for the first file that cannot be opened for
// reading: asked before anything long is done for an archive.
void CheckPackable(const std::vector<std::wstring>& files);

// Creates or replaces the archive with every listed file, in list order,
// under its bare name (a name already in the archive, in any letter case,
// numbered: "user_report (2).txt"), deflated at level 9 and encrypted with
// the archive password. The archive is written beside the target under a
// temporary name, read back and only then moved over the target, so a
// failure leaves the target as it was and no partial file behind. A file
// that cannot be read (vanished, locked, a folder) or an archive that cannot
// be written raises EReportError naming the file; a folder where no file
// can be made, EWin32Error naming it.
void PackReport(const std::wstring& archivePath, const std::vector<std::wstring>& files);
